#pragma once

// The binary form of Fixnetix exchange codes: the position byte, and for a raw code (27) its
// string.

#include <string_view>

#include "base/wirepack/lib/bin.hpp"
#include "base/wirepack/lib/binable.hpp"
#include "domain/symbol/fixnetix_feed.hpp"

namespace tolvar::Symbol::Fixnetix_feed {

struct Bin_form {
    using value_type = t;
    static constexpr std::string_view name = "symbol.Fixnetix_feed.T.t";
    static int64_t size(const t& x);
    static wirepack::sptr write(wirepack::sptr p, wirepack::eptr e, const t& x);
    static t read(wirepack::sptr_ptr c, wirepack::eptr e);
    [[noreturn]] static t read_after_tag(wirepack::sptr_ptr, wirepack::eptr, int64_t) {
        wirepack::Unsafe_read_c::raise_variant_wrong_type(name);
    }
};

using Bin_io = wirepack::Binable::S<t, Bin_form>;

}  // namespace tolvar::Symbol::Fixnetix_feed
