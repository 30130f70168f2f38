#pragma once

// A first-in first-out queue shared by threads: one mutex and two condition variables. `push`
// waits while the queue holds `maxsize` values; consumers wait while it is empty. Every locked
// operation ends by passing a wake-up on: `not_empty` when values remain, `not_full` when
// there is room.

#include <atomic>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "base/plinth/lib/containers/queue.hpp"
#include "base/plinth/lib/core/exn.hpp"
#include "base/plinth/lib/os/mutex0.hpp"
#include "base/sexp/core/conv.hpp"
#include "base/sexp/core/sexp.hpp"

namespace plinth::Squeue {

template <typename A>
struct record {
    Plinth_queue::t<A> ev_q;
    int64_t maxsize;
    Mutex0::t mutex = Mutex0::create();
    Mutex0::condition not_empty;
    Mutex0::condition not_full;
    // The length as of the last locked operation, for the one test made without the lock.
    std::atomic<int64_t> last_length{0};
    explicit record(int64_t m) : maxsize(m) {}
    // The end of every locked operation: passes a wake-up on, then unlocks.
    void finally() {
        int64_t n = Plinth_queue::length(ev_q);
        last_length = n;
        if (n > 0) {
            Mutex0::signal(not_empty);
        }
        if (n < maxsize) {
            Mutex0::signal(not_full);
        }
        Mutex0::unlock(mutex);
    }
};

// A queue; copies refer to the same one.
template <typename A>
using t = std::shared_ptr<record<A>>;

// An empty queue; `maxsize` is not checked (with 0 or less, `push` waits for ever).
template <typename A>
t<A> create(int64_t maxsize) {
    return std::make_shared<record<A>>(maxsize);
}

namespace detail {

// Runs `body` holding the mutex, then `finally` also when it raises.
template <typename A, typename F>
decltype(auto) wrap(const t<A>& q, F&& body) {
    Mutex0::lock(q->mutex);
    return Exn::protect(std::forward<F>(body), [&] { q->finally(); });
}

template <typename A>
void wait_not_full(const t<A>& q) {
    while (Plinth_queue::length(q->ev_q) >= q->maxsize) {
        Mutex0::condition_wait(q->not_full, q->mutex);
    }
}

template <typename A>
void wait_not_empty(const t<A>& q) {
    while (Plinth_queue::is_empty(q->ev_q)) {
        Mutex0::condition_wait(q->not_empty, q->mutex);
    }
}

}  // namespace detail

// Waits while full, then appends.
template <typename A>
void push(const t<A>& q, A a) {
    detail::wrap(q, [&] {
        detail::wait_not_full(q);
        Plinth_queue::enqueue(q->ev_q, std::move(a));
    });
}

// Appends without waiting, also beyond `maxsize`.
template <typename A>
void push_uncond(const t<A>& q, A a) {
    detail::wrap(q, [&] { Plinth_queue::enqueue(q->ev_q, std::move(a)); });
}

// Appends and returns true below `maxsize`; else returns false.
template <typename A>
bool push_or_drop(const t<A>& q, A a) {
    return detail::wrap(q, [&] {
        if (Plinth_queue::length(q->ev_q) < q->maxsize) {
            Plinth_queue::enqueue(q->ev_q, std::move(a));
            return true;
        }
        return false;
    });
}

template <typename A>
int64_t length(const t<A>& q) {
    return detail::wrap(q, [&] { return Plinth_queue::length(q->ev_q); });
}

// Waits while empty, then takes the front value.
template <typename A>
A pop(const t<A>& q) {
    return detail::wrap(q, [&] {
        detail::wait_not_empty(q);
        return Plinth_queue::dequeue_exn(q->ev_q);
    });
}

// As `pop`, with the number of values left.
template <typename A>
std::pair<A, int64_t> lpop(const t<A>& q) {
    return detail::wrap(q, [&] {
        detail::wait_not_empty(q);
        A a = Plinth_queue::dequeue_exn(q->ev_q);
        return std::pair{std::move(a), Plinth_queue::length(q->ev_q)};
    });
}

// Moves every value of `src` to the back once there is room for one; the bound may be
// exceeded. An empty source returns at once.
template <typename A>
void transfer_queue_in(const t<A>& q, Plinth_queue::t<A>& src) {
    if (Plinth_queue::is_empty(src)) {
        return;
    }
    detail::wrap(q, [&] {
        detail::wait_not_full(q);
        Plinth_queue::transfer(src, q->ev_q);
    });
}

template <typename A>
void transfer_queue_in_uncond(const t<A>& q, Plinth_queue::t<A>& src) {
    if (Plinth_queue::is_empty(src)) {
        return;
    }
    detail::wrap(q, [&] { Plinth_queue::transfer(src, q->ev_q); });
}

// Waits while empty, then moves every value to the back of `dst`.
template <typename A>
void transfer_queue(const t<A>& q, Plinth_queue::t<A>& dst) {
    detail::wrap(q, [&] {
        detail::wait_not_empty(q);
        Plinth_queue::transfer(q->ev_q, dst);
    });
}

// Moves every value to `dst` without waiting; a queue that looked empty returns at once.
template <typename A>
void transfer_queue_nowait(const t<A>& q, Plinth_queue::t<A>& dst) {
    if (q->last_length == 0) {
        return;
    }
    detail::wrap(q, [&] { Plinth_queue::transfer(q->ev_q, dst); });
}

template <typename A>
void clear(const t<A>& q) {
    detail::wrap(q, [&] { Plinth_queue::clear(q->ev_q); });
}

// Returns once the queue holds a value, leaving it there.
template <typename A>
void wait_not_empty(const t<A>& q) {
    detail::wrap(q, [&] { detail::wait_not_empty(q); });
}

// ((ev_q L) (maxsize N) (mutex <opaque>) (not_empty <opaque>) (not_full <opaque>)
// (finally <fun>)); the values are copied holding the mutex and converted after, so the
// converter may use the queue.
template <typename A, typename F>
parenlib::Sexp::t sexp_of_t(F&& sexp_of_a, const t<A>& q) {
    using parenlib::Sexp::atom;
    using parenlib::Sexp::list;
    std::vector<A> queued = detail::wrap(q, [&] {
        std::vector<A> v;
        Plinth_queue::iter(q->ev_q, [&](const A& a) { v.push_back(a); });
        return v;
    });
    std::vector<parenlib::Sexp::t> values;
    values.reserve(queued.size());
    for (const A& a : queued) {
        values.push_back(sexp_of_a(a));
    }
    auto field = [](const char* name, parenlib::Sexp::t v) {
        return list({atom(name), std::move(v)});
    };
    return list({field("ev_q", list(std::move(values))),
                 field("maxsize", parenlib::Conv::sexp_of_int(q->maxsize)),
                 field("mutex", atom("<opaque>")), field("not_empty", atom("<opaque>")),
                 field("not_full", atom("<opaque>")), field("finally", atom("<fun>"))});
}

}  // namespace plinth::Squeue
