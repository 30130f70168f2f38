#pragma once

// The container operation set: twelve queries over a collection (`mem`, `length`, `is_empty`,
// `iter`, `fold`, `exists`, `for_all`, `count`, `find`, `find_map`, `to_list`, `to_array`),
// and `Make`, which derives all of them from a single `fold`.
//
// The early-stopping queries leave the fold through `With_return` at the first decisive
// element, so a supplied fold must let exceptions pass through it.

#include <concepts>
#include <cstdint>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include "base/plinth/lib/core/with_return.hpp"

namespace plinth::Container {

// The number of elements of `c` for which `f` holds, counted with `fold(c, 0, step)`; `f` is
// called once per element, in fold order.
template <typename Fold, typename C, typename F>
int64_t fold_count(Fold&& fold, const C& c, F&& f);

// The whole operation set of a collection described by `D`:
//   using t = <collection>; using elt = <element>;
//   template <typename Acc, typename F> static Acc fold(const t&, Acc init, F&& f);
// where `fold` visits the elements in the collection's own order, calling `acc = f(acc, x)`.
template <typename D>
struct Make {
    using t = typename D::t;
    using elt = typename D::elt;

    // Whether `equal(a, x)` holds for some element x (the searched value first); without
    // `equal`, `==`. Stops at the first match.
    static bool mem(const t& c, const elt& a);
    template <typename Eq>
    static bool mem(const t& c, const elt& a, Eq&& equal);
    static int64_t length(const t& c);
    // Inspects one element at most.
    static bool is_empty(const t& c);
    template <typename F>
    static void iter(const t& c, F&& f);
    template <typename Acc, typename F>
    static Acc fold(const t& c, Acc init, F&& f);
    // Stops at the first element for which `f` holds.
    template <typename F>
    static bool exists(const t& c, F&& f);
    // Stops at the first element for which `f` fails.
    template <typename F>
    static bool for_all(const t& c, F&& f);
    // Visits every element.
    template <typename F>
    static int64_t count(const t& c, F&& f);
    // The first element in fold order for which `f` holds; `f` is not called after it.
    template <typename F>
    static std::optional<elt> find(const t& c, F&& f);
    // The first present result of `f`, as `f` gave it.
    template <typename F>
    static auto find_map(const t& c, F&& f) -> std::invoke_result_t<F&, const elt&>;
    // The elements in fold order.
    static std::vector<elt> to_list(const t& c);
    static std::vector<elt> to_array(const t& c);
};

// ---- the operation set's shapes ----
//
// A module offering the set is a struct of static members (a namespace is checked through a
// forwarding struct). `Generic` is the set over collections `C` of elements `E`; the four
// shapes are that one set at differently parameterised collection types, so they agree with
// it and with each other by construction. The generic shapes are checked at element and
// phantom types of their own, which a truly generic module accepts.

namespace detail {
struct elt_probe {
    bool operator==(const elt_probe&) const = default;
};
struct phantom_probe {};
struct acc_probe {};
}  // namespace detail

template <typename M, typename C, typename E>
concept Generic = requires(const C& c, C& own, const E& a, bool (*equal)(const E&, const E&),
                           void (*act)(const E&),
                           detail::acc_probe (*step)(detail::acc_probe, const E&),
                           bool (*pred)(const E&),
                           std::optional<detail::acc_probe> (*pick)(const E&)) {
    { M::mem(c, a) } -> std::same_as<bool>;
    { M::mem(c, a, equal) } -> std::same_as<bool>;
    { M::length(c) } -> std::same_as<int64_t>;
    { M::is_empty(c) } -> std::same_as<bool>;
    M::iter(c, act);
    { M::fold(c, detail::acc_probe{}, step) } -> std::same_as<detail::acc_probe>;
    { M::exists(c, pred) } -> std::same_as<bool>;
    { M::for_all(c, pred) } -> std::same_as<bool>;
    { M::count(c, pred) } -> std::same_as<int64_t>;
    { M::find(c, pred) } -> std::same_as<std::optional<E>>;
    { M::find_map(c, pick) } -> std::same_as<std::optional<detail::acc_probe>>;
    { M::to_list(c) } -> std::same_as<std::vector<E>>;
    // The array module gives the array itself, so it may want one it can hand out.
    { M::to_array(own) } -> std::convertible_to<std::vector<E>>;
};

// `M::t` holds `M::elt`s.
template <typename M>
concept S0 = Generic<M, typename M::t, typename M::elt>;
// `M::t<P>` holds `M::elt`s whatever `P`.
template <typename M>
concept S0_phantom = Generic < M,
        typename M::template t<detail::phantom_probe>,
typename M::elt > ;
// `M::t<A>` holds `A`s.
template <typename M>
concept S1 = Generic<M, typename M::template t<detail::elt_probe>, detail::elt_probe>;
// `M::t<A, P>` holds `A`s whatever `P`.
template <typename M>
concept S1_phantom =
    Generic<M, typename M::template t<detail::elt_probe, detail::phantom_probe>, detail::elt_probe>;

// ---- implementation ----

template <typename Fold, typename C, typename F>
int64_t fold_count(Fold&& fold, const C& c, F&& f) {
    return fold(c, int64_t{0}, [&f](int64_t n, const auto& x) { return f(x) ? n + 1 : n; });
}

template <typename D>
bool Make<D>::mem(const t& c, const elt& a) {
    return exists(c, [&a](const elt& x) { return a == x; });
}

template <typename D>
template <typename Eq>
bool Make<D>::mem(const t& c, const elt& a, Eq&& equal) {
    return exists(c, [&](const elt& x) { return equal(a, x); });
}

template <typename D>
int64_t Make<D>::length(const t& c) {
    return D::fold(c, int64_t{0}, [](int64_t n, const elt&) { return n + 1; });
}

template <typename D>
bool Make<D>::is_empty(const t& c) {
    return With_return::with_return<bool>([&c](const With_return::t<bool>& r) {
        iter(c, [&r](const elt&) { r.return_(false); });
        return true;
    });
}

template <typename D>
template <typename F>
void Make<D>::iter(const t& c, F&& f) {
    D::fold(c, std::monostate{}, [&f](std::monostate u, const elt& x) {
        f(x);
        return u;
    });
}

template <typename D>
template <typename Acc, typename F>
Acc Make<D>::fold(const t& c, Acc init, F&& f) {
    return D::fold(c, std::move(init), std::forward<F>(f));
}

template <typename D>
template <typename F>
bool Make<D>::exists(const t& c, F&& f) {
    return With_return::with_return<bool>([&](const With_return::t<bool>& r) {
        iter(c, [&](const elt& x) {
            if (f(x)) {
                r.return_(true);
            }
        });
        return false;
    });
}

template <typename D>
template <typename F>
bool Make<D>::for_all(const t& c, F&& f) {
    return With_return::with_return<bool>([&](const With_return::t<bool>& r) {
        iter(c, [&](const elt& x) {
            if (!f(x)) {
                r.return_(false);
            }
        });
        return true;
    });
}

template <typename D>
template <typename F>
int64_t Make<D>::count(const t& c, F&& f) {
    return fold_count(
        [](const t& c2, int64_t init, auto&& step) { return D::fold(c2, init, step); }, c,
        std::forward<F>(f));
}

template <typename D>
template <typename F>
std::optional<typename Make<D>::elt> Make<D>::find(const t& c, F&& f) {
    using R = std::optional<elt>;
    return With_return::with_return<R>([&](const With_return::t<R>& r) {
        iter(c, [&](const elt& x) {
            if (f(x)) {
                r.return_(R(x));
            }
        });
        return R();
    });
}

template <typename D>
template <typename F>
auto Make<D>::find_map(const t& c, F&& f) -> std::invoke_result_t<F&, const elt&> {
    using R = std::invoke_result_t<F&, const elt&>;
    return With_return::with_return<R>([&](const With_return::t<R>& r) {
        iter(c, [&](const elt& x) {
            R v = f(x);
            if (v.has_value()) {
                r.return_(std::move(v));
            }
        });
        return R();
    });
}

template <typename D>
std::vector<typename Make<D>::elt> Make<D>::to_list(const t& c) {
    std::vector<elt> out;
    iter(c, [&out](const elt& x) { out.push_back(x); });
    return out;
}

template <typename D>
std::vector<typename Make<D>::elt> Make<D>::to_array(const t& c) {
    return to_list(c);
}

}  // namespace plinth::Container
