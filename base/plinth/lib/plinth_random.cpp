/*
 * Generates pseudo-random numbers from a four-word state that each draw advances. A list of seeds
 * is hashed into such a state, next steps it, and the typed draws cut the high bits of its output
 * down to the requested range. The drawing functions without a state argument work on one shared
 * state, which the init functions and set_state overwrite in place.
 */
#include "base/plinth/lib/plinth_random.hpp"

#include "base/plinth/lib/pid.hpp"
#include "base/sexp/exception.hpp"

namespace plinth::Plinth_random {

namespace {

// k must lie in 1 to 63, because shifting by 64 is undefined.
uint64_t rotl(uint64_t x, int k) {
    return (x << k) | (x >> (64 - k));
}

uint64_t splitmix(uint64_t& x) {
    uint64_t z = (x += 0x9E3779B97F4A7C15u);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
    return z ^ (z >> 31);
}

// Time of day in seconds xor microseconds, xor the process id combined with the parent's
// shifted by 16 (as a 32-bit signed value).
int64_t self_init_seed() {
    return Plinth_unix::detail::time_and_pids_seed();
}

}  // namespace

uint64_t State::t::next() noexcept {
    const uint64_t result = rotl(s_[1] * 5, 7) * 9;
    // Taken before s_[1] changes below, because s_[2] must be mixed with the old word.
    const uint64_t u = s_[1] << 17;
    s_[2] ^= s_[0];
    s_[3] ^= s_[1];
    s_[1] ^= s_[2];
    s_[0] ^= s_[3];
    s_[2] ^= u;
    s_[3] = rotl(s_[3], 45);
    return result;
}

State::t& State::default_() {
    // The fixed seed makes a run that never reseeds repeat the same sequence.
    static t state = make({0x2545F491});
    return state;
}

State::t State::make(const std::vector<int64_t>& seeds) {
    uint64_t h = 0x6A09E667F3BCC909u ^ seeds.size();
    for (int64_t seed : seeds) {
        // Folding each seed into the running hash makes their order matter; an empty list still
        // yields a state.
        h = splitmix(h) ^ static_cast<uint64_t>(seed);
    }
    t s;
    // The four inputs to the mixing step differ and the step is one-to-one, so the words cannot
    // all be zero, a state that next would never leave.
    for (uint64_t& word : s.s_) {
        word = splitmix(h);
    }
    return s;
}

State::t State::make_self_init() {
    return make({self_init_seed()});
}

State::t State::copy(const t& s) {
    return s;
}

int64_t State::bits(t& s) {
    return static_cast<int64_t>(s.next() >> 34);
}

int64_t State::int_(t& s, int64_t bound) {
    constexpr int64_t limit = int64_t{1} << 30;
    if (bound < 1 || bound >= limit) {
        throw parenlib::Invalid_argument("Random.int");
    }
    for (;;) {
        const int64_t r = bits(s);
        const int64_t v = r % bound;
        // Keeps only draws from complete blocks of bound values, which removes modulo bias. With
        // bound 700000000, r = 900000000 gives v = 200000000, and r - v = 700000000 exceeds
        // 373741824, so it draws again.
        if (r - v <= limit - bound) {
            return v;
        }
    }
}

int32_t State::int32(t& s, int32_t bound) {
    if (bound <= 0) {
        throw parenlib::Invalid_argument("Random.int32");
    }
    constexpr uint64_t limit = uint64_t{1} << 31;
    for (;;) {
        const uint64_t r = s.next() >> 33;
        const uint64_t v = r % static_cast<uint64_t>(bound);
        if (r - v <= limit - static_cast<uint64_t>(bound)) {
            return static_cast<int32_t>(v);
        }
    }
}

int64_t State::int64(t& s, int64_t bound) {
    if (bound <= 0) {
        throw parenlib::Invalid_argument("Random.int64");
    }
    constexpr uint64_t limit = uint64_t{1} << 63;
    for (;;) {
        const uint64_t r = s.next() >> 1;
        const uint64_t v = r % static_cast<uint64_t>(bound);
        if (r - v <= limit - static_cast<uint64_t>(bound)) {
            return static_cast<int64_t>(v);
        }
    }
}

int64_t State::nativeint(t& s, int64_t bound) {
    return int64(s, bound);
}

double State::float_(t& s, double scale) {
    // The top 53 bits fit a double exactly, giving a fraction in [0, 1) before scaling.
    return static_cast<double>(s.next() >> 11) * 0x1p-53 * scale;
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

state_marker get_state() {
    return state_marker::marker;
}
void set_state(const State::t& s) {
    State::default_() = s;
}

}  // namespace plinth::Plinth_random
