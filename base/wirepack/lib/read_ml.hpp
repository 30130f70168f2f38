/*
 * Turns bytes at a buffer position into values by lending the pointer-level decoders a temporary
 * cursor and translating it back into the position cell. Code-led scalars and strings go through
 * `read_code`, fixed-width and bulk forms through `read_fixed`; both end in `read_at`, which also
 * gives decoder errors their position. Container readers decode at most a flag or a count
 * themselves, then call the element readers in wire order on the same cell. A failure inside an
 * element therefore leaves the cell where that element's reader put it.
 */
#pragma once

// Position-checked readers: (buffer, position cell) to the value, the cell advanced past it.
// A malformed value raises `Read_error` with the position of its first byte. After a failure
// the cell stands where this layer's rules put it: unchanged when the first byte failed, just
// after a consumed code byte or length otherwise; the fixed-width and bulk forms leave it
// unchanged on every failure.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <variant>
#include <vector>

#include "base/wirepack/lib/unsafe_common.hpp"
#include "base/wirepack/lib/unsafe_read_c.hpp"

namespace wirepack::Read_ml {

using Common::buf;
using Common::pos;
using Common::pos_ref;
using Encoding::int_kind;
constexpr auto stay = Encoding::rewind::stay;

template <typename T>
using reader = T (*)(const buf&, pos_ref);

namespace detail {
// Runs `decode` (cursor, end) at the cell's position. With `Follow` (this module's own forms:
// past-the-end before the sign) the cell follows the cursor also when the decoder fails;
// without (the fixed-width and bulk forms: the sign first) it changes only on success.
template <bool Follow, typename Decode>
auto read_at(const buf& b, pos_ref p, Decode decode) {
    // Copied because the cell may move before an error is raised, and the error must name the
    // value's first byte.
    const pos start = p;
    if (Follow && start >= b.length()) {
        Common::raise_buffer_short();
    }
    if (start < 0) {
        Common::array_bound_error();
    }
    if (start >= b.length()) {
        Common::raise_buffer_short();
    }
    const unsigned char* c = b.data() + start;
    // With `Follow`, a 0xFE integer at position 10 that has one payload byte left instead of two
    // fails with the cell at 11, after the code byte. Without it, a float at 10 with five bytes
    // left fails with the cell still at 10.
    auto follow = [&] {
        if constexpr (Follow) {
            p = Unsafe_common::get_buf_pos(b, c);
        }
    };
    try {
        auto v = decode(c, Unsafe_common::get_eptr(b));
        p = Unsafe_common::get_buf_pos(b, c);
        return v;
    } catch (const Unsafe_read_c::Error& e) {
        // The cell has to move before the raise, which leaves this function; the error still
        // reports `start`.
        follow();
        Common::raise_read_error(e.code(), start);
    } catch (const Common::Buffer_short&) {
        follow();
        throw;
    }
}
template <typename Decode>
auto read_code(const buf& b, pos_ref p, Decode decode) {
    return read_at<true>(b, p, decode);
}
template <auto Read>
auto read_fixed(const buf& b, pos_ref p) {
    // The decoder advances the local `c` through its address. On failure that local is dropped, so
    // whatever the decoder did to it never reaches the cell.
    return read_at<false>(
        b, p, [](const unsigned char*& c, Unsafe_common::eptr e) { return Read(&c, e); });
}
}  // namespace detail

// Returns a monostate because `read_at` keeps the decoder's result in a variable, which a void
// result would not allow.
inline std::monostate bin_read_unit(const buf& b, pos_ref p) {
    return detail::read_code(b, p, [](auto& c, auto e) {
        Encoding::read_unit(c, e);
        return std::monostate{};
    });
}
inline bool bin_read_bool(const buf& b, pos_ref p) {
    return detail::read_code(b, p, [](auto& c, auto e) {
        return Encoding::read_flag(c, e, Encoding::constant::Bool_code);
    });
}
// A length that runs past the end leaves the cell after the length: 0x05 at position 0 of a 4-byte
// buffer raises `Buffer_short` with the cell at 1.
inline std::string bin_read_string(const buf& b, pos_ref p) {
    return detail::read_code(b, p,
                             [](auto& c, auto e) { return Encoding::read_string<stay>(c, e); });
}
// The cell moves before the byte is fetched, so a negative position still advances it.
inline char bin_read_char(const buf& b, pos_ref p) {
    const pos start = p;
    if (start >= b.length()) {
        Common::raise_buffer_short();
    }
    // From position -1 the cell becomes 0 and the bound error follows; a position at or past the
    // end raised above with the cell untouched.
    p = start + 1;
    if (start < 0) {
        Common::array_bound_error();
    }
    return static_cast<char>(b.data()[start]);
}
// An 8-byte payload outside the 63-bit range, such as 2^62, raises `Int_overflow` at the code
// byte's position and leaves the cell one past it.
inline int64_t bin_read_int(const buf& b, pos_ref p) {
    return detail::read_code(
        b, p, [](auto& c, auto e) { return Encoding::read_int<int_kind::int_, stay>(c, e); });
}
// The code 0xFF, valid for integers, is refused here with `Nat0_code`. The decoder puts its cursor
// back on the code byte before choosing a case, so the cell does not move.
inline int64_t bin_read_nat0(const buf& b, pos_ref p) {
    return detail::read_code(b, p, [](auto& c, auto e) { return Encoding::read_nat0<stay>(c, e); });
}
inline double bin_read_float(const buf& b, pos_ref p) {
    return detail::read_fixed<Unsafe_read_c::bin_read_float>(b, p);
}
inline int32_t bin_read_int32(const buf& b, pos_ref p) {
    return detail::read_code(b, p, [](auto& c, auto e) {
        // The cast loses nothing: the int32 kind refuses the 8-byte code 0xFC, so the widest
        // payload accepted is 4 signed bytes.
        return static_cast<int32_t>(Encoding::read_int<int_kind::int32, stay>(c, e));
    });
}
// Takes the same codes as `bin_read_int` but keeps the full 64-bit range, so 2^62 is accepted
// here.
inline int64_t bin_read_int64(const buf& b, pos_ref p) {
    return detail::read_code(
        b, p, [](auto& c, auto e) { return Encoding::read_int<int_kind::int64, stay>(c, e); });
}
inline int64_t bin_read_nativeint(const buf& b, pos_ref p) {
    return detail::read_code(
        b, p, [](auto& c, auto e) { return Encoding::read_int<int_kind::nativeint, stay>(c, e); });
}

template <typename El>
auto bin_read_ref(El el, const buf& b, pos_ref p) {
    // The element is read once; the call inside `decltype` is never evaluated.
    return std::make_shared<decltype(el(b, p))>(el(b, p));
}
template <typename El>
auto bin_read_lazy(El el, const buf& b, pos_ref p) {
    // Decoding is not deferred: the element is read now, since the cell must stand past its bytes
    // when this returns.
    return parenlib::Lazy::lazy_from_val(el(b, p));
}
template <typename El>
auto bin_read_option(El el, const buf& b, pos_ref p) -> std::optional<decltype(el(b, p))> {
    const bool present = detail::read_code(b, p, [](auto& c, auto e) {
        return Encoding::read_flag(c, e, Encoding::constant::Option_code);
    });
    // An absent value uses up just the flag byte. If the element read below fails, the cell is
    // already past the flag.
    if (!present) {
        return std::nullopt;
    }
    return el(b, p);
}
template <typename A, typename B>
auto bin_read_pair(A a, B rb, const buf& b, pos_ref p) {
    // The first read must finish before the second starts, because each takes its starting place
    // from the shared cell. If the second fails, the cell stays past the first value.
    auto x = a(b, p);
    auto y = rb(b, p);
    return std::pair{std::move(x), std::move(y)};
}
template <typename A, typename B, typename C>
auto bin_read_triple(A a, B rb, C rc, const buf& b, pos_ref p) {
    auto x = a(b, p);
    auto y = rb(b, p);
    auto z = rc(b, p);
    return std::tuple{std::move(x), std::move(y), std::move(z)};
}
// n elements in reading order; room is reserved only for as many as bytes remain.
template <typename El>
auto bin_read_n(El el, const buf& b, pos_ref p, int64_t n) {
    std::vector<decltype(el(b, p))> v;
    // A claimed count of 2^40 with 10 bytes left reserves 10 slots, so a bad count cannot force a
    // huge allocation. Neither `n` nor the remaining length may be negative, which holds right
    // after a successful `bin_read_nat0`.
    v.reserve(static_cast<std::size_t>(std::min<int64_t>(n, b.length() - p)));
    for (int64_t i = 0; i < n; ++i) {
        v.push_back(el(b, p));
    }
    return v;
}
template <typename El>
auto bin_read_n_rev_list(El el, const buf& b, pos_ref p, int64_t n) {
    // Bytes are still consumed in wire order and only the result is turned round: 1, 2, 3 on the
    // wire gives 3, 2, 1.
    auto v = bin_read_n(el, b, p, n);
    std::reverse(v.begin(), v.end());
    return v;
}
template <typename El>
auto bin_read_list(El el, const buf& b, pos_ref p) {
    // The count has no limit beyond the length code's own 2^62 - 1, unlike `bin_read_array`.
    const int64_t n = bin_read_nat0(b, p);
    return bin_read_n(el, b, p, n);
}
template <typename El>
auto bin_read_array(El el, const buf& b, pos_ref p) {
    // Kept because reading the length moves the cell: a too-long array is reported at the length's
    // first byte while the cell stays after the length.
    const pos start = p;
    const int64_t n = bin_read_nat0(b, p);
    if (n > Encoding::max_array_length) {
        Common::raise_read_error(Encoding::constant::Array_too_long, start);
    }
    return bin_read_n(el, b, p, n);
}
template <typename K, typename V>
auto bin_read_hashtbl(K key, V value, const buf& b, pos_ref p) {
    const int64_t n = bin_read_nat0(b, p);
    // The lambda joins both readers into one element reader, key before value. It captures by
    // reference, which is sound because it runs only during this call. Pairs are handed over
    // last-read first.
    return Common::detail::htbl_of_rev_list(bin_read_n_rev_list(
        [&](const buf& b2, pos_ref p2) { return bin_read_pair(key, value, b2, p2); }, b, p, n));
}

inline parenlib::Conv::float32_vec bin_read_float32_vec(const buf& b, pos_ref p) {
    return detail::read_fixed<Unsafe_read_c::bin_read_float32_vec>(b, p);
}
inline parenlib::Conv::float64_vec bin_read_float64_vec(const buf& b, pos_ref p) {
    return detail::read_fixed<Unsafe_read_c::bin_read_float64_vec>(b, p);
}
inline constexpr auto bin_read_vec = bin_read_float64_vec;
inline parenlib::Conv::float32_mat bin_read_float32_mat(const buf& b, pos_ref p) {
    return detail::read_fixed<Unsafe_read_c::bin_read_float32_mat>(b, p);
}
inline parenlib::Conv::float64_mat bin_read_float64_mat(const buf& b, pos_ref p) {
    return detail::read_fixed<Unsafe_read_c::bin_read_float64_mat>(b, p);
}
inline constexpr auto bin_read_mat = bin_read_float64_mat;
// Unlike `bin_read_string`, a failure here leaves the cell on the length's first byte, even if the
// decoder had already passed the length.
inline parenlib::Bigstring::t bin_read_bigstring(const buf& b, pos_ref p) {
    return detail::read_fixed<Unsafe_read_c::bin_read_bigstring>(b, p);
}
inline std::vector<double> bin_read_float_array(const buf& b, pos_ref p) {
    return detail::read_fixed<Unsafe_read_c::bin_read_float_array>(b, p);
}
// A refused tag leaves the cell on its first byte, so the caller can try another reader on the
// same bytes.
inline int64_t bin_read_variant_int(const buf& b, pos_ref p) {
    return detail::read_fixed<Unsafe_read_c::bin_read_variant_int>(b, p);
}
inline int64_t bin_read_variant_tag(const buf& b, pos_ref p) {
    return detail::read_fixed<Unsafe_read_c::bin_read_variant_tag>(b, p);
}
inline int64_t bin_read_int_8bit(const buf& b, pos_ref p) {
    return detail::read_fixed<Unsafe_read_c::bin_read_int_8bit>(b, p);
}
inline int64_t bin_read_int_16bit(const buf& b, pos_ref p) {
    return detail::read_fixed<Unsafe_read_c::bin_read_int_16bit>(b, p);
}
inline int64_t bin_read_int_32bit(const buf& b, pos_ref p) {
    return detail::read_fixed<Unsafe_read_c::bin_read_int_32bit>(b, p);
}
inline int64_t bin_read_int_64bit(const buf& b, pos_ref p) {
    return detail::read_fixed<Unsafe_read_c::bin_read_int_64bit>(b, p);
}
inline int64_t bin_read_int64_bits(const buf& b, pos_ref p) {
    return detail::read_fixed<Unsafe_read_c::bin_read_int64_bits>(b, p);
}
// A negative position raises the bound error and one at the end `Buffer_short`, both before the
// decoder runs.
inline int64_t bin_read_network16_int(const buf& b, pos_ref p) {
    return detail::read_fixed<Unsafe_read_c::bin_read_network16_int>(b, p);
}
inline int64_t bin_read_network32_int(const buf& b, pos_ref p) {
    return detail::read_fixed<Unsafe_read_c::bin_read_network32_int>(b, p);
}
inline int32_t bin_read_network32_int32(const buf& b, pos_ref p) {
    return detail::read_fixed<Unsafe_read_c::bin_read_network32_int32>(b, p);
}
inline int64_t bin_read_network64_int(const buf& b, pos_ref p) {
    return detail::read_fixed<Unsafe_read_c::bin_read_network64_int>(b, p);
}
inline int64_t bin_read_network64_int64(const buf& b, pos_ref p) {
    return detail::read_fixed<Unsafe_read_c::bin_read_network64_int64>(b, p);
}

}  // namespace wirepack::Read_ml
