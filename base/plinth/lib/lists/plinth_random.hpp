#pragma once

// Pseudo-random draws from explicit states or from the one process-wide default state.
//
// The generator is a lagged additive one over 55 words of 30 bits, seeded from an array of
// integers through a chain of MD5 digests; equal seed arrays give equal draws for ever, in
// every process. Every draw advances the state it draws from. The default state starts from a
// fixed seed array, so a process that never reseeds draws the same sequence in every run;
// `init`, `full_init`, `self_init` and `set_state` overwrite its contents in place (it is never
// replaced). States are not locked: a thread that draws concurrently uses a state of its own.
//
// Names that are C++ keywords carry a trailing underscore (`int_`, `float_`, `bool_`,
// `default_`).

#include <array>
#include <cstdint>
#include <vector>

namespace plinth::Plinth_random {

namespace State {
// A generator state: 55 words and the position of the latest step, copied wholesale by
// assignment. Steps allocate nothing.
class t {
private:
    friend t make(const std::vector<int64_t>& seeds);
    friend int64_t bits(t& s);
    // Only the low 30 bits of a word ever reach a draw, so words are kept reduced to them.
    std::array<uint32_t, 55> st_{};
    int32_t idx_ = 0;
};

// The process-wide default state.
t& default_();
// A fresh state seeded from `seeds` (an empty array counts as {0}).
t make(const std::vector<int64_t>& seeds);
// A fresh state seeded like `self_init`.
t make_self_init();
// An independent copy of `s`.
t copy(const t& s);

// The next 30 random bits, in [0, 2^30).
int64_t bits(t& s);
// Uniform in [0, bound), without modulo bias; a bound outside [1, 2^30 - 1] raises
// Invalid_argument "Random.int".
int64_t int_(t& s, int64_t bound);
// Uniform in [0, bound) from 31 bits of two steps, without modulo bias; bound <= 0 raises
// Invalid_argument "Random.int32".
int32_t int32(t& s, int32_t bound);
// Uniform in [0, bound) from 63 bits of three steps, without modulo bias; bound <= 0 raises
// Invalid_argument "Random.int64".
int64_t nativeint(t& s, int64_t bound);
int64_t int64(t& s, int64_t bound);
// Uniform in [0, 1) from three steps (the first one the least significant), times `scale`
// (any scale).
double float_(t& s, double scale);
// True when the lowest bit of the next 30-bit draw is 0.
bool bool_(t& s);
}  // namespace State

// Reseed the default state in place from the seed array {seed}.
void init(int64_t seed);
// Reseed the default state in place from `seeds`.
void full_init(const std::vector<int64_t>& seeds);
// Reseed the default state from the time of day and the process ids.
void self_init();

// The draws of `State`, from the default state.
int64_t bits();
int64_t int_(int64_t bound);
int32_t int32(int32_t bound);
int64_t nativeint(int64_t bound);
int64_t int64(int64_t bound);
double float_(double scale);
bool bool_();

// A marker constant; it reads and copies nothing.
enum class state_marker { marker };
state_marker get_state();
// Copies the contents of `s` into the default state; `s` stays independent of it.
void set_state(const State::t& s);

namespace detail {
// A seed from the time of day (whole seconds xor microseconds) xor the process id combined with
// the parent's shifted left by 16 (as a 32-bit signed value).
int64_t time_and_pids_seed();
}  // namespace detail

}  // namespace plinth::Plinth_random
