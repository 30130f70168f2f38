#pragma once

// The monad operation set (`bind`, `return_`, `map`, `join`, `ignore`, `all`, `all_ignore`),
// derived by `Make` (one type parameter) and `Make2` (two, the second carried through) from a
// description supplying `bind` and `return_`. The infix forms are left to each module's
// `Monad_infix` (`>>=` as `operator>>=`, `>>|` as `operator|`).
//
// `all` and `all_ignore` walk their list with a loop of binds (by associativity the same
// result and the same order of binding as nesting each bind in the previous continuation),
// so a computation whose bind runs its continuation at once still takes constant stack depth.

#include <concepts>
#include <memory>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace plinth::Monad {

// `B` supplies `static auto bind(const M<A>& m, F f)` (f: value to M<B>) and
// `static M<A> return_(A x)`.
template <template <typename...> class M, typename B>
struct Make {
    template <typename A>
    using t = M<A>;
    template <typename A, typename F>
    static auto bind(const M<A>& m, F&& f);
    template <typename A>
    static M<std::decay_t<A>> return_(A&& x);
    // bind(m, x -> return_(f(x))).
    template <typename A, typename F>
    static auto map(const M<A>& m, F f);
    // bind(m, identity).
    template <typename A>
    static M<A> join(const M<M<A>>& m);
    // map(m, x -> unit).
    template <typename A>
    static M<std::monostate> ignore(const M<A>& m);
    // The computations bound first to last, yielding their values in list order; a bind that
    // never calls its continuation ends the walk there.
    template <typename A>
    static M<std::vector<A>> all(const std::vector<M<A>>& ms);
    // The computations bound first to last, yielding unit.
    static M<std::monostate> all_ignore(const std::vector<M<std::monostate>>& ms);
};

// As `Make` for `M<A, E>`: `B` supplies `bind` and `template <typename A, typename E>
// static M<A, E> return_(A x)`.
template <template <typename...> class M, typename B>
struct Make2 {
    template <typename A, typename E>
    using t = M<A, E>;
    template <typename A, typename E, typename F>
    static auto bind(const M<A, E>& m, F&& f);
    template <typename E, typename A>
    static M<std::decay_t<A>, E> return_(A&& x);
    template <typename A, typename E, typename F>
    static auto map(const M<A, E>& m, F f);
    template <typename A, typename E>
    static M<A, E> join(const M<M<A, E>, E>& m);
    template <typename A, typename E>
    static M<std::monostate, E> ignore(const M<A, E>& m);
    template <typename A, typename E>
    static M<std::vector<A>, E> all(const std::vector<M<A, E>>& ms);
    template <typename E>
    static M<std::monostate, E> all_ignore(const std::vector<M<std::monostate, E>>& ms);
};

// ---- the operation set's shapes ----
//
// A module offering the set is a struct of static members with the type constructor as `t`
// (a namespace is checked through a forwarding struct); `Make` and `Make2` give them. The
// operations are checked at value and error types of their own, which a truly generic module
// accepts. The infix operators live in each module's `Monad_infix` namespace, which a struct
// cannot carry, so they are left out.

namespace detail {
struct value_probe {};
struct result_probe {};
struct error_probe {};

// The operations other than `return_`, on computations `T<A>`.
template <typename M, template <typename> class T>
concept operations = requires(const T<value_probe>& m, const T<T<value_probe>>& mm,
                              T<result_probe> (*f)(const value_probe&),
                              result_probe (*g)(const value_probe&),
                              const std::vector<T<value_probe>>& ms,
                              const std::vector<T<std::monostate>>& us) {
    { M::bind(m, f) } -> std::same_as<T<result_probe>>;
    { M::map(m, g) } -> std::same_as<T<result_probe>>;
    { M::join(mm) } -> std::same_as<T<value_probe>>;
    { M::ignore(m) } -> std::same_as<T<std::monostate>>;
    { M::all(ms) } -> std::same_as<T<std::vector<value_probe>>>;
    { M::all_ignore(us) } -> std::same_as<T<std::monostate>>;
};

// A two-parameter module's computations with the error type fixed.
template <typename M>
struct with_error {
    template <typename A>
    using t = typename M::template t<A, error_probe>;
};
template <typename M>
using with_error_t = typename M::template t<value_probe, error_probe>;
template <typename M>
concept two_parameters = requires {
    typename with_error_t<M>;
};

// `return_` of a two-parameter module: its result converts to every error type, or the error
// type is named first (as `Make2` has it).
template <typename M>
concept returns_any_error = requires(value_probe x) {
    { M::return_(x) } -> std::convertible_to<with_error_t<M>>;
};
template <typename M>
concept returns_named_error = requires(value_probe x) {
    { M::template return_<error_probe>(x) } -> std::same_as<with_error_t<M>>;
};
}  // namespace detail

// One type parameter: `M::t<A>` computes an `A`.
template <typename M>
concept S = detail::operations<M, M::template t> && requires(detail::value_probe x) {
    { M::return_(x) } -> std::convertible_to<typename M::template t<detail::value_probe>>;
};

// Two type parameters: `M::t<A, E>` computes an `A`, and every operation carries `E` through,
// so with `E` fixed the operations are those of an `S`.
template <typename M>
concept S2 = detail::two_parameters<M> &&
             detail::operations<M, detail::with_error<M>::template t> &&
             (detail::returns_any_error<M> || detail::returns_named_error<M>);

// ---- implementation ----

namespace detail {
// The values gathered so far by `all`, newest first, shared between the branches of a
// computation that yields several values. Released without recursion.
template <typename A>
struct rev_cell {
    A value;
    std::shared_ptr<const rev_cell> next;
    ~rev_cell() {
        std::shared_ptr<const rev_cell> n = std::move(next);
        while (n != nullptr && n.use_count() == 1) {
            n = std::move(const_cast<rev_cell&>(*n).next);
        }
    }
};
template <typename A>
using rev_list = std::shared_ptr<const rev_cell<A>>;

template <typename A>
std::vector<A> to_vector(const rev_list<A>& l) {
    std::vector<A> out;
    for (const rev_cell<A>* c = l.get(); c != nullptr; c = c->next.get()) {
        out.push_back(c->value);
    }
    return std::vector<A>(out.rbegin(), out.rend());
}
}  // namespace detail

template <template <typename...> class M, typename B>
template <typename A, typename F>
auto Make<M, B>::bind(const M<A>& m, F&& f) {
    return B::bind(m, std::forward<F>(f));
}

template <template <typename...> class M, typename B>
template <typename A>
M<std::decay_t<A>> Make<M, B>::return_(A&& x) {
    return B::return_(std::forward<A>(x));
}

template <template <typename...> class M, typename B>
template <typename A, typename F>
auto Make<M, B>::map(const M<A>& m, F f) {
    using R = std::decay_t<std::invoke_result_t<F&, const A&>>;
    return B::bind(m, [f = std::move(f)](const A& x) mutable -> M<R> { return B::return_(f(x)); });
}

template <template <typename...> class M, typename B>
template <typename A>
M<A> Make<M, B>::join(const M<M<A>>& m) {
    return B::bind(m, [](const M<A>& x) -> M<A> { return x; });
}

template <template <typename...> class M, typename B>
template <typename A>
M<std::monostate> Make<M, B>::ignore(const M<A>& m) {
    return map(m, [](const A&) { return std::monostate{}; });
}

template <template <typename...> class M, typename B>
template <typename A>
M<std::vector<A>> Make<M, B>::all(const std::vector<M<A>>& ms) {
    using L = detail::rev_list<A>;
    M<L> acc = B::return_(L());
    for (const M<A>& m : ms) {
        acc = B::bind(acc, [m](const L& done) -> M<L> {
            return B::bind(m, [done](const A& v) -> M<L> {
                return B::return_(L(new detail::rev_cell<A>{v, done}));
            });
        });
    }
    return B::bind(acc, [](const L& done) -> M<std::vector<A>> {
        return B::return_(detail::to_vector(done));
    });
}

template <template <typename...> class M, typename B>
M<std::monostate> Make<M, B>::all_ignore(const std::vector<M<std::monostate>>& ms) {
    M<std::monostate> acc = B::return_(std::monostate{});
    for (const M<std::monostate>& m : ms) {
        acc = B::bind(acc, [m](std::monostate) -> M<std::monostate> { return m; });
    }
    return acc;
}

template <template <typename...> class M, typename B>
template <typename A, typename E, typename F>
auto Make2<M, B>::bind(const M<A, E>& m, F&& f) {
    return B::bind(m, std::forward<F>(f));
}

template <template <typename...> class M, typename B>
template <typename E, typename A>
M<std::decay_t<A>, E> Make2<M, B>::return_(A&& x) {
    return B::template return_<std::decay_t<A>, E>(std::forward<A>(x));
}

template <template <typename...> class M, typename B>
template <typename A, typename E, typename F>
auto Make2<M, B>::map(const M<A, E>& m, F f) {
    using R = std::decay_t<std::invoke_result_t<F&, const A&>>;
    return B::bind(m, [f = std::move(f)](const A& x) mutable -> M<R, E> {
        return B::template return_<R, E>(f(x));
    });
}

template <template <typename...> class M, typename B>
template <typename A, typename E>
M<A, E> Make2<M, B>::join(const M<M<A, E>, E>& m) {
    return B::bind(m, [](const M<A, E>& x) -> M<A, E> { return x; });
}

template <template <typename...> class M, typename B>
template <typename A, typename E>
M<std::monostate, E> Make2<M, B>::ignore(const M<A, E>& m) {
    return map(m, [](const A&) { return std::monostate{}; });
}

template <template <typename...> class M, typename B>
template <typename A, typename E>
M<std::vector<A>, E> Make2<M, B>::all(const std::vector<M<A, E>>& ms) {
    using L = detail::rev_list<A>;
    M<L, E> acc = B::template return_<L, E>(L());
    for (const M<A, E>& m : ms) {
        acc = B::bind(acc, [m](const L& done) -> M<L, E> {
            return B::bind(m, [done](const A& v) -> M<L, E> {
                return B::template return_<L, E>(L(new detail::rev_cell<A>{v, done}));
            });
        });
    }
    return B::bind(acc, [](const L& done) -> M<std::vector<A>, E> {
        return B::template return_<std::vector<A>, E>(detail::to_vector(done));
    });
}

template <template <typename...> class M, typename B>
template <typename E>
M<std::monostate, E> Make2<M, B>::all_ignore(const std::vector<M<std::monostate, E>>& ms) {
    M<std::monostate, E> acc = B::template return_<std::monostate, E>(std::monostate{});
    for (const M<std::monostate, E>& m : ms) {
        acc = B::bind(acc, [m](std::monostate) -> M<std::monostate, E> { return m; });
    }
    return acc;
}

}  // namespace plinth::Monad
