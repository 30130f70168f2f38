/*
 * Turns values into bytes at bare addresses. A scalar writer hands its value to one `Encoding`
 * routine, and a combinator feeds the address returned by one writer into the next, so the output
 * is laid down front to back without gaps. Progress lives only in the returned address, while the
 * end address is passed down unchanged and bounds nested element writers too. Nothing is rolled
 * back: when a later part fails, the bytes of the earlier parts stay in the buffer.
 */
#pragma once

// Pointer-level writers: (start address, end address, value) to the address after the value.
// Each checks only that its bytes end before the end address; container writers take the
// element writers first.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <variant>
#include <vector>

#include "base/sexp/conv/lazy.hpp"
#include "base/wirepack/lib/common_hashtbl.hpp"
#include "base/wirepack/lib/encoding.hpp"

namespace wirepack::Unsafe_write_c {

using Unsafe_common::eptr;
using Unsafe_common::sptr;

template <typename T>
using writer = sptr (*)(sptr, eptr, const T&);

// Unit still takes one byte, so the elements of a list of units advance the address like others.
inline sptr bin_write_unit(sptr p, eptr e, const std::monostate&) {
    return Encoding::write_byte(p, e, 0);
}
inline sptr bin_write_bool(sptr p, eptr e, const bool& b) {
    return Encoding::write_byte(p, e, b ? 1 : 0);
}
// The size is passed explicitly, so zero bytes inside the string are written like any others.
inline sptr bin_write_string(sptr p, eptr e, const std::string& s) {
    return Encoding::write_bytes(p, e, s.data(), static_cast<int64_t>(s.size()));
}
// Where char is signed, byte 0xE9 is -23; the cast restores 233.
inline sptr bin_write_char(sptr p, eptr e, const char& c) {
    return Encoding::write_byte(p, e, static_cast<unsigned char>(c));
}
// Takes the native-int routine, unlike the 64-bit writers below, because a native int has only 63
// bits; `Write_ml::bin_write_int` tests that range before coming here.
inline sptr bin_write_int(sptr p, eptr e, const int64_t& n) {
    return Encoding::write_native_int(p, e, n);
}
inline sptr bin_write_float(sptr p, eptr e, const double& x) {
    return Encoding::write_float(p, e, x);
}
inline sptr bin_write_int32(sptr p, eptr e, const int32_t& n) {
    return Encoding::write_int(p, e, n);
}
inline sptr bin_write_int64(sptr p, eptr e, const int64_t& n) {
    return Encoding::write_int(p, e, n);
}
inline sptr bin_write_nativeint(sptr p, eptr e, const int64_t& n) {
    return Encoding::write_int(p, e, n);
}
inline sptr bin_write_nat0(sptr p, eptr e, const int64_t& n) {
    return Encoding::write_nat0(p, e, n);
}

// Only the pointee is written, so r must not be null. Sharing is lost: a cell referenced twice is
// written twice, and `bin_read_ref` makes a new cell each time.
template <typename El, typename T>
sptr bin_write_ref(El el, sptr p, eptr e, const std::shared_ptr<T>& r) {
    return el(p, e, *r);
}
// Forces the value first.
template <typename El, typename T>
sptr bin_write_lazy(El el, sptr p, eptr e, const parenlib::Lazy::t<T>& l) {
    // Forcing happens while the arguments are evaluated, so if it throws, the element writer has
    // written nothing.
    return el(p, e, l.force());
}
template <typename El, typename T>
sptr bin_write_option(El el, sptr p, eptr e, const std::optional<T>& o) {
    if (!o) {
        return Encoding::write_byte(p, e, 0);
    }
    // The flag must come first, since `bin_read_option` decides from it whether an element
    // follows. A present 'a' gives the bytes 1, 97; an absent value is the single byte 0.
    p = Encoding::write_byte(p, e, 1);
    return el(p, e, *o);
}
template <typename A, typename B, typename X, typename Y>
sptr bin_write_pair(A a, B b, sptr p, eptr e, const std::pair<X, Y>& v) {
    p = a(p, e, v.first);
    return b(p, e, v.second);
}
template <typename A, typename B, typename C, typename X, typename Y, typename Z>
sptr bin_write_triple(A a, B b, C c, sptr p, eptr e, const std::tuple<X, Y, Z>& v) {
    p = a(p, e, std::get<0>(v));
    p = b(p, e, std::get<1>(v));
    return c(p, e, std::get<2>(v));
}
// With no count in the output, the reader must know the number of elements from elsewhere. An
// empty vector writes nothing and returns p.
template <typename El, typename T>
sptr bin_write_array_no_length(El el, sptr p, eptr e, const std::vector<T>& v) {
    for (const T& x : v) {
        p = el(p, e, x);
    }
    return p;
}
template <typename El, typename T>
sptr bin_write_list(El el, sptr p, eptr e, const std::vector<T>& v) {
    // Elements carry no terminator, so the count has to precede them; `bin_read_list` loops
    // exactly that many times.
    p = Encoding::write_nat0(p, e, static_cast<int64_t>(v.size()));
    return bin_write_array_no_length(el, p, e, v);
}
// The bytes equal those of a list; the difference is on the reading side, where `bin_read_array`
// also refuses counts above `max_array_length`.
template <typename El, typename T>
sptr bin_write_array(El el, sptr p, eptr e, const std::vector<T>& v) {
    return bin_write_list(el, p, e, v);
}
// The count of bindings, then key and value of each, a key's visible binding first.
template <typename KW, typename VW, typename K, typename V>
sptr bin_write_hashtbl(KW key, VW value, sptr p, eptr e, const Common::hashtbl<K, V>& h) {
    p = Encoding::write_nat0(p, e, Common::detail::htbl_length(h));
    // The lambda captures p by reference, so each binding starts where the previous one ended. The
    // number of visits must equal the count written above, or a reader would lose its place.
    Common::detail::htbl_iter(h, [&](const K& k, const V& v) {
        p = key(p, e, k);
        p = value(p, e, v);
    });
    return p;
}

inline sptr bin_write_float32_vec(sptr p, eptr e, const parenlib::Conv::float32_vec& v) {
    return Encoding::write_vec(p, e, v);
}
inline sptr bin_write_float64_vec(sptr p, eptr e, const parenlib::Conv::float64_vec& v) {
    return Encoding::write_vec(p, e, v);
}
// The unqualified name means double precision, as it does in the readers.
inline constexpr auto bin_write_vec = bin_write_float64_vec;
inline sptr bin_write_float32_mat(sptr p, eptr e, const parenlib::Conv::float32_mat& m) {
    return Encoding::write_mat(p, e, m);
}
inline sptr bin_write_float64_mat(sptr p, eptr e, const parenlib::Conv::float64_mat& m) {
    return Encoding::write_mat(p, e, m);
}
inline constexpr auto bin_write_mat = bin_write_float64_mat;
inline sptr bin_write_bigstring(sptr p, eptr e, const parenlib::Bigstring::t& b) {
    return Encoding::write_bytes(p, e, b.data(), b.length());
}
inline sptr bin_write_float_array(sptr p, eptr e, const std::vector<double>& v) {
    return Encoding::write_float_array(p, e, v);
}
// The tag of the constructor whose name hashes to `hash`.
inline sptr bin_write_variant_tag(sptr p, eptr e, const int64_t& hash) {
    return Encoding::write_variant_tag(p, e, hash);
}
// The bytes s[pos, pos + len) without a length.
sptr bin_write_raw_string(sptr p, eptr e, std::string_view s, int64_t pos, int64_t len);

// In this and the following fixed-width writers the cast turns a negative n into its two's
// complement pattern, -1 becoming all ones.
inline sptr bin_write_int_8bit(sptr p, eptr e, const int64_t& n) {
    return Encoding::write_fixed<1, false>(p, e, static_cast<uint64_t>(n));
}
inline sptr bin_write_int_16bit(sptr p, eptr e, const int64_t& n) {
    return Encoding::write_fixed<2, false>(p, e, static_cast<uint64_t>(n));
}
inline sptr bin_write_int_32bit(sptr p, eptr e, const int64_t& n) {
    return Encoding::write_fixed<4, false>(p, e, static_cast<uint64_t>(n));
}
// Carries a native int, whereas `bin_write_int64_bits` below stores all 64 bits of any value.
inline sptr bin_write_int_64bit(sptr p, eptr e, const int64_t& n) {
    return Encoding::write_fixed_int<false>(p, e, n);
}
inline sptr bin_write_int64_bits(sptr p, eptr e, const int64_t& n) {
    return Encoding::write_fixed<8, false>(p, e, static_cast<uint64_t>(n));
}
// The `true` selects network order, most significant byte first: 258 is written as 1, 2, where
// `bin_write_int_16bit` writes 2, 1.
inline sptr bin_write_network16_int(sptr p, eptr e, const int64_t& n) {
    return Encoding::write_fixed<2, true>(p, e, static_cast<uint64_t>(n));
}
inline sptr bin_write_network32_int(sptr p, eptr e, const int64_t& n) {
    return Encoding::write_fixed<4, true>(p, e, static_cast<uint64_t>(n));
}
// Casting to uint32_t first prevents sign extension: -1 is passed on as 0xFFFFFFFF, not as 64 one
// bits.
inline sptr bin_write_network32_int32(sptr p, eptr e, const int32_t& n) {
    return Encoding::write_fixed<4, true>(p, e, static_cast<uint32_t>(n));
}
inline sptr bin_write_network64_int(sptr p, eptr e, const int64_t& n) {
    return Encoding::write_fixed_int<true>(p, e, n);
}
inline sptr bin_write_network64_int64(sptr p, eptr e, const int64_t& n) {
    return Encoding::write_fixed<8, true>(p, e, static_cast<uint64_t>(n));
}

}  // namespace wirepack::Unsafe_write_c
