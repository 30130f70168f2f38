/*
 * Streams here are chains of deferred cells, each holding a value with the rest of the stream, or
 * the end. `create` joins a producer to a new stream through a tail, and `fold_` is the basic
 * reader: `iter_`, `copy_to_tail` and, through `derive`, the mapping and filtering operations rest
 * on it. `split` runs its own loop, because it must also watch a stop, and `find` is built on it.
 * Derived streams are filled as fast as source and function allow, whether or not anyone reads
 * them. When a user function raises, the plain walks register no further step, so their result
 * stays undetermined and their tail open; the `iter_durably` family carries on.
 */
#pragma once

// Operations over deferred streams: making them, reading them and deriving new ones. Every
// wait is a callback registered in the caller's execution context, so every step runs as a job
// there; a derived stream has a private tail that only the operation writes, filled as source
// values arrive. Walks handle one element at a time, in order.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include "base/sexp/core/exception.hpp"
#include "concurrency/kernel/core/deferred.hpp"
#include "concurrency/kernel/core/monitor.hpp"
#include "concurrency/kernel/core/tail.hpp"

namespace nimbic::Nimbic_stream {

using plinth::unit;

// The stream of what `f` and later holders of the tail append.
template <typename T, typename F>
t<T> create(F&& f);
// The list is copied into the stream before the call returns, so the caller may drop or change
// `xs` afterwards. An empty list gives a stream that has already ended.
template <typename T>
t<T> of_list(const std::vector<T>& xs);
// The values the generator produces until it yields nothing.
template <typename T, typename S, typename F>
t<T> unfold(S s, F f);
// Calls `f` again each time its deferred is determined, without end: no value of `f` can close
// this stream. It stops growing only if `f` raises or returns a deferred that is never determined.
template <typename F>
auto of_fun(F f) -> t<typename Deferred::is_deferred<std::invoke_result_t<F&>>::value_type>;

// Failure "Stream.first of empty stream" in the job that sees the end.
template <typename T>
Deferred::t<T> first_exn(const t<T>& s);
// The values already arrived and the stream at the first cell not yet available (or the end).
template <typename T>
std::pair<std::vector<T>, t<T>> available_now(t<T> s);

// `fold'`: each step waits for the function's deferred.
template <typename T, typename A, typename F>
Deferred::t<A> fold_(const t<T>& s, A init, F f);
// Values already arrived are folded at once, within one job (the first run inside the call).
template <typename T, typename A, typename F>
Deferred::t<A> fold(const t<T>& s, A init, F f);
// Determined only once the stream has ended, so it never is for an endless one.
template <typename T>
Deferred::t<int64_t> length(const t<T>& s);
template <typename T>
Deferred::t<std::vector<T>> to_list(const t<T>& s);
// `iter'`
template <typename T, typename F>
Deferred::t<unit> iter_(const t<T>& s, F f);
// Gives no sign of the end, and a raising `f` ends the walk: later values are not visited. Use
// `iter_durably` when they must be.
template <typename T, typename F>
void iter(const t<T>& s, F f);
// Reaches the end by walking over every value from the given position, so it is determined only
// after all of them have arrived.
template <typename T>
Deferred::t<unit> closed(const t<T>& s);
// The next cell is waited for before `f` runs, so a raising `f` does not stop the walk.
template <typename T, typename F>
Deferred::t<unit> iter_durably_report_end(const t<T>& s, F f);
template <typename T, typename F>
void iter_durably(const t<T>& s, F f);
// `iter_durably'`: each call runs under `Monitor.try_with` (errors after its first go to the
// caller's monitor); the next value is looked at once the call's deferred is determined or the
// call failed, and a failure is then sent to the caller's monitor.
template <typename T, typename F>
Deferred::t<unit> iter_durably_(const t<T>& s, F f);
// Appends every value to `tail` (which stays open).
template <typename T>
Deferred::t<unit> copy_to_tail(const t<T>& s, const Tail::t<T>& tail);

// ---- derived streams ----

// `map'`
template <typename T, typename F>
auto map_(const t<T>& s, F f) -> t<Deferred::bound_t<F, T>>;
template <typename T, typename F>
auto map(const t<T>& s, F f) -> t<Deferred::mapped_t<F, T>>;
// `filter_map'`
template <typename T, typename F>
auto filter_map_(const t<T>& s, F f) -> t<typename Deferred::bound_t<F, T>::value_type>;
template <typename T, typename F>
auto filter_map_deprecated(const t<T>& s, F f) -> t<typename Deferred::mapped_t<F, T>::value_type>;
// `filter'`
template <typename T, typename F>
t<T> filter_(const t<T>& s, F f);
template <typename T, typename F>
t<T> filter_deprecated(const t<T>& s, F f);
template <typename T>
t<T> ungroup(const t<std::vector<T>>& s);
// The next inner stream starts after the previous one ended.
template <typename T>
t<T> concat(const t<t<T>>& s);
// s2's values (from its given position) after s1 has ended.
template <typename T>
t<T> append(const t<T>& s1, const t<T>& s2);
// Every inner stream copied as it arrives; ends when the outer and all inner streams have.
template <typename T>
t<T> interleave(const t<t<T>>& s);
// The new stream ends in the same job that copies the n-th value, without waiting for a further
// source cell; it ends earlier if the source does.
template <typename T>
t<T> first_n(const t<T>& s, int64_t n);
// Values available when each choice is made are copied even once `d` is determined.
template <typename T, typename D>
t<T> take_until(const t<T>& s, const Deferred::t<D>& d);

// ---- split and find ----

struct Continue {};
// Ends a `split`. `result` is whatever the function chose to report and need not be the element
// itself.
template <typename R>
struct Found {
    R result;
};
template <typename R>
using split_step = std::variant<Continue, Found<R>>;

struct End_of_stream {};
// `rest` begins at the first cell not yet examined, so no value is lost between the prefix and it.
template <typename T>
struct Stopped {
    t<T> rest;
};
// `rest` begins just after the element that gave `Found`; that element is neither in the prefix
// nor in `rest`, so `result` must carry anything needed from it.
template <typename T, typename R>
struct Found_rest {
    R result;
    t<T> rest;
};
template <typename T, typename R>
using split_reason = std::variant<End_of_stream, Stopped<T>, Found_rest<T, R>>;

// The prefix before the stop, the end or the first `Found`, and why it ended.
template <typename T, typename R, typename F>
std::pair<t<T>, Deferred::t<split_reason<T, R>>> split(const t<T>& s, F f, Deferred::t<unit> stop);

// Without a stop.
template <typename T, typename R, typename F>
std::pair<t<T>, Deferred::t<split_reason<T, R>>> split(const t<T>& s, F f);

// Without a function: every value goes to the prefix, so the reason is never `Found`.
template <typename T, typename R = unit>
std::pair<t<T>, Deferred::t<split_reason<T, R>>>
split(const t<T>& s, Deferred::t<unit> stop = Deferred::never<unit>());

template <typename T>
using find_result = std::variant<End_of_stream, Found_rest<T, T>>;
// The match is in `result` and the values after it in `rest`. The values before it are not handed
// back.
template <typename T, typename P>
Deferred::t<find_result<T>> find(const t<T>& s, P pred);

// ---- implementation ----

namespace detail {
// Null when the cell is the end of the stream. The pointer points into `n`, so it must not outlive
// it: callbacks copy `value` and `rest` out before handing them to a later job.
template <typename T>
const Cons<T>* cons(const next<T>& n) noexcept {
    return std::get_if<Cons<T>>(&n.cell);
}
}  // namespace detail

template <typename T, typename F>
t<T> create(F&& f) {
    // The stream is collected before `f` sees the tail, so values that `f` appends during the call
    // are part of it. `f` may also keep a copy of the tail and go on filling the stream after
    // `create` has returned.
    Tail::t<T> tail = Tail::create<T>();
    t<T> s = Tail::collect(tail);
    f(tail);
    return s;
}

template <typename T>
t<T> of_list(const std::vector<T>& xs) {
    // Capturing `xs` by reference is sound because `create` calls this before it returns and
    // nothing keeps the lambda.
    return create<T>([&xs](const Tail::t<T>& tail) {
        for (const T& x : xs) {
            Tail::extend(tail, x);
        }
        Tail::close_exn(tail);
    });
}

template <typename T, typename S, typename F>
t<T> unfold(S s, F f) {
    // Holds the generator and the tail between steps; each pending callback keeps a reference, so
    // the loop lives exactly as long as a step may still run.
    struct loop final : Kernel_object::t {
        loop(F f, Tail::t<T> tail) : f(std::move(f)), tail(std::move(tail)) {}
        F f;
        Tail::t<T> tail;
        static void step(const Kernel_object::ref<loop>& l, const S& s) {
            Deferred::upon(l->f(s), [l](const std::optional<std::pair<T, S>>& r) {
                // An empty option is the only way to close the stream. With a state starting at 0
                // and a generator giving (s, s + 1) while s < 3, the values are 0, 1, 2, and the
                // call with state 3 closes it.
                if (!r) {
                    Tail::close_exn(l->tail);
                    return;
                }
                Tail::extend(l->tail, r->first);
                step(l, r->second);
            });
        }
    };
    // The generator's first call happens inside `unfold` itself, so an exception from that call
    // reaches the caller directly; later calls run in jobs.
    return create<T>([&](const Tail::t<T>& tail) {
        loop::step(Kernel_object::make<loop>(std::move(f), tail), s);
    });
}

template <typename F>
auto of_fun(F f) -> t<typename Deferred::is_deferred<std::invoke_result_t<F&>>::value_type> {
    using T = typename Deferred::is_deferred<std::invoke_result_t<F&>>::value_type;
    // `unit` serves as the state since `f` keeps its own; the option is always filled, so the
    // closing branch of `unfold` is not taken.
    return unfold<T>(unit{}, [f = std::move(f)](unit) mutable {
        return Deferred::map(f(),
                             [](const T& v) { return std::optional(std::make_pair(v, unit{})); });
    });
}

template <typename T>
Deferred::t<T> first_exn(const t<T>& s) {
    return Deferred::map(s, [](const next<T>& n) {
        const Cons<T>* c = detail::cons(n);
        if (!c) {
            throw parenlib::Failure("Stream.first of empty stream");
        }
        return c->value;
    });
}

template <typename T>
std::pair<std::vector<T>, t<T>> available_now(t<T> s) {
    std::vector<T> values;
    // `peek` never waits, so the loop stops at the first undetermined cell. With 1 and 2 arrived
    // and the third cell pending, this returns {1, 2} and the stream at that third cell.
    while (std::optional<next<T>> n = Deferred::peek(s)) {
        const Cons<T>* c = detail::cons(*n);
        // `s` is left on the end cell, so the caller can tell an ended stream from a pending one
        // by peeking at what is returned.
        if (!c) {
            break;
        }
        values.push_back(c->value);
        s = c->rest;
    }
    return {std::move(values), std::move(s)};
}

template <typename T, typename A, typename F>
Deferred::t<A> fold_(const t<T>& s, A init, F f) {
    struct loop final : Kernel_object::t {
        explicit loop(F f) : f(std::move(f)) {}
        F f;
        Ivar::t<A> result = Ivar::create<A>();
        static void step(const Kernel_object::ref<loop>& l, const Nimbic_stream::t<T>& s,
                         const A& acc) {
            // `acc` is copied into the callback because the cell may be determined long after this
            // call returned. A costly accumulator is better held through a pointer, as `to_list`
            // does.
            Deferred::upon(s, [l, acc](const next<T>& n) {
                const Cons<T>* c = detail::cons(n);
                if (!c) {
                    Ivar::fill(l->result, acc);
                    return;
                }
                Nimbic_stream::t<T> rest = c->rest;
                // The next cell is looked at only after the deferred of `f` is determined, so
                // calls of `f` do not overlap and the accumulator passes through them in stream
                // order.
                Deferred::upon(l->f(acc, c->value), [l, rest](const A& a) { step(l, rest, a); });
            });
        }
    };
    auto l = Kernel_object::make<loop>(std::move(f));
    loop::step(l, s, init);
    return Ivar::read(l->result);
}

template <typename T, typename A, typename F>
Deferred::t<A> fold(const t<T>& s, A init, F f) {
    struct loop final : Kernel_object::t {
        explicit loop(F f) : f(std::move(f)) {}
        F f;
        Ivar::t<A> result = Ivar::create<A>();
        static void run(const Kernel_object::ref<loop>& l, Nimbic_stream::t<T> s, A acc) {
            // Consumes everything at hand without giving way to other jobs, so a long backlog is
            // folded in one go. If the stream has already ended, the result is filled before
            // `fold` returns.
            while (std::optional<next<T>> n = Deferred::peek(s)) {
                const Cons<T>* c = detail::cons(*n);
                if (!c) {
                    Ivar::fill(l->result, std::move(acc));
                    return;
                }
                acc = l->f(std::move(acc), c->value);
                s = c->rest;
            }
            // The callback ignores the cell it is given and calls `run` again on the same `s`,
            // whose `peek` now succeeds; that keeps the handling of a cell in one place.
            Deferred::upon(s, [l, s, acc](const next<T>&) { run(l, s, acc); });
        }
    };
    auto l = Kernel_object::make<loop>(std::move(f));
    // The first pass runs in the caller, so `f` raising on a value already arrived raises out of
    // `fold`; on later values it raises in a job.
    loop::run(l, s, std::move(init));
    return Ivar::read(l->result);
}

template <typename T>
Deferred::t<int64_t> length(const t<T>& s) {
    return fold(s, int64_t{0}, [](int64_t n, const T&) { return n + 1; });
}

template <typename T>
Deferred::t<std::vector<T>> to_list(const t<T>& s) {
    using acc = std::shared_ptr<std::vector<T>>;
    // The shared vector is made afresh for each call and only this fold appends to it, so each
    // step copies a pointer rather than all the values so far. The last `map` copies the vector
    // out once.
    return Deferred::map(fold_(s, std::make_shared<std::vector<T>>(),
                               [](const acc& a, const T& v) {
                                   a->push_back(v);
                                   return Deferred::return_(a);
                               }),
                         [](const acc& a) { return *a; });
}

template <typename T, typename F>
Deferred::t<unit> iter_(const t<T>& s, F f) {
    // A fold whose accumulator carries nothing: what matters is the wait on the deferred of `f`,
    // which holds back the next element and, after the last one, the result.
    return fold_(s, unit{}, [f = std::move(f)](unit, const T& v) mutable { return f(v); });
}

template <typename T, typename F>
void iter(const t<T>& s, F f) {
    iter_(s, [f = std::move(f)](const T& v) mutable {
        f(v);
        return Deferred::unit_();
    });
}

template <typename T>
Deferred::t<unit> closed(const t<T>& s) {
    return iter_(s, [](const T&) { return Deferred::unit_(); });
}

namespace detail {
// `f` is shared because the callback now running and the one just registered both need it; any
// state inside it therefore carries over from one element to the next.
template <typename T, typename F>
void iter_durably_from(const t<T>& s, const Ivar::t<unit>& done, const std::shared_ptr<F>& f) {
    Deferred::upon(s, [done, f](const next<T>& n) {
        const Cons<T>* c = cons(n);
        if (!c) {
            Ivar::fill(done, unit{});
            return;
        }
        // The order matters: were `f` called first, its exception would leave the callback before
        // the next wait existed. The new wait runs as a separate job, so elements are still
        // handled in order, and `done` is filled only after the call for the last element has
        // returned or raised.
        iter_durably_from(c->rest, done, f);
        (*f)(c->value);
    });
}
}  // namespace detail

template <typename T, typename F>
Deferred::t<unit> iter_durably_report_end(const t<T>& s, F f) {
    // Determined at the end of the stream even if some calls raised; their exceptions go to the
    // monitor of the walk and are not reported here.
    Ivar::t<unit> done = Ivar::create<unit>();
    detail::iter_durably_from(s, done, std::make_shared<F>(std::move(f)));
    return Ivar::read(done);
}

template <typename T, typename F>
void iter_durably(const t<T>& s, F f) {
    iter_durably_report_end(s, std::move(f));
}

template <typename T, typename F>
Deferred::t<unit> iter_durably_(const t<T>& s, F f) {
    struct loop final : Kernel_object::t {
        explicit loop(F f) : f(std::move(f)) {}
        F f;
        Ivar::t<unit> done = Ivar::create<unit>();
        static void step(const Kernel_object::ref<loop>& l, const Nimbic_stream::t<T>& s) {
            Deferred::upon(s, [l](const next<T>& n) {
                const Cons<T>* c = detail::cons(n);
                if (!c) {
                    Ivar::fill(l->done, unit{});
                    return;
                }
                // Copied out of the cell since both are used in later jobs, when the reference `n`
                // can no longer be relied on.
                Nimbic_stream::t<T> rest = c->rest;
                T v = c->value;
                // `try_with` turns a raising call into an `Error` outcome, so this callback runs
                // either way and the walk goes on. A call that neither raises nor determines its
                // deferred holds the walk at that element.
                Deferred::upon(
                    Monitor::try_with([l, v] { return l->f(v); }, {.rest = Monitor::rest::Raise}),
                    [l, rest](const Monitor::detail::outcome<unit>& o) {
                        // The next wait is registered before the error is passed on. `current()`
                        // here is the caller's monitor, as this callback runs in the context where
                        // the walk was started, not under the monitor that `try_with` made.
                        step(l, rest);
                        if (o.is_error()) {
                            Monitor::send_exn(Monitor::current(), o.error_value());
                        }
                    });
            });
        }
    };
    auto l = Kernel_object::make<loop>(std::move(f));
    loop::step(l, s);
    return Ivar::read(l->done);
}

template <typename T>
Deferred::t<unit> copy_to_tail(const t<T>& s, const Tail::t<T>& tail) {
    // The deferred returned is determined once the source has ended and its last value has been
    // appended, which is what `append`, `concat` and `interleave` wait for before going on or
    // closing.
    return iter_(s, [tail](const T& v) {
        Tail::extend(tail, v);
        return Deferred::unit_();
    });
}

namespace detail {
// A stream filled by `iter'` over `s` with `element` (which gets the new tail), closed at the
// source's end.
template <typename U, typename T, typename F>
t<U> derive(const t<T>& s, F element) {
    // `element` returns a deferred that `iter_` waits for, so it may append none, one or many
    // values, and output order follows source order. The tail is closed only after the last such
    // deferred, so no append can come after the close.
    return create<U>([&](const Tail::t<U>& tail) {
        Deferred::upon(iter_(s, [tail, element = std::move(element)](
                                    const T& v) mutable { return element(tail, v); }),
                       [tail](unit) { Tail::close_exn(tail); });
    });
}
}  // namespace detail

template <typename T, typename F>
auto map_(const t<T>& s, F f) -> t<Deferred::bound_t<F, T>> {
    using U = Deferred::bound_t<F, T>;
    // The value is appended inside the deferred of `f`, so results keep the order of the source
    // even when some calls take longer than others, and one call runs at a time.
    return detail::derive<U>(s, [f = std::move(f)](const Tail::t<U>& tail, const T& v) mutable {
        return Deferred::map(f(v), [tail](const U& u) {
            Tail::extend(tail, u);
            return unit{};
        });
    });
}

template <typename T, typename F>
auto map(const t<T>& s, F f) -> t<Deferred::mapped_t<F, T>> {
    return map_(s, [f = std::move(f)](const T& v) mutable { return Deferred::return_(f(v)); });
}

template <typename T, typename F>
auto filter_map_(const t<T>& s, F f) -> t<typename Deferred::bound_t<F, T>::value_type> {
    using U = typename Deferred::bound_t<F, T>::value_type;
    // An empty option drops the value; the stream itself still closes only at the end of the
    // source.
    return detail::derive<U>(s, [f = std::move(f)](const Tail::t<U>& tail, const T& v) mutable {
        return Deferred::map(f(v), [tail](const std::optional<U>& u) {
            if (u) {
                Tail::extend(tail, *u);
            }
            return unit{};
        });
    });
}

template <typename T, typename F>
auto filter_map_deprecated(const t<T>& s, F f) -> t<typename Deferred::mapped_t<F, T>::value_type> {
    return filter_map_(s,
                       [f = std::move(f)](const T& v) mutable { return Deferred::return_(f(v)); });
}

template <typename T, typename F>
t<T> filter_(const t<T>& s, F f) {
    return detail::derive<T>(s, [f = std::move(f)](const Tail::t<T>& tail, const T& v) mutable {
        // `v` is captured by value because the decision may come in a later job; the element is
        // appended as it was.
        return Deferred::map(f(v), [tail, v](const bool& keep) {
            if (keep) {
                Tail::extend(tail, v);
            }
            return unit{};
        });
    });
}

template <typename T, typename F>
t<T> filter_deprecated(const t<T>& s, F f) {
    return filter_(s, [f = std::move(f)](const T& v) mutable { return Deferred::return_(f(v)); });
}

template <typename T>
t<T> ungroup(const t<std::vector<T>>& s) {
    // One list is appended whole in a single step. From [1, 2], [] and [3] come 1, 2, 3: an empty
    // list adds nothing and does not end the stream.
    return detail::derive<T>(s, [](const Tail::t<T>& tail, const std::vector<T>& xs) {
        for (const T& x : xs) {
            Tail::extend(tail, x);
        }
        return Deferred::unit_();
    });
}

template <typename T>
t<T> concat(const t<t<T>>& s) {
    // Returning the deferred of the copy is what makes the walk wait; an inner stream that never
    // ends keeps all later ones from being read.
    return detail::derive<T>(
        s, [](const Tail::t<T>& tail, const t<T>& inner) { return copy_to_tail(inner, tail); });
}

template <typename T>
t<T> append(const t<T>& s1, const t<T>& s2) {
    return create<T>([&](const Tail::t<T>& tail) {
        // `s2` is held as a position, so values that arrive on it while `s1` is being copied are
        // kept and appear later. If `s1` never ends, none of them do.
        Deferred::upon(copy_to_tail(s1, tail), [s2, tail](unit) {
            Deferred::upon(copy_to_tail(s2, tail), [tail](unit) { Tail::close_exn(tail); });
        });
    });
}

template <typename T>
t<T> interleave(const t<t<T>>& s) {
    return create<T>([&](const Tail::t<T>& tail) {
        // Counts the streams still open, starting at 1 for the outer one. With two inner streams
        // it goes 1, 2, 3 and closes the tail when three ends bring it to 0. Starting at 0 would
        // let an inner stream that ended early close the tail while the outer one could still
        // deliver more.
        auto open = std::make_shared<int64_t>(1);
        auto close_one = [open, tail](unit) {
            if (--*open == 0) {
                Tail::close_exn(tail);
            }
        };
        Deferred::upon(iter_(s,
                             [open, tail, close_one](const t<T>& inner) {
                                 // Raised before the copy is waited on, so the matching decrement
                                 // cannot come first. `unit_()` is returned rather than the copy's
                                 // deferred, so the outer walk moves on and the inner streams are
                                 // copied side by side.
                                 ++*open;
                                 Deferred::upon(copy_to_tail(inner, tail), close_one);
                                 return Deferred::unit_();
                             }),
                       close_one);
    });
}

template <typename T>
t<T> first_n(const t<T>& s, int64_t n) {
    return create<T>([&](const Tail::t<T>& tail) {
        struct step {
            static void run(const Tail::t<T>& tail, const t<T>& s, int64_t n) {
                // Tested before waiting, so n = 0 ends the stream at once even if the source never
                // produces anything. For n = 2 the calls see 2, 1, 0, and the last closes the
                // tail.
                if (n == 0) {
                    Tail::close_exn(tail);
                    return;
                }
                Deferred::upon(s, [tail, n](const next<T>& x) {
                    const Cons<T>* c = detail::cons(x);
                    if (!c) {
                        Tail::close_exn(tail);
                        return;
                    }
                    Tail::extend(tail, c->value);
                    run(tail, c->rest, n - 1);
                });
            }
        };
        step::run(tail, s, n);
    });
}

template <typename T, typename D>
t<T> take_until(const t<T>& s, const Deferred::t<D>& d) {
    return create<T>([&](const Tail::t<T>& tail) {
        struct step {
            static void run(const Tail::t<T>& tail, const t<T>& s, const Deferred::t<D>& d) {
                using R = std::optional<next<T>>;
                // A fresh choice is made for each element. An empty `R` means that `d` was chosen,
                // a filled one that a source cell was; that cell may itself be the end.
                Deferred::upon(
                    Deferred::choose(std::vector<Deferred::choice<R>>{
                        Deferred::make_choice(d, [](const D&) { return R(); }),
                        Deferred::make_choice(s, [](const next<T>& n) { return R(n); })}),
                    [tail, d](const R& r) {
                        // Both ways of stopping, `d` chosen and the source ended, become null here
                        // and close the tail alike, so a reader of the new stream cannot tell them
                        // apart.
                        const Cons<T>* c = r ? detail::cons(*r) : nullptr;
                        if (!c) {
                            Tail::close_exn(tail);
                            return;
                        }
                        Tail::extend(tail, c->value);
                        run(tail, c->rest, d);
                    });
            }
        };
        step::run(tail, s, d);
    });
}

template <typename T, typename R, typename F>
std::pair<t<T>, Deferred::t<split_reason<T, R>>> split(const t<T>& s, F f, Deferred::t<unit> stop) {
    // Each `run` ends in just one of two ways, a single `finish` or one further `run`, so the
    // prefix is closed once and the reason filled once.
    struct state final : Kernel_object::t {
        state(F f, Deferred::t<unit> stop) : f(std::move(f)), stop(std::move(stop)) {}
        F f;
        Deferred::t<unit> stop;
        Tail::t<T> prefix = Tail::create<T>();
        Ivar::t<split_reason<T, R>> reason = Ivar::create<split_reason<T, R>>();
        void finish(split_reason<T, R> r) {
            // The prefix is closed before the reason is filled, so whoever learns the reason finds
            // the prefix complete.
            Tail::close_exn(prefix);
            Ivar::fill(reason, std::move(r));
        }
        static void run(const Kernel_object::ref<state>& st, const Nimbic_stream::t<T>& s) {
            using C = std::optional<next<T>>;
            Deferred::upon(Deferred::choose(std::vector<Deferred::choice<C>>{
                               Deferred::make_choice(st->stop, [](unit) { return C(); }),
                               Deferred::make_choice(s, [](const next<T>& n) { return C(n); })}),
                           [st, s](const C& c) {
                               if (!c) {
                                   // `s` is the stream as it stood before this choice, so even a
                                   // value that arrived but was not chosen is still at the head of
                                   // `rest`.
                                   st->finish(Stopped<T>{s});
                                   return;
                               }
                               const Cons<T>* cell = detail::cons(*c);
                               if (!cell) {
                                   st->finish(End_of_stream{});
                                   return;
                               }
                               split_step<R> r = st->f(cell->value);
                               // Looked at before the append, which keeps the found element out of
                               // the prefix. For 1, 2, 3 with `Found` on 2, the prefix is 1 and
                               // `rest` starts at 3.
                               if (auto* found = std::get_if<Found<R>>(&r)) {
                                   st->finish(Found_rest<T, R>{found->result, cell->rest});
                                   return;
                               }
                               Tail::extend(st->prefix, cell->value);
                               run(st, cell->rest);
                           });
        }
    };
    auto st = Kernel_object::make<state>(std::move(f), std::move(stop));
    // Collected before the walk starts, so the prefix begins with the first value appended.
    t<T> prefix = Tail::collect(st->prefix);
    state::run(st, s);
    return {prefix, Ivar::read(st->reason)};
}

template <typename T, typename R, typename F>
std::pair<t<T>, Deferred::t<split_reason<T, R>>> split(const t<T>& s, F f) {
    // A stop that is never determined leaves the choice to the source alone, so the reason can
    // only be the end or `Found`.
    return split<T, R>(s, std::move(f), Deferred::never<unit>());
}

template <typename T, typename R>
std::pair<t<T>, Deferred::t<split_reason<T, R>>> split(const t<T>& s, Deferred::t<unit> stop) {
    // `Continue` for each element sends it to the prefix, so the split ends only at the stop or at
    // the end of the source.
    return split<T, R>(
        s, [](const T&) { return split_step<R>(Continue{}); }, std::move(stop));
}

template <typename T, typename P>
Deferred::t<find_result<T>> find(const t<T>& s, P pred) {
    // `pred` answers directly, not through a deferred, and is not called again after the first
    // match. The prefix is not used: only the reason matters.
    auto [prefix, reason] = split<T, T>(s, [pred = std::move(pred)](const T& v) mutable {
        return pred(v) ? split_step<T>(Found<T>{v}) : split_step<T>(Continue{});
    });
    return Deferred::map(reason, [](const split_reason<T, T>& r) {
        if (const auto* f = std::get_if<Found_rest<T, T>>(&r)) {
            return find_result<T>(*f);
        }
        // No stop was given to `split`, so `Stopped` cannot occur and what is left here is the end
        // of the stream without a match.
        return find_result<T>(End_of_stream{});
    });
}

}  // namespace nimbic::Nimbic_stream
