/*
 * Computes byte counts by following the layout of the binary form while writing nothing, so a
 * caller can allocate a buffer of the right length before it calls a writer. Scalar sizers return
 * a constant or ask `Encoding`, whose answer depends on the value. Container sizers add a count or
 * tag to what the element sizers return, so sizers nest as the data does. No state is shared,
 * though sizing a lazy value runs its computation.
 */
#pragma once

// The exact number of bytes of a value's binary form, without writing it. Container sizers
// take the element sizers first.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <variant>
#include <vector>

#include "base/sexp/conv/conv_vec.hpp"
#include "base/sexp/conv/lazy.hpp"
#include "base/sexp/core/bigstring.hpp"
#include "base/wirepack/lib/common_hashtbl.hpp"
#include "base/wirepack/lib/encoding.hpp"

namespace wirepack::Size {

// A plain function pointer, so a lambda with captures does not convert to it. The container
// templates deduce the sizer's type instead and accept such a lambda.
template <typename T>
using sizer = int64_t (*)(const T&);

// The unit value carries no information but still takes one byte.
inline int64_t bin_size_unit(const std::monostate&) {
    return 1;
}
inline int64_t bin_size_bool(const bool&) {
    return 1;
}
inline int64_t bin_size_char(const char&) {
    return 1;
}
// The length follows the value: 5 takes one byte, -1 two and 300 three.
inline int64_t bin_size_int(const int64_t& n) {
    return Encoding::size_int(n);
}
inline int64_t bin_size_nat0(const int64_t& n) {
    return Encoding::size_nat0(n);
}
// Counts bytes, not characters: "b" takes one byte of length and one of content, 2 in all.
inline int64_t bin_size_string(const std::string& s) {
    const auto n = static_cast<int64_t>(s.size());
    return Encoding::size_nat0(n) + n;
}
inline int64_t bin_size_float(const double&) {
    return 8;
}
inline int64_t bin_size_int32(const int32_t& n) {
    return Encoding::size_int(n);
}
inline int64_t bin_size_int64(const int64_t& n) {
    return Encoding::size_int(n);
}
inline int64_t bin_size_nativeint(const int64_t& n) {
    return Encoding::size_int(n);
}

// A reference cell and a lazy value take their contents' form; the lazy value is forced.
template <typename El, typename T>
int64_t bin_size_ref(El el, const std::shared_ptr<T>& r) {
    return el(*r);
}
// Forcing keeps the result in the lazy value, so a later write does not compute it again. An
// exception from the computation leaves through here.
template <typename El, typename T>
int64_t bin_size_lazy_t(El el, const parenlib::Lazy::t<T>& l) {
    return el(l.force());
}
template <typename El, typename T>
int64_t bin_size_lazy(El el, const parenlib::Lazy::t<T>& l) {
    return bin_size_lazy_t(el, l);
}
// One tag byte says whether a value follows: 1 when empty, 1 + 3 = 4 for 300 as an int.
template <typename El, typename T>
int64_t bin_size_option(El el, const std::optional<T>& o) {
    return o ? 1 + el(*o) : 1;
}
template <typename A, typename B, typename X, typename Y>
int64_t bin_size_pair(A a, B b, const std::pair<X, Y>& p) {
    return a(p.first) + b(p.second);
}
template <typename A, typename B, typename C, typename X, typename Y, typename Z>
int64_t bin_size_triple(A a, B b, C c, const std::tuple<X, Y, Z>& t) {
    return a(std::get<0>(t)) + b(std::get<1>(t)) + c(std::get<2>(t));
}
// An empty vector gives 0; the caller accounts for the count.
template <typename El, typename T>
int64_t bin_size_array_no_length(El el, const std::vector<T>& v) {
    int64_t total = 0;
    for (const T& x : v) {
        total += el(x);
    }
    return total;
}
// Lists and arrays have the same form: the count, then the elements.
template <typename El, typename T>
int64_t bin_size_list(El el, const std::vector<T>& v) {
    return Encoding::size_nat0(static_cast<int64_t>(v.size())) + bin_size_array_no_length(el, v);
}
template <typename El, typename T>
int64_t bin_size_array(El el, const std::vector<T>& v) {
    return bin_size_list(el, v);
}

// The count of bindings, then key and value of every binding, hidden ones included.
template <typename KS, typename VS, typename K, typename V>
int64_t bin_size_hashtbl(KS key, VS value, const Common::hashtbl<K, V>& h) {
    // A key with two one-letter strings under the key 1 gives 1 for the count and 1 + 2 per
    // binding, 7 in all.
    int64_t total = Encoding::size_nat0(Common::detail::htbl_length(h));
    Common::detail::htbl_iter(h, [&](const K& k, const V& v) { total += key(k) + value(v); });
    return total;
}

inline int64_t bin_size_bigstring(const parenlib::Bigstring::t& b) {
    return Encoding::size_nat0(b.length()) + b.length();
}
// Elements have a fixed width, so no walk is needed: three take 1 + 24 = 25 bytes.
inline int64_t bin_size_float_array(const std::vector<double>& v) {
    const auto n = static_cast<int64_t>(v.size());
    return Encoding::size_nat0(n) + 8 * n;
}
template <typename F>
int64_t bin_size_float_vec(const parenlib::Conv::float_vec<F>& v) {
    const auto n = static_cast<int64_t>(v->size());
    return Encoding::size_nat0(n) + static_cast<int64_t>(sizeof(F)) * n;
}
inline int64_t bin_size_float32_vec(const parenlib::Conv::float32_vec& v) {
    return bin_size_float_vec(v);
}
inline int64_t bin_size_float64_vec(const parenlib::Conv::float64_vec& v) {
    return bin_size_float_vec(v);
}
inline constexpr auto bin_size_vec = bin_size_float64_vec;
template <typename F>
int64_t bin_size_float_mat(const parenlib::Conv::float_mat<F>& m) {
    // The cells first: a matrix read from bytes may have a huge side and no cells.
    const int64_t cells = m->rows * m->cols;
    // With rows at 2^60 and cols at 0, `cells` is 0, while multiplying rows by eight first would
    // overflow int64_t.
    return Encoding::size_nat0(m->rows) + Encoding::size_nat0(m->cols) +
           static_cast<int64_t>(sizeof(F)) * cells;
}
inline int64_t bin_size_float32_mat(const parenlib::Conv::float32_mat& m) {
    return bin_size_float_mat(m);
}
inline int64_t bin_size_float64_mat(const parenlib::Conv::float64_mat& m) {
    return bin_size_float_mat(m);
}
inline constexpr auto bin_size_mat = bin_size_float64_mat;

// This and the sizers below ignore the value, because the width is fixed: 300 takes 8 bytes as
// `int_64bit` but 3 as `int`. They keep the parameter so that they can serve as element sizers.
inline int64_t bin_size_variant_tag(const int64_t&) {
    return 4;
}
inline int64_t bin_size_int_8bit(const int64_t&) {
    return 1;
}
inline int64_t bin_size_int_16bit(const int64_t&) {
    return 2;
}
inline int64_t bin_size_int_32bit(const int64_t&) {
    return 4;
}
inline int64_t bin_size_int_64bit(const int64_t&) {
    return 8;
}
inline int64_t bin_size_int64_bits(const int64_t&) {
    return 8;
}
inline int64_t bin_size_network16_int(const int64_t&) {
    return 2;
}
inline int64_t bin_size_network32_int(const int64_t&) {
    return 4;
}
inline int64_t bin_size_network32_int32(const int32_t&) {
    return 4;
}
inline int64_t bin_size_network64_int(const int64_t&) {
    return 8;
}
inline int64_t bin_size_network64_int64(const int64_t&) {
    return 8;
}

}  // namespace wirepack::Size
