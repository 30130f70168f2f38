#pragma once

// 32-bit two's-complement integers; arithmetic wraps modulo 2^32. Operators are named as in
// the native integer module.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/plinth/lib/containers/detail/keyed.hpp"
#include "base/plinth/lib/numbers/detail/int_module.hpp"
#include "base/plinth/lib/numbers/int_conversions.hpp"
#include "base/sexp/core/sexp.hpp"
#include "base/wirepack/lib/binable.hpp"

namespace plinth::Int32 {

using t = int32_t;

PLINTH_INT_MODULE_COMMON(int32_t, 32)

// The integer grammar at 32 bits; failure raises Failure "int_of_string".
t of_string(std::string_view s);
// `Parenlib.Conv.int32_of_sexp`.
t t_of_sexp(const parenlib::Sexp::t& s);
// Truncation toward zero; NaN, infinities and values out of range give min_value.
t of_float(double x);
// The single-precision pattern of `x` rounded to nearest, and its exact widening back.
t bits_of_float(double x);
double float_of_bits(t bits);

inline constexpr t of_int32(t x) {
    return x;
}
inline constexpr t to_int32(t x) {
    return x;
}
inline std::optional<t> of_int(int64_t x) {
    return Int_conversions::int_to_int32(x);
}
inline t of_int_exn(int64_t x) {
    return Int_conversions::int_to_int32_exn(x);
}
inline std::optional<int64_t> to_int(t x) {
    return Int_conversions::int32_to_int(x);
}
inline int64_t to_int_exn(t x) {
    return Int_conversions::int32_to_int_exn(x);
}
inline std::optional<t> of_int64(int64_t x) {
    return Int_conversions::int64_to_int32(x);
}
inline t of_int64_exn(int64_t x) {
    return Int_conversions::int64_to_int32_exn(x);
}
inline int64_t to_int64(t x) {
    return Int_conversions::int32_to_int64(x);
}
inline std::optional<t> of_nativeint(int64_t x) {
    return Int_conversions::nativeint_to_int32(x);
}
inline t of_nativeint_exn(int64_t x) {
    return Int_conversions::nativeint_to_int32_exn(x);
}
inline int64_t to_nativeint(t x) {
    return Int_conversions::int32_to_nativeint(x);
}

// The nine binary converters of the type.
using Bin_io = wirepack::Binable::S<int32_t>;

// The key description of maps, sets and hash tables: keys print as plain decimal,
// whatever the style switch says.
struct description {
    using t = int32_t;
    static int compare(const t& a, const t& b) { return static_cast<int>(Int32::compare(a, b)); }
    static int64_t hash(const t& x) { return Int32::hash(x); }
    static parenlib::Sexp::t sexp_of_t(const t& x) { return parenlib::Sexp::atom(to_string(x)); }
    static t t_of_sexp(const parenlib::Sexp::t& s) { return Int32::t_of_sexp(s); }
};
// The comparison group (`ge` ... `between`, `Replace_polymorphic_compare`) of the built-in
// operators; the comparator, `Map` and `Set`, and the hashable group, with binary forms.
using Comparisons = plinth::Comparable::Of_operators<t, &compare>;
PLINTH_COMPARISONS(Comparisons);
PLINTH_KEYED_BINABLE_CONTAINERS();

}  // namespace plinth::Int32
