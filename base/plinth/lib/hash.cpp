/*
 * Folds byte strings, floats and S-expressions into a hash state and turns the final state into a
 * number. The byte and S-expression folds ask the state whether it wants more, which bounds the
 * work on large values.
 */
#include "base/plinth/lib/hash.hpp"

#include <bit>
#include <cmath>
#include <cstring>
#include <deque>

namespace plinth::Hash {

void state::scalar_bytes(std::string_view bytes) noexcept {
    if (!wants_more()) {
        return;
    }
    // Eight bytes at a time, then the tail, then the length: one scalar part.
    uint64_t h = 0xC2B2AE3D27D4EB4FULL ^ bytes.size();
    const char* p = bytes.data();
    std::size_t n = bytes.size();
    while (n >= 8) {
        uint64_t w;
        // Copying avoids an unaligned read; the word, and so the hash, follows the machine's byte
        // order.
        std::memcpy(&w, p, 8);
        h = std::rotl((h ^ w) * 0x9E3779B97F4A7C15ULL, 31) * 0xBF58476D1CE4E5B9ULL;
        p += 8;
        n -= 8;
    }
    // The 0 to 7 bytes left are padded with zeros. The length mixed into the seed keeps "a" apart
    // from "a" followed by a zero byte.
    uint64_t tail = 0;
    std::memcpy(&tail, p, n);
    h = std::rotl((h ^ tail) * 0x9E3779B97F4A7C15ULL, 31) * 0xBF58476D1CE4E5B9ULL;
    scalar(h);
}

int64_t state::result() const noexcept {
    // The shifts and multiplications let high bits affect the low 30, which alone are kept: the
    // result lies between 0 and 1073741823.
    uint64_t h = h_;
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDULL;
    h ^= h >> 33;
    h *= 0xC4CEB9FE1A85EC53ULL;
    h ^= h >> 33;
    return static_cast<int64_t>(h & ((uint64_t{1} << 30) - 1));
}

void hash_fold(state& s, double x) noexcept {
    // Values that compare equal hash alike: both zeros, and every NaN.
    if (x == 0) {
        // Negative zero also compares equal to 0 but has different bits, so the sign is dropped.
        x = 0;
    }
    if (std::isnan(x)) {
        s.scalar(0x7FF8000000000000ULL);
        return;
    }
    s.scalar(std::bit_cast<uint64_t>(x));
}

void hash_fold(state& s, const parenlib::Sexp::t& x) {
    // A queue replaces recursion, so deep nesting uses no stack, and nodes near the root are
    // folded before deeper ones.
    std::deque<const parenlib::Sexp::t*> pending{&x};
    while (!pending.empty() && s.wants_more()) {
        const parenlib::Sexp::t* e = pending.front();
        pending.pop_front();
        if (e->is_atom()) {
            s.scalar_bytes(e->text());
        } else if (s.enter(e->items().size() + 1)) {
            for (const parenlib::Sexp::t& item : e->items()) {
                if (static_cast<int64_t>(pending.size()) >= s.remaining_total()) {
                    break;  // items past the limit are never inspected
                }
                pending.push_back(&item);
            }
        }
    }
}

}  // namespace plinth::Hash
