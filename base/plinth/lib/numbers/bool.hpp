#pragma once

// Booleans: false before true; text and atoms "false" and "true"; hash 0 and 1.

#include <cstdint>
#include <string>
#include <string_view>

#include "base/plinth/lib/containers/detail/keyed.hpp"
#include "base/plinth/lib/core/replace_polymorphic_compare.hpp"
#include "base/sexp/core/sexp.hpp"

namespace plinth::Bool {

using t = bool;

inline std::string to_string(t b) {
    return b ? "true" : "false";
}
// "false" or "true" exactly; otherwise Invalid_argument
// "Bool.of_string: expected true or false but got <s>".
t of_string(std::string_view s);
// The atom "true" or "false".
parenlib::Sexp::t sexp_of_t(t b);
// The atoms true, True, false, False; otherwise Of_sexp_error "bool_of_sexp: unknown string"
// (an atom) or "bool_of_sexp: atom needed" (a list).
t t_of_sexp(const parenlib::Sexp::t& s);

inline constexpr int64_t compare(t a, t b) {
    return static_cast<int64_t>(a) - b;
}
inline constexpr bool equal(t a, t b) {
    return a == b;
}
inline constexpr int64_t ascending(t a, t b) {
    return compare(a, b);
}
inline constexpr int64_t descending(t a, t b) {
    return compare(b, a);
}
inline constexpr t min(t a, t b) {
    return a < b ? a : b;
}
inline constexpr t max(t a, t b) {
    return a > b ? a : b;
}
inline constexpr bool between(t x, t low, t high) {
    return low <= x && x <= high;
}
PLINTH_REPLACE_POLYMORPHIC_COMPARE(::plinth::Bool)
inline constexpr int64_t hash(t b) {
    return b ? 1 : 0;
}

// The key description of maps, sets and hash tables.
struct description {
    using t = bool;
    static int compare(const t& a, const t& b) { return static_cast<int>(Bool::compare(a, b)); }
    static int64_t hash(const t& b) { return Bool::hash(b); }
    static parenlib::Sexp::t sexp_of_t(const t& b) { return Bool::sexp_of_t(b); }
    static t t_of_sexp(const parenlib::Sexp::t& s) { return Bool::t_of_sexp(s); }
};
PLINTH_KEYED_CONTAINERS();

}  // namespace plinth::Bool
