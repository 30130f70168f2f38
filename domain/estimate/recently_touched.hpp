#pragma once

// Counts the distinct keys touched during a sliding window of time ending at the latest time
// seen. Time comes from the caller at every call; a time behind the latest by more than the
// jitter tolerance is refused. One queue element per touch and one table entry per distinct
// key (holding the number of its touches still queued), so a touch, a count and the expiry of
// each touch cost constant time. A plain mutable structure owned by one thread at a time.
//
// `Make<Key>` builds it over a hashable key description (`t`, `compare`, `hash`, `sexp_of_t`,
// `t_of_sexp`).

#include <cstdint>
#include <memory>
#include <utility>

#include "base/plinth/lib/containers/hashtbl.hpp"
#include "base/plinth/lib/containers/queue.hpp"
#include "base/plinth/lib/numbers/float.hpp"
#include "base/plinth/lib/time/span.hpp"
#include "base/plinth/lib/time/time.hpp"

namespace tolvar::Recently_touched {

namespace detail {
// Failure "Recently_touched: negative <name>: <span>" when `s` is below zero.
void check_non_negative(const char* name, plinth::Span::t s);
// Raises the error "Recently_touched: now of <time> older than prev now of <now> by more than
// jitter tolerance", its text made when it is first rendered.
[[noreturn]] void raise_lagging(plinth::Time::t time, plinth::Time::t now);
}  // namespace detail

template <plinth::Plinth_hashtbl::Hashable::key_description Key>
struct Make {
    using key = typename Key::t;

    struct entry {
        key id;
        int64_t count = 0;  // touches of `id` in the queue; at least 1 while in the table
    };
    using Table = plinth::Plinth_hashtbl::Make<Key>;

    struct t {
        plinth::Span::t recency;
        plinth::Span::t jitter_tolerance;
        plinth::Plinth_queue::t<std::pair<plinth::Time::t, std::shared_ptr<entry>>> queue;
        typename Table::template t<std::shared_ptr<entry>> table;
        plinth::Time::t now;
    };

    // An empty counter whose latest time is `now`. Failure "Recently_touched: negative
    // recency: <span>" (checked first) or "... negative jitter_tolerance: <span>".
    static t create(plinth::Span::t recency, plinth::Span::t jitter_tolerance, plinth::Time::t now);
    // Moves the latest time to `now` and records one touch of `k`, stamped with the latest
    // time. A time behind it by more than the tolerance raises (detail::raise_lagging) and
    // changes nothing.
    static void touch_exn(t& r, plinth::Time::t now, const key& k);
    // Moves the latest time to `now` and returns the number of keys whose latest touch is
    // stamped at or after it minus `recency`; fails as `touch_exn`.
    static int64_t count_exn(t& r, plinth::Time::t now);

private:
    static void update_now_exn(t& r, plinth::Time::t time);
    static void remove_old(t& r);
};

// ---- implementation ----

template <plinth::Plinth_hashtbl::Hashable::key_description Key>
typename Make<Key>::t Make<Key>::create(plinth::Span::t recency, plinth::Span::t jitter_tolerance,
                                        plinth::Time::t now) {
    detail::check_non_negative("recency", recency);
    detail::check_non_negative("jitter_tolerance", jitter_tolerance);
    return t{recency, jitter_tolerance, {}, Table::template create<std::shared_ptr<entry>>(), now};
}

template <plinth::Plinth_hashtbl::Hashable::key_description Key>
void Make<Key>::remove_old(t& r) {
    const plinth::Time::t cutoff = plinth::Time::sub(r.now, r.recency);
    while (!plinth::Plinth_queue::is_empty(r.queue) &&
           plinth::Plinth_queue::peek_exn(r.queue).first < cutoff) {
        const std::shared_ptr<entry> e = plinth::Plinth_queue::dequeue_exn(r.queue).second;
        e->count -= 1;
        if (e->count == 0) {
            plinth::Plinth_hashtbl::remove(r.table, e->id);
        }
    }
}

template <plinth::Plinth_hashtbl::Hashable::key_description Key>
void Make<Key>::update_now_exn(t& r, plinth::Time::t time) {
    if (plinth::Time::diff(r.now, time) > r.jitter_tolerance) {
        detail::raise_lagging(time, r.now);
    }
    r.now = plinth::Float::max(r.now, time);
    remove_old(r);
}

template <plinth::Plinth_hashtbl::Hashable::key_description Key>
void Make<Key>::touch_exn(t& r, plinth::Time::t now, const key& k) {
    update_now_exn(r, now);
    std::shared_ptr<entry> e = plinth::Plinth_hashtbl::find_or_add(r.table, k, [&] {
        return std::make_shared<entry>(entry{k, 0});
    });
    e->count += 1;
    plinth::Plinth_queue::enqueue(r.queue, std::pair{r.now, std::move(e)});
}

template <plinth::Plinth_hashtbl::Hashable::key_description Key>
int64_t Make<Key>::count_exn(t& r, plinth::Time::t now) {
    update_now_exn(r, now);
    return plinth::Plinth_hashtbl::length(r.table);
}

}  // namespace tolvar::Recently_touched
