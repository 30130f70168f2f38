#pragma once

// Values stamped with the time they were added, oldest first, from which the caller takes
// those whose age has reached the queue's recency threshold. Time comes from the caller; an
// enqueue earlier than the latest one is refused. A persistent value: every operation returns a
// new queue and leaves its argument valid, the versions sharing their element queue.
//
// Forms: the S-expression record "time_queue.t" and the binary form in time_queue_bin.hpp,
// both showing the persistent queue as it is held.

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "base/plinth/lib/numbers/float.hpp"
#include "base/plinth/lib/time/span.hpp"
#include "base/plinth/lib/time/time.hpp"
#include "base/plinth/lib/utility/fqueue.hpp"
#include "base/sexp/conv/record.hpp"
#include "base/sexp/core/conv_error.hpp"
#include "base/sexp/core/exception.hpp"
#include "base/sexp/core/sexp.hpp"
#include "domain/market/field_conv.hpp"

namespace tolvar::Time_queue {

template <typename V>
using element = std::pair<V, plinth::Time::t>;

namespace detail {
template <typename V>
struct fields {
    std::optional<plinth::Time::t> latest_time_seen;  // of the latest enqueue
    plinth::Span::t recency_threshold = 0.0;
    plinth::Fqueue::t<element<V>> queue;  // stamps never decrease front to back
};
struct access;
}  // namespace detail

// Abstract: only this module's operations reach the fields; callers read the threshold
// through `recency_threshold`.
template <typename V>
class t {
    friend struct detail::access;
    explicit t(detail::fields<V> f) : fields_(std::move(f)) {}
    detail::fields<V> fields_;
};

namespace detail {
struct access {
    template <typename V>
    static const fields<V>& of(const t<V>& q) {
        return q.fields_;
    }
    template <typename V>
    static t<V> make(fields<V> f) {
        return t<V>(std::move(f));
    }
};

// An enqueue at a time earlier than the latest one; callers meet it through its form,
// (time_queue.Time_queue_enqueue_with_decreased_now (latest_time_seen <time>) (now <time>)).
class Time_queue_enqueue_with_decreased_now : public parenlib::Exception {
public:
    Time_queue_enqueue_with_decreased_now(plinth::Time::t latest_time_seen, plinth::Time::t now)
        : latest_time_seen_(latest_time_seen), now_(now) {}
    plinth::Time::t latest_time_seen() const { return latest_time_seen_; }
    plinth::Time::t now() const { return now_; }

private:
    plinth::Time::t latest_time_seen_;
    plinth::Time::t now_;
};
}  // namespace detail

// An empty queue; any threshold is accepted.
template <typename V>
t<V> create(plinth::Span::t recency_threshold) {
    return detail::access::make(detail::fields<V>{std::nullopt, recency_threshold, {}});
}
// The queue with (v, now) at the back; raises when `now` is before the latest enqueue (equal times
// pass; NaN never counts as before).
template <typename V>
t<V> enqueue(const t<V>& q, V v, plinth::Time::t now);
// The oldest element, whatever its age.
template <typename V>
std::optional<element<V>> peek(const t<V>& q) {
    return plinth::Fqueue::top(detail::access::of(q).queue);
}
template <typename V>
plinth::Span::t recency_threshold(const t<V>& q) {
    return detail::access::of(q).recency_threshold;
}
// When the oldest element's age at `now` has reached the threshold: the queue without it, and
// the element. `now` is not recorded.
template <typename V>
std::optional<std::pair<t<V>, element<V>>> dequeue_old(const t<V>& q, plinth::Time::t now);
// The queue without every old element at its front.
template <typename V>
t<V> dequeue_all_old(t<V> q, plinth::Time::t now);
template <typename V>
std::vector<element<V>> to_list(const t<V>& q) {
    return plinth::Fqueue::to_list(detail::access::of(q).queue);
}
template <typename V>
int64_t length(const t<V>& q) {
    return plinth::Fqueue::length(detail::access::of(q).queue);
}
// By latest time (a queue that has seen none after one that has), threshold, then elements
// front first (values by `cmp`, then stamps); floats in their total order.
template <typename V, typename Cmp>
int compare(Cmp cmp, const t<V>& a, const t<V>& b);
template <typename V, typename F>
parenlib::Sexp::t sexp_of_t(F sexp_of_value, const t<V>& q);
template <typename F>
auto t_of_sexp(F value_of_sexp, const parenlib::Sexp::t& s);

// ---- implementation ----

namespace detail {
// Registers the refusal's form.
void init();

inline constexpr std::string_view location = "time_queue.t";
struct raw_conv {
    static parenlib::Sexp::t sexp_of(const parenlib::Sexp::t& s) { return s; }
    static parenlib::Sexp::t of_sexp(const parenlib::Sexp::t& s) { return s; }
};
// The record with its element queue left as an S-expression, read by the caller.
struct record_form {
    std::optional<plinth::Time::t> latest_time_seen;
    plinth::Span::t recency_threshold = 0.0;
    parenlib::Sexp::t queue;
};
constexpr auto describe(parenlib::tag<record_form>) {
    return parenlib::record<record_form>(
        location,
        parenlib::field("latest_time_seen", &record_form::latest_time_seen)
            .conv<Field_conv::time_option>(),
        parenlib::field("recency_threshold", &record_form::recency_threshold)
            .conv<Field_conv::span>(),
        parenlib::field("queue", &record_form::queue).conv<raw_conv>());
}
}  // namespace detail

template <typename V>
t<V> enqueue(const t<V>& q, V v, plinth::Time::t now) {
    const detail::fields<V>& f = detail::access::of(q);
    if (f.latest_time_seen && now < *f.latest_time_seen) {
        throw detail::Time_queue_enqueue_with_decreased_now(*f.latest_time_seen, now);
    }
    return detail::access::make(detail::fields<V>{
        now, f.recency_threshold, plinth::Fqueue::enqueue(f.queue, element<V>{std::move(v), now})});
}

template <typename V>
std::optional<std::pair<t<V>, element<V>>> dequeue_old(const t<V>& q, plinth::Time::t now) {
    const detail::fields<V>& f = detail::access::of(q);
    auto front = plinth::Fqueue::dequeue(f.queue);
    if (!front || !(plinth::Time::diff(now, front->first.second) >= f.recency_threshold)) {
        return std::nullopt;
    }
    return std::pair{detail::access::make(detail::fields<V>{f.latest_time_seen, f.recency_threshold,
                                                            std::move(front->second)}),
                     std::move(front->first)};
}

template <typename V>
t<V> dequeue_all_old(t<V> q, plinth::Time::t now) {
    while (auto next = dequeue_old(q, now)) {
        q = std::move(next->first);
    }
    return q;
}

template <typename V, typename Cmp>
int compare(Cmp cmp, const t<V>& x, const t<V>& y) {
    if (&x == &y) {
        return 0;
    }
    const detail::fields<V>& a = detail::access::of(x);
    const detail::fields<V>& b = detail::access::of(y);
    if (a.latest_time_seen.has_value() != b.latest_time_seen.has_value()) {
        return a.latest_time_seen ? -1 : 1;
    }
    if (a.latest_time_seen) {
        if (int c =
                static_cast<int>(plinth::Float::compare(*a.latest_time_seen, *b.latest_time_seen));
            c != 0) {
            return c;
        }
    }
    if (int c = static_cast<int>(plinth::Float::compare(a.recency_threshold, b.recency_threshold));
        c != 0) {
        return c;
    }
    return plinth::Fqueue::compare(
        [&](const element<V>& x, const element<V>& y) {
            if (int c = cmp(x.first, y.first); c != 0) {
                return c;
            }
            return static_cast<int>(plinth::Float::compare(x.second, y.second));
        },
        a.queue, b.queue);
}

template <typename V, typename F>
parenlib::Sexp::t sexp_of_t(F sexp_of_value, const t<V>& x) {
    const detail::fields<V>& q = detail::access::of(x);
    const detail::record_form r{
        q.latest_time_seen, q.recency_threshold,
        plinth::Fqueue::sexp_of_t(
            [&](const element<V>& e) {
                return parenlib::Sexp::list(
                    {sexp_of_value(e.first), plinth::Time::sexp_of_t(e.second)});
            },
            q.queue)};
    return parenlib::sexp_of(r);
}

template <typename F>
auto t_of_sexp(F value_of_sexp, const parenlib::Sexp::t& s) {
    using V = decltype(value_of_sexp(s));
    const auto r = parenlib::derived_of_sexp<detail::record_form>(s);
    auto read_element = [&](const parenlib::Sexp::t& e) {
        if (!e.is_list() || e.items().size() != 2) {
            parenlib::Conv_error::tuple_of_size_n_expected(detail::location, 2, e);
        }
        return element<V>{value_of_sexp(e.items()[0]), plinth::Time::t_of_sexp(e.items()[1])};
    };
    // The element list front first, as the writer shows it.
    plinth::Fqueue::t<element<V>> queue;
    for (element<V>& e : parenlib::Conv::list_of_sexp(read_element, r.queue)) {
        queue = plinth::Fqueue::enqueue(queue, std::move(e));
    }
    return detail::access::make(
        detail::fields<V>{r.latest_time_seen, r.recency_threshold, std::move(queue)});
}

}  // namespace tolvar::Time_queue
