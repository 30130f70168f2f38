#pragma once

// Binary forms of the S-expression module's wrappers. A lenient value has the result's form
// (tag 0 and the value, or tag 1, the S-expression and the error); `no_raise` has the value's
// own bytes, but a plain value is no polymorphic variant, so its variant-continuation reader
// always fails with `Silly_type`.

#include <cstdint>
#include <string_view>

#include "base/plinth/lib/containers/containers_bin.hpp"
#include "base/plinth/lib/core/info_bin.hpp"
#include "base/plinth/lib/numbers/plinth_sexp.hpp"

namespace plinth::Plinth_sexp {

namespace Sexp_lenient {
template <typename A>
using Bin_io = wirepack::Binable::S<t<A>>;
}  // namespace Sexp_lenient

inline constexpr std::string_view no_raise_name = "plinth_sexp.no_raise";

// The form of `no_raise` over the value's form El.
template <typename El>
struct no_raise_form : El {
    static constexpr std::string_view name = no_raise_name;
    [[noreturn]] static typename El::value_type read_after_tag(wirepack::sptr_ptr, wirepack::eptr,
                                                               int64_t) {
        wirepack::Unsafe_read_c::raise_silly_type(name);
    }
};

// The nine converters of `no_raise` (`bin_size_t` for `bin_size_no_raise`, ...), given the
// value's form.
template <typename A, typename El = wirepack::Bin<A>>
using No_raise_bin_io = wirepack::Binable::S<A, no_raise_form<El>>;

}  // namespace plinth::Plinth_sexp
