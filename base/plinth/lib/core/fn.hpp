#pragma once

// Combinators of plain functions. Each returns a fresh function object; exceptions of the
// functions they call pass through, except in `forever`, which returns the one that ends it.

#include <cstdint>
#include <exception>
#include <functional>
#include <utility>

namespace plinth::Fn {

// Reverse application (`x |! f`), `f(x)`: C++ has no such operator, so it is a function.
template <typename X, typename F>
decltype(auto) pipe(X&& x, F&& f) {
    return std::invoke(std::forward<F>(f), std::forward<X>(x));
}

// A function that ignores its argument and returns `c`.
template <typename C>
auto const_(C c) {
    return [c = std::move(c)](auto&&...) -> C { return c; };
}

// Discards its argument.
template <typename X>
void ignore(X&&) noexcept {}

// The negation of predicate `p`.
template <typename P>
auto non(P p) {
    return [p = std::move(p)](auto&&... x) -> bool { return !std::invoke(p, x...); };
}

// Calls `f()` until it raises, and returns that exception.
template <typename F>
std::exception_ptr forever(F&& f) {
    try {
        for (;;) {
            std::invoke(f);
        }
    } catch (...) {
        // The exception is the result.
        return std::current_exception();
    }
}

// `f` applied `n` times to `x`, innermost first; `x` itself when n <= 0.
template <typename F, typename X>
X apply_n_times(int64_t n, F&& f, X x) {
    for (; n > 0; --n) {
        x = std::invoke(f, std::move(x));
    }
    return x;
}

// The function x -> f(g(x)), returning the value: what f gives may refer into g's result,
// which ends with the call.
template <typename F, typename G>
auto compose(F f, G g) {
    return [ f = std::move(f), g = std::move(g) ](auto&& x) -> auto{
        return std::invoke(f, std::invoke(g, std::forward<decltype(x)>(x)));
    };
}

// The function (x, y) -> f(y, x).
template <typename F>
auto flip(F f) {
    return [f = std::move(f)](auto&& x, auto&& y) -> decltype(auto) {
        return std::invoke(f, std::forward<decltype(y)>(y), std::forward<decltype(x)>(x));
    };
}

}  // namespace plinth::Fn
