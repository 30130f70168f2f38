#pragma once

// The exercise style of a listed option, with one-letter codes. Compared in declaration order;
// it has no hash.

#include <string>
#include <string_view>

#include "base/plinth/lib/containers/comparable.hpp"
#include "base/sexp/sexp.hpp"
#include "base/sexp/tag.hpp"
#include "base/sexp/variant.hpp"

namespace tolvar::Options::Exercise_type {

enum class t { American, European, German, Italian };

constexpr auto describe(parenlib::tag<t>) {
    return parenlib::enumeration<t>("options.Exercise_type.T.t", "American", "European", "German",
                                    "Italian");
}

// The atom of the name; the reader also takes the name with a lower-case first letter.
parenlib::Sexp::t sexp_of_t(const t& x);
t t_of_sexp(const parenlib::Sexp::t& s, parenlib::tag<t> = {});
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

struct description {
    using t = Exercise_type::t;
    static int compare(const t& a, const t& b) { return Exercise_type::compare(a, b); }
    static parenlib::Sexp::t sexp_of_t(const t& x) { return Exercise_type::sexp_of_t(x); }
    static t t_of_sexp(const parenlib::Sexp::t& s) { return Exercise_type::t_of_sexp(s); }
};
using Comparable = plinth::Comparable::Make<description>;

}  // namespace tolvar::Options::Exercise_type
