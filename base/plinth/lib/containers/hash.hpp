#pragma once

// Structural hashing of any value of the system: the customisation point through which every
// value type gives its hash, and the bounded structural hash that `Poly` containers use.
//
// A type takes part by offering `void hash_fold(plinth::Hash::state&, const T&)` in its own
// namespace (found by argument-dependent lookup), folding its parts in a fixed order. Values
// that compare equal (`operator<=>` / `==`) must fold equal parts, so they hash alike. The
// standard scalars, strings, pairs, tuples, vectors, arrays, optionals, variants and
// S-expressions are provided here; every record declared with `describe(parenlib::tag<R>)`
// folds its fields in declaration order through "hash_record.hpp". Another type folds its
// parts itself:
//
//     void hash_fold(plinth::Hash::state& s, const point& p) { plinth::Hash::fold_all(s, p.x, p.y);
//     }
//
// The result of `hash_param` is deterministic (the same in every run) and in [0, 2^30 - 1].

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "base/sexp/core/sexp.hpp"

namespace plinth::Hash {

// The running state of one structural hash: the mix so far and the parts still allowed.
class state {
public:
    state(int64_t meaningful, int64_t total) noexcept : meaningful_(meaningful), total_(total) {}

    // Whether further parts still influence the result.
    bool wants_more() const noexcept { return meaningful_ > 0 && total_ > 0; }
    // Opens a composite part (a tuple, a list, a variant case); false once the total limit
    // is used up, in which case the caller skips the part's contents.
    bool enter(uint64_t shape) noexcept {
        if (!wants_more()) {
            return false;
        }
        --total_;
        mix(shape);
        return true;
    }
    // Mixes one scalar part (an integer, a character, a float, a string).
    void scalar(uint64_t x) noexcept {
        if (wants_more()) {
            --total_;
            --meaningful_;
            mix(x);
        }
    }
    void scalar_bytes(std::string_view bytes) noexcept;

    // How many more parts may be inspected.
    int64_t remaining_total() const noexcept { return total_; }
    // The hash of the parts mixed so far, in [0, 2^30 - 1].
    int64_t result() const noexcept;

private:
    void mix(uint64_t x) noexcept {
        h_ = (h_ ^ x) * 0x9E3779B97F4A7C15ULL;
        h_ ^= h_ >> 29;
    }

    int64_t meaningful_;
    int64_t total_;
    uint64_t h_ = 0x243F6A8885A308D3ULL;
};

// The structural hash of `v`, mixing at most `meaningful` scalar parts out of at most `total`
// inspected parts.
template <typename T>
int64_t hash_param(int64_t meaningful, int64_t total, const T& v);
// `hash_param` with limits 10 and 100.
template <typename T>
int64_t hash_value(const T& v) {
    return hash_param(10, 100, v);
}

// Folds each argument in turn; the parts of a record.
template <typename... Ts>
void fold_all(state& s, const Ts&... parts);

// ---- the standard types ----

template <typename T>
requires std::is_integral_v<T> || std::is_enum_v<T>
void hash_fold(state& s, T x) noexcept {
    s.scalar(static_cast<uint64_t>(static_cast<int64_t>(x)));
}
void hash_fold(state& s, double x) noexcept;
inline void hash_fold(state& s, float x) noexcept {
    hash_fold(s, static_cast<double>(x));
}
inline void hash_fold(state& s, std::string_view x) noexcept {
    s.scalar_bytes(x);
}
inline void hash_fold(state& s, const std::string& x) noexcept {
    s.scalar_bytes(x);
}
inline void hash_fold(state& s, const char* x) noexcept {
    s.scalar_bytes(x);
}
// Breadth first with an explicit queue, so a deep expression costs no stack.
void hash_fold(state& s, const parenlib::Sexp::t& x);

template <typename A, typename B>
void hash_fold(state& s, const std::pair<A, B>& p) {
    if (s.enter(2)) {
        fold_all(s, p.first, p.second);
    }
}
template <typename... Ts>
void hash_fold(state& s, const std::tuple<Ts...>& t) {
    if (s.enter(sizeof...(Ts))) {
        std::apply([&s](const Ts&... xs) { fold_all(s, xs...); }, t);
    }
}
template <typename T, typename Alloc>
void hash_fold(state& s, const std::vector<T, Alloc>& v) {
    if (s.enter(v.size())) {
        for (const T& x : v) {
            if (!s.wants_more()) {
                break;
            }
            hash_fold(s, x);
        }
    }
}
template <typename T, std::size_t N>
void hash_fold(state& s, const std::array<T, N>& v) {
    if (s.enter(N)) {
        for (const T& x : v) {
            if (!s.wants_more()) {
                break;
            }
            hash_fold(s, x);
        }
    }
}
template <typename T>
void hash_fold(state& s, const std::optional<T>& o) {
    if (!o) {
        s.scalar(0);
    } else if (s.enter(1)) {
        hash_fold(s, *o);
    }
}
template <typename... Ts>
void hash_fold(state& s, const std::variant<Ts...>& v) {
    if (s.enter(v.index() + 1000)) {
        std::visit([&s](const auto& x) { hash_fold(s, x); }, v);
    }
}
inline void hash_fold(state& s, std::monostate) noexcept {
    s.scalar(0);
}

// ---- implementation ----

// Inline: a table lookup hashes one key, and the call would cost as much as the mixing.
inline void state::scalar_bytes(std::string_view bytes) noexcept {
    if (!wants_more()) {
        return;
    }
    // Eight bytes at a time, then the tail, then the length: one scalar part.
    uint64_t h = 0xC2B2AE3D27D4EB4FULL ^ bytes.size();
    const char* p = bytes.data();
    std::size_t n = bytes.size();
    while (n >= 8) {
        uint64_t w;
        std::memcpy(&w, p, 8);
        h = std::rotl((h ^ w) * 0x9E3779B97F4A7C15ULL, 31) * 0xBF58476D1CE4E5B9ULL;
        p += 8;
        n -= 8;
    }
    uint64_t tail = 0;
    std::memcpy(&tail, p, n);
    h = std::rotl((h ^ tail) * 0x9E3779B97F4A7C15ULL, 31) * 0xBF58476D1CE4E5B9ULL;
    scalar(h);
}

inline int64_t state::result() const noexcept {
    uint64_t h = h_;
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDULL;
    h ^= h >> 33;
    h *= 0xC4CEB9FE1A85EC53ULL;
    h ^= h >> 33;
    return static_cast<int64_t>(h & ((uint64_t{1} << 30) - 1));
}

template <typename... Ts>
void fold_all(state& s, const Ts&... parts) {
    ((s.wants_more() ? hash_fold(s, parts) : void()), ...);
}

template <typename T>
int64_t hash_param(int64_t meaningful, int64_t total, const T& v) {
    state s(meaningful, total);
    hash_fold(s, v);
    return s.result();
}

}  // namespace plinth::Hash
