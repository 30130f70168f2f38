#pragma once

// Values that only tests need: suspended until forced, computed at most once. A monad whose
// operations force nothing; only `force` computes.

#include <utility>
#include <variant>
#include <vector>

#include "base/plinth/lib/core/monad.hpp"
#include "base/plinth/lib/core/plinth_lazy.hpp"

namespace plinth::Only_in_test {

template <typename A>
using t = Plinth_lazy::t<A>;

namespace detail {
struct basis {
    template <typename A, typename F>
    static auto bind(const t<A>& m, F f) {
        return Plinth_lazy::lazy_from_fun([m, f]() mutable { return f(m.force()).force(); });
    }
    template <typename A>
    static t<A> return_(A x) {
        return Plinth_lazy::lazy_from_val(std::move(x));
    }
};
using monad = Monad::Make<Plinth_lazy::t, basis>;
}  // namespace detail

namespace Monad_infix {
template <typename A, typename F>
auto operator>>=(const t<A>& m, F&& f) {
    return detail::monad::bind(m, std::forward<F>(f));
}
// `>>|`.
template <typename A, typename F>
auto operator|(const t<A>& m, F&& f) {
    return detail::monad::map(m, std::forward<F>(f));
}
}  // namespace Monad_infix

template <typename A, typename F>
auto bind(const t<A>& m, F&& f) {
    return detail::monad::bind(m, std::forward<F>(f));
}
template <typename A>
auto return_(A&& x) {
    return detail::monad::return_(std::forward<A>(x));
}
template <typename A, typename F>
auto map(const t<A>& m, F&& f) {
    return detail::monad::map(m, std::forward<F>(f));
}
template <typename A>
t<A> join(const t<t<A>>& m) {
    return detail::monad::join(m);
}
template <typename A>
t<std::monostate> ignore(const t<A>& m) {
    return detail::monad::ignore(m);
}
template <typename A>
t<std::vector<A>> all(const std::vector<t<A>>& ms) {
    return detail::monad::all(ms);
}
inline t<std::monostate> all_ignore(const std::vector<t<std::monostate>>& ms) {
    return detail::monad::all_ignore(ms);
}

// The function is called on the first force.
template <typename F>
auto of_thunk(F f) {
    return Plinth_lazy::lazy_from_fun(std::move(f));
}
// An exception of the computation is kept and raised again by every later force.
template <typename A>
const A& force(const t<A>& x) {
    return x.force();
}

}  // namespace plinth::Only_in_test
