#pragma once

// A deferred computation that starts the first time it is forced, runs at most once under its
// own monitor, and keeps its outcome (the value or the first error) for every reader. The
// computation runs in the execution context current at creation, whoever forces it.

#include <exception>
#include <optional>
#include <utility>
#include <vector>

#include "base/plinth/lib/core/result.hpp"
#include "concurrency/kernel/core/deferred.hpp"
#include "concurrency/kernel/core/monitor.hpp"

namespace nimbic::Lazy_deferred {

using plinth::unit;
template <typename T>
using outcome = plinth::Result::t<T, std::exception_ptr>;

template <typename T>
struct t {
    Ivar::t<unit> start;
    Deferred::t<outcome<T>> result;
};

namespace detail {
template <typename T>
T ok_exn(const outcome<T>& r) {
    if (r.is_error()) {
        std::rethrow_exception(r.error_value());
    }
    return r.ok_value();
}
}  // namespace detail

template <typename F>
auto create(F f) -> t<typename Deferred::is_deferred<std::invoke_result_t<F&>>::value_type> {
    using T = typename Deferred::is_deferred<std::invoke_result_t<F&>>::value_type;
    Ivar::t<unit> start = Ivar::create<unit>();
    return t<T>{start, Deferred::bind(Ivar::read(start),
                                      [f = std::move(f)](unit) { return Monitor::try_with(f); })};
}
template <typename T>
Deferred::t<outcome<T>> force(const t<T>& l) {
    Ivar::fill_if_empty(l.start, unit{});
    return l.result;
}
template <typename T>
Deferred::t<T> force_exn(const t<T>& l) {
    return Deferred::map(force(l), detail::ok_exn<T>);
}
template <typename T>
const Deferred::t<outcome<T>>& wait(const t<T>& l) {
    return l.result;
}
template <typename T>
Deferred::t<T> wait_exn(const t<T>& l) {
    return Deferred::map(l.result, detail::ok_exn<T>);
}
template <typename T>
bool is_forced(const t<T>& l) {
    return Ivar::is_full(l.start);
}
template <typename T>
bool is_determined(const t<T>& l) {
    return Deferred::is_determined(l.result);
}
template <typename T>
std::optional<outcome<T>> peek(const t<T>& l) {
    return Deferred::peek(l.result);
}
// Raises the stored exception at once.
template <typename T>
std::optional<T> peek_exn(const t<T>& l) {
    std::optional<outcome<T>> o = peek(l);
    return o ? std::optional<T>(detail::ok_exn(*o)) : std::nullopt;
}
template <typename T>
t<std::decay_t<T>> return_(T&& v) {
    return create([v = std::forward<T>(v)] { return Deferred::return_(v); });
}
// `l` then the lazy deferred `f` gives for its value, both started only when this is forced.
template <typename T, typename F>
auto bind(const t<T>& l, F f) -> std::invoke_result_t<F&, const T&> {
    return create([l, f = std::move(f)] {
        return Deferred::bind(force_exn(l), [f](const T& a) { return force_exn(f(a)); });
    });
}
// `bind'`
template <typename T, typename G>
auto bind_(const t<T>& l, G g) -> t<Deferred::bound_t<G, T>> {
    return bind(l, [g = std::move(g)](const T& a) { return create([g, a] { return g(a); }); });
}
// As `bind'`, started by itself once `l` (forced by somebody) has finished.
template <typename T, typename G>
auto follow(const t<T>& l, G g) -> t<Deferred::bound_t<G, T>> {
    auto next = bind_(l, std::move(g));
    Deferred::upon(l.result, [next](const outcome<T>&) { force(next); });
    return next;
}
template <typename T, typename F>
auto map(const t<T>& l, F f) -> t<Deferred::mapped_t<F, T>> {
    return bind(l, [f = std::move(f)](const T& a) { return return_(f(a)); });
}

template <typename T>
t<T> join(const t<t<T>>& l) {
    return Lazy_deferred::bind(l, [](const t<T>& inner) { return inner; });
}
template <typename T>
t<unit> ignore(const t<T>& l) {
    return Lazy_deferred::map(l, [](const T&) { return unit{}; });
}
// The elements one after another, each forced once the previous one has its value.
template <typename T>
t<std::vector<T>> all(std::vector<t<T>> ls) {
    t<std::vector<T>> acc = Lazy_deferred::return_(std::vector<T>());
    for (t<T>& l : ls) {
        acc = Lazy_deferred::bind(acc, [l](const std::vector<T>& done) {
            return Lazy_deferred::map(l, [done](const T& v) {
                std::vector<T> out = done;
                out.push_back(v);
                return out;
            });
        });
    }
    return acc;
}
template <typename T>
t<unit> all_ignore(std::vector<t<T>> ls) {
    return Lazy_deferred::ignore(Lazy_deferred::all(std::move(ls)));
}

namespace Monad_infix {
template <typename T, typename F>
auto operator>>=(const t<T>& l, F f) {
    return Lazy_deferred::bind(l, std::move(f));
}
// `>>|`
template <typename T, typename F>
auto operator|(const t<T>& l, F f) {
    return Lazy_deferred::map(l, std::move(f));
}
}  // namespace Monad_infix

}  // namespace nimbic::Lazy_deferred
