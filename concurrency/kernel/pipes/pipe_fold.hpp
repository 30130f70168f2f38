#pragma once

// Consuming a pipe to its end: folds, iterations, draining, collecting, and conversions
// between pipes and deferred streams. All but the stream-to-pipe conversion are one reading
// loop that takes whole batches with `read'` and issues its next read only when the step has
// finished with the batch; the first read happens inside the call, every step runs later as a
// job of the caller's execution context. None of them closes the pipe or reports a consumer's
// values as sent downstream: a caller that passes a consumer does that itself.

#include <cstdint>
#include <exception>
#include <memory>
#include <utility>
#include <vector>

#include "concurrency/kernel/core/monitor.hpp"
#include "concurrency/kernel/core/nimbic_stream.hpp"
#include "concurrency/kernel/core/tail.hpp"
#include "concurrency/kernel/pipes/pipe.hpp"

namespace nimbic::Pipe {

struct iter_options {
    Consumer::t consumer = {};
    // Hand an exception of the caller's function to the current monitor and go on.
    bool continue_on_error = false;
};

namespace detail {

// `step(acc, batch, k)` calls `k(next_acc)` once, at once or later, to read on.
template <typename T, typename A, typename Step>
Deferred::t<A> fold_gen(const Reader::t<T>& r, A init, Step step, const Consumer::t& c) {
    if (check_invariants) {
        invariant(r);
    }
    struct loop final : Kernel_object::t {
        loop(Reader::t<T> r, Step step, Consumer::t c)
            : r(std::move(r)), step(std::move(step)), c(std::move(c)) {}
        Reader::t<T> r;
        Step step;
        Consumer::t c;
        Ivar::t<A> result = Ivar::create<A>();
        static void go(const Kernel_object::ref<loop>& l, A a) {
            Deferred::upon(read_(l->r, {.consumer = l->c}),
                           [l, a = std::move(a)](const read_batch_result<T>& x) mutable {
                               if (const auto* ok = std::get_if<Ok<Batch::t<T>>>(&x)) {
                                   l->step(std::move(a), ok->value,
                                           [l](A next) { go(l, std::move(next)); });
                               } else {
                                   Ivar::fill(l->result, std::move(a));
                               }
                           });
        }
    };
    Kernel_object::ref<loop> l = Kernel_object::make<loop>(r, std::move(step), c);
    loop::go(l, std::move(init));
    return Ivar::read(l->result);
}

// `step(batch, k)` calls `k()` to read on.
template <typename T, typename Step>
Deferred::t<unit> iter_gen(const Reader::t<T>& r, Step step, const Consumer::t& c) {
    return fold_gen(
        r, unit{},
        [step = std::move(step)](unit, const Batch::t<T>& b, auto k) mutable {
            step(b, [k = std::move(k)]() mutable { k(unit{}); });
        },
        c);
}

// `f(x)`; with `continue_on_error`, under a monitor whose first error goes, unwrapped, to the
// monitor current when the result is processed. The caller's function is shared, not copied:
// its state carries from call to call.
template <typename F, typename X>
Deferred::t<unit> with_error_to_current_monitor(bool continue_on_error, const std::shared_ptr<F>& f,
                                                const X& x) {
    if (!continue_on_error) {
        return (*f)(x);
    }
    return Deferred::map(
        Monitor::try_with([f, x] { return (*f)(x); }), [](const Monitor::detail::outcome<unit>& r) {
            if (!r.is_ok()) {
                Monitor::send_exn(Monitor::current(), Monitor::extract_exn(r.error_value()));
            }
            return unit{};
        });
}

}  // namespace detail

// `fold'`: `f(acc, batch)` gives the next accumulator, later.
template <typename T, typename A, typename F>
Deferred::t<A> fold_(const Reader::t<T>& r, A init, F f, const read_options& o = {}) {
    return detail::fold_gen(
        r, std::move(init),
        [f = std::move(f)](A a, const Batch::t<T>& b, auto k) mutable {
            Deferred::upon(f(std::move(a), b),
                           [k = std::move(k)](const A& next) mutable { k(next); });
        },
        o.consumer);
}
// `f(acc, value)` on every value, in order.
template <typename T, typename A, typename F>
Deferred::t<A> fold(const Reader::t<T>& r, A init, F f, const read_options& o = {}) {
    return detail::fold_gen(
        r, std::move(init),
        [f = std::move(f)](A a, const Batch::t<T>& b, auto k) mutable {
            k(Batch::fold(b, std::move(a), f));
        },
        o.consumer);
}
// `iter'`: `f(batch)`, the next read waiting for its deferred.
template <typename T, typename F>
Deferred::t<unit> iter_(const Reader::t<T>& r, F f, const iter_options& o = {}) {
    bool coe = o.continue_on_error;
    return detail::iter_gen(
        r,
        [f = std::make_shared<F>(std::move(f)), coe](const Batch::t<T>& b, auto k) {
            Deferred::upon(detail::with_error_to_current_monitor(coe, f, b),
                           [k = std::move(k)](const unit&) mutable { k(); });
        },
        o.consumer);
}
// `f(value)` on the values one after another, each after the previous one's deferred.
template <typename T, typename F>
Deferred::t<unit> iter(const Reader::t<T>& r, F f, const iter_options& o = {}) {
    bool coe = o.continue_on_error;
    return iter_(r,
                 [f = std::make_shared<F>(std::move(f)), coe](const Batch::t<T>& b) {
                     return Deferred::List::iter(Batch::to_list(b), [f, coe](const T& x) {
                         return detail::with_error_to_current_monitor(coe, f, x);
                     });
                 },
                 {.consumer = o.consumer});
}
// `f(value)` returning nothing; the next read is issued at once after each batch.
template <typename T, typename F>
Deferred::t<unit> iter_without_pushback(const Reader::t<T>& r, F f, const iter_options& o = {}) {
    if (o.continue_on_error) {
        return iter(
            r,
            [f = std::move(f)](const T& x) mutable {
                f(x);
                return Deferred::unit_();
            },
            o);
    }
    return detail::iter_gen(
        r,
        [f = std::move(f)](const Batch::t<T>& b, auto k) mutable {
            Batch::iter(b, f);
            k();
        },
        o.consumer);
}

template <typename T>
Deferred::t<unit> drain(const Reader::t<T>& r) {
    return detail::iter_gen(r, [](const Batch::t<T>&, auto k) { k(); }, {});
}
template <typename T>
Deferred::t<int64_t> drain_and_count(const Reader::t<T>& r) {
    return detail::fold_gen(
        r, int64_t{0}, [](int64_t n, const Batch::t<T>& b, auto k) { k(n + Batch::length(b)); },
        {});
}
// Every value read until the end, in one batch.
template <typename T>
Deferred::t<Batch::t<T>> read_all(const Reader::t<T>& r) {
    Batch::t<T> all = Batch::create<T>();
    return Deferred::map(detail::iter_gen(r,
                                          [all](const Batch::t<T>& b, auto k) {
                                              Batch::transfer(b, all);
                                              k();
                                          },
                                          {}),
                         [all](const unit&) { return all; });
}
template <typename T>
Deferred::t<std::vector<T>> to_list(const Reader::t<T>& r) {
    return Deferred::map(read_all(r), [](const Batch::t<T>& b) { return Batch::to_list(b); });
}

// A stream of the pipe's values, ended once the pipe is closed and empty.
template <typename T>
Nimbic_stream::t<T> to_stream_deprecated(const Reader::t<T>& r) {
    Tail::t<T> tail = Tail::create<T>();
    Nimbic_stream::t<T> s = Tail::collect(tail);
    Deferred::upon(iter_without_pushback(r, [tail](const T& x) { Tail::extend(tail, x); }),
                   [tail](const unit&) { Tail::close_exn(tail); });
    return s;
}

// A pipe receiving the stream's values; a stream cannot be pushed back, so the pipe's pushback
// is ignored. Values the stream already holds are gathered and written as one batch.
template <typename T>
Reader::t<T> of_stream_deprecated(const Nimbic_stream::t<T>& s) {
    struct loop final : Kernel_object::t {
        explicit loop(Writer::t<T> w) : w(std::move(w)) {}
        Writer::t<T> w;
        Batch::t<T> pending = Batch::create<T>();
        void transfer() {
            if (!Batch::is_empty(pending)) {
                write_without_pushback_(w, pending);
            }
        }
        // Walks the cells already determined in a loop, then waits for the next one.
        static void go(const Kernel_object::ref<loop>& l, Nimbic_stream::t<T> s) {
            for (;;) {
                std::optional<Nimbic_stream::next<T>> n = Deferred::peek(s);
                if (!n) {
                    l->transfer();
                    Deferred::upon(s, [l, s](const Nimbic_stream::next<T>&) {
                        if (!is_closed(l->w)) {
                            go(l, s);
                        }
                    });
                    return;
                }
                const auto* c = std::get_if<Nimbic_stream::Cons<T>>(&n->cell);
                if (!c) {
                    l->transfer();
                    close(l->w);
                    return;
                }
                Batch::enqueue(l->pending, c->value);
                s = c->rest;
            }
        }
    };
    auto [r, w] = create<T>();
    loop::go(Kernel_object::make<loop>(w), s);
    return r;
}

}  // namespace nimbic::Pipe
