#pragma once

// Booleans: false before true; text and atoms "false" and "true"; hash 0 and 1.

#include <cstdint>
#include <string>
#include <string_view>

#include "base/plinth/lib/containers/detail/keyed.hpp"
#include "base/sexp/core/sexp.hpp"
#include "base/wirepack/lib/binable.hpp"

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
// The nine binary converters: one byte, 0 or 1.
using Bin_io = wirepack::Binable::S<t>;

inline constexpr int64_t compare(t a, t b) {
    return static_cast<int64_t>(a) - b;
}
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
// The comparison group (`ge` ... `between`, `Replace_polymorphic_compare`) of the built-in
// operators; the comparator, `Map` and `Set` with their binary forms; the hashable group,
// whose tables have none.
using Comparisons = plinth::Comparable::Of_operators<t, &compare>;
PLINTH_COMPARISONS(Comparisons);
PLINTH_MAP_AND_SET(plinth::Comparable::Map_and_set_with_bin_io<description>);
PLINTH_HASHABLE(description);

}  // namespace plinth::Bool
