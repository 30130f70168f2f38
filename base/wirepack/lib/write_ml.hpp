/*
 * Writes values into a buffer by position instead of address. A leaf writer has its position
 * tested by one of two gates in `detail`, which run an encoder on raw addresses and turn the end
 * address back into a position. Combinators test nothing themselves and chain the positions their
 * element writers return. A failure partway leaves the bytes already written in place, so the
 * output is complete only once the outermost call returns.
 */
#pragma once

// Position-checked writers: (buffer, position, value) to the position after the value.
// Numbers, strings and the combinators check the room for their first code before the sign of
// the position (a negative position with too little room is `Buffer_short`); the fixed-width
// and bulk forms test the negative position first.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <variant>
#include <vector>

#include "base/wirepack/lib/unsafe_common.hpp"
#include "base/wirepack/lib/unsafe_write_c.hpp"

namespace wirepack::Write_ml {

using Common::buf;
using Common::pos;

// The position goes in by value and the new one comes out only as the result, so a writer that
// throws leaves the caller's position as it was.
template <typename T>
using writer = pos (*)(buf&, pos, const T&);

namespace detail {
// Runs `encode` (start, end) -> end address at p, after the room of the first `width` bytes
// and then the sign of p are checked.
template <typename Encode>
pos write_code(buf& b, pos p, int64_t width, Encode encode) {
    // The width matters only for a negative p. In an empty buffer, p = -2 with width 5 gives 3 > 0
    // and so `Buffer_short`; with 10 bytes the same call is a bounds error.
    if (p < 0) {
        if (p + width > b.length()) {
            Common::raise_buffer_short();
        }
        Common::array_bound_error();
    }
    // p equal to the length passes, and the encoder then finds the room missing by itself. The
    // test has to come before `b.data() + p`, because forming an address further past the end is
    // undefined.
    if (p > b.length()) {
        Common::raise_buffer_short();
    }
    // The encoder checks its own bytes against the end address. If it starts at p = 4 and writes
    // three bytes, the subtraction gives 7.
    return Unsafe_common::get_buf_pos(b, encode(b.data() + p, Unsafe_common::get_eptr(b)));
}
// The same for a form whose negative position is tested first.
template <typename Encode>
pos write_primitive(buf& b, pos p, Encode encode) {
    // No width is consulted here, so p = -2 in an empty buffer is a bounds error, where
    // `write_code` could report `Buffer_short`.
    if (p < 0) {
        Common::array_bound_error();
    }
    if (p > b.length()) {
        Common::raise_buffer_short();
    }
    return Unsafe_common::get_buf_pos(b, encode(b.data() + p, Unsafe_common::get_eptr(b)));
}
// A form with one encoder and one first-code width.
template <auto Encode, typename T>
pos write_number(buf& b, pos p, const T& v, int64_t width) {
    return write_code(b, p, width, [&](auto* s, auto* e) { return Encode(s, e, v); });
}
// Serves the bulk forms as well as fixed widths: what they share is the order of the position
// tests, not a constant size.
template <auto Encode, typename T>
pos write_fixed(buf& b, pos p, const T& v) {
    return write_primitive(b, p, [&](auto* s, auto* e) { return Encode(s, e, v); });
}
// A native int past its 63 bits is refused as its reader refuses it, at `p`, before anything
// is written.
inline void check_native_int(int64_t n, pos p) {
    // A signed 63-bit range ends at 2^62 - 1, so 2^62 is the first positive value refused.
    if (!Encoding::fits_int(n)) {
        Common::raise_read_error(Encoding::constant::Int_overflow, p);
    }
}
// So is a count outside what the nat0 reader gives back.
inline void check_nat0(int64_t n, pos p) {
    if (!Encoding::fits_nat0(n)) {
        Common::raise_read_error(Encoding::constant::Nat0_overflow, p);
    }
}
}  // namespace detail

// With a width of 1 a negative position always ends in the bounds error, since even -1 + 1 = 0
// cannot exceed a buffer's length.
inline pos bin_write_unit(buf& b, pos p, const std::monostate& v) {
    return detail::write_number<Unsafe_write_c::bin_write_unit>(b, p, v, 1);
}
inline pos bin_write_bool(buf& b, pos p, const bool& v) {
    return detail::write_number<Unsafe_write_c::bin_write_bool>(b, p, v, 1);
}
// The length goes down before the room for the bytes is known.
inline pos bin_write_string(buf& b, pos p, const std::string& s) {
    const auto n = static_cast<int64_t>(s.size());
    p = detail::write_number<Unsafe_write_c::bin_write_nat0>(b, p, n, Encoding::size_nat0(n));
    // p now stands after the length, and `write_raw` adds only the characters. With "abc" at
    // position 10 and a one-byte length, they start at 11 and the result is 14. If they don't fit,
    // the length stays in the buffer.
    return detail::write_primitive(
        b, p, [&](auto* start, auto* e) { return Encoding::write_raw(start, e, s.data(), n); });
}
inline pos bin_write_char(buf& b, pos p, const char& v) {
    return detail::write_number<Unsafe_write_c::bin_write_char>(b, p, v, 1);
}
inline pos bin_write_int(buf& b, pos p, const int64_t& n) {
    // The value is judged before the position, so an overflowing n at a negative p raises
    // `Int_overflow`, not a bounds error.
    detail::check_native_int(n, p);
    // The integer code varies in length with the value, so its width is computed from n for the
    // negative-position test.
    return detail::write_number<Unsafe_write_c::bin_write_int>(b, p, n, Encoding::size_int(n));
}
inline pos bin_write_nat0(buf& b, pos p, const int64_t& n) {
    // As with native ints, a refused count is reported before the position is looked at.
    detail::check_nat0(n, p);
    return detail::write_number<Unsafe_write_c::bin_write_nat0>(b, p, n, Encoding::size_nat0(n));
}
// Uses the gate that tests the sign first, so unlike the integers a float at a negative position
// is a bounds error whatever the room.
inline pos bin_write_float(buf& b, pos p, const double& x) {
    return detail::write_fixed<Unsafe_write_c::bin_write_float>(b, p, x);
}
inline pos bin_write_int32(buf& b, pos p, const int32_t& n) {
    return detail::write_number<Unsafe_write_c::bin_write_int32>(b, p, n, Encoding::size_int(n));
}
inline pos bin_write_int64(buf& b, pos p, const int64_t& n) {
    return detail::write_number<Unsafe_write_c::bin_write_int64>(b, p, n, Encoding::size_int(n));
}
inline pos bin_write_nativeint(buf& b, pos p, const int64_t& n) {
    return detail::write_number<Unsafe_write_c::bin_write_nativeint>(b, p, n,
                                                                     Encoding::size_int(n));
}

// The element writer does the position checks; r must point to a value, as it is dereferenced
// untested.
template <typename El, typename T>
pos bin_write_ref(El el, buf& b, pos p, const std::shared_ptr<T>& r) {
    return el(b, p, *r);
}
// Forces the value first.
template <typename El, typename T>
pos bin_write_lazy(El el, buf& b, pos p, const parenlib::Lazy::t<T>& l) {
    return el(b, p, l.force());
}
template <typename El, typename T>
pos bin_write_option(El el, buf& b, pos p, const std::optional<T>& o) {
    // The flag is checked and written on its own, so it remains in the buffer if the element then
    // fails.
    p = bin_write_bool(b, p, o.has_value());
    // For an empty option the position after the flag is already the result.
    return o ? el(b, p, *o) : p;
}
template <typename A, typename B, typename X, typename Y>
pos bin_write_pair(A a, B bw, buf& b, pos p, const std::pair<X, Y>& v) {
    p = a(b, p, v.first);
    return bw(b, p, v.second);
}
template <typename A, typename B, typename C, typename X, typename Y, typename Z>
pos bin_write_triple(A a, B bw, C c, buf& b, pos p, const std::tuple<X, Y, Z>& v) {
    p = a(b, p, std::get<0>(v));
    p = bw(b, p, std::get<1>(v));
    return c(b, p, std::get<2>(v));
}
// The checks are made per element, so for an empty vector p comes back without being looked at.
template <typename El, typename T>
pos bin_write_array_no_length(El el, buf& b, pos p, const std::vector<T>& v) {
    for (const T& x : v) {
        p = el(b, p, x);
    }
    return p;
}
template <typename El, typename T>
pos bin_write_list(El el, buf& b, pos p, const std::vector<T>& v) {
    // Going through `bin_write_nat0` gives the count its range check, and makes even an empty list
    // check its position.
    p = bin_write_nat0(b, p, static_cast<int64_t>(v.size()));
    return bin_write_array_no_length(el, b, p, v);
}
template <typename El, typename T>
pos bin_write_array(El el, buf& b, pos p, const std::vector<T>& v) {
    return bin_write_list(el, b, p, v);
}
template <typename KW, typename VW, typename K, typename V>
pos bin_write_hashtbl(KW key, VW value, buf& b, pos p, const Common::hashtbl<K, V>& h) {
    p = bin_write_nat0(b, p, Common::detail::htbl_length(h));
    // Each call moves the captured p past one key and its value, the order in which
    // `bin_read_hashtbl` reads them back.
    Common::detail::htbl_iter(h, [&](const K& k, const V& v) {
        p = key(b, p, k);
        p = value(b, p, v);
    });
    return p;
}

// The position is tested once for the whole vector, after which the encoder handles all elements
// in one call.
inline pos bin_write_float32_vec(buf& b, pos p, const parenlib::Conv::float32_vec& v) {
    return detail::write_fixed<Unsafe_write_c::bin_write_float32_vec>(b, p, v);
}
inline pos bin_write_float64_vec(buf& b, pos p, const parenlib::Conv::float64_vec& v) {
    return detail::write_fixed<Unsafe_write_c::bin_write_float64_vec>(b, p, v);
}
inline constexpr auto bin_write_vec = bin_write_float64_vec;
inline pos bin_write_float32_mat(buf& b, pos p, const parenlib::Conv::float32_mat& m) {
    return detail::write_fixed<Unsafe_write_c::bin_write_float32_mat>(b, p, m);
}
inline pos bin_write_float64_mat(buf& b, pos p, const parenlib::Conv::float64_mat& m) {
    return detail::write_fixed<Unsafe_write_c::bin_write_float64_mat>(b, p, m);
}
inline constexpr auto bin_write_mat = bin_write_float64_mat;
// Length and bytes go out in a single encoder call, unlike the two steps of `bin_write_string`.
inline pos bin_write_bigstring(buf& b, pos p, const parenlib::Bigstring::t& v) {
    return detail::write_fixed<Unsafe_write_c::bin_write_bigstring>(b, p, v);
}
inline pos bin_write_float_array(buf& b, pos p, const std::vector<double>& v) {
    return detail::write_fixed<Unsafe_write_c::bin_write_float_array>(b, p, v);
}
inline pos bin_write_variant_tag(buf& b, pos p, const int64_t& hash) {
    return detail::write_fixed<Unsafe_write_c::bin_write_variant_tag>(b, p, hash);
}
// The narrow widths, here and in network order, take n without a range test, so the caller must
// keep it within the field's width.
inline pos bin_write_int_8bit(buf& b, pos p, const int64_t& n) {
    return detail::write_fixed<Unsafe_write_c::bin_write_int_8bit>(b, p, n);
}
inline pos bin_write_int_16bit(buf& b, pos p, const int64_t& n) {
    return detail::write_fixed<Unsafe_write_c::bin_write_int_16bit>(b, p, n);
}
inline pos bin_write_int_32bit(buf& b, pos p, const int64_t& n) {
    return detail::write_fixed<Unsafe_write_c::bin_write_int_32bit>(b, p, n);
}
inline pos bin_write_int_64bit(buf& b, pos p, const int64_t& n) {
    // The field has room for 64 bits, but it is meant to be read back as a native int, so values
    // beyond 63 bits are refused before any byte changes.
    detail::check_native_int(n, p);
    return detail::write_fixed<Unsafe_write_c::bin_write_int_64bit>(b, p, n);
}
// Accepts every int64_t, so there is no range test. `Utils::bin_dump` uses it to put the payload
// length in the frame header.
inline pos bin_write_int64_bits(buf& b, pos p, const int64_t& n) {
    return detail::write_fixed<Unsafe_write_c::bin_write_int64_bits>(b, p, n);
}
inline pos bin_write_network16_int(buf& b, pos p, const int64_t& n) {
    return detail::write_fixed<Unsafe_write_c::bin_write_network16_int>(b, p, n);
}
inline pos bin_write_network32_int(buf& b, pos p, const int64_t& n) {
    return detail::write_fixed<Unsafe_write_c::bin_write_network32_int>(b, p, n);
}
inline pos bin_write_network32_int32(buf& b, pos p, const int32_t& n) {
    return detail::write_fixed<Unsafe_write_c::bin_write_network32_int32>(b, p, n);
}
// The big-endian counterpart of `bin_write_int_64bit`, with the same native-int test;
// `bin_write_network64_int64` below takes the full 64-bit range and needs none.
inline pos bin_write_network64_int(buf& b, pos p, const int64_t& n) {
    detail::check_native_int(n, p);
    return detail::write_fixed<Unsafe_write_c::bin_write_network64_int>(b, p, n);
}
inline pos bin_write_network64_int64(buf& b, pos p, const int64_t& n) {
    return detail::write_fixed<Unsafe_write_c::bin_write_network64_int64>(b, p, n);
}

}  // namespace wirepack::Write_ml
