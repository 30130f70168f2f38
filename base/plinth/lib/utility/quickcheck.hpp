#pragma once

// Random values for checking properties, and law checks that look for a value breaking a
// predicate. Every draw comes from the shared default random state, so a fixed seed gives a
// fixed sequence; the order of the draws inside each generator is part of its behaviour.

#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "base/plinth/lib/core/plinth_printf.hpp"

namespace plinth::Quickcheck {

// A generator: called, it draws a fresh value.
template <typename A>
using gen = std::function<A()>;

// ±e^(u*30-15), u uniform in [0, 1); the sign is drawn first.
double fg();
// Any byte, uniformly.
char cg();
// In [0, 10000), small values strongly favoured.
int64_t nng();
// Every 63-bit integer equally likely.
int64_t ig();

// Draws from g2 first, then from g1.
template <typename G1, typename G2>
auto pg(G1 g1, G2 g2) {
    return [g1, g2]() mutable {
        auto b = g2();
        auto a = g1();
        return std::pair{std::move(a), std::move(b)};
    };
}
// Draws from g3, then g2, then g1.
template <typename G1, typename G2, typename G3>
auto tg(G1 g1, G2 g2, G3 g3) {
    return [g1, g2, g3]() mutable {
        auto c = g3();
        auto b = g2();
        auto a = g1();
        return std::tuple{std::move(a), std::move(b), std::move(c)};
    };
}

// The length from `size_gen`, then the elements, each put in front of those drawn before it.
// A negative length gives the empty list.
template <typename G, typename S = int64_t (*)()>
auto lg(G g, S size_gen = &nng) {
    return [g, size_gen]() mutable {
        int64_t n = size_gen();
        std::vector<decltype(g())> drawn;
        for (int64_t i = 0; i < n; ++i) {
            drawn.push_back(g());
        }
        return std::vector(drawn.rbegin(), drawn.rend());
    };
}

struct sg_options {
    gen<char> char_gen = &cg;
    gen<int64_t> size_gen = &nng;
};
// The length from `size_gen`, then the bytes from the first; a negative length raises
// Invalid_argument "String.create".
gen<std::string> sg(sg_options o = {});

template <typename A>
auto always(A x) {
    return [x] { return x; };
}

// The first drawn value for which `pred` is false or raises, within `iter` draws.
template <typename G, typename P>
auto laws(int64_t iter, G&& g, P&& pred) -> std::optional<decltype(g())> {
    for (; iter > 0; --iter) {
        auto x = g();
        bool holds = false;
        try {
            holds = pred(x);
        } catch (...) {
            // A predicate that raises marks its value as the counterexample.
        }
        if (!holds) {
            return x;
        }
    }
    return std::nullopt;
}

// Raises Failure "law <name> failed" when `laws` finds a counterexample.
template <typename G, typename P>
void laws_exn(std::string_view name, int64_t iter, G&& g, P&& pred) {
    if (laws(iter, std::forward<G>(g), std::forward<P>(pred))) {
        Plinth_printf::failwithf("law %s failed", name);
    }
}

// Applies `f` to `n` drawn values.
template <typename F, typename G>
void repeat(int64_t n, F&& f, G&& g) {
    for (int64_t i = 1; i <= n; ++i) {
        f(g());
    }
}

}  // namespace plinth::Quickcheck
