#pragma once

// The binary form of a reference: its content's form. The reader after a variant tag always
// fails, a reference never being a variant.

#include "base/plinth/lib/core/ref.hpp"
#include "base/wirepack/lib/binable.hpp"
#include "base/wirepack/lib/utils.hpp"

namespace plinth::Ref::detail {
template <typename A>
struct binable {
    using t = Ref::t<A>;
    using Repr = wirepack::Bin<A>;
    static const A& to_binable(const t& r) { return *r; }
    static t of_binable(A x) { return create(std::move(x)); }
};
}  // namespace plinth::Ref::detail

namespace wirepack {
template <typename A>
struct Bin<std::shared_ptr<A>> : Utils::Make_binable<plinth::Ref::detail::binable<A>> {
    [[noreturn]] static std::shared_ptr<A> read_after_tag(sptr_ptr, eptr, int64_t) {
        Unsafe_read_c::raise_variant_wrong_type("ref.ml.t");
    }
};
}  // namespace wirepack

namespace plinth::Ref {
template <typename A>
using Bin_io = wirepack::Binable::S<t<A>>;
}  // namespace plinth::Ref
