#pragma once

// A value that changes only through queued update functions, with watchers told of every new
// value. Any thread may enqueue; the thread that finds the applying mutex free applies every
// queued update in order, calling the watchers (newest first) with each new value before it is
// stored. There is no thread of its own. A queue without a value drops its updates until
// `init`; an update or watcher that raises ends the run: the value keeps the last one stored,
// the updates still queued are dropped, and the exception reaches the thread that started the
// run.
//
// The applying mutex is held while updates and watchers run, so the pending updates, the
// watcher list and the value have a short lock of their own, taken only to append, take, read
// or replace. Updates and watchers may therefore enqueue on and watch their own queue: an
// update enqueued so is applied later in the same run. The run's last look at the queue, the
// release of the applying mutex and the emptying of the queue are one step under that lock, so
// an update enqueued meanwhile is either applied by the run or finds the mutex free. A watcher
// is told every value stored after its `watch` returned: one added while the watchers are
// being told of a new value is told of it too, before it is stored.

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/plinth/lib/containers/queue.hpp"
#include "base/plinth/lib/system/plinth_mutex.hpp"
#include "base/sexp/core/exception.hpp"

namespace plinth_extended::Update_queue {

template <typename A>
using update = std::function<A(const A&)>;
template <typename A>
using watcher = std::function<void(const A&)>;
// Oldest first; replaced, never changed, so a run tells a list nobody else touches.
template <typename A>
using watcher_list = std::shared_ptr<const std::vector<std::shared_ptr<const watcher<A>>>>;

template <typename A>
struct record {
    // Written by `init` while absent and by the holder of `mutex`, always under `pending`;
    // read under `pending`, or by the holder of `mutex` alone.
    std::optional<A> value;
    // Counts the values stored, so that `map` can tell whether one was stored meanwhile.
    int64_t stored = 0;
    plinth::Plinth_queue::t<update<A>> updates;
    watcher_list<A> watchers =
        std::make_shared<const std::vector<std::shared_ptr<const watcher<A>>>>();
    // Held by the thread applying updates.
    plinth::Plinth_mutex::t mutex = plinth::Plinth_mutex::create();
    // Guards the fields above but `mutex`; never held while an update or a watcher runs.
    std::mutex pending;
    explicit record(std::optional<A> v) : value(std::move(v)) {}
};

// A queue; copies refer to the same one.
template <typename A>
using t = std::shared_ptr<record<A>>;

template <typename A>
t<A> create(std::optional<A> v) {
    return std::make_shared<record<A>>(std::move(v));
}

namespace detail {

// A run's last step, holding `pending`: what is left is dropped and the applying mutex freed at
// once.
template <typename A>
void end_run(record<A>& r) {
    plinth::Plinth_queue::clear(r.updates);
    plinth::Plinth_mutex::unlock(r.mutex);
}

// Applies the queued updates unless another thread (or this one, further up) already does.
template <typename A>
void run(record<A>& r) {
    bool took = false;
    try {
        took = plinth::Plinth_mutex::try_lock(r.mutex);
    } catch (const std::exception&) {
        // A failed attempt means the mutex is not ours to take: whoever holds it applies.
    }
    if (!took) {
        return;
    }
    std::unique_lock<std::mutex> pending(r.pending);
    try {
        while (r.value.has_value()) {
            std::optional<update<A>> u = plinth::Plinth_queue::dequeue(r.updates);
            if (!u.has_value()) {
                break;
            }
            watcher_list<A> told = r.watchers;
            pending.unlock();
            // Only this thread stores values while it holds `mutex`, so it reads unlocked.
            A next = (*u)(*r.value);
            size_t already_told = 0;
            for (;;) {
                for (size_t i = told->size(); i > already_told; --i) {
                    (*(*told)[i - 1])(next);
                }
                pending.lock();
                if (r.watchers == told) {
                    break;
                }
                already_told = told->size();
                told = r.watchers;
                pending.unlock();
            }
            r.value = std::move(next);
            ++r.stored;
        }
    } catch (...) {
        if (!pending.owns_lock()) {
            pending.lock();
        }
        end_run(r);
        throw;
    }
    end_run(r);
}

// Holding `pending`.
template <typename A>
void add_watcher(record<A>& r, std::shared_ptr<const watcher<A>> w) {
    auto more = std::make_shared<std::vector<std::shared_ptr<const watcher<A>>>>(*r.watchers);
    more->push_back(std::move(w));
    r.watchers = std::move(more);
}

}  // namespace detail

// Sets the value of a queue that has none, then applies what was enqueued meanwhile; the
// watchers are not told of `v`. Raises Failure "Update_queue.init: Cannot call init twice"
// when the queue has a value.
template <typename A>
void init(const t<A>& q, std::type_identity_t<A> v) {
    {
        std::lock_guard<std::mutex> pending(q->pending);
        if (q->value.has_value()) {
            throw parenlib::Failure("Update_queue.init: Cannot call init twice");
        }
        q->value = std::move(v);
        ++q->stored;
    }
    detail::run(*q);
}

template <typename A, typename F>
void enqueue(const t<A>& q, F&& u) {
    {
        std::lock_guard<std::mutex> pending(q->pending);
        plinth::Plinth_queue::enqueue(q->updates, update<A>(std::forward<F>(u)));
    }
    detail::run(*q);
}

// Adds `f` in front of the watchers.
template <typename A, typename F>
void watch(const t<A>& q, F&& f) {
    auto w = std::make_shared<const watcher<A>>(std::forward<F>(f));
    std::lock_guard<std::mutex> pending(q->pending);
    detail::add_watcher(*q, std::move(w));
}

// A queue that follows `q` through `f`: it starts at `f` of `q`'s value (none when `q` has
// none), and each new value v of `q` enqueues on it an update giving `f v`.
template <typename A, typename F>
auto map(const t<A>& q, F f) -> t<std::decay_t<std::invoke_result_t<F&, const A&>>> {
    using B = std::decay_t<std::invoke_result_t<F&, const A&>>;
    std::optional<A> start;
    int64_t stored = 0;
    {
        std::lock_guard<std::mutex> pending(q->pending);
        start = q->value;
        stored = q->stored;
    }
    // `f` runs unlocked: it may use `q` itself.
    t<B> out = create<B>(start.has_value() ? std::optional<B>(f(*start)) : std::nullopt);
    auto shared_f = std::make_shared<F>(std::move(f));
    auto follow = [shared_f](const A& v) {
        return update<B>([shared_f, v](const B&) { return (*shared_f)(v); });
    };
    bool caught_up = true;
    {
        std::lock_guard<std::mutex> pending(q->pending);
        detail::add_watcher(*q, std::make_shared<const watcher<A>>(
                                    [out, follow](const A& v) { enqueue(out, follow(v)); }));
        if (q->stored != stored && q->value.has_value()) {
            // A value was stored since `start` was read: `out` takes it before any newer one.
            std::lock_guard<std::mutex> out_pending(out->pending);
            plinth::Plinth_queue::enqueue(out->updates, follow(*q->value));
            caught_up = false;
        }
    }
    if (!caught_up) {
        detail::run(*out);
    }
    return out;
}

template <typename A>
t<A> read_only(const t<A>& q) {
    return map(q, [](const A& v) { return v; });
}

}  // namespace plinth_extended::Update_queue
