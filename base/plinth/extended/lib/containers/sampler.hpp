#pragma once

// Draws from a fixed finite distribution given as (value, weight) pairs, in constant time per
// draw, with an alias table built once. Weights are relative. Draws come from a given random
// state or the default one, in a fixed order, so equal states give equal results.

#include <algorithm>
#include <cstdint>
#include <utility>
#include <variant>
#include <vector>

#include "base/plinth/lib/lists/plinth_random.hpp"

namespace plinth_extended::Sampler {

// A slot that always gives its value.
template <typename A>
struct Certain {
    A value;
};
// A slot that gives `primary` when `threshold` exceeds a uniform draw in [0, 1), else `alias`.
template <typename A>
struct Split {
    double threshold;
    A primary;
    A alias;
};

template <typename A>
struct t {
    std::vector<std::variant<Certain<A>, Split<A>>> table;
};

// One slot per pair. Zero-sum weights make every slot certain (uniform draws); negative
// weights are outside what the table follows.
template <typename A>
t<A> create(const std::vector<std::pair<A, double>>& pairs) {
    double total = 0.0;
    for (const auto& p : pairs) {
        total += p.second;
    }
    const auto n = static_cast<double>(pairs.size());
    std::vector<std::pair<A, double>> small;
    std::vector<std::pair<A, double>> large;
    for (const auto& [v, w] : pairs) {
        double s = (w * n) / total;
        // A scaled weight that is not a number counts as large.
        (s < 1.0 ? small : large).emplace_back(v, s);
    }
    t<A> r;
    while (!small.empty() || !large.empty()) {
        if (!small.empty() && !large.empty()) {
            auto [vs, ss] = std::move(small.back());
            small.pop_back();
            auto [vl, sl] = std::move(large.back());
            large.pop_back();
            r.table.push_back(Split<A>{ss, std::move(vs), vl});
            double rest = (sl + ss) - 1.0;
            (rest < 1.0 ? small : large).emplace_back(std::move(vl), rest);
        } else {
            auto& stack = large.empty() ? small : large;
            r.table.push_back(Certain<A>{std::move(stack.back().first)});
            stack.pop_back();
        }
    }
    // The last slot made comes first.
    std::reverse(r.table.begin(), r.table.end());
    return r;
}

struct sample_options {
    // The default state when null.
    plinth::Plinth_random::State::t* state = nullptr;
};

// One integer draw for the slot, and one float draw when the slot is split. An empty sampler
// raises Invalid_argument "Random.int".
template <typename A>
A sample(const t<A>& s, sample_options o = {}) {
    namespace State = plinth::Plinth_random::State;
    State::t& st = o.state != nullptr ? *o.state : State::default_();
    const auto& slot = s.table[State::int_(st, static_cast<int64_t>(s.table.size()))];
    if (const auto* c = std::get_if<Certain<A>>(&slot)) {
        return c->value;
    }
    const auto& split = std::get<Split<A>>(slot);
    return split.threshold > State::float_(st, 1.0) ? split.primary : split.alias;
}

}  // namespace plinth_extended::Sampler
