#pragma once

// The domain's identifiers as fields of declared records and constructors: their atom,
// checked on reading, and a placeholder for the reader to overwrite (declared records must
// be default-constructible; identifiers have no default). The placeholder is a text every
// identifier's reader accepts, so a record made by default prints a form that reads back.
// The binary form: identifier_field_bin.hpp.

#include <string>
#include <string_view>

#include "base/sexp/core/sexp.hpp"
#include "domain/market/identifier.hpp"

namespace tolvar::Identifier_field {

template <typename Unit>
struct conv {
    using value_type = typename Identifier::Make<Unit>::t;
    static parenlib::Sexp::t sexp_of(const value_type& x) { return Unit::sexp_of_t(x); }
    static value_type of_sexp(const parenlib::Sexp::t& s) { return Unit::t_of_sexp(s); }
};

inline constexpr std::string_view placeholder_text = "unset";

template <typename Unit>
typename Identifier::Make<Unit>::t placeholder() {
    return Identifier::Make<Unit>::t::unchecked(std::string(placeholder_text));
}

}  // namespace tolvar::Identifier_field
