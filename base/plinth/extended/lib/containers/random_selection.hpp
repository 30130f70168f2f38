#pragma once

// A uniform random sample of a requested size from a stream of values of any length, seen one
// value at a time (reservoir sampling). Draws come from a given random state or the default
// one, in a fixed order, so equal states give equal results.

#include <cstdint>
#include <functional>
#include <optional>
#include <type_traits>
#include <vector>

#include "base/plinth/lib/lists/plinth_array.hpp"
#include "base/plinth/lib/lists/plinth_random.hpp"

namespace plinth_extended::Random_selection {

template <typename A>
struct t {
    // A uniform integer in [0, n) from the chosen state.
    std::function<int64_t(int64_t)> random;
    int64_t desired_sample_size;
    std::vector<std::optional<A>> slots;
    int64_t num_seen = 0;
};

struct create_options {
    // The default state when null; the selection draws from it for as long as it lives.
    plinth::Plinth_random::State::t* state = nullptr;
};

// A negative size raises Invalid_argument "Array.create ~len:%d: invalid length".
template <typename A>
t<A> create(int64_t desired_sample_size, create_options o = {}) {
    namespace State = plinth::Plinth_random::State;
    State::t* st = o.state != nullptr ? o.state : &State::default_();
    return t<A>{[st](int64_t n) { return State::int_(*st, n); }, desired_sample_size,
                plinth::Array::create<std::optional<A>>(desired_sample_size, std::nullopt), 0};
}

template <typename A>
int64_t desired_sample_size(const t<A>& s) {
    return s.desired_sample_size;
}

// The first values fill the slots in arrival order without a draw; the n-th value after them
// is kept with probability k/n (a draw in [0, n)), in the slot of a second draw in [0, k).
template <typename A>
void maybe_add(t<A>& s, A v) {
    int64_t n = ++s.num_seen;
    int64_t k = s.desired_sample_size;
    if (n <= k) {
        s.slots[n - 1] = std::move(v);
    } else if (s.random(n) < k) {
        s.slots[s.random(k)] = std::move(v);
    }
}

// The values held, in slot order.
template <typename A>
std::vector<A> to_list(const t<A>& s) {
    std::vector<A> r;
    for (const std::optional<A>& x : s.slots) {
        if (x) {
            r.push_back(*x);
        }
    }
    return r;
}

// Offers every value `next` yields, until it yields nothing, to a fresh selection.
template <typename Next>
auto select(Next&& next, int64_t desired_sample_size, create_options o = {}) {
    using A = typename std::invoke_result_t<Next&>::value_type;
    t<A> s = create<A>(desired_sample_size, o);
    while (std::optional<A> v = next()) {
        maybe_add(s, *std::move(v));
    }
    return to_list(s);
}

}  // namespace plinth_extended::Random_selection
