/*
 * Combinators over deferreds that end in a value or an error. `bind` and `map` look at a result
 * once it is determined and pass an error on without calling the function. The list operations
 * rest on them: `fold` chains one `bind` per element, `all` and the sequential `map` are folds
 * appending to a shared vector, and `init`, `filter_map` and `filter` reduce to `map`. In Parallel
 * mode the calls are all made first and only the waiting goes through a fold.
 */
#pragma once

// Deferred computations that fail with a structured error: deferreds of `Or_error.t`. Failures
// are values; only `try_with` turns exceptions into them.

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/plinth/lib/core/error.hpp"
#include "base/plinth/lib/core/or_error.hpp"
#include "base/plinth/lib/lists/plinth_list.hpp"
#include "concurrency/kernel/core/deferred.hpp"
#include "concurrency/kernel/core/monitor.hpp"

namespace nimbic::Nimbic_or_error {

using plinth::unit;
template <typename T>
using t = Deferred::t<plinth::Or_error::t<T>>;

// Takes T back out of a deferred `Or_error`. The primary template has no `value_type`, so a
// function returning something else drops out of overloads that name `bound_t`.
template <typename T>
struct is_or_error : std::false_type {};
template <typename T>
struct is_or_error<t<T>> : std::true_type {
    using value_type = T;
};
// The value type behind the deferred that F returns for a `const T&`: a function giving
// `t<std::string>` has `bound_t` `std::string`. F is tested as an lvalue because that is how the
// combinators call it.
template <typename F, typename T>
using bound_t = typename is_or_error<std::invoke_result_t<F&, const T&>>::value_type;

template <typename T>
t<std::decay_t<T>> return_(T&& v) {
    return Deferred::return_(
        plinth::Or_error::t<std::decay_t<T>>(plinth::Result::Ok(std::forward<T>(v))));
}
// On `Error`, a determined deferred of that error without applying `f`.
template <typename T, typename F>
t<bound_t<F, T>> bind(const t<T>& d, F f) {
    using U = bound_t<F, T>;
    // The lambda is mutable so that `f` may have a non-const call operator, as the one built in
    // `filter` has.
    return Deferred::bind(d, [f = std::move(f)](const plinth::Or_error::t<T>& r) mutable -> t<U> {
        if (r.is_error()) {
            // The error is wrapped again because the input and output results are different types
            // whenever T and U differ.
            return Deferred::return_(
                plinth::Or_error::t<U>(plinth::Result::Error(r.error_value())));
        }
        return f(r.ok_value());
    });
}
template <typename T, typename F>
auto map(const t<T>& d, F f) -> t<Deferred::mapped_t<F, T>> {
    using U = Deferred::mapped_t<F, T>;
    // Unlike in `bind`, `f` returns a plain value here, so it cannot itself produce an error; its
    // result is wrapped as `Ok`.
    return Deferred::map(d, [f = std::move(f)](const plinth::Or_error::t<T>& r) mutable {
        return r.is_error() ? plinth::Or_error::t<U>(plinth::Result::Error(r.error_value()))
                            : plinth::Or_error::t<U>(plinth::Result::Ok(f(r.ok_value())));
    });
}
// The rest of the monad set is that of deferred results, the error side being `Error::t`:
// `all` and `all_ignore` wait in list order and stop at the first `Error`.
namespace Monad_infix = Deferred::Result::Monad_infix;
using Deferred::Result::all;
using Deferred::Result::all_ignore;
using Deferred::Result::ignore;
using Deferred::Result::join;

template <typename T>
t<T> fail(plinth::Error::t e) {
    return Deferred::return_(plinth::Or_error::t<T>(plinth::Result::Error(std::move(e))));
}
template <typename T>
t<T> of_exn(const std::exception_ptr& e) {
    return fail<T>(plinth::Error::of_exn(e));
}
template <typename T>
t<T> failwith(std::string message) {
    // Goes through an exception pointer so that the message becomes an error by the same
    // conversion as a caught exception.
    return of_exn<T>(std::make_exception_ptr(parenlib::Failure(std::move(message))));
}
const t<unit>& ok_unit();
template <typename T>
t<T> never() {
    return Deferred::never<plinth::Or_error::t<T>>();
}

// The body's first exception (in its wrapped form) as an error; later ones are dropped.
template <typename F>
auto try_with(F f, std::string name = "Nimbic.Std.Deferred.Or_error.try_with")
    -> t<typename Deferred::is_deferred<std::invoke_result_t<F&>>::value_type> {
    using T = typename Deferred::is_deferred<std::invoke_result_t<F&>>::value_type;
    // The value is wrapped as it stands, so a body that already returns a deferred `Or_error`
    // gives a nested result; `try_with_join` is the form that flattens it.
    return Deferred::map(Monitor::try_with(std::move(f), {.name = std::move(name)}),
                         [](const Monitor::detail::outcome<T>& r) {
                             return r.is_ok()
                                        ? plinth::Or_error::t<T>(plinth::Result::Ok(r.ok_value()))
                                        : plinth::Or_error::t<T>(plinth::Result::Error(
                                              plinth::Error::of_exn(r.error_value())));
                         });
}
template <typename F>
auto try_with_join(F f, std::string name = "Nimbic.Std.Deferred.Or_error.try_with")
    -> std::invoke_result_t<F&> {
    using T = typename is_or_error<std::invoke_result_t<F&>>::value_type;
    // Merges the two ways of failing: an outer error means the body raised, an inner one means it
    // returned an error, and the caller sees a single level either way.
    return Deferred::map(try_with(std::move(f), std::move(name)),
                         [](const plinth::Or_error::t<plinth::Or_error::t<T>>& r) {
                             return r.is_ok() ? r.ok_value()
                                              : plinth::Or_error::t<T>(
                                                    plinth::Result::Error(r.error_value()));
                         });
}

namespace List {

// Left to right, each call after the previous result; the first error ends it.
template <typename T, typename A, typename F>
t<A> fold(std::vector<T> xs, A init, F f) {
    // Shared by every step, so moving to the next element copies a pointer and not the list, and
    // the elements outlive this call.
    auto items = std::make_shared<std::vector<T>>(std::move(xs));
    // A local struct gives the recursion a name that the continuation can call.
    struct step {
        static t<A> run(std::shared_ptr<std::vector<T>> items, size_t i, const A& acc, F f) {
            // Also the first check for an empty list, which therefore yields `init` without
            // calling `f`. Adding up {1, 2, 3} from 0 runs with (i, acc) = (0, 0), (1, 1), (2, 3),
            // (3, 6) and returns 6 at i = 3.
            if (i == items->size()) {
                return Nimbic_or_error::return_(acc);
            }
            // `f` is applied to element i before the `bind`, and the next `run` happens only in
            // its continuation, so an error at i means no later element is touched. `f` is copied
            // from step to step, so running state belongs in the accumulator.
            return Nimbic_or_error::bind(f(acc, (*items)[i]), [items, i, f](const A& next) {
                return run(items, i + 1, next, f);
            });
        }
    };
    return step::run(items, 0, init, std::move(f));
}
template <typename T>
t<std::vector<T>> all(std::vector<t<T>> ds) {
    using acc = std::shared_ptr<std::vector<T>>;
    // The accumulator is a pointer so that each step appends in place instead of copying the
    // values gathered so far; the last `map` copies the finished vector out. For Ok 1, Error e, Ok
    // 3 the fold ends at the second element with e, and the partial vector is dropped.
    return Nimbic_or_error::map(fold(std::move(ds), std::make_shared<std::vector<T>>(),
                                     [](const acc& a, const t<T>& d) {
                                         return Nimbic_or_error::map(d, [a](const T& v) {
                                             a->push_back(v);
                                             return a;
                                         });
                                     }),
                                [](const acc& a) { return *a; });
}
template <typename T, typename F>
auto map(std::vector<T> xs, F f, Deferred::how h = Deferred::how::Sequential)
    -> t<std::vector<bound_t<F, T>>> {
    using U = bound_t<F, T>;
    // Every call to `f` is made here, in list order, before any result is waited for. An error
    // from one element therefore does not keep the others from being started.
    if (h == Deferred::how::Parallel) {
        std::vector<t<U>> ds;
        for (const T& x : xs) {
            ds.push_back(f(x));
        }
        return all(std::move(ds));
    }
    using acc = std::shared_ptr<std::vector<U>>;
    // Here `f` reaches an element only after the previous one gave `Ok`, so an error also prevents
    // the remaining calls.
    return Nimbic_or_error::map(fold(std::move(xs), std::make_shared<std::vector<U>>(),
                                     [f = std::move(f)](const acc& a, const T& x) mutable {
                                         return Nimbic_or_error::map(f(x), [a](const U& y) {
                                             a->push_back(y);
                                             return a;
                                         });
                                     }),
                                [](const acc& a) { return *a; });
}
// Waits for each in list order; the first `Error` reached is the result.
t<unit> all_unit(std::vector<t<unit>> ds);
template <typename T, typename F>
t<unit> iter(std::vector<T> xs, F f, Deferred::how h = Deferred::how::Sequential) {
    // The same split as in `map`: start everything and then wait, or let the fold start each call
    // after the last.
    if (h == Deferred::how::Parallel) {
        std::vector<t<unit>> ds;
        for (const T& x : xs) {
            ds.push_back(f(x));
        }
        return all_unit(std::move(ds));
    }
    return fold(std::move(xs), unit{},
                [f = std::move(f)](const unit&, const T& x) mutable { return f(x); });
}
template <typename F>
auto init(int64_t n, F f, Deferred::how h = Deferred::how::Sequential)
    -> t<std::vector<bound_t<F, int64_t>>> {
    // Maps over the list of indices from 0, so n = 3 calls `f` with 0, 1 and 2.
    return List::map(plinth::Plinth_list::init(n, [](int64_t i) { return i; }), std::move(f), h);
}
template <typename T, typename F>
auto filter_map(std::vector<T> xs, F f, Deferred::how h = Deferred::how::Sequential)
    -> t<std::vector<typename bound_t<F, T>::value_type>> {
    using U = typename bound_t<F, T>::value_type;
    // The optionals are all collected first and the empty ones removed at the end, so order is
    // kept and an error discards the whole list.
    return Nimbic_or_error::map(List::map(std::move(xs), std::move(f), h),
                                [](const std::vector<std::optional<U>>& os) {
                                    return plinth::Plinth_list::filter_opt(os);
                                });
}
template <typename T, typename F>
t<std::vector<T>> filter(std::vector<T> xs, F f, Deferred::how h = Deferred::how::Sequential) {
    // Each element becomes itself or nothing: {1, 2, 3} with a test for x != 2 gives 1, nothing, 3
    // and then {1, 3}.
    return filter_map(
        std::move(xs),
        [f = std::move(f)](const T& x) mutable {
            // `x` is captured by copy because the answer may arrive after this call has returned
            // and its reference is gone.
            return Nimbic_or_error::map(
                f(x), [x](const bool& keep) { return keep ? std::optional<T>(x) : std::nullopt; });
        },
        h);
}

}  // namespace List

}  // namespace nimbic::Nimbic_or_error
