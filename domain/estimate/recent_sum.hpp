#pragma once

// The sum of the values added during a sliding window of time ending at the latest time seen.
// Time comes from the caller at every call; a time behind the latest by more than the jitter
// tolerance is refused. Each value is queued once and taken off the total once when it leaves
// the window, so the total is kept incrementally (the group's `sub` must undo its `add`). A
// plain mutable record owned by one thread at a time.
//
// `Make<D>` builds it over a commutative group description `D` (`t`, `zero`, `add`, `sub`,
// `sexp_of_t`, `t_of_sexp`).

#include <utility>
#include <vector>

#include "base/plinth/lib/containers/queue.hpp"
#include "base/plinth/lib/core/commutative_group.hpp"
#include "base/plinth/lib/core/error.hpp"
#include "base/plinth/lib/numbers/float.hpp"
#include "base/plinth/lib/time/span.hpp"
#include "base/plinth/lib/time/time.hpp"
#include "base/sexp/conv/record.hpp"
#include "base/sexp/core/conv.hpp"
#include "base/sexp/core/sexp.hpp"
#include "domain/market/field_conv.hpp"
#include "domain/market/validate.hpp"

namespace tolvar::Recent_sum {

namespace detail {
// Raises the error for a time lagging `now` by more than the tolerance: "Recent_sum: now older
// than prev now by more than jitter tolerance" with ((Now <time>) (Prev <now>) (Tol <span>)).
[[noreturn]] void raise_lagging(plinth::Time::t time, plinth::Time::t now,
                                plinth::Span::t jitter_tolerance);
}  // namespace detail

template <plinth::Commutative_group::S D>
struct Make {
    using value = typename D::t;
    struct value_conv {
        static parenlib::Sexp::t sexp_of(const value& v) { return D::sexp_of_t(v); }
        static value of_sexp(const parenlib::Sexp::t& s) { return D::t_of_sexp(s); }
    };

    struct t {
        plinth::Plinth_queue::t<std::pair<plinth::Time::t, value>> queue;  // oldest first
        value total = D::zero;
        plinth::Span::t recency = 0.0;
        plinth::Time::t now = plinth::Time::epoch;  // never decreases
        plinth::Span::t jitter_tolerance = 0.0;

        friend constexpr auto describe(parenlib::tag<t>) {
            using queue_type = decltype(t::queue);
            return parenlib::record<t>(
                "recent_sum.t",
                parenlib::field("queue", &t::queue)
                    .template conv<parenlib::Conv::opaque<queue_type>>(),
                parenlib::field("total", &t::total).template conv<value_conv>(),
                parenlib::field("recency", &t::recency).template conv<Field_conv::span>(),
                parenlib::field("now", &t::now).template conv<Field_conv::time>(),
                parenlib::field("jitter_tolerance", &t::jitter_tolerance)
                    .template conv<Field_conv::span>());
        }
    };

    // An empty sum whose `now` is the epoch. Validate.Failed when `recency` or
    // `jitter_tolerance` is below zero or NaN (the latter's failure listed first).
    static t create_exn(plinth::Span::t recency, plinth::Span::t jitter_tolerance);
    // Moves `now` to `time` and adds `v`, stamped with the new `now`. A time behind `now` by
    // more than the tolerance raises (see detail::raise_lagging) and changes nothing.
    static void add_exn(t& r, plinth::Time::t time, const value& v);
    // Moves `now` to `time` and returns the sum of the values stamped at or after
    // `now` - `recency`; fails as `add_exn`.
    static value get_sum_exn(t& r, plinth::Time::t time);
    // The record form; the queue prints as "<opaque>".
    static parenlib::Sexp::t sexp_of_t(const t& r) { return parenlib::sexp_of<t>(r); }

private:
    static Validate::t validate(const t& r);
    static void update_now_exn(t& r, plinth::Time::t time);
    static void remove_old(t& r);
};

// ---- implementation ----

template <plinth::Commutative_group::S D>
Validate::t Make<D>::validate(const t& r) {
    const auto pass = [](const auto&) { return Validate::pass; };
    const auto non_negative = [](plinth::Span::t s) {
        return Validate::Time::Span::non_negative(s);
    };
    return Validate::of_list(parenlib::Fields<t>::fold(
        std::vector<Validate::t>{}, Validate::field_folder(r, pass),
        Validate::field_folder(r, pass), Validate::field_folder(r, non_negative),
        Validate::field_folder(r, pass), Validate::field_folder(r, non_negative)));
}

template <plinth::Commutative_group::S D>
typename Make<D>::t Make<D>::create_exn(plinth::Span::t recency, plinth::Span::t jitter_tolerance) {
    t r;
    r.recency = recency;
    r.jitter_tolerance = jitter_tolerance;
    Validate::maybe_raise(validate(r));
    return r;
}

template <plinth::Commutative_group::S D>
void Make<D>::remove_old(t& r) {
    const plinth::Time::t cutoff = plinth::Time::sub(r.now, r.recency);
    while (!plinth::Plinth_queue::is_empty(r.queue) &&
           plinth::Plinth_queue::peek_exn(r.queue).first < cutoff) {
        r.total = D::sub(r.total, plinth::Plinth_queue::dequeue_exn(r.queue).second);
    }
}

template <plinth::Commutative_group::S D>
void Make<D>::update_now_exn(t& r, plinth::Time::t time) {
    if (plinth::Time::diff(r.now, time) > r.jitter_tolerance) {
        detail::raise_lagging(time, r.now, r.jitter_tolerance);
    }
    r.now = plinth::Float::max(r.now, time);
    remove_old(r);
}

template <plinth::Commutative_group::S D>
void Make<D>::add_exn(t& r, plinth::Time::t time, const value& v) {
    update_now_exn(r, time);
    plinth::Plinth_queue::enqueue(r.queue, std::pair{r.now, v});
    r.total = D::add(r.total, v);
}

template <plinth::Commutative_group::S D>
typename Make<D>::value Make<D>::get_sum_exn(t& r, plinth::Time::t time) {
    update_now_exn(r, time);
    return r.total;
}

}  // namespace tolvar::Recent_sum
