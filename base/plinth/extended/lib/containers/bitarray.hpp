#pragma once

// A fixed-size mutable array of booleans, packed 62 bits to a word: bit i is bit i mod 62 of
// word i / 62, and the word's two top bits stay clear.

#include <cstdint>
#include <vector>

#include "base/sexp/core/sexp.hpp"
#include "base/sexp/core/tag.hpp"

namespace plinth_extended::Bitarray {

struct t {
    std::vector<int64_t> words;  // size / 62 + 1 of them; bits past the size stay 0
    int64_t size = 0;
};

// The list of the bits as atoms "true" and "false", in index order.
parenlib::Sexp::t sexp_of_t(const t& a);
// A list of booleans; the size is its length.
t t_of_sexp(const parenlib::Sexp::t& s, parenlib::tag<t> = {});
// Every bit false; Invalid_argument "invalid size" unless 0 <= size <= 62 times the largest
// array length.
t create(int64_t size);
// Invalid_argument "Bitarray: out of bounds" unless 0 <= i < size, for `get` and `set`.
inline bool get(const t& a, int64_t i);
inline void set(t& a, int64_t i, bool v);
void clear(t& a);
// f(acc, bit) over the bits in index order.
template <typename A, typename F>
A fold(const t& a, A init, F f) {
    for (int64_t i = 0; i < a.size; ++i) {
        init = f(std::move(init), get(a, i));
    }
    return init;
}
template <typename F>
void iter(const t& a, F f) {
    for (int64_t i = 0; i < a.size; ++i) {
        f(get(a, i));
    }
}

// ---- implementation ----

namespace detail {
[[noreturn]] void out_of_bounds();
inline constexpr uint64_t bits_per_word = 62;
inline void bounds_check(const t& a, int64_t i) {
    if (static_cast<uint64_t>(i) >= static_cast<uint64_t>(a.size)) {
        out_of_bounds();
    }
}
}  // namespace detail

inline bool get(const t& a, int64_t i) {
    detail::bounds_check(a, i);
    auto u = static_cast<uint64_t>(i);
    return ((a.words[u / detail::bits_per_word] >> (u % detail::bits_per_word)) & 1) != 0;
}

inline void set(t& a, int64_t i, bool v) {
    detail::bounds_check(a, i);
    auto u = static_cast<uint64_t>(i);
    int64_t& w = a.words[u / detail::bits_per_word];
    int64_t bit = int64_t{1} << (u % detail::bits_per_word);
    w = (w & ~bit) | (v ? bit : 0);
}

}  // namespace plinth_extended::Bitarray
