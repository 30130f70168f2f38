/*
 * Every draw is built on State::bits, which moves a ring of 55 words on by one step and returns 30
 * bits; wider draws join several steps, and bounded ones redraw until the value lies in a range
 * the bound divides evenly. States come from State::make, which hashes a seed array into the ring,
 * and the free functions at the end run the same operations on the one object held by
 * State::default_. The number and order of steps in a draw shape all later draws, so changing
 * either alters the sequence for a given seed.
 */
#include "base/plinth/lib/lists/plinth_random.hpp"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <span>
#include <string_view>

#include <sys/time.h>
#include <unistd.h>

#include "base/plinth/lib/lists/md5.hpp"
#include "base/sexp/core/exception.hpp"

namespace plinth::Plinth_random {

namespace {

constexpr uint32_t low30 = (uint32_t{1} << 30) - 1;

// The default state's start-up seed array: fixed, so that unseeded runs repeat.
constexpr int64_t initial_seed = 314159265;

}  // namespace

int64_t detail::time_and_pids_seed() {
    timeval tv{};
    ::gettimeofday(&tv, nullptr);
    // Shifting as unsigned avoids signed overflow for large parent ids. Process 5 with parent 2
    // gives 5 ^ 131072 = 131077; if bit 31 ends up set, sign extension also flips the seed's upper
    // bits.
    const auto pids = static_cast<int32_t>(static_cast<uint32_t>(::getpid()) ^
                                           (static_cast<uint32_t>(::getppid()) << 16));
    return tv.tv_sec ^ tv.tv_usec ^ pids;
}

State::t& State::default_() {
    static t state = make({initial_seed});
    return state;
}

// Each word is XORed with the first four bytes of a chain of digests, each digest taken over
// the previous one (at first "x") followed by the decimal text of the next seed element.
State::t State::make(const std::vector<int64_t>& seeds) {
    static constexpr int64_t zero_seed[] = {0};
    // Substituting {0} for an empty array also keeps `i % seed.size()` from dividing by zero.
    const std::span<const int64_t> seed =
        seeds.empty() ? std::span<const int64_t>(zero_seed) : std::span<const int64_t>(seeds);
    // At least 110 rounds, so each word is mixed at least twice, and always more rounds than seed
    // elements, so each element counts: 1 element gives 110 rounds, 200 give 255.
    const size_t rounds = 55 + std::max<size_t>(55, seed.size());
    t s;
    for (size_t i = 0; i < s.st_.size(); ++i) {
        s.st_[i] = static_cast<uint32_t>(i);
    }
    // The running digest, then room for the longest decimal text of a seed element.
    std::array<char, 16 + 20> text{'x'};
    size_t chained = 1;
    for (size_t i = 0; i < rounds; ++i) {
        // This cannot run out of room, so the error code is not checked: the longest element,
        // -9223372036854775808, takes exactly the 20 characters left after a digest. For the seed
        // {0} the first text hashed is "x0".
        const auto written =
            std::to_chars(text.data() + chained, text.data() + text.size(), seed[i % seed.size()]);
        const auto d = Md5::digest(
            std::string_view(text.data(), static_cast<size_t>(written.ptr - text.data())));
        std::memcpy(text.data(), d.data(), d.size());
        chained = d.size();
        // Assembled low byte first by shifts, so the result does not depend on the host's byte
        // order.
        const uint32_t e =
            d[0] | (uint32_t{d[1]} << 8) | (uint32_t{d[2]} << 16) | (uint32_t{d[3]} << 24);
        uint32_t& word = s.st_[i % s.st_.size()];
        word = (word ^ e) & low30;
    }
    s.idx_ = 0;
    return s;
}

State::t State::make_self_init() {
    return make({detail::time_and_pids_seed()});
}

State::t State::copy(const t& s) {
    return s;
}

// The word after the latest one has its top five bits folded into its low five, then gains the
// word 24 places ahead on the ring: word 0 pairs with 24, word 31 with 0. A fresh state has idx_
// 0, so its first step updates word 1.
int64_t State::bits(t& s) {
    const int32_t i = s.idx_ == 54 ? 0 : s.idx_ + 1;
    const uint32_t c = s.st_[static_cast<size_t>(i)];
    const uint32_t lag = s.st_[static_cast<size_t>(i < 31 ? i + 24 : i - 31)];
    const uint32_t v = (lag + (c ^ ((c >> 25) & 31))) & low30;
    s.st_[static_cast<size_t>(i)] = v;
    s.idx_ = i;
    return v;
}

int64_t State::int_(t& s, int64_t bound) {
    constexpr int64_t limit = int64_t{1} << 30;
    if (bound < 1 || bound >= limit) {
        throw parenlib::Invalid_argument("Random.int");
    }
    for (;;) {
        const int64_t r = bits(s);
        const int64_t v = r % bound;
        // Accepts r only if its whole block of `bound` values fits below 2^30. With bound 3, r =
        // 1073741823 starts a block that is cut short, so it is redrawn; keeping it would favour
        // 0.
        if (r - v <= limit - bound) {
            return v;
        }
    }
}

int32_t State::int32(t& s, int32_t bound) {
    if (bound <= 0) {
        throw parenlib::Invalid_argument("Random.int32");
    }
    constexpr uint32_t limit = uint32_t{1} << 31;
    const auto n = static_cast<uint32_t>(bound);
    for (;;) {
        // Separate statements fix which step supplies the low 30 bits; the second step supplies
        // only bit 30.
        const auto low = static_cast<uint32_t>(bits(s));
        const uint32_t r = low | ((static_cast<uint32_t>(bits(s)) & 1) << 30);
        const uint32_t v = r % n;
        if (r - v <= limit - n) {
            return static_cast<int32_t>(v);
        }
    }
}

int64_t State::int64(t& s, int64_t bound) {
    if (bound <= 0) {
        throw parenlib::Invalid_argument("Random.int64");
    }
    // 2^63 does not fit int64_t, so the rejection test runs on unsigned values.
    constexpr uint64_t limit = uint64_t{1} << 63;
    const auto n = static_cast<uint64_t>(bound);
    for (;;) {
        const auto low = static_cast<uint64_t>(bits(s));
        const auto middle = static_cast<uint64_t>(bits(s));
        const uint64_t r = low | (middle << 30) | ((static_cast<uint64_t>(bits(s)) & 7) << 60);
        const uint64_t v = r % n;
        if (r - v <= limit - n) {
            return static_cast<int64_t>(v);
        }
    }
}

// A bad bound is therefore reported as "Random.int64" here too.
int64_t State::nativeint(t& s, int64_t bound) {
    return int64(s, bound);
}

double State::float_(t& s, double scale) {
    constexpr double scale30 = 1073741824.0;
    // Drawn in separate statements because C++ leaves the evaluation order of operands within one
    // expression open.
    const auto b1 = static_cast<double>(bits(s));
    const auto b2 = static_cast<double>(bits(s));
    const auto b3 = static_cast<double>(bits(s));
    return ((b1 / scale30 + b2) / scale30 + b3) / scale30 * scale;
}

bool State::bool_(t& s) {
    return (bits(s) & 1) == 0;
}

void init(int64_t seed) {
    State::default_() = State::make({seed});
}
void full_init(const std::vector<int64_t>& seeds) {
    State::default_() = State::make(seeds);
}
void self_init() {
    State::default_() = State::make_self_init();
}

int64_t bits() {
    return State::bits(State::default_());
}
int64_t int_(int64_t bound) {
    return State::int_(State::default_(), bound);
}
int32_t int32(int32_t bound) {
    return State::int32(State::default_(), bound);
}
int64_t nativeint(int64_t bound) {
    return State::nativeint(State::default_(), bound);
}
int64_t int64(int64_t bound) {
    return State::int64(State::default_(), bound);
}
double float_(double scale) {
    return State::float_(State::default_(), scale);
}
bool bool_() {
    return State::bool_(State::default_());
}

// The marker holds no generator state, and its type is not one that set_state accepts.
state_marker get_state() {
    return state_marker::marker;
}
void set_state(const State::t& s) {
    State::default_() = s;
}

}  // namespace plinth::Plinth_random
