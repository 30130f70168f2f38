#pragma once

// 64-bit IEEE doubles: constants, rounding to integral floats and to native integers with
// explicit bounds, classification, the tolerant sign, a total order and a hash for keys, and
// the text forms. Every text is produced and read in the C numeric locale, whatever the
// process locale. The builtin operators of `double` are the IEEE comparison operators.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "base/plinth/lib/containers/detail/keyed.hpp"
#include "base/plinth/lib/numbers/float_robust_compare.hpp"
#include "base/sexp/core/sexp.hpp"
#include "base/sexp/core/tag.hpp"
#include "base/wirepack/lib/binable.hpp"

namespace plinth::Float {

using t = double;
using outer = double;

// ---- constants ----

// A NaN with the sign bit and the quiet bit clear: pattern 0x7FF0000000000001.
extern const t nan;
inline constexpr t infinity = __builtin_huge_val();
inline constexpr t negative_infinity = -__builtin_huge_val();
inline constexpr t largest_value = infinity;
inline constexpr t smallest_value = negative_infinity;
inline constexpr t zero = 0.0;
inline constexpr t comparison_tolerance = 1e-7;
inline constexpr t machine_epsilon = 2.220446049250313e-16;
inline constexpr t largest_finite = 1.7976931348623157e308;
inline constexpr t smallest_normal = 2.2250738585072014e-308;

// ---- conversions ----

inline constexpr t of_float(t x) {
    return x;
}
inline constexpr t to_float(t x) {
    return x;
}
inline t of_int(int64_t n) {
    return static_cast<t>(n);
}
// Truncation toward zero; NaN or an infinity raises Invalid_argument
// "Float.to_int on nan or inf". A finite value beyond the native range wraps modulo 2^63
// (beyond the 64-bit range it gives 0).
int64_t to_int(t x);
inline t of_int64(int64_t n) {
    return static_cast<t>(n);
}
// Truncation toward zero; NaN or an infinity raises Invalid_argument
// "Float.to_int64 on nan or inf"; a finite value beyond the 64-bit range gives its minimum.
int64_t to_int64(t x);

// ---- rounding to integral floats (NaN and infinities pass through) ----

t round_down(t x);
t round_up(t x);
t round_towards_zero(t x);
// floor(x + 0.5): halves go up.
t round_nearest(t x);
inline t round(t x) {
    return round_nearest(x);
}

// ---- rounding to native integers ----
// Defined strictly inside (-(2^62 - 512), 2^62 - 512). The _exn forms raise Invalid_argument
// "Float.<op>: Unable to handle NaN" or "Float.<op>: argument out of bounds (<x as %f>)";
// `iround_nearest_exn` reports NaN as out of bounds.

int64_t iround_towards_zero_exn(t x);
int64_t iround_down_exn(t x);
int64_t iround_up_exn(t x);
int64_t iround_nearest_exn(t x);
std::optional<int64_t> iround_towards_zero(t x);
std::optional<int64_t> iround_down(t x);
std::optional<int64_t> iround_up(t x);
std::optional<int64_t> iround_nearest(t x);

// ---- arithmetic ----

inline constexpr t add(t x, t y) {
    return x + y;
}
inline constexpr t sub(t x, t y) {
    return x - y;
}
inline constexpr t scale(t x, t f) {
    return x * f;
}
// The sign bit flipped / cleared, NaNs included.
t neg(t x);
t abs(t x);
t mod_float(t x, t y);
std::pair<t, int64_t> frexp(t x);
// `n` is taken as a 32-bit signed integer.
t ldexp(t x, int64_t n);

namespace Split {
struct t {
    double fractional;
    double integral;
};
inline double fractional(const t& s) {
    return s.fractional;
}
inline double integral(const t& s) {
    return s.integral;
}
}  // namespace Split
Split::t modf(t x);

// ---- comparison and hashing ----

// A total order: NaNs equal to each other and below everything; 0.0 equals -0.0.
inline constexpr int64_t compare(t x, t y) {
    if (x == y) {
        return 0;
    }
    if (x < y) {
        return -1;
    }
    if (x > y) {
        return 1;
    }
    return x == x ? 1 : (y == y ? -1 : 0);
}
// The other argument when one is NaN.
t min_inan(t x, t y);
t max_inan(t x, t y);
// The 30-bit polynomial (factor 19) over the 8 little-endian bytes of the pattern, computed
// on 0.0 for either zero and on `nan` for every NaN, so that values equal under `compare`
// hash alike.
int64_t hash(t x);

// The key description of maps, sets and hash tables (total order, NaNs equal).
struct description {
    using t = double;
    static constexpr int compare(const t& a, const t& b) {
        return static_cast<int>(Float::compare(a, b));
    }
    static int64_t hash(const t& x) { return Float::hash(x); }
    static parenlib::Sexp::t sexp_of_t(const t& x);
    static t t_of_sexp(const parenlib::Sexp::t& s);
};

// The float's comparison group: the IEEE operators `ge` ... `ne`, `equal` and `between` (false
// with a NaN operand, but `ne`), `min` and `max` (`nan` when either operand is a NaN, else the
// second on a tie), and the total `compare` behind `ascending`, `descending`, maps and sets.
// Types held in a double take it whole: `PLINTH_COMPARISONS(plinth::Float::Comparisons)`.
struct Comparisons {
    using t = double;
    static constexpr bool ge(t x, t y) { return x >= y; }
    static constexpr bool le(t x, t y) { return x <= y; }
    static constexpr bool eq(t x, t y) { return x == y; }
    static constexpr bool gt(t x, t y) { return x > y; }
    static constexpr bool lt(t x, t y) { return x < y; }
    static constexpr bool ne(t x, t y) { return x != y; }
    static constexpr auto equal = &eq;
    static constexpr auto compare = &Float::compare;
    static t min(t x, t y);
    static t max(t x, t y);
    static constexpr auto ascending = compare;
    static constexpr int64_t descending(t x, t y) { return compare(y, x); }
    static constexpr bool between(t x, t low, t high) { return low <= x && x <= high; }
    using Replace_polymorphic_compare =
        ::plinth::Comparable::Replace_polymorphic_compare_of<Comparisons>;
};
PLINTH_COMPARISONS(Comparisons);
PLINTH_KEYED_BINABLE_CONTAINERS();

// ---- tolerant comparison (tolerance 1e-7) ----

struct robust_desc {
    static constexpr double comparison_tolerance = 1e-7;
};
using Robust = Float_robust_compare::Make<robust_desc>;
inline constexpr bool robustly_ge(t x, t y) {
    return Robust::robustly_ge(x, y);
}
inline constexpr bool robustly_le(t x, t y) {
    return Robust::robustly_le(x, y);
}
inline constexpr bool robustly_eq(t x, t y) {
    return Robust::robustly_eq(x, y);
}
inline constexpr bool robustly_gt(t x, t y) {
    return Robust::robustly_gt(x, y);
}
inline constexpr bool robustly_lt(t x, t y) {
    return Robust::robustly_lt(x, y);
}
inline constexpr bool robustly_ne(t x, t y) {
    return Robust::robustly_ne(x, y);
}
inline constexpr int64_t robustly_compare(t x, t y) {
    return Robust::robustly_compare(x, y);
}

// ---- classification ----

namespace Class {
enum class t { Infinite, Nan, Normal, Subnormal, Zero };
parenlib::Sexp::t sexp_of_t(t c);
// The names, or the names with a lower-case first letter; otherwise Of_sexp_error with
// "float.Class.t_of_sexp: ..." as for any enumeration.
t t_of_sexp(const parenlib::Sexp::t& s, parenlib::tag<t> = {});
std::string to_string(t c);
t of_string(std::string_view s);
}  // namespace Class

namespace Sign {
enum class t { Neg, Zero, Pos };
parenlib::Sexp::t sexp_of_t(t s);
t t_of_sexp(const parenlib::Sexp::t& s, parenlib::tag<t> = {});
}  // namespace Sign

Class::t classify(t x);
inline constexpr bool is_nan(t x) {
    return x != x;
}
inline constexpr bool is_inf(t x) {
    return x == infinity || x == negative_infinity;
}
inline constexpr bool is_finite(t x) {
    return x - x == 0.0;
}
// `Pos` beyond +1e-7, `Neg` beyond -1e-7, else (NaN included) `Zero`.
Sign::t sign(t x);

// ---- text forms ----

// "%.12g", with a '.' appended when the text is only digits and '-'.
std::string to_string(t x);
// '_' removed, then the rest consumed whole by strtod in the C locale; failure raises
// Invalid_argument "Float.of_string <input>".
t of_string(std::string_view s);
// The atom of the S-expression library's float printer ("%.20G").
parenlib::Sexp::t sexp_of_t(t x);
inline parenlib::Sexp::t sexp_of_outer(t x) {
    return sexp_of_t(x);
}
// `Parenlib.Conv.float_of_sexp`: an atom read as by `of_string`; a list raises Of_sexp_error
// "float_of_sexp: atom needed", a bad atom "float_of_sexp: (Failure float_of_string)".
t t_of_sexp(const parenlib::Sexp::t& s);
inline t outer_of_sexp(const parenlib::Sexp::t& s) {
    return t_of_sexp(s);
}
// The nine binary converters of `t` and of `outer`: the 8 bytes of the double, little-endian.
using Bin_io = wirepack::Binable::S<t>;
using Outer_bin_io = Bin_io;

struct hum_options {
    char delimiter = '_';
    int64_t decimals = 3;
    bool strip_zero = false;
};
// "%.*f" with `decimals`, integer digits grouped by three with `delimiter`; trailing zeros
// of the decimals removed with `strip_zero`. "nan", "inf", "-inf" for the special values.
// A negative `decimals` raises Invalid_argument "to_string_hum: invalid argument
// ~decimals=<d>".
std::string to_string_hum(t x, hum_options options = {});

// Floats whose text uses eight significant digits.
namespace Brief {
using t = double;
// "%.8G".
std::string to_string(t x);
inline t of_string(std::string_view s) {
    return Float::of_string(s);
}
parenlib::Sexp::t sexp_of_t(t x);
inline t t_of_sexp(const parenlib::Sexp::t& s) {
    return Float::t_of_sexp(s);
}
using Float::Bin_io;
}  // namespace Brief

namespace detail {
// The C conversions in the C locale: "%.<precision>g" (or "G" with `upper`) and
// "%.<precision>f".
std::string format_g(double x, int precision, bool upper);
std::string format_f(double x, int64_t precision);
// The float grammar; a rejected text raises Failure "float_of_string".
double parse(std::string_view s);
}  // namespace detail

}  // namespace plinth::Float
