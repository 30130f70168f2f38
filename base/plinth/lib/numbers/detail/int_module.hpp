/*
 * The wrapping operations share one path: `bits` sign-extends the operands to uint64_t, the sum,
 * difference or product is taken modulo 2^64, and `of_bits` has `wrap_bits` cut it to the module's
 * width. This works because the low BITS bits of such a result depend only on the low BITS bits of
 * the operands. Division, remainder and `shift_right` work on the signed values directly. Text
 * starts as plain digits from `to_string`, which `to_string_hum` and `sexp_of_t` pass on to
 * Int_conversions.
 */
#pragma once

// What the integer modules (Int, Int32, Int64, Nativeint) share: wrapping arithmetic at the
// module's width, checked division, shifts, `compare`, hashing and decimal text. The rest of
// the comparison group is each module's `Comparable` bundle. No
// operation relies on signed overflow or on an over-wide shift.

#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/plinth/lib/numbers/int_conversions.hpp"
#include "base/sexp/core/conv.hpp"
#include "base/sexp/core/exception.hpp"
#include "base/sexp/core/sexp.hpp"

namespace plinth::detail {

// The low `bits` bits of `u` as a two's-complement value.
constexpr int64_t wrap_bits(uint64_t u, int bits) {
    // `bits` must lie in 1..64. At 64 there is nothing to cut off, since the unsigned arithmetic
    // has already reduced the result modulo 2^64, so the pattern is taken as it is.
    if (bits == 64) {
        // Patterns of 2^63 and above turn negative by losing 2^64: all ones gives -1, and
        // `max_value` plus one gives `min_value`. No signed overflow happens on the way, because
        // the operation itself ran on unsigned operands.
        return static_cast<int64_t>(u);
    }
    // The number of high bits that do not belong to the value: 1 at 63 bits, 32 at 32 bits. A
    // width of 0 would make it 64, an undefined shift. `shift_right_logical` builds its mask from
    // the same difference, since sign extension has filled those positions: at 32 bits, -1 shifted
    // by 28 is 0xFFFFFFFF >> 28 = 15, while without the mask the sign copies would move in and
    // give -1.
    const int shift = 64 - bits;
    // The left shift is unsigned, so the surplus bits fall off the top and the value's own sign
    // bit lands in bit 63. The cast must come before the right shift: a signed shift copies the
    // sign back down, an unsigned one would fill with zeros and make negatives positive. At 63
    // bits, `max_value` plus one is 2^62; shifted left by 1 it reads as -2^63, and shifted back it
    // is -2^62, the `min_value`. Likewise `neg(min_value)` is `min_value`, so `abs` can return a
    // negative.
    return static_cast<int64_t>(u << shift) >> shift;
}

// Plain decimal: optional '-' then digits.
inline std::string decimal(int64_t x) {
    // The longest text is that of -2^63, a sign and 19 digits, so 24 characters suffice and the
    // conversion cannot fail for want of space. That is why its error code is not looked at.
    // Narrower types are widened on the call and keep their value.
    char buf[24];
    // `to_chars` ignores the locale, so no grouping marks get into text that Int_conversions may
    // group later.
    auto r = std::to_chars(buf, buf + sizeof buf, x);
    // `to_chars` writes no terminating zero, so the end must come from `r.ptr`, one past the last
    // character: for -42 that is `buf + 3`. The string holds its own copy, so nothing points into
    // `buf` after the return.
    return std::string(buf, r.ptr);
}

// Called by `div` and `rem` before they divide, because integer division by zero is undefined in
// C++. It must not return, as nothing after the test keeps a zero divisor away from `/` or `%`. A
// divisor of -1 is then handled apart: at 64 bits `min_value / -1` would overflow, and at 63 bits
// it would give 2^62, one past `max_value`. `neg` wraps both to `min_value`, and the remainder is
// 0. Other divisors truncate: -7 by 2 gives -3, remainder -1.
[[noreturn]] void division_by_zero();

}  // namespace plinth::detail

// The operations every integer module has, defined in the module's namespace after
// `using t = T;`. T is the module's type, BITS its width.
#define PLINTH_INT_MODULE_COMMON(T, BITS)                                                          \
    inline constexpr int64_t num_bits = BITS;                                                      \
    inline constexpr t zero = 0;                                                                   \
    inline constexpr t one = 1;                                                                    \
    inline constexpr t minus_one = -1;                                                             \
    inline constexpr t max_value = static_cast<t>((uint64_t{1} << (BITS - 1)) - 1);                \
    inline constexpr t min_value = static_cast<t>(-max_value - 1);                                 \
    constexpr t of_bits(uint64_t u) {                                                              \
        return static_cast<t>(::plinth::detail::wrap_bits(u, BITS));                               \
    }                                                                                              \
    constexpr uint64_t bits(t x) {                                                                 \
        return static_cast<uint64_t>(static_cast<int64_t>(x));                                     \
    }                                                                                              \
    constexpr t add(t a, t b) {                                                                    \
        return of_bits(bits(a) + bits(b));                                                         \
    }                                                                                              \
    constexpr t sub(t a, t b) {                                                                    \
        return of_bits(bits(a) - bits(b));                                                         \
    }                                                                                              \
    constexpr t mul(t a, t b) {                                                                    \
        return of_bits(bits(a) * bits(b));                                                         \
    }                                                                                              \
    constexpr t neg(t a) {                                                                         \
        return of_bits(0 - bits(a));                                                               \
    }                                                                                              \
    constexpr t abs(t a) {                                                                         \
        return a < 0 ? neg(a) : a;                                                                 \
    }                                                                                              \
    constexpr t succ(t a) {                                                                        \
        return add(a, 1);                                                                          \
    }                                                                                              \
    constexpr t pred(t a) {                                                                        \
        return sub(a, 1);                                                                          \
    }                                                                                              \
    /* Truncating quotient; a zero divisor raises Division_by_zero; min_value / -1 wraps. */       \
    inline t div(t a, t b) {                                                                       \
        if (b == 0) {                                                                              \
            ::plinth::detail::division_by_zero();                                                  \
        }                                                                                          \
        return b == -1 ? neg(a) : static_cast<t>(a / b);                                           \
    }                                                                                              \
    /* Remainder with the dividend's sign; a zero divisor raises Division_by_zero. */              \
    inline t rem(t a, t b) {                                                                       \
        if (b == 0) {                                                                              \
            ::plinth::detail::division_by_zero();                                                  \
        }                                                                                          \
        return b == -1 ? 0 : static_cast<t>(a % b);                                                \
    }                                                                                              \
    constexpr t bit_and(t a, t b) {                                                                \
        return static_cast<t>(a & b);                                                              \
    }                                                                                              \
    constexpr t bit_or(t a, t b) {                                                                 \
        return static_cast<t>(a | b);                                                              \
    }                                                                                              \
    constexpr t bit_xor(t a, t b) {                                                                \
        return static_cast<t>(a ^ b);                                                              \
    }                                                                                              \
    constexpr t bit_not(t a) {                                                                     \
        return static_cast<t>(~a);                                                                 \
    }                                                                                              \
    /* Counts outside 0..num_bits-1 shift every bit out. */                                        \
    constexpr t shift_left(t a, int64_t n) {                                                       \
        return n < 0 || n >= BITS ? 0 : of_bits(bits(a) << n);                                     \
    }                                                                                              \
    constexpr t shift_right(t a, int64_t n) {                                                      \
        return n < 0 || n >= BITS ? (a < 0 ? -1 : 0) : static_cast<t>(a >> n);                     \
    }                                                                                              \
    constexpr t shift_right_logical(t a, int64_t n) {                                              \
        constexpr uint64_t mask = ~uint64_t{0} >> (64 - BITS);                                     \
        return n < 0 || n >= BITS ? 0 : of_bits((bits(a) & mask) >> n);                            \
    }                                                                                              \
    inline void incr(t& cell) {                                                                    \
        cell = succ(cell);                                                                         \
    }                                                                                              \
    inline void decr(t& cell) {                                                                    \
        cell = pred(cell);                                                                         \
    }                                                                                              \
    constexpr int64_t compare(t a, t b) {                                                          \
        return a < b ? -1 : (a > b ? 1 : 0);                                                       \
    }                                                                                              \
    /* The low 30 bits, never negative. */                                                         \
    constexpr int64_t hash(t x) {                                                                  \
        return static_cast<int64_t>(bits(x) & 0x3FFFFFFF);                                         \
    }                                                                                              \
    constexpr double to_float(t x) {                                                               \
        return static_cast<double>(x);                                                             \
    }                                                                                              \
    /* The native int's text refuses, as its reader does, a value past its 63 bits. */             \
    inline std::string to_string(t x) {                                                            \
        if constexpr (BITS == 63) {                                                                \
            return ::parenlib::Conv::string_of_int(x);                                             \
        }                                                                                          \
        return ::plinth::detail::decimal(x);                                                       \
    }                                                                                              \
    inline std::string to_string_hum(t x, ::plinth::Int_conversions::hum_options o = {}) {         \
        return ::plinth::Int_conversions::Make::to_string_hum(to_string(x), o);                    \
    }                                                                                              \
    /* The decimal atom, grouped when the style switch says so. */                                 \
    inline ::parenlib::Sexp::t sexp_of_t(t x) {                                                    \
        return ::plinth::Int_conversions::Make::sexp_of_t(to_string(x));                           \
    }
