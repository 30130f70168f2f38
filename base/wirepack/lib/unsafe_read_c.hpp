#pragma once

// Pointer-level readers: (cursor cell, end address) to the value, the cursor advanced past it.
// A malformed value raises `Error` with the cursor back on the value's first byte (for an
// array, its count). Container readers take the element readers first.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <variant>
#include <vector>

#include "base/sexp/conv/lazy.hpp"
#include "base/wirepack/lib/common_hashtbl.hpp"
#include "base/wirepack/lib/encoding.hpp"

namespace wirepack::Unsafe_read_c {

using Unsafe_common::eptr;
using Unsafe_common::sptr_ptr;
constexpr auto from_start = Encoding::rewind::start;
using Encoding::int_kind;

template <typename T>
using reader = T (*)(sptr_ptr, eptr);
// Reads the rest of a hashed-constructor variant after its tag (the hash).
template <typename T>
using after_tag_reader = T (*)(sptr_ptr, eptr, int64_t);

inline std::monostate bin_read_unit(sptr_ptr c, eptr e) {
    Encoding::read_unit(*c, e);
    return {};
}
inline bool bin_read_bool(sptr_ptr c, eptr e) {
    return Encoding::read_flag(*c, e, Encoding::constant::Bool_code);
}
inline std::string bin_read_string(sptr_ptr c, eptr e) {
    return Encoding::read_string<from_start>(*c, e);
}
inline char bin_read_char(sptr_ptr c, eptr e) {
    return static_cast<char>(Encoding::read_byte(*c, e));
}
inline int64_t bin_read_int(sptr_ptr c, eptr e) {
    return Encoding::read_int<int_kind::int_, from_start>(*c, e);
}
inline double bin_read_float(sptr_ptr c, eptr e) {
    return Encoding::read_float(*c, e);
}
inline int32_t bin_read_int32(sptr_ptr c, eptr e) {
    return static_cast<int32_t>(Encoding::read_int<int_kind::int32, from_start>(*c, e));
}
inline int64_t bin_read_int64(sptr_ptr c, eptr e) {
    return Encoding::read_int<int_kind::int64, from_start>(*c, e);
}
inline int64_t bin_read_nativeint(sptr_ptr c, eptr e) {
    return Encoding::read_int<int_kind::nativeint, from_start>(*c, e);
}
inline int64_t bin_read_nat0(sptr_ptr c, eptr e) {
    return Encoding::read_nat0<from_start>(*c, e);
}

// The value in a new cell.
template <typename El>
auto bin_read_ref(El el, sptr_ptr c, eptr e) {
    return std::make_shared<decltype(el(c, e))>(el(c, e));
}
// The value as an already evaluated lazy value.
template <typename El>
auto bin_read_lazy(El el, sptr_ptr c, eptr e) {
    return parenlib::Lazy::lazy_from_val(el(c, e));
}
template <typename El>
auto bin_read_option(El el, sptr_ptr c, eptr e) -> std::optional<decltype(el(c, e))> {
    if (!Encoding::read_flag(*c, e, Encoding::constant::Option_code)) {
        return std::nullopt;
    }
    return el(c, e);
}
template <typename A, typename B>
auto bin_read_pair(A a, B b, sptr_ptr c, eptr e) {
    auto x = a(c, e);
    auto y = b(c, e);
    return std::pair{std::move(x), std::move(y)};
}
template <typename A, typename B, typename C>
auto bin_read_triple(A a, B b, C cc, sptr_ptr c, eptr e) {
    auto x = a(c, e);
    auto y = b(c, e);
    auto z = cc(c, e);
    return std::tuple{std::move(x), std::move(y), std::move(z)};
}
// n elements in reading order. Room is reserved only for as many elements as bytes remain, so
// a count that the data cannot hold never sizes an allocation.
template <typename El>
auto read_n(El el, sptr_ptr c, eptr e, int64_t n) {
    std::vector<decltype(el(c, e))> v;
    v.reserve(static_cast<std::size_t>(std::min<int64_t>(n, e - *c)));
    for (int64_t i = 0; i < n; ++i) {
        v.push_back(el(c, e));
    }
    return v;
}
template <typename El>
auto bin_read_list(El el, sptr_ptr c, eptr e) {
    return read_n(el, c, e, Encoding::read_nat0<from_start>(*c, e));
}
template <typename El>
auto bin_read_array(El el, sptr_ptr c, eptr e) {
    const unsigned char* start = *c;
    const int64_t n = Encoding::read_nat0<from_start>(*c, e);
    if (n > Encoding::max_array_length) {
        *c = start;
        raise_code(Encoding::constant::Array_too_long);
    }
    return read_n(el, c, e, n);
}
// n elements, returned last read first.
template <typename El>
auto bin_read_n_rev_list(El el, sptr_ptr c, eptr e, int64_t n) {
    auto v = read_n(el, c, e, n);
    std::reverse(v.begin(), v.end());
    return v;
}
// A count, then key and value pairs into a new table; of a key's pairs, the first read is
// the visible binding.
template <typename K, typename V>
auto bin_read_hashtbl(K key, V value, sptr_ptr c, eptr e) {
    const int64_t n = Encoding::read_nat0<from_start>(*c, e);
    return Common::detail::htbl_of_rev_list(bin_read_n_rev_list(
        [&](sptr_ptr c2, eptr e2) { return bin_read_pair(key, value, c2, e2); }, c, e, n));
}

inline parenlib::Conv::float32_vec bin_read_float32_vec(sptr_ptr c, eptr e) {
    return Encoding::read_vec<float, from_start>(*c, e);
}
inline parenlib::Conv::float64_vec bin_read_float64_vec(sptr_ptr c, eptr e) {
    return Encoding::read_vec<double, from_start>(*c, e);
}
inline constexpr auto bin_read_vec = bin_read_float64_vec;
inline parenlib::Conv::float32_mat bin_read_float32_mat(sptr_ptr c, eptr e) {
    return Encoding::read_mat<float, from_start>(*c, e);
}
inline parenlib::Conv::float64_mat bin_read_float64_mat(sptr_ptr c, eptr e) {
    return Encoding::read_mat<double, from_start>(*c, e);
}
inline constexpr auto bin_read_mat = bin_read_float64_mat;
inline parenlib::Bigstring::t bin_read_bigstring(sptr_ptr c, eptr e) {
    return Encoding::read_bigstring<from_start>(*c, e);
}
inline std::vector<double> bin_read_float_array(sptr_ptr c, eptr e) {
    return Encoding::read_float_array<from_start>(*c, e);
}
// The hash of a 4-byte tag; tags are represented by their hashes, so both readers agree.
inline int64_t bin_read_variant_int(sptr_ptr c, eptr e) {
    return Encoding::read_variant_int(*c, e);
}
inline int64_t bin_read_variant_tag(sptr_ptr c, eptr e) {
    return Encoding::read_variant_int(*c, e);
}
// Copies len bytes into s at pos.
void bin_read_raw_string(sptr_ptr c, eptr e, std::string& s, int64_t pos, int64_t len);

inline int64_t bin_read_int_8bit(sptr_ptr c, eptr e) {
    return Encoding::read_byte(*c, e);
}
inline int64_t bin_read_int_16bit(sptr_ptr c, eptr e) {
    return static_cast<int64_t>(Encoding::read_fixed<2, false>(*c, e));
}
inline int64_t bin_read_int_32bit(sptr_ptr c, eptr e) {
    return static_cast<int64_t>(Encoding::read_fixed<4, false>(*c, e));
}
inline int64_t bin_read_int_64bit(sptr_ptr c, eptr e) {
    return Encoding::read_fixed_int<false>(*c, e);
}
inline int64_t bin_read_int64_bits(sptr_ptr c, eptr e) {
    return static_cast<int64_t>(Encoding::read_fixed<8, false>(*c, e));
}
inline int64_t bin_read_network16_int(sptr_ptr c, eptr e) {
    return static_cast<int64_t>(Encoding::read_fixed<2, true>(*c, e));
}
inline int64_t bin_read_network32_int(sptr_ptr c, eptr e) {
    return static_cast<int64_t>(Encoding::read_fixed<4, true>(*c, e));
}
inline int32_t bin_read_network32_int32(sptr_ptr c, eptr e) {
    return static_cast<int32_t>(Encoding::read_fixed<4, true>(*c, e));
}
inline int64_t bin_read_network64_int(sptr_ptr c, eptr e) {
    return Encoding::read_fixed_int<true>(*c, e);
}
inline int64_t bin_read_network64_int64(sptr_ptr c, eptr e) {
    return static_cast<int64_t>(Encoding::read_fixed<8, true>(*c, e));
}

}  // namespace wirepack::Unsafe_read_c
