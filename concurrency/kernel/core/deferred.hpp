/*
 * Builds operations on deferreds, which are read handles on Raw_ivar cells, by creating a cell,
 * registering a handler and then filling the cell or connecting it to another. The sequential list
 * operations run through List::fold, and the parallel ones start all the work first and then
 * collect through the same fold. Choices hide the type of their deferred behind choice_base, wait
 * together in wait_for_any and are examined again once that fires. The Result and Option layers
 * put their own bind over the plain one and hand it to the plinth monad builder for the remaining
 * operations.
 */
#pragma once

// Deferred values: creation, inspection, callbacks, the monad operations, waiting for several
// and loops. Every callback runs later as a job in the execution context current when it was
// registered, never inside the call that registers it or fills the cell; chains of steps are
// therefore jobs in the queue, never frames on the stack.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "base/plinth/lib/core/monad.hpp"
#include "base/plinth/lib/core/result.hpp"
#include "base/plinth/lib/lists/plinth_array.hpp"
#include "base/plinth/lib/lists/plinth_list.hpp"
#include "concurrency/kernel/core/ivar.hpp"

namespace nimbic::Deferred {

using plinth::unit;

// The primary template has no value_type, so a function whose result is not a deferred makes
// bound_t, and with it `bind`, fail at compile time.
template <typename T>
struct is_deferred : std::false_type {};
template <typename T>
struct is_deferred<t<T>> : std::true_type {
    using value_type = T;
};
// The value type of the deferred that `F` returns for a `const T&`.
template <typename F, typename T>
using bound_t = typename is_deferred<std::invoke_result_t<F&, const T&>>::value_type;
// Decayed because the result is stored in a cell: a function returning `const std::string&` gives
// a deferred of std::string, not of a reference.
template <typename F, typename T>
using mapped_t = std::decay_t<std::invoke_result_t<F&, const T&>>;

template <typename T>
t<T> of_ivar(const Ivar::t<T>& i);
template <typename T>
Ivar::t<T> to_ivar(const t<T>& d);
// A fresh ivar handed to `f` at once; its read view.
template <typename T, typename F>
t<T> create(F&& f);
template <typename T>
std::optional<T> peek(const t<T>& d);
template <typename T>
bool is_determined(const t<T>& d);
template <typename T>
t<std::decay_t<T>> return_(T&& v);
// One shared determined deferred of unit.
const t<unit>& unit_();
// Keeps no handler: nothing can fill it.
template <typename T>
t<T> never();
template <typename T, typename F>
void upon(const t<T>& d, F f);
template <typename T, typename F>
Unregister::t upon_(const t<T>& d, F f);
template <typename T>
Unregister::t install_removable_handler(const t<T>& d, const Raw_handler::t<T>& h);
// Registers no handler and leaves the cell alone, so the work behind the deferred goes on and its
// value is simply not looked at here.
template <typename T>
void dont_wait_for(const t<T>&) noexcept {}

// The result is joined to the deferred `f` returns: its handlers move there.
template <typename T, typename F>
t<bound_t<F, T>> bind(const t<T>& d, F f);
template <typename T, typename F>
t<mapped_t<F, T>> map(const t<T>& d, F f);
template <typename T>
t<T> join(const t<t<T>>& d);
template <typename T>
t<unit> ignore(const t<T>& d);
// Waits for each in list order through a chain of binds.
t<unit> all_ignore(const std::vector<t<unit>>& ds);

namespace Monad_infix {
// C++ groups `>>=` from the right: `d >>= f >>= g` means `d >>= (f >>= g)`, so a chain needs
// parentheses, as in `(d >>= f) >>= g`. `|` groups from the left and binds tighter than `>>=`.
template <typename T, typename F>
auto operator>>=(const t<T>& d, F f);
// `>>|`
template <typename T, typename F>
auto operator|(const t<T>& d, F f);
}  // namespace Monad_infix

// The monad's two operators and `d >> f`, which is `upon(d, f)`.
namespace Infix {
using Monad_infix::operator>>=;
using Monad_infix::operator|;
// `>>` binds tighter than `|` and `>>=`, so `d | f >> g` reads as `d | (f >> g)`; write `(d | f)
// >> g` to handle the mapped value.
template <typename T, typename F>
void operator>>(const t<T>& d, F f);
}  // namespace Infix

template <typename A, typename B>
t<std::pair<A, B>> both(const t<A>& a, const t<B>& b);

// ---- choices ----

namespace detail {
template <typename R>
class choice_base;
}  // namespace detail

// Only the result type R shows, so one list can mix choices on deferreds of different types as
// long as their functions all give R. Copies share the same underlying object.
template <typename R>
struct choice {
    Kernel_object::ref<detail::choice_base<R>> c;
};
template <typename T, typename F>
choice<mapped_t<F, T>> make_choice(const t<T>& d, F f);

// Determined with the result of the selected choice: of those determined when the selection
// job runs, the one nearest the end of the list.
template <typename R>
t<R> choose(const std::vector<choice<R>>& cs);
// A function giving the results of the determined choices, in list order, at each call.
template <typename R>
t<std::function<std::vector<R>()>> enabled(const std::vector<choice<R>>& cs);
template <typename T>
t<T> any(const std::vector<t<T>>& ds);
template <typename T>
t<unit> any_unit(const std::vector<t<T>>& ds);

// ---- loops ----

template <typename S>
struct Repeat {
    S state;
};
template <typename R>
struct Finished {
    R result;
};
// The wrappers keep the two cases apart even when S and R are the same type: Repeat<int> and
// Finished<int> are still distinct alternatives.
template <typename S, typename R>
using repeat_or_finished = std::variant<Repeat<S>, Finished<R>>;

// The first step runs inside the call, every later one in a job of its own.
template <typename S, typename R, typename F>
t<R> repeat_until_finished(S s, F f);
template <typename S, typename F>
void forever(S s, F f);

// ---- lists ----

enum class how { Parallel, Sequential };
parenlib::Sexp::t sexp_of_how(how h);

namespace List {

// `f` on the elements in order, each after the previous one's deferred is determined.
template <typename T, typename A, typename F>
t<A> fold(std::vector<T> xs, A init, F f);

template <typename T>
t<std::vector<T>> all(std::vector<t<T>> ds);
t<unit> all_unit(std::vector<t<unit>> ds);
template <typename T, typename F>
auto map(std::vector<T> xs, F f, how h = how::Sequential) -> t<std::vector<bound_t<F, T>>>;
template <typename T, typename F>
t<unit> iter(std::vector<T> xs, F f, how h = how::Sequential);

// `map` over the indices 0 to n-1; Invalid_argument "List.init %d" inside the call when n < 0.
template <typename F>
auto init(int64_t n, F f, how h = how::Sequential) -> t<std::vector<bound_t<F, int64_t>>>;
// The values of the present results, in order.
template <typename T, typename F>
auto filter_map(std::vector<T> xs, F f, how h = how::Sequential)
    -> t<std::vector<typename bound_t<F, T>::value_type>>;
// The elements whose boolean is true, in order.
template <typename T, typename F>
t<std::vector<T>> filter(std::vector<T> xs, F f, how h = how::Sequential);

}  // namespace List

using List::all;
using List::all_unit;

// Arrays are vectors too: the list operations, index order for list order; `init` fails as
// array creation does.
namespace Array {
using List::all;
using List::all_unit;
using List::filter;
using List::filter_map;
using List::fold;
using List::iter;
using List::map;
template <typename F>
auto init(int64_t n, F f, how h = how::Sequential) -> t<std::vector<bound_t<F, int64_t>>>;
}  // namespace Array

// Deferreds of results: an `Error` passes through without applying the function. `join`,
// `ignore`, `all` and `all_ignore` are the monad builder's; `all` and `all_ignore` wait in list
// order and stop at the first `Error`.
namespace Result {
template <typename T, typename E>
t<plinth::Result::t<T, E>> return_(T v);
template <typename T, typename E, typename F>
auto bind(const t<plinth::Result::t<T, E>>& d, F f) -> std::invoke_result_t<F&, const T&>;
template <typename T, typename E, typename F>
auto map(const t<plinth::Result::t<T, E>>& d, F f) -> t<plinth::Result::t<mapped_t<F, T>, E>>;
template <typename T, typename E>
t<plinth::Result::t<T, E>> join(const t<plinth::Result::t<t<plinth::Result::t<T, E>>, E>>& d);
template <typename T, typename E>
t<plinth::Result::t<unit, E>> ignore(const t<plinth::Result::t<T, E>>& d);
template <typename T, typename E>
t<plinth::Result::t<std::vector<T>, E>> all(const std::vector<t<plinth::Result::t<T, E>>>& ds);
template <typename E>
t<plinth::Result::t<unit, E>> all_ignore(const std::vector<t<plinth::Result::t<unit, E>>>& ds);
// `>>=` is `bind`, `|` (for `>>|`) is `map`.
namespace Monad_infix {
template <typename T, typename E, typename F>
auto operator>>=(const t<plinth::Result::t<T, E>>& d, F f);
template <typename T, typename E, typename F>
auto operator|(const t<plinth::Result::t<T, E>>& d, F f);
}  // namespace Monad_infix
}  // namespace Result

// Deferreds of options: none passes through without applying the function; `all` and
// `all_ignore` stop at the first none.
namespace Option {
template <typename T>
t<std::optional<T>> return_(T v);
template <typename T, typename F>
auto bind(const t<std::optional<T>>& d, F f) -> std::invoke_result_t<F&, const T&>;
template <typename T, typename F>
auto map(const t<std::optional<T>>& d, F f) -> t<std::optional<mapped_t<F, T>>>;
template <typename T>
t<std::optional<T>> join(const t<std::optional<t<std::optional<T>>>>& d);
template <typename T>
t<std::optional<unit>> ignore(const t<std::optional<T>>& d);
template <typename T>
t<std::optional<std::vector<T>>> all(const std::vector<t<std::optional<T>>>& ds);
t<std::optional<unit>> all_ignore(const std::vector<t<std::optional<unit>>>& ds);
namespace Monad_infix {
template <typename T, typename F>
auto operator>>=(const t<std::optional<T>>& d, F f);
template <typename T, typename F>
auto operator|(const t<std::optional<T>>& d, F f);
}  // namespace Monad_infix
}  // namespace Option

// "Empty" or (Full v).
template <typename T, typename F>
parenlib::Sexp::t sexp_of_t(F&& sexp_of_value, const t<T>& d);

// ---- implementation ----

template <typename T>
t<T> of_ivar(const Ivar::t<T>& i) {
    return {i.raw};
}

template <typename T>
Ivar::t<T> to_ivar(const t<T>& d) {
    // Gives back the write side of the same cell, not a copy: a fill through the ivar is seen by
    // every holder of the deferred. A cell takes one value, so whoever calls this must know that
    // nobody else will fill it.
    return {d.raw};
}

template <typename T, typename F>
t<T> create(F&& f) {
    Ivar::t<T> i = Ivar::create<T>();
    // `f` runs before `create` returns. It may fill the ivar at once or store it for later; in
    // both cases the caller gets the read view of that same cell.
    f(i);
    return Ivar::read(i);
}

template <typename T>
std::optional<T> peek(const t<T>& d) {
    return d.raw->peek();
}

template <typename T>
bool is_determined(const t<T>& d) {
    return d.raw->is_full();
}

template <typename T>
t<std::decay_t<T>> return_(T&& v) {
    // The value is stored decayed, so an lvalue argument is copied into the cell and an rvalue is
    // moved. The deferred is determined from the start, yet handlers on it still run as later
    // jobs.
    return {Raw_ivar::create_full<std::decay_t<T>>(std::forward<T>(v))};
}

template <typename T>
t<T> never() {
    return {Raw_ivar::create_never<T>()};
}

template <typename T, typename F>
void upon(const t<T>& d, F f) {
    Raw_ivar::upon(d.raw, std::move(f));
}

template <typename T, typename F>
Unregister::t upon_(const t<T>& d, F f) {
    // Calling the returned handle removes the handler; wait_for_any relies on this to drop its
    // interest in the remaining choices once one is ready.
    return Raw_ivar::upon_removable(d.raw, std::move(f));
}

template <typename T>
Unregister::t install_removable_handler(const t<T>& d, const Raw_handler::t<T>& h) {
    return Raw_ivar::install_removable_handler(d.raw, h);
}

template <typename T, typename F>
t<bound_t<F, T>> bind(const t<T>& d, F f) {
    using U = bound_t<F, T>;
    // The result cell is made empty up front, so the caller can return it, wait on it or bind it
    // further before `f` has run. The handler holds a reference too, which keeps the cell alive
    // until then.
    Raw_ivar::t<U> r = Raw_ivar::create<U>();
    Raw_ivar::upon(d.raw, [r, f = std::move(f)](const T& v) mutable {
        t<U> next = f(v);
        // Connecting, rather than waiting on `next` and copying its value over, needs no further
        // handler here. If `f` gives a deferred that is not yet determined, the result stays empty
        // until that one is.
        r->connect(next.raw.get());
    });
    return {std::move(r)};
}

template <typename T, typename F>
t<mapped_t<F, T>> map(const t<T>& d, F f) {
    using U = mapped_t<F, T>;
    Raw_ivar::t<U> r = Raw_ivar::create<U>();
    // What `f` returns is stored as it is, so a function returning a deferred gives a deferred of
    // a deferred, which `join` flattens. With `d` holding 3 and a doubling `f`, the cell is empty
    // when `map` returns and holds 6 after the job.
    Raw_ivar::upon(d.raw, [r, f = std::move(f)](const T& v) mutable { r->fill(f(v)); });
    return {std::move(r)};
}

template <typename T>
t<T> join(const t<t<T>>& d) {
    // The identity function makes `bind` connect the result to the inner deferred, so the result
    // needs both: the outer to be determined and then the inner one.
    return Deferred::bind(d, [](const t<T>& x) { return x; });
}

template <typename T>
t<unit> ignore(const t<T>& d) {
    // Takes the value by reference and drops it, so only the moment of completion is passed on.
    // For a deferred of a Result or option this also drops the error or none; the `ignore` of
    // those namespaces keeps it.
    return Deferred::bind(d, [](const T&) { return Deferred::return_(unit{}); });
}

namespace Monad_infix {

template <typename T, typename F>
auto operator>>=(const t<T>& d, F f) {
    return Deferred::bind(d, std::move(f));
}

template <typename T, typename F>
auto operator|(const t<T>& d, F f) {
    return Deferred::map(d, std::move(f));
}

}  // namespace Monad_infix

namespace Infix {

template <typename T, typename F>
void operator>>(const t<T>& d, F f) {
    Deferred::upon(d, std::move(f));
}

}  // namespace Infix

template <typename A, typename B>
t<std::pair<A, B>> both(const t<A>& a, const t<B>& b) {
    Raw_ivar::t<std::pair<A, B>> r = Raw_ivar::create<std::pair<A, B>>();
    // `b` gets its handler only once `a` is determined, and the captured handle keeps its cell
    // alive until then. The order in which the two are determined does not matter: if `b` is
    // first, its value waits in the cell and the inner handler finds it there.
    Raw_ivar::upon(a.raw, [r, b](const A& x) {
        Raw_ivar::upon(b.raw, [r, x](const B& y) { r->fill(std::pair<A, B>(x, y)); });
    });
    return {std::move(r)};
}

namespace detail {
// What `choose` and `enabled` need of one choice, whatever its deferred's type.
template <typename R>
class choice_base : public Kernel_object::t {
public:
    virtual Unregister::t register_(std::function<void()> ready) = 0;
    virtual bool determined() = 0;
    virtual R apply() = 0;
};
// Joins one deferred to its function. `register_` passes on only the fact that the value has
// arrived, because the choice may not be selected; the value is read from the cell in `apply`.
template <typename T, typename R, typename F>
class choice_of final : public choice_base<R> {
public:
    choice_of(t<T> d, F f) : d_(std::move(d)), f_(std::move(f)) {}
    Unregister::t register_(std::function<void()> ready) override {
        return Deferred::upon_(d_, [ready = std::move(ready)](const T&) { ready(); });
    }
    bool determined() override { return Deferred::is_determined(d_); }
    // Call this only after `determined` has returned true, as `choose` and `enabled` do, since it
    // reads the value straight from the cell. It runs the function on each call and keeps no
    // result.
    R apply() override { return f_(d_.raw->squash()->value()); }

private:
    t<T> d_;
    F f_;
};

template <typename R>
using choices = std::vector<Kernel_object::ref<choice_base<R>>>;

// The readiness step shared by `choose` and `enabled`: a deferred determined, in a job, after
// the first choice is; every handler is removed at the first readiness.
template <typename R>
t<unit> wait_for_any(const choices<R>& cs) {
    // Shared by the handlers of all the choices through counted references, so it outlives this
    // call for as long as one of them may still run.
    struct state final : Kernel_object::t {
        Raw_ivar::t<unit> r = Raw_ivar::create<unit>();
        std::vector<Unregister::t> handles;
    };
    Kernel_object::ref<state> s = Kernel_object::make<state>();
    state* raw = s.get();
    // With no choices no handler is registered, so the returned deferred is not determined and
    // `choose`, `any` and `any_unit` on an empty list wait forever.
    for (const auto& c : cs) {
        // A handler does not run inside `register_`, even when its deferred is already determined.
        // The list of handles is therefore complete before the first handler uses it.
        raw->handles.push_back(c->register_([s] {
            // Several choices may be determined before the first handler runs, so more than one
            // job can reach this point. The first fills `r`; the test turns any later one into a
            // no-op, as the cell can be filled only once.
            if (!s->r->is_full()) {
                // Moving the handles out empties the shared state, so they are released when this
                // handler ends and do not stay alive with the other handlers' references to the
                // state.
                std::vector<Unregister::t> hs = std::move(s->handles);
                for (auto it = hs.rbegin(); it != hs.rend(); ++it) {
                    (*it)();
                }
                s->r->fill(unit{});
            }
        }));
    }
    return {raw->r};
}
}  // namespace detail

template <typename T, typename F>
choice<mapped_t<F, T>> make_choice(const t<T>& d, F f) {
    using R = mapped_t<F, T>;
    // The concrete type, with T and F, is known only here; from now on the choice is reached
    // through the virtual calls of choice_base.
    return {Kernel_object::ref<detail::choice_base<R>>(
        new detail::choice_of<T, R, F>(d, std::move(f)))};
}

template <typename R>
t<R> choose(const std::vector<choice<R>>& cs) {
    detail::choices<R> all;
    for (const auto& c : cs) {
        all.push_back(c.c);
    }
    Raw_ivar::t<R> result = Raw_ivar::create<R>();
    // Selection is a second job after readiness, and more choices may become determined in
    // between. They are therefore all tested again here instead of taking the one that fired
    // first. The captured `all` keeps the choices alive until then.
    Deferred::upon(detail::wait_for_any(all), [all, result](const unit&) {
        // Searching from the end sets the winner when several are ready: with choices on a, b and
        // c, and a and b determined, the function of b runs and that of a does not. At least one
        // is found, since readiness came from one of them.
        for (auto it = all.rbegin(); it != all.rend(); ++it) {
            if ((*it)->determined()) {
                result->fill((*it)->apply());
                // Leaving here means that just one choice function runs and that `result` is
                // filled once.
                return;
            }
        }
    });
    return {std::move(result)};
}

template <typename R>
t<std::function<std::vector<R>()>> enabled(const std::vector<choice<R>>& cs) {
    detail::choices<R> all;
    for (const auto& c : cs) {
        all.push_back(c.c);
    }
    return Deferred::map(detail::wait_for_any(all), [all](const unit&) {
        // The function owns its list of choices, so it can be kept and called later. Each call
        // tests them afresh: with only the first of two determined it gives one result, and after
        // the second is determined it gives two. The choice functions run again every time.
        return std::function<std::vector<R>()>([all] {
            std::vector<R> out;
            for (const auto& c : all) {
                if (c->determined()) {
                    out.push_back(c->apply());
                }
            }
            return out;
        });
    });
}

template <typename T>
t<T> any(const std::vector<t<T>>& ds) {
    std::vector<choice<T>> cs;
    for (const auto& d : ds) {
        // The identity function turns each deferred into a choice, so ties follow `choose`: if two
        // are already determined, the value of the later one in the list is returned.
        cs.push_back(make_choice(d, [](const T& v) { return v; }));
    }
    return Deferred::choose(cs);
}

template <typename T>
t<unit> any_unit(const std::vector<t<T>>& ds) {
    std::vector<choice<unit>> cs;
    for (const auto& d : ds) {
        // The value is dropped, so unlike `any` this needs no copy of T and does not tell which
        // deferred was determined.
        cs.push_back(make_choice(d, [](const T&) { return unit{}; }));
    }
    return Deferred::choose(cs);
}

template <typename S, typename R, typename F>
t<R> repeat_until_finished(S s, F f) {
    // Holds what must survive between steps: the function with its state and the result cell. The
    // pending handler keeps a reference to it, so the loop lives as long as a step is awaited and
    // then goes away by itself.
    struct loop final : Kernel_object::t {
        loop(F f) : f(std::move(f)) {}
        F f;
        Raw_ivar::t<R> result = Raw_ivar::create<R>();
        static void step(const Kernel_object::ref<loop>& l, const S& s) {
            // The first call of `f` happens on the caller's stack, so an exception from it leaves
            // repeat_until_finished directly; no handler has been registered at that point.
            Deferred::t<repeat_or_finished<S, R>> d = l->f(s);
            Deferred::upon(d, [l](const repeat_or_finished<S, R>& x) {
                if (const auto* r = std::get_if<Repeat<S>>(&x)) {
                    // This call looks recursive but does not deepen the stack: it runs in a job,
                    // and `step` returns as soon as it has registered the next handler. Counting
                    // from 0 until `f` sees 2 calls `f(0)` in the caller and `f(1)` and `f(2)` in
                    // jobs.
                    step(l, r->state);
                } else {
                    l->result->fill(std::get<Finished<R>>(x).result);
                }
            });
        }
    };
    Kernel_object::ref<loop> l = Kernel_object::make<loop>(std::move(f));
    loop::step(l, s);
    return {l->result};
}

template <typename S, typename F>
void forever(S s, F f) {
    // `unit` only fills the place of the result type: the step wraps every state in Repeat, so the
    // result cell is not filled and is dropped here. The loop stops advancing when `f` throws or
    // its deferred is not determined.
    repeat_until_finished<S, unit>(std::move(s), [f = std::move(f)](const S& x) mutable {
        return Deferred::map(
            f(x), [](const S& next) { return repeat_or_finished<S, unit>(Repeat<S>{next}); });
    });
}

namespace List {

template <typename T, typename A, typename F>
t<A> fold(std::vector<T> xs, A init, F f) {
    // Owns the list and the function, so the references to elements passed to `f` stay valid while
    // its deferred is pending, whatever happens to the caller's list.
    struct loop final : Kernel_object::t {
        loop(std::vector<T> xs, F f) : xs(std::move(xs)), f(std::move(f)) {}
        std::vector<T> xs;
        F f;
        Raw_ivar::t<A> result = Raw_ivar::create<A>();
        static void step(const Kernel_object::ref<loop>& l, size_t i, const A& acc) {
            // Tested before `f` is called, so an empty list fills the result with `init` inside
            // the call and `f` does not run.
            if (i == l->xs.size()) {
                l->result->fill(acc);
                return;
            }
            // The next element is not touched until this deferred is determined. Summing {1, 2, 3}
            // from 0 calls `f` with 0 in the caller, then with 1 and 3 in jobs; the last handler
            // gets 6, finds `i` equal to 3 and fills the result.
            Deferred::upon(l->f(acc, l->xs[i]), [l, i](const A& next) { step(l, i + 1, next); });
        }
    };
    Kernel_object::ref<loop> l = Kernel_object::make<loop>(std::move(xs), std::move(f));
    loop::step(l, 0, init);
    return {l->result};
}

namespace detail {
// The sequential map: one element at a time, the values gathered in order (the accumulator is
// shared, so each step costs constant time).
template <typename T, typename F>
auto seqmap(std::vector<T> xs, F f) -> t<std::vector<bound_t<F, T>>> {
    using U = bound_t<F, T>;
    using acc = std::shared_ptr<std::vector<U>>;
    // Each call makes its own vector, and the fold passes only the pointer from step to step. The
    // last function moves the vector out of it, which is sound because the fold's result is not
    // handed to anyone else.
    return Deferred::map(List::fold(std::move(xs), std::make_shared<std::vector<U>>(),
                                    [f = std::move(f)](const acc& a, const T& x) mutable {
                                        return Deferred::map(f(x), [a](const U& y) {
                                            // Runs once the deferred of `f(x)` is determined and
                                            // before `f` sees the next element, so values land in
                                            // input order.
                                            a->push_back(y);
                                            return a;
                                        });
                                    }),
                         [](const acc& a) { return std::move(*a); });
}
}  // namespace detail

template <typename T>
t<std::vector<T>> all(std::vector<t<T>> ds) {
    // The deferreds exist already, so the fold only waits for them in turn: with the first pending
    // and the second determined, the second value is picked up after the first. One that is not
    // determined holds back the whole result.
    return detail::seqmap(std::move(ds), [](const t<T>& d) { return d; });
}

template <typename T, typename F>
auto map(std::vector<T> xs, F f, how h) -> t<std::vector<bound_t<F, T>>> {
    using U = bound_t<F, T>;
    if (h == how::Parallel) {
        std::vector<t<U>> ds;
        for (const T& x : xs) {
            // Every call of `f` is made here, inside `map`, so all the work is started before any
            // of it is awaited. The values still come in input order because `all` collects them
            // by position and not by completion.
            ds.push_back(f(x));
        }
        return List::all(std::move(ds));
    }
    // Sequential work calls `f` on the first element inside this call and on each later one only
    // after the previous deferred is determined, so at most one is pending at a time.
    return detail::seqmap(std::move(xs), std::move(f));
}

template <typename T, typename F>
t<unit> iter(std::vector<T> xs, F f, how h) {
    if (h == how::Parallel) {
        std::vector<t<unit>> ds;
        for (const T& x : xs) {
            ds.push_back(f(x));
        }
        return List::all_unit(std::move(ds));
    }
    // The unit accumulator carries no data; it only makes each call of `f` wait for the previous
    // one. In both modes an empty list gives a unit result without calling `f`.
    return List::fold(std::move(xs), unit{},
                      [f = std::move(f)](const unit&, const T& x) mutable { return f(x); });
}

template <typename F>
auto init(int64_t n, F f, how h) -> t<std::vector<bound_t<F, int64_t>>> {
    // The index list is built before `f` is applied, so a bad `n` fails without starting any work.
    // For `n` = 3 the function gets 0, 1 and 2.
    return List::map(plinth::Plinth_list::init(n, [](int64_t i) { return i; }), std::move(f), h);
}

template <typename T, typename F>
auto filter_map(std::vector<T> xs, F f, how h)
    -> t<std::vector<typename bound_t<F, T>::value_type>> {
    using U = typename bound_t<F, T>::value_type;
    // `f` must give a deferred of an option. All elements are processed first and the absent
    // results are removed afterwards, so the output can be shorter than the input: 4, none and 6
    // become {4, 6}.
    return Deferred::map(List::map(std::move(xs), std::move(f), h),
                         [](const std::vector<std::optional<U>>& os) {
                             return plinth::Plinth_list::filter_opt(os);
                         });
}

template <typename T, typename F>
t<std::vector<T>> filter(std::vector<T> xs, F f, how h) {
    // The copy must be taken before `xs` is moved into `map` on the next line: `map` returns only
    // the booleans, and the elements to keep are picked from this copy.
    auto kept = std::make_shared<std::vector<T>>(xs);
    return Deferred::map(List::map(std::move(xs), std::move(f), h),
                         [kept](const std::vector<bool>& keep) {
                             std::vector<T> out;
                             for (size_t i = 0; i < keep.size(); ++i) {
                                 // Index `i` means the same element in both vectors because `map`
                                 // keeps the input order in either mode. For {5, 6, 7} with true,
                                 // false, true the output is {5, 7}.
                                 if (keep[i]) {
                                     out.push_back((*kept)[i]);
                                 }
                             }
                             return out;
                         });
}

}  // namespace List

namespace Array {

template <typename F>
auto init(int64_t n, F f, how h) -> t<std::vector<bound_t<F, int64_t>>> {
    // Differs from List::init only in the builder of the indices, and so in the error raised for a
    // bad `n`.
    return List::map(plinth::Plinth_array::init(n, [](int64_t i) { return i; }), std::move(f), h);
}

}  // namespace Array

namespace Result {

template <typename T, typename E>
t<plinth::Result::t<T, E>> return_(T v) {
    // E appears only in the return type, so callers have to spell out both types, as in
    // `return_<int, E>(1)`.
    return Deferred::return_(plinth::Result::t<T, E>(plinth::Result::Ok(std::move(v))));
}

template <typename T, typename E, typename F>
auto bind(const t<plinth::Result::t<T, E>>& d, F f) -> std::invoke_result_t<F&, const T&> {
    using R = typename is_deferred<std::invoke_result_t<F&, const T&>>::value_type;
    return Deferred::bind(d, [f = std::move(f)](const plinth::Result::t<T, E>& r) mutable {
        // The error is wrapped again as R because `f` may change the value type while the error
        // type stays. For an Error `f` is not called, but the result still arrives through the job
        // of the outer bind.
        return r.is_ok() ? f(r.ok_value())
                         : Deferred::return_(R(plinth::Result::Error(r.error_value())));
    });
}

template <typename T, typename E, typename F>
auto map(const t<plinth::Result::t<T, E>>& d, F f) -> t<plinth::Result::t<mapped_t<F, T>, E>> {
    return Deferred::map(d, [f = std::move(f)](const plinth::Result::t<T, E>& r) mutable {
        // `f` returns a plain value here; a step that can itself fail belongs in `bind`.
        return plinth::Result::map(r, f);
    });
}

namespace detail {
template <typename T, typename E>
using deferred_result = t<plinth::Result::t<T, E>>;
// The two operations from which the monad builder derives `join`, `ignore`, `all` and
// `all_ignore`, so a change in how `bind` treats an Error reaches them all.
struct basis {
    template <typename T, typename E, typename F>
    static auto bind(const deferred_result<T, E>& d, F f) {
        // The qualified name is needed: a plain `bind` here would find this member itself and not
        // the function of the namespace.
        return Result::bind(d, std::move(f));
    }
    template <typename T, typename E>
    static deferred_result<T, E> return_(T v) {
        return Result::return_<T, E>(std::move(v));
    }
};
using monad = plinth::Monad::Make2<deferred_result, basis>;
}  // namespace detail

template <typename T, typename E>
t<plinth::Result::t<T, E>> join(const t<plinth::Result::t<t<plinth::Result::t<T, E>>, E>>& d) {
    return detail::monad::join<T, E>(d);
}

template <typename T, typename E>
t<plinth::Result::t<unit, E>> ignore(const t<plinth::Result::t<T, E>>& d) {
    // Only the Ok value is replaced by unit; an Error stays in the result, unlike with
    // Deferred::ignore.
    return detail::monad::ignore<T, E>(d);
}

template <typename T, typename E>
t<plinth::Result::t<std::vector<T>, E>> all(const std::vector<t<plinth::Result::t<T, E>>>& ds) {
    // Stopping early ends only the waiting. For Ok 1, Error e, Ok 3 the result is Error e without
    // a look at the third, whose own work is not cancelled.
    return detail::monad::all<T, E>(ds);
}

template <typename E>
t<plinth::Result::t<unit, E>> all_ignore(const std::vector<t<plinth::Result::t<unit, E>>>& ds) {
    return detail::monad::all_ignore<E>(ds);
}

namespace Monad_infix {

template <typename T, typename E, typename F>
auto operator>>=(const t<plinth::Result::t<T, E>>& d, F f) {
    return Result::bind(d, std::move(f));
}

template <typename T, typename E, typename F>
auto operator|(const t<plinth::Result::t<T, E>>& d, F f) {
    return Result::map(d, std::move(f));
}

}  // namespace Monad_infix

}  // namespace Result

namespace Option {

template <typename T>
t<std::optional<T>> return_(T v) {
    return Deferred::return_(std::optional<T>(std::move(v)));
}

template <typename T, typename F>
auto bind(const t<std::optional<T>>& d, F f) -> std::invoke_result_t<F&, const T&> {
    using R = typename is_deferred<std::invoke_result_t<F&, const T&>>::value_type;
    return Deferred::bind(d, [f = std::move(f)](const std::optional<T>& o) mutable {
        // R is the option type that `f`'s deferred holds, so `R()` is none in that type even when
        // `f` changes the value type.
        return o ? f(*o) : Deferred::return_(R());
    });
}

template <typename T, typename F>
auto map(const t<std::optional<T>>& d, F f) -> t<std::optional<mapped_t<F, T>>> {
    return Deferred::map(d, [f = std::move(f)](const std::optional<T>& o) mutable {
        // The explicit option type gives both branches of the conditional one common type. A
        // function that itself returns an option would give a nested one; use `bind` for that.
        return o ? std::optional<mapped_t<F, T>>(f(*o)) : std::nullopt;
    });
}

namespace detail {
template <typename T>
using deferred_option = t<std::optional<T>>;
struct basis {
    template <typename T, typename F>
    static auto bind(const deferred_option<T>& d, F f) {
        return Option::bind(d, std::move(f));
    }
    template <typename T>
    static deferred_option<std::decay_t<T>> return_(T&& v) {
        // Decaying first lets an lvalue be passed: the option then holds a copy of the value and
        // not a reference.
        return Option::return_(std::decay_t<T>(std::forward<T>(v)));
    }
};
using monad = plinth::Monad::Make<deferred_option, basis>;
}  // namespace detail

template <typename T>
t<std::optional<T>> join(const t<std::optional<t<std::optional<T>>>>& d) {
    return detail::monad::join<T>(d);
}

template <typename T>
t<std::optional<unit>> ignore(const t<std::optional<T>>& d) {
    // Absence is kept: a present value becomes a present unit, and none stays none.
    return detail::monad::ignore<T>(d);
}

template <typename T>
t<std::optional<std::vector<T>>> all(const std::vector<t<std::optional<T>>>& ds) {
    return detail::monad::all<T>(ds);
}

namespace Monad_infix {

template <typename T, typename F>
auto operator>>=(const t<std::optional<T>>& d, F f) {
    return Option::bind(d, std::move(f));
}

template <typename T, typename F>
auto operator|(const t<std::optional<T>>& d, F f) {
    return Option::map(d, std::move(f));
}

}  // namespace Monad_infix

}  // namespace Option

template <typename T, typename F>
parenlib::Sexp::t sexp_of_t(F&& sexp_of_value, const t<T>& d) {
    return Raw_ivar::sexp_of_t(sexp_of_value, d.raw);
}

}  // namespace nimbic::Deferred

// The deferred shortcuts that the library's umbrella opens: the three operators of `Infix`,
// `make_choice` (for `choice`), `choose`, `dont_wait_for`, `never`, `return_` and `upon`.
namespace nimbic::Deferred_std {
using Deferred::choose;
using Deferred::dont_wait_for;
using Deferred::make_choice;
using Deferred::never;
using Deferred::return_;
using Deferred::upon;
using Deferred::Infix::operator>>=;
using Deferred::Infix::operator|;
using Deferred::Infix::operator>>;
}  // namespace nimbic::Deferred_std
