#pragma once

// Durations: a signed number of seconds held in a bare double, so spans pass, compare and
// add as floats. Conversions are one multiplication or division by a unit constant. The text
// form is a %g number with a unit suffix chosen by magnitude (500ms, 1.5m, 2d).

#include <cstdint>
#include <string>
#include <string_view>

#include "base/plinth/lib/containers/detail/keyed.hpp"
#include "base/plinth/lib/numbers/float.hpp"
#include "base/sexp/core/exception.hpp"
#include "base/sexp/core/sexp.hpp"
#include "base/wirepack/lib/binable.hpp"

namespace parenlib::Pretty {
class t;
}  // namespace parenlib::Pretty

namespace plinth::Span {

using t = double;

inline constexpr t nanosecond = 1e-9;
inline constexpr t microsecond = 1e-6;
inline constexpr t millisecond = 0.001;
inline constexpr t second = 1.0;
inline constexpr t minute = 60.0;
inline constexpr t hour = 60.0 * 60.0;
inline constexpr t day = 24.0 * 60.0 * 60.0;
inline constexpr t zero = 0.0;

namespace Constant {
using Span::day;
using Span::hour;
using Span::microsecond;
using Span::millisecond;
using Span::minute;
using Span::nanosecond;
using Span::second;
}  // namespace Constant

inline constexpr double to_ns(t x) {
    return x / nanosecond;
}
inline constexpr double to_us(t x) {
    return x / microsecond;
}
inline constexpr double to_ms(t x) {
    return x / millisecond;
}
inline constexpr double to_sec(t x) {
    return x;
}
inline constexpr double to_min(t x) {
    return x / minute;
}
inline constexpr double to_hr(t x) {
    return x / hour;
}
inline constexpr double to_day(t x) {
    return x / day;
}
inline constexpr t of_ns(double x) {
    return x * nanosecond;
}
inline constexpr t of_us(double x) {
    return x * microsecond;
}
inline constexpr t of_ms(double x) {
    return x * millisecond;
}
inline constexpr t of_sec(double x) {
    return x;
}
inline constexpr t of_int_sec(int64_t x) {
    return static_cast<double>(x);
}
inline constexpr t of_min(double x) {
    return x * minute;
}
inline constexpr t of_hr(double x) {
    return x * hour;
}
inline constexpr t of_day(double x) {
    return x * day;
}
inline constexpr t of_float(double x) {
    return x;
}
inline constexpr double to_float(t x) {
    return x;
}

inline constexpr t scale(t x, double f) {
    return x * f;
}
// The span divided by a float (the module's `/`).
inline constexpr t div(t x, double f) {
    return x / f;
}
// The ratio of two spans (the module's `//`).
inline constexpr double float_div(t a, t b) {
    return a / b;
}

// The float's comparison group (IEEE operators, `min` and `max` giving `nan`), arithmetic and
// hash.
using Float::abs;
using Float::compare;
using Float::hash;
using Float::neg;
PLINTH_COMPARISONS(plinth::Float::Comparisons);

// The float's tolerant comparisons (tolerance 1e-7 seconds).
using Float::robustly_compare;
using Float::robustly_eq;
using Float::robustly_ge;
using Float::robustly_gt;
using Float::robustly_le;
using Float::robustly_lt;
using Float::robustly_ne;

// The broken-down form: the magnitude in whole hours (not reduced modulo 24), minutes,
// seconds, milliseconds and microseconds; the sign lives only in `sign`.
namespace Parts {
struct t {
    Float::Sign::t sign;
    int64_t hr;
    int64_t min;
    int64_t sec;
    int64_t ms;
    int64_t us;
    bool operator==(const t&) const = default;
};
// ((sign S) (hr N) (min N) (sec N) (ms N) (us N)); the derived record form.
parenlib::Sexp::t sexp_of_t(const t& p);
// The record reader; errors name "span.Stable.V1.Parts.t".
t t_of_sexp(const parenlib::Sexp::t& s);
}  // namespace Parts

// Components summed as ((((days·86400 + hours·3600) + minutes·60) + seconds) + ms·0.001) +
// us·1e-6; `Neg` gives 0 − that sum. Components are not validated.
struct create_args {
    Float::Sign::t sign = Float::Sign::t::Pos;
    int64_t days = 0;
    int64_t hours = 0;
    int64_t minutes = 0;
    int64_t seconds = 0;
    int64_t milliseconds = 0;
    int64_t microseconds = 0;
};
t create(const create_args& a);

// The span rounded to whole microseconds and broken down. A NaN or infinite span, or one
// beyond the integer range, raises Invalid_argument
// "Float.iround_nearest_exn: argument out of bounds (%f)".
Parts::t to_parts(t x);

// "0s", "inf", "-inf", "nan", or a %g number followed by ms, s, m, h or d.
std::string to_string(t x);
// The inverse of `to_string`; every failure is Invalid_argument
// "Span.of_string could not parse '%s': %s".
t of_string(std::string_view s);
// The short human form: one decimal below 10 of the unit (1.5m, 10h, 24h, 1d, 500ms).
std::string to_short_string(t x);

// The span moved by up to `percent` of itself in either direction, drawn from `random01`
// (a uniform draw in [0, 1)) and `random_bit` in that order. Invalid_argument
// "percent must be between 0 and 1, %f given" for a percent outside [0, 1].
template <typename Random01, typename RandomBit>
t randomize(t x, double percent, Random01&& random01, RandomBit&& random_bit);
// As above, drawing the float and then the bit (the low bit of 30 random bits) from the
// default random state.
t randomize(t x, double percent);

// The atom of `to_string`.
parenlib::Sexp::t sexp_of_t(t x);
// An atom read with `of_string`; failures are conversion errors whose message renders
// span.Stable.V1.T_of_sexp or span.Stable.V1.T_of_sexp_expected_atom_but_got.
t t_of_sexp(const parenlib::Sexp::t& s);
// The nine binary converters: the float's.
using Bin_io = wirepack::Binable::S<t>;

namespace detail {
// The map and set key of a type held in a double: written as the bare float; read as a float
// when the S-expression is one, otherwise by the type's own `reader`.
template <double (*reader)(const parenlib::Sexp::t&)>
struct float_key {
    using t = double;
    static int compare(const t& a, const t& b) { return static_cast<int>(Float::compare(a, b)); }
    static int64_t hash(const t& x) { return Float::hash(x); }
    static parenlib::Sexp::t sexp_of_t(const t& x) { return Float::sexp_of_t(x); }
    static t t_of_sexp(const parenlib::Sexp::t& s) {
        try {
            return Float::t_of_sexp(s);
        } catch (const std::exception&) {
            return reader(s);
        }
    }
};
}  // namespace detail

// Maps and sets key by the float form (3600, and 1h reads too) and have the float's binary
// form; the hashable group is the float's.
using key_description = detail::float_key<&t_of_sexp>;
PLINTH_MAP_AND_SET(plinth::Comparable::Map_and_set_with_bin_io<key_description>);
PLINTH_HASHABLE_BINABLE(::plinth::Float::description);

namespace Stable::V1 {
using Span::Bin_io;
using Span::sexp_of_t;
using Span::t;
using Span::t_of_sexp;

// Raised (and rendered) inside the conversion error of `t_of_sexp`.
class T_of_sexp : public parenlib::Exception {
public:
    T_of_sexp(parenlib::Sexp::t sexp, std::exception_ptr cause)
        : sexp_(std::move(sexp)), cause_(std::move(cause)) {}
    const parenlib::Sexp::t& sexp() const noexcept { return sexp_; }
    const std::exception_ptr& cause() const noexcept { return cause_; }

private:
    parenlib::Sexp::t sexp_;
    std::exception_ptr cause_;
};
class T_of_sexp_expected_atom_but_got : public parenlib::Exception {
public:
    explicit T_of_sexp_expected_atom_but_got(parenlib::Sexp::t sexp) : sexp_(std::move(sexp)) {}
    const parenlib::Sexp::t& sexp() const noexcept { return sexp_; }

private:
    parenlib::Sexp::t sexp_;
};
}  // namespace Stable::V1

// Writes `to_string` of the span on the engine.
void pp(parenlib::Pretty::t& engine, t x);

// Registers the S-expression forms of the module's exceptions; called by `plinth::init`.
void register_exceptions();

// ---- implementation ----

namespace detail {
[[noreturn]] void randomize_bad_percent(double percent);
}

template <typename Random01, typename RandomBit>
t randomize(t x, double percent, Random01&& random01, RandomBit&& random_bit) {
    if (percent < 0.0 || percent > 1.0) {
        detail::randomize_bad_percent(percent);
    }
    double d = random01() * (x * percent);
    return random_bit() == 0 ? x + d : x - d;
}

}  // namespace plinth::Span
