#pragma once

// The binary form of S-expressions: tag byte 0 and the atom's string, or tag byte 1, the
// element count and the elements. Sizing, writing and reading walk with an explicit stack, so
// the depth of the input never reaches the call stack. Modules that carry S-expressions give
// the form their own type name (the one `Sum_tag` and `Variant_wrong_type` carry).

#include <cstdint>
#include <string_view>

#include "base/sexp/core/sexp.hpp"
#include "base/wirepack/lib/unsafe_common.hpp"

namespace wirepack::Sexp_form {

int64_t size(const parenlib::Sexp::t& s);
Unsafe_common::sptr write(Unsafe_common::sptr p, Unsafe_common::eptr e, const parenlib::Sexp::t& s);
// `Sum_tag` with `type_name` on a tag byte other than 0 and 1, the cursor after it.
parenlib::Sexp::t read(Unsafe_common::sptr_ptr c, Unsafe_common::eptr e,
                       std::string_view type_name);

// The form named `Name`, for `Bin`-style use.
template <const std::string_view& Name>
struct named {
    using value_type = parenlib::Sexp::t;
    static constexpr std::string_view name = Name;
    static int64_t size(const value_type& s) { return Sexp_form::size(s); }
    static Unsafe_common::sptr write(Unsafe_common::sptr p, Unsafe_common::eptr e,
                                     const value_type& s) {
        return Sexp_form::write(p, e, s);
    }
    static value_type read(Unsafe_common::sptr_ptr c, Unsafe_common::eptr e) {
        return Sexp_form::read(c, e, name);
    }
    [[noreturn]] static value_type read_after_tag(Unsafe_common::sptr_ptr, Unsafe_common::eptr,
                                                  int64_t) {
        Unsafe_read_c::raise_variant_wrong_type(name);
    }
};

}  // namespace wirepack::Sexp_form
