#pragma once

// Binary forms of the S-expression module's wrappers. A lenient value has the result's form
// (tag 0 and the value, or tag 1, the S-expression and the error); `no_raise` has the value's
// own bytes, but a plain value is no polymorphic variant, so its variant-continuation reader
// always fails with `Silly_type`; so has `Sexp_opaque`.

#include <cstdint>
#include <string_view>

#include "base/plinth/lib/containers/containers_bin.hpp"
#include "base/plinth/lib/core/info_bin.hpp"
#include "base/plinth/lib/numbers/plinth_sexp.hpp"

namespace plinth::Plinth_sexp {

// The nine converters of `t`.
using Bin_io = wirepack::Binable::S<t>;

// The field types' converters: an option's, a list's and an array's form.
namespace Sexp_option {
template <typename A>
using Bin_io = wirepack::Binable::S<t<A>>;
}  // namespace Sexp_option
namespace Sexp_list {
template <typename A>
using Bin_io = wirepack::Binable::S<t<A>>;
}  // namespace Sexp_list
namespace Sexp_array {
template <typename A>
using Bin_io = wirepack::Binable::S<t<A>>;
}  // namespace Sexp_array

namespace Sexp_lenient {
template <typename A>
using Bin_io = wirepack::Binable::S<t<A>>;
}  // namespace Sexp_lenient

// The value's form El under the name of a wrapper that is no polymorphic variant: its
// variant-continuation reader fails with `Silly_type` naming the wrapper.
template <typename El, const std::string_view& Name>
struct plain_wrapper_form : El {
    static constexpr std::string_view name = Name;
    [[noreturn]] static typename El::value_type read_after_tag(wirepack::sptr_ptr, wirepack::eptr,
                                                               int64_t) {
        wirepack::Unsafe_read_c::raise_silly_type(name);
    }
};

inline constexpr std::string_view no_raise_name = "plinth_sexp.no_raise";

// The form of `no_raise` over the value's form El.
template <typename El>
using no_raise_form = plain_wrapper_form<El, no_raise_name>;

// The nine converters of `no_raise` (`bin_size_t` for `bin_size_no_raise`, ...), given the
// value's form.
template <typename A, typename El = wirepack::Bin<A>>
using No_raise_bin_io = wirepack::Binable::S<A, no_raise_form<El>>;

namespace Sexp_opaque {
inline constexpr std::string_view name = "plinth_sexp.Sexp_opaque.t";
// The element's bytes and readers, but a reader of its own after a variant's tag.
template <typename A, typename El = wirepack::Bin<A>>
using Bin_io = wirepack::Binable::S<A, plain_wrapper_form<El, name>>;
}  // namespace Sexp_opaque

}  // namespace plinth::Plinth_sexp
