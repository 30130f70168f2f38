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
    if (static_cast<uint64_t>(i) >= static_cast<uint64_t>(a.size)) [[unlikely]] {
        out_of_bounds();
    }
}
// u / 62 for u below 2^63, which every index that passed the bounds check is: the high half
// of u times ceil(2^69 / 62), shifted by 5, is exact there and needs no halving first, as the
// compiler's division for the whole unsigned range does.
inline uint64_t word_of(uint64_t u) {
    static_assert(bits_per_word == 62, "the multiplier below divides by 62");
    constexpr unsigned __int128 m = 0x8421084210842109;
    return static_cast<uint64_t>((u * m) >> 69);
}
// Word q = u / 62 holds bit u at u - 62q, which is also (u + 2q) mod 64: one add, and the
// shift takes its count mod 64 anyway.
inline uint64_t bit_mask(uint64_t u, uint64_t q) {
    return uint64_t{1} << ((u + 2 * q) & 63);
}
}  // namespace detail

inline bool get(const t& a, int64_t i) {
    detail::bounds_check(a, i);
    auto u = static_cast<uint64_t>(i);
    uint64_t q = detail::word_of(u);
    return (static_cast<uint64_t>(a.words[q]) & detail::bit_mask(u, q)) != 0;
}

inline void set(t& a, int64_t i, bool v) {
    detail::bounds_check(a, i);
    auto u = static_cast<uint64_t>(i);
    uint64_t q = detail::word_of(u);
    auto mask = static_cast<int64_t>(detail::bit_mask(u, q));
    if (v) {
        a.words[q] |= mask;
    } else {
        a.words[q] &= ~mask;
    }
}

}  // namespace plinth_extended::Bitarray
