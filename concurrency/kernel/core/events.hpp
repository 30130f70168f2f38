#pragma once

// The pending timed events of the scheduler in a heap ordered by due time, and the time up to
// which the clock has been advanced (`now`, which only moves forward). Each event keeps its
// slot in the heap, so removal goes straight to it.

#include <algorithm>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "base/plinth/lib/core/error.hpp"
#include "base/plinth/lib/time/time.hpp"
#include "base/sexp/conv/record.hpp"
#include "base/sexp/core/conv.hpp"
#include "base/sexp/core/exception.hpp"
#include "base/sexp/core/exn_converter.hpp"
#include "base/sexp/core/sexp.hpp"
#include "concurrency/kernel/core/debug.hpp"
#include "concurrency/kernel/objects/kernel_error.hpp"
#include "concurrency/kernel/objects/kernel_object.hpp"

namespace nimbic::Events {

// A time in its text form, or, when the calendar cannot name it (+-inf, beyond its years), as
// seconds since the epoch: a report of far timers must not raise.
inline parenlib::Sexp::t sexp_of_time(plinth::Time::t time) {
    try {
        return plinth::Time::sexp_of_t(time);
    } catch (const parenlib::Invalid_argument&) {
        return parenlib::Conv::sexp_of_float(time);
    }
}

namespace Event {
template <typename V>
struct record final : Kernel_object::t {
    record(plinth::Time::t at, V value) : at(at), value(std::move(value)) {}
    const plinth::Time::t at;
    std::optional<V> value;  // present for the record's whole life but its very end
    // The slot of the event in its heap while it is stored there: its handle.
    std::optional<size_t> heap_element;
};
template <typename V>
constexpr auto describe(parenlib::tag<record<V>>) {
    using R = record<V>;
    return parenlib::record<R>("Events.Event.t", parenlib::field("at", &R::at),
                               parenlib::field("value", &R::value),
                               parenlib::field("heap_element", &R::heap_element).mutable_());
}
// The field reflection stays inside the kernel.
namespace detail {
template <typename V>
using Fields = parenlib::Fields<record<V>>;
}  // namespace detail
template <typename V>
using t = Kernel_object::ref<record<V>>;

template <typename V>
plinth::Time::t at(const t<V>& e) noexcept {
    return e->at;
}
template <typename V>
const V& value(const t<V>& e) noexcept {
    return *e->value;
}
template <typename V, typename F>
parenlib::Sexp::t sexp_of_t(F&& sexp_of_value, const t<V>& e) {
    namespace Sexp = parenlib::Sexp;
    Sexp::t handle =
        e->heap_element
            ? Sexp::list({Sexp::list(
                  {Sexp::list({Sexp::atom("pos"), parenlib::Conv::sexp_of_int(
                                                      static_cast<int64_t>(*e->heap_element))})})})
            : Sexp::list({});
    return Sexp::list({Sexp::list({Sexp::atom("at"), sexp_of_time(e->at)}),
                       Sexp::list({Sexp::atom("value"), sexp_of_value(*e->value)}),
                       Sexp::list({Sexp::atom("heap_element"), std::move(handle)})});
}
}  // namespace Event

// A binary min-heap on the due time; each slot keeps the time next to the event, so ordering
// never reaches into the records, and each event knows its slot.
template <typename V>
struct t {
    struct slot {
        plinth::Time::t at;
        Event::t<V> event;
    };
    explicit t(plinth::Time::t now) : now(now) {}
    t(const t&) = delete;
    t& operator=(const t&) = delete;
    // Events still stored and their values may refer back to each other: break the links.
    ~t() {
        for (slot& s : events) {
            s.event->heap_element.reset();
            s.event->value.reset();
        }
    }
    std::vector<slot> events;
    plinth::Time::t now;

    void place(size_t i, slot s) {
        s.event->heap_element = i;
        events[i] = std::move(s);
    }
    void sift_up(size_t i) {
        slot s = std::move(events[i]);
        while (i > 0) {
            size_t parent = (i - 1) / 2;
            if (!(s.at < events[parent].at)) {
                break;
            }
            place(i, std::move(events[parent]));
            i = parent;
        }
        place(i, std::move(s));
    }
    void sift_down(size_t i) {
        slot s = std::move(events[i]);
        size_t n = events.size();
        for (;;) {
            size_t child = 2 * i + 1;
            if (child >= n) {
                break;
            }
            if (child + 1 < n && events[child + 1].at < events[child].at) {
                ++child;
            }
            if (!(events[child].at < s.at)) {
                break;
            }
            place(i, std::move(events[child]));
            i = child;
        }
        place(i, std::move(s));
    }
    // Takes the slot `i` out and returns its event.
    Event::t<V> take(size_t i) {
        Event::t<V> e = std::move(events[i].event);
        e->heap_element.reset();
        slot last = std::move(events.back());
        events.pop_back();
        if (i < events.size()) {
            plinth::Time::t at = last.at;
            place(i, std::move(last));
            if (i > 0 && at < events[(i - 1) / 2].at) {
                sift_up(i);
            } else {
                sift_down(i);
            }
        }
        return e;
    }
    bool holds(const Event::t<V>& e) const noexcept {
        return e->heap_element && *e->heap_element < events.size() &&
               events[*e->heap_element].event == e;
    }
};
template <typename V>
constexpr auto describe(parenlib::tag<t<V>>) {
    return parenlib::record<t<V>>("Events.t", parenlib::field("events", &t<V>::events),
                                  parenlib::field("now", &t<V>::now).mutable_());
}
namespace detail {
template <typename V>
using Fields = parenlib::Fields<t<V>>;
}  // namespace detail

template <typename V, typename F>
parenlib::Sexp::t sexp_of_t(F&& sexp_of_value, const t<V>& ts);

namespace detail {
// The debug line of an operation: its argument and the record, values shown as "_".
template <typename V>
void log(std::string_view what, const parenlib::Sexp::t& argument, const t<V>& ts) {
    auto hidden = [](const V&) { return parenlib::Sexp::atom("_"); };
    Debug::log_sexp(what, parenlib::Sexp::list({argument, sexp_of_t(hidden, ts)}));
}
}  // namespace detail

template <typename T>
struct Ok {
    T value;
};
struct Not_in_the_future {};
template <typename V>
using add_result = std::variant<Ok<Event::t<V>>, Not_in_the_future>;
enum class remove_result { Removed, Not_present };
// The values of the events popped.
template <typename V>
using advance_result = std::variant<Ok<std::vector<V>>, Not_in_the_future>;

// An empty heap whose clock reads `now`.
template <typename V>
t<V> create(plinth::Time::t now) {
    return t<V>(now);
}

template <typename V>
add_result<V> add(t<V>& ts, plinth::Time::t at, V value) {
    if (Debug::clock()) {
        detail::log("Events.add", sexp_of_time(at), ts);
    }
    if (at <= ts.now) {
        return Not_in_the_future{};
    }
    Event::t<V> e = Kernel_object::make<Event::record<V>>(at, std::move(value));
    ts.events.push_back({at, e});
    ts.sift_up(ts.events.size() - 1);
    return Ok<Event::t<V>>{std::move(e)};
}
template <typename V>
remove_result remove(t<V>& ts, const Event::t<V>& e) {
    if (Debug::clock()) {
        auto hidden = [](const V&) { return parenlib::Sexp::atom("_"); };
        detail::log("Events.remove", Event::sexp_of_t(hidden, e), ts);
    }
    if (!ts.holds(e)) {
        return remove_result::Not_present;
    }
    ts.take(*e->heap_element);
    return remove_result::Removed;
}
// As `advance_clock`, the values going into `due` (emptied first), which the scheduler keeps
// from cycle to cycle: a cycle firing 10^5 timers then neither grows nor faults in a fresh
// array. False, `due` left empty, when `to` is not in the future.
template <typename V>
bool advance_clock_into(t<V>& ts, plinth::Time::t to, std::vector<V>& due) {
    if (Debug::clock()) {
        detail::log("Events.advance_clock", sexp_of_time(to), ts);
    }
    due.clear();
    if (to <= ts.now) {
        return false;
    }
    ts.now = to;
    while (!ts.events.empty() && ts.events.front().at <= to) {
        Event::t<V> e = ts.take(0);
        due.push_back(*e->value);
    }
    std::reverse(due.begin(), due.end());
    return true;
}
// Moves `now` to `to` and pops the events then due; their values come latest first.
template <typename V>
advance_result<V> advance_clock(t<V>& ts, plinth::Time::t to) {
    std::vector<V> due;
    if (!advance_clock_into(ts, to, due)) {
        return Not_in_the_future{};
    }
    return Ok<std::vector<V>>{std::move(due)};
}
template <typename V>
std::optional<Event::t<V>> next_upcoming(const t<V>& ts) {
    return ts.events.empty() ? std::nullopt : std::optional<Event::t<V>>(ts.events.front().event);
}
template <typename V, typename F>
void iter(const t<V>& ts, F&& f) {
    for (const auto& s : ts.events) {
        f(s.event);
    }
}
template <typename V>
bool is_empty(const t<V>& ts) {
    return ts.events.empty();
}
template <typename V>
plinth::Time::t now(const t<V>& ts) noexcept {
    return ts.now;
}
template <typename V, typename F>
parenlib::Sexp::t sexp_of_t(F&& sexp_of_value, const t<V>& ts) {
    namespace Sexp = parenlib::Sexp;
    std::vector<Sexp::t> stored;
    for (const auto& s : ts.events) {
        stored.push_back(Event::sexp_of_t(sexp_of_value, s.event));
    }
    return Sexp::list({Sexp::list({Sexp::atom("events"), Sexp::list(std::move(stored))}),
                       Sexp::list({Sexp::atom("now"), sexp_of_time(ts.now)})});
}
// Raises the error "invariant failed" when a stored event is due or has lost its handle.
template <typename V>
void invariant(const t<V>& ts) {
    try {
        iter(ts, [&](const Event::t<V>& e) {
            if (!ts.holds(e) || !(e->at > ts.now)) {
                throw parenlib::Assert_failure("events", __LINE__, 0);
            }
        });
    } catch (const std::exception&) {
        auto hidden = [](const V&) { return parenlib::Sexp::atom("_"); };
        Kernel_error::failwiths_exn_and("invariant failed", std::current_exception(),
                                        sexp_of_t(hidden, ts));
    }
}

}  // namespace nimbic::Events
