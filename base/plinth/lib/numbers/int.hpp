#pragma once

// The native integer: 63-bit two's complement held in an int64_t. `add`, `sub`, `mul`,
// `neg`, `succ`, `pred` and the shifts wrap modulo 2^63. Operators are named: + add, - sub,
// * mul, / div, % modulo, /% floor_div, // float_div.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/plinth/lib/containers/detail/keyed.hpp"
#include "base/plinth/lib/numbers/detail/int_module.hpp"
#include "base/plinth/lib/numbers/int_conversions.hpp"
#include "base/sexp/core/sexp.hpp"
#include "base/wirepack/lib/binable.hpp"

namespace plinth::Int {

using t = int64_t;

PLINTH_INT_MODULE_COMMON(int64_t, 63)

// x mod y in 0..y-1; y <= 0 raises Invalid_argument "x % y in plinth_int: modulus should be
// positive".
t modulo(t x, t y);
// The quotient rounded toward minus infinity; y <= 0 raises Invalid_argument
// "x /% y in plinth_int: divisor should be positive".
t floor_div(t x, t y);
// Both operands as doubles, divided.
inline double float_div(t x, t y) {
    return static_cast<double>(x) / static_cast<double>(y);
}

// The integer grammar at 63 bits; failure raises Failure "Int.of_string: \"<input>\"".
t of_string(std::string_view s);
// `Parenlib.Conv.int_of_sexp`: plain or grouped decimal atoms, and the other bases.
t t_of_sexp(const parenlib::Sexp::t& s);

// Float.to_int: truncation; NaN or an infinity raises Invalid_argument
// "Float.to_int on nan or inf"; finite values beyond the range wrap modulo 2^63 (those beyond
// the 64-bit range give 0).
t of_float(double x);

inline constexpr t of_int(t x) {
    return x;
}
inline constexpr t to_int(t x) {
    return x;
}
inline std::optional<t> of_int32(int32_t x) {
    return Int_conversions::int32_to_int(x);
}
inline t of_int32_exn(int32_t x) {
    return Int_conversions::int32_to_int_exn(x);
}
inline std::optional<int32_t> to_int32(t x) {
    return Int_conversions::int_to_int32(x);
}
inline int32_t to_int32_exn(t x) {
    return Int_conversions::int_to_int32_exn(x);
}
inline std::optional<t> of_int64(int64_t x) {
    return Int_conversions::int64_to_int(x);
}
inline t of_int64_exn(int64_t x) {
    return Int_conversions::int64_to_int_exn(x);
}
inline int64_t to_int64(t x) {
    return Int_conversions::int_to_int64(x);
}
inline std::optional<t> of_nativeint(int64_t x) {
    return Int_conversions::nativeint_to_int(x);
}
inline t of_nativeint_exn(int64_t x) {
    return Int_conversions::nativeint_to_int_exn(x);
}
inline int64_t to_nativeint(t x) {
    return Int_conversions::int_to_nativeint(x);
}

// The nine binary converters of the type.
using Bin_io = wirepack::Binable::S<int64_t>;

// The key description of maps, sets and hash tables: keys print as plain decimal,
// whatever the style switch says.
struct description {
    using t = int64_t;
    static int compare(const t& a, const t& b) { return static_cast<int>(Int::compare(a, b)); }
    static int64_t hash(const t& x) { return Int::hash(x); }
    static parenlib::Sexp::t sexp_of_t(const t& x) { return parenlib::Sexp::atom(to_string(x)); }
    static t t_of_sexp(const parenlib::Sexp::t& s) { return Int::t_of_sexp(s); }
};
// The comparison group (`ge` ... `between`, `Replace_polymorphic_compare`) of the built-in
// operators; the comparator, `Map` and `Set`, and the hashable group, with binary forms.
using Comparisons = plinth::Comparable::Of_operators<t, &compare>;
PLINTH_COMPARISONS(Comparisons);
PLINTH_KEYED_BINABLE_CONTAINERS();

}  // namespace plinth::Int
