#pragma once

// A float written with a leading "#" mark ("#1.5") and read back with or without it. Apart
// from its text forms it is a float: the float module's operations apply to its number, and
// the binary form is the float's 8 bytes, unaffected by the mark.

#include <atomic>
#include <compare>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>

#include "base/plinth/extended/lib/core/float_comparable.hpp"
#include "base/plinth/lib/containers/comparable.hpp"
#include "base/plinth/lib/containers/detail/keyed.hpp"
#include "base/plinth/lib/numbers/float.hpp"
#include "base/sexp/core/sexp.hpp"
#include "base/sexp/core/tag.hpp"

namespace tolvar::Mfloat {

// `==` and `<=>` are the float's IEEE comparisons (a NaN is unordered and unequal to itself).
struct t {
    double value = 0.0;
    auto operator<=>(const t&) const = default;
};

// The float's total order: NaNs equal to each other and below every number, the zeros equal.
int compare(t a, t b);

inline constexpr t of_float(double x) {
    return t{x};
}
inline constexpr double to_float(t x) {
    return x.value;
}

// The float module's constants (`nan` is its pattern 0x7FF0000000000001).
extern const t nan;
inline constexpr t infinity{plinth::Float::infinity};
inline constexpr t negative_infinity{plinth::Float::negative_infinity};
inline constexpr t largest_value{plinth::Float::largest_value};
inline constexpr t smallest_value{plinth::Float::smallest_value};
inline constexpr t zero{plinth::Float::zero};
inline constexpr t comparison_tolerance{plinth::Float::comparison_tolerance};
inline constexpr t machine_epsilon{plinth::Float::machine_epsilon};
inline constexpr t largest_finite{plinth::Float::largest_finite};
inline constexpr t smallest_normal{plinth::Float::smallest_normal};
// The product of the two numbers.
inline constexpr t create(double a, double b) {
    return t{a * b};
}
// `+~`, `-~`, `*~`, `/~`.
inline constexpr t operator+(t a, t b) {
    return t{a.value + b.value};
}
inline constexpr t operator-(t a, t b) {
    return t{a.value - b.value};
}
inline constexpr t operator*(t a, t b) {
    return t{a.value * b.value};
}
inline constexpr t operator/(t a, t b) {
    return t{a.value / b.value};
}
// The float module's named arithmetic, on the numbers.
inline constexpr t add(t a, t b) {
    return a + b;
}
inline constexpr t sub(t a, t b) {
    return a - b;
}
inline constexpr t scale(t x, t f) {
    return x * f;
}
// The sign bit flipped / cleared, NaNs included.
inline t neg(t x) {
    return t{plinth::Float::neg(x.value)};
}
inline t abs(t x) {
    return t{plinth::Float::abs(x.value)};
}
inline t mod_float(t x, t y) {
    return t{plinth::Float::mod_float(x.value, y.value)};
}
inline std::pair<t, int64_t> frexp(t x) {
    const auto [m, e] = plinth::Float::frexp(x.value);
    return {t{m}, e};
}
// `n` is taken as a 32-bit signed integer.
inline t ldexp(t x, int64_t n) {
    return t{plinth::Float::ldexp(x.value, n)};
}
namespace Split = plinth::Float::Split;
inline Split::t modf(t x) {
    return plinth::Float::modf(x.value);
}

// Whether `to_string` writes the mark; true at start, changed by no unit of the library.
inline std::atomic<bool> write_hash_mark{true};

// "#" and the float text ("#1.5", "#2.", "#1e+20"), or the float text alone while
// `write_hash_mark` is false.
std::string to_string(t x);
// One leading "#" removed if present, the rest read as a float (NaN and the infinities too);
// Invalid_argument "Float.of_string <text without its mark>".
t of_string(std::string_view s);
// The atom of `to_string`; an atom is read with `of_string`, a list is a conversion error.
parenlib::Sexp::t sexp_of_t(t x);
t t_of_sexp(const parenlib::Sexp::t& s, parenlib::tag<t> = {});
void pp(std::ostream& out, t x);

// The rest of the float module, on the marked float's number; failures carry the float
// module's texts ("Float.to_int on nan or inf", "Float.iround_up_exn: Unable to handle NaN").

// The other argument when one is NaN; the second on ties.
inline t min_inan(t a, t b) {
    return t{plinth::Float::min_inan(a.value, b.value)};
}
inline t max_inan(t a, t b) {
    return t{plinth::Float::max_inan(a.value, b.value)};
}

// The tolerant comparisons `>=.` ... `<>.` (tolerance 1e-7), false with a NaN but for
// `robustly_ne`.
inline constexpr bool robustly_ge(t a, t b) {
    return plinth::Float::robustly_ge(a.value, b.value);
}
inline constexpr bool robustly_le(t a, t b) {
    return plinth::Float::robustly_le(a.value, b.value);
}
inline constexpr bool robustly_eq(t a, t b) {
    return plinth::Float::robustly_eq(a.value, b.value);
}
inline constexpr bool robustly_gt(t a, t b) {
    return plinth::Float::robustly_gt(a.value, b.value);
}
inline constexpr bool robustly_lt(t a, t b) {
    return plinth::Float::robustly_lt(a.value, b.value);
}
inline constexpr bool robustly_ne(t a, t b) {
    return plinth::Float::robustly_ne(a.value, b.value);
}
inline constexpr int64_t robustly_compare(t a, t b) {
    return plinth::Float::robustly_compare(a.value, b.value);
}

inline t of_int(int64_t n) {
    return t{plinth::Float::of_int(n)};
}
inline int64_t to_int(t x) {
    return plinth::Float::to_int(x.value);
}
inline t of_int64(int64_t n) {
    return t{plinth::Float::of_int64(n)};
}
inline int64_t to_int64(t x) {
    return plinth::Float::to_int64(x.value);
}
inline std::optional<int64_t> iround_towards_zero(t x) {
    return plinth::Float::iround_towards_zero(x.value);
}
inline std::optional<int64_t> iround_down(t x) {
    return plinth::Float::iround_down(x.value);
}
inline std::optional<int64_t> iround_up(t x) {
    return plinth::Float::iround_up(x.value);
}
inline std::optional<int64_t> iround_nearest(t x) {
    return plinth::Float::iround_nearest(x.value);
}
inline int64_t iround_towards_zero_exn(t x) {
    return plinth::Float::iround_towards_zero_exn(x.value);
}
inline int64_t iround_down_exn(t x) {
    return plinth::Float::iround_down_exn(x.value);
}
inline int64_t iround_up_exn(t x) {
    return plinth::Float::iround_up_exn(x.value);
}
inline int64_t iround_nearest_exn(t x) {
    return plinth::Float::iround_nearest_exn(x.value);
}

inline t round_down(t x) {
    return t{plinth::Float::round_down(x.value)};
}
inline t round_up(t x) {
    return t{plinth::Float::round_up(x.value)};
}
inline t round_towards_zero(t x) {
    return t{plinth::Float::round_towards_zero(x.value)};
}
// Halves go up.
inline t round_nearest(t x) {
    return t{plinth::Float::round_nearest(x.value)};
}
inline t round(t x) {
    return round_nearest(x);
}

namespace Class = plinth::Float::Class;
namespace Sign = plinth::Float::Sign;
inline Class::t classify(t x) {
    return plinth::Float::classify(x.value);
}
inline bool is_nan(t x) {
    return plinth::Float::is_nan(x.value);
}
inline bool is_inf(t x) {
    return plinth::Float::is_inf(x.value);
}
inline bool is_finite(t x) {
    return plinth::Float::is_finite(x.value);
}
// The tolerant sign: `Zero` within 1e-7 of zero, and for NaN.
inline Sign::t sign(t x) {
    return plinth::Float::sign(x.value);
}

// The float's hash: the zeros hash alike, and so do the NaNs.
inline int64_t hash(t x) {
    return plinth::Float::hash(x.value);
}

// Keys of maps, sets and tables in the float order, written and read in the marked text form.
struct description {
    using t = Mfloat::t;
    static int compare(const t& a, const t& b) { return Mfloat::compare(a, b); }
    static int64_t hash(const t& x) { return Mfloat::hash(x); }
    static parenlib::Sexp::t sexp_of_t(const t& x) { return Mfloat::sexp_of_t(x); }
    static t t_of_sexp(const parenlib::Sexp::t& s) { return Mfloat::t_of_sexp(s); }
};
struct float_description : description {
    using Containers = plinth::Comparable::Make<description>;
    static double to_float(const t& x) { return x.value; }
    static const t& nan() { return Mfloat::nan; }
};
// The float module's comparison group on the number: `ge` ... `ne`, `equal`, `min`, `max` and
// `between` IEEE (NaN gives false, `nan`; `min` and `max` the second argument on a tie),
// `ascending`, `descending`, `Replace_polymorphic_compare`, the comparator, `Map` and `Set` by
// the total order.
PLINTH_COMPARABLE(plinth_extended::Float_comparable::Make<float_description>);
PLINTH_HASHABLE(description);
// The operator section.
namespace Operators {
using Mfloat::operator+;
using Mfloat::operator-;
using Mfloat::operator*;
using Mfloat::operator/;
}  // namespace Operators

namespace detail {
// Registers the printer's name; called by the library's `init`.
void init();
}  // namespace detail

}  // namespace tolvar::Mfloat
