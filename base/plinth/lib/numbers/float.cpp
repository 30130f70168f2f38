/*
 * Rounds, splits, compares, hashes and classifies doubles, going down to the bit pattern where
 * IEEE comparison cannot tell values apart. Rounding to native integers takes the rounding
 * function as an argument to `iround_exn` or `iround`, which share one range test, so the throwing
 * and the optional forms accept the same values; `iround_nearest_exn` makes that test itself.
 * `to_int` and `to_int64` refuse only non-finite values and leave large ones to wrap or saturate.
 * `hash` must stay in step with `compare`, or equal keys would land in different buckets.
 */
#include "base/plinth/lib/numbers/float.hpp"

#include <bit>
#include <cmath>

#include "base/plinth/lib/numbers/detail/int_module.hpp"
#include "base/plinth/lib/numbers/float_bin.hpp"
#include "base/plinth/lib/numbers/int64.hpp"
#include "base/sexp/conv/variant.hpp"
#include "base/sexp/core/exception.hpp"

namespace plinth::Float {

// Made from bits, not by arithmetic, to fix the exact pattern, on which the hash of NaNs depends.
const t nan = std::bit_cast<double>(uint64_t{0x7FF0000000000001});

namespace {

// Inside these strict bounds every rounded value fits the 63-bit native integer.
const double float_round_lb =
    std::max(-4611686018427387904.0 + 257.0, static_cast<double>(-(int64_t{1} << 62)));
// Doubles just under 2^62 are 512 apart, so 2^62 - 257 rounds to 2^62 - 512, while 2^62 - 1 rounds
// up to 2^62; the smaller is taken. As the test is strict, the largest accepted argument is 2^62 -
// 1024.
const double float_round_ub =
    std::min(4611686018427387904.0 - 257.0, static_cast<double>((int64_t{1} << 62) - 1));

// A NaN fails both comparisons, so it counts as out of range without a test of its own.
bool in_round_range(double x) {
    return float_round_lb < x && x < float_round_ub;
}

[[noreturn]] void invalid(std::string message) {
    throw parenlib::Invalid_argument(std::move(message));
}

template <typename Round>
int64_t iround_exn(double x, const char* name, Round round) {
    if (is_nan(x)) {
        invalid(std::string("Float.") + name + ": Unable to handle NaN");
    }
    if (!in_round_range(x)) {
        invalid(std::string("Float.") + name + ": argument out of bounds (" +
                detail::format_f(x, 6) + ")");
    }
    return static_cast<int64_t>(round(x));
}

template <typename Round>
std::optional<int64_t> iround(double x, Round round) {
    if (!in_round_range(x)) {
        return std::nullopt;
    }
    return static_cast<int64_t>(round(x));
}

double nearest(double x) {
    return std::floor(x + 0.5);
}

}  // namespace

int64_t to_int(t x) {
    if (!is_finite(x)) {
        invalid("Float.to_int on nan or inf");
    }
    // 2^62 fits 64 bits but not 63, so it wraps to -2^62.
    return plinth::detail::wrap_bits(static_cast<uint64_t>(Int64::of_float(x)), 63);
}

int64_t to_int64(t x) {
    if (!is_finite(x)) {
        invalid("Float.to_int64 on nan or inf");
    }
    return Int64::of_float(x);
}

t round_down(t x) {
    return std::floor(x);
}
t round_up(t x) {
    return std::ceil(x);
}
t round_towards_zero(t x) {
    return x >= 0.0 ? std::floor(x) : std::ceil(x);
}
t round_nearest(t x) {
    return nearest(x);
}

int64_t iround_towards_zero_exn(t x) {
    return iround_exn(x, "iround_towards_zero_exn", round_towards_zero);
}
int64_t iround_down_exn(t x) {
    return iround_exn(x, "iround_down_exn", round_down);
}
int64_t iround_up_exn(t x) {
    return iround_exn(x, "iround_up_exn", round_up);
}
int64_t iround_nearest_exn(t x) {
    if (!in_round_range(x)) {
        invalid("Float.iround_nearest_exn: argument out of bounds (" + detail::format_f(x, 6) +
                ")");
    }
    return static_cast<int64_t>(nearest(x));
}
std::optional<int64_t> iround_towards_zero(t x) {
    return iround(x, round_towards_zero);
}
std::optional<int64_t> iround_down(t x) {
    return iround(x, round_down);
}
std::optional<int64_t> iround_up(t x) {
    return iround(x, round_up);
}
std::optional<int64_t> iround_nearest(t x) {
    return iround(x, nearest);
}

t neg(t x) {
    return std::bit_cast<double>(std::bit_cast<uint64_t>(x) ^ (uint64_t{1} << 63));
}
t abs(t x) {
    return std::bit_cast<double>(std::bit_cast<uint64_t>(x) & ~(uint64_t{1} << 63));
}
t mod_float(t x, t y) {
    return std::fmod(x, y);
}

std::pair<t, int64_t> frexp(t x) {
    int e = 0;
    const double m = std::frexp(x, &e);
    return {m, e};
}

t ldexp(t x, int64_t n) {
    // Keeps the low 32 bits of `n`: 2^32 + 1 scales by 2^1.
    return std::ldexp(x, static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(n))));
}

Split::t modf(t x) {
    double integral = 0;
    const double fractional = std::modf(x, &integral);
    return {fractional, integral};
}

t Comparisons::min(t x, t y) {
    if (is_nan(x) || is_nan(y)) {
        return nan;
    }
    // A tie gives `y`, which shows only for zeros: min(0.0, -0.0) is -0.0.
    return y <= x ? y : x;
}

t Comparisons::max(t x, t y) {
    if (is_nan(x) || is_nan(y)) {
        return nan;
    }
    return x <= y ? y : x;
}

t min_inan(t x, t y) {
    // When both are NaN this returns `x`, so only then is the result a NaN.
    if (is_nan(y)) {
        return x;
    }
    if (is_nan(x)) {
        return y;
    }
    return y <= x ? y : x;
}

t max_inan(t x, t y) {
    if (is_nan(y)) {
        return x;
    }
    if (is_nan(x)) {
        return y;
    }
    return x <= y ? y : x;
}

int64_t hash(t x) {
    const double canonical = is_nan(x) ? nan : (x == 0.0 ? 0.0 : x);
    const uint64_t bits = std::bit_cast<uint64_t>(canonical);
    uint64_t h = 0;
    for (int i = 0; i < 8; ++i) {
        // Shifting takes the lowest byte first whatever the host's byte order. For 1.0 the six low
        // bytes are 0, then come 240 and 63: 240 * 19 + 63 = 4623.
        h = h * 19 + ((bits >> (8 * i)) & 0xFF);
    }
    return static_cast<int64_t>(h & 0x3FFFFFFF);
}

Class::t classify(t x) {
    const uint64_t bits = std::bit_cast<uint64_t>(x);
    const uint64_t exponent = (bits >> 52) & 0x7FF;
    const uint64_t fraction = bits & ((uint64_t{1} << 52) - 1);
    if (exponent == 0) {
        return fraction == 0 ? Class::t::Zero : Class::t::Subnormal;
    }
    if (exponent == 0x7FF) {
        return fraction == 0 ? Class::t::Infinite : Class::t::Nan;
    }
    return Class::t::Normal;
}

Sign::t sign(t x) {
    if (robustly_gt(x, 0.0)) {
        return Sign::t::Pos;
    }
    if (robustly_lt(x, 0.0)) {
        return Sign::t::Neg;
    }
    // Reached for 5e-8, which is within the tolerance, and for a NaN, which passes neither test.
    return Sign::t::Zero;
}

namespace Class {

parenlib::Sexp::t sexp_of_t(t c) {
    return parenlib::derived_sexp_of(c);
}
t t_of_sexp(const parenlib::Sexp::t& s, parenlib::tag<t>) {
    return parenlib::derived_of_sexp<t>(s);
}
std::string to_string(t c) {
    return sexp_of_t(c).text();
}
// Reads through an atom, so it accepts what `t_of_sexp` accepts and fails with the same
// Of_sexp_error.
t of_string(std::string_view s) {
    return t_of_sexp(parenlib::Sexp::atom(s));
}

}  // namespace Class

namespace Sign {

constexpr auto describe(parenlib::tag<t>) {
    return parenlib::enumeration<t>("float.Sign.t", "Neg", "Zero", "Pos");
}

parenlib::Sexp::t sexp_of_t(t s) {
    return parenlib::derived_sexp_of(s);
}
t t_of_sexp(const parenlib::Sexp::t& s, parenlib::tag<t>) {
    return parenlib::derived_of_sexp<t>(s);
}

}  // namespace Sign

}  // namespace plinth::Float
