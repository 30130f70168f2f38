#pragma once

// The exercise style of a listed option, with one-letter codes. Compared in declaration order;
// it has no hash.

#include <string>
#include <string_view>

#include "base/plinth/lib/containers/comparable.hpp"
#include "base/sexp/conv/forwarders.hpp"
#include "base/sexp/conv/variant.hpp"
#include "base/sexp/core/sexp.hpp"
#include "base/sexp/core/tag.hpp"
#include "domain/forms/module_description.hpp"

namespace tolvar::Options::Exercise_type {

enum class t { American, European, German, Italian };

constexpr auto describe(parenlib::tag<t>) {
    return parenlib::enumeration<t>("options.Exercise_type.T.t", "American", "European", "German",
                                    "Italian");
}

// The atom of the name; the reader also takes the name with a lower-case first letter.
PARENLIB_SEXP_CONVERTERS(t);
std::string to_string(t x);
// Exactly the name or its letter; otherwise Failure
// "Exercise_type.of_string: invalid Exercise_type [<text>]".
t of_string(std::string_view s);
char to_char(t x);
// Failure "Exercise_type.of_char: invalid Exercise_type [<c>]" for any other character.
t of_char(char c);

inline int compare(const t& a, const t& b) {
    return a < b ? -1 : (a == b ? 0 : 1);
}

using description = Module_description<t, compare, sexp_of_t, t_of_sexp>;
// `ge` ... `between`, `Replace_polymorphic_compare`, the comparator, `Map`, `Set`.
PLINTH_COMPARABLE(plinth::Comparable::Make<description>);

namespace T {
using Exercise_type::compare;
using Exercise_type::sexp_of_t;
using Exercise_type::t;
using Exercise_type::t_of_sexp;
}  // namespace T

}  // namespace tolvar::Options::Exercise_type
