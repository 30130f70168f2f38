/*
 * Fires handlers at set times from one detached thread per timer. Callers add, remove or
 * reschedule events in a heap ordered by time, and the thread sleeps until the earliest is due.
 * One mutex guards the heap, the status and the fields of the events; one condition serves both to
 * wake the thread and to tell `deactivate` that it has stopped. The mutex is let go while a
 * handler runs, so handlers may change the timer they are called from. Status only moves from
 * Activated through Deactivating to Deactivated, and changes to the heap are refused once it has
 * left the first.
 */
#include "base/plinth/lib/system/timer.hpp"

#include <cmath>
#include <cstdio>
#include <thread>

#include "base/plinth/lib/core/exn.hpp"
#include "base/plinth/lib/core/exn_report.hpp"
#include "base/plinth/lib/core/plinth_printf.hpp"
#include "base/plinth/lib/numbers/float.hpp"

namespace plinth::Timer {

namespace {

// `wrap_update` stores what its change returns, so a change with no result returns this.
constexpr std::monostate unit;

// Zero and infinity are allowed. NaN needs its own test because `span < 0.0` is false for it.
void check_span(const char* name, Span::t span) {
    if (span < 0.0) {
        Plinth_printf::invalid_argf("Timer.%s: span < 0", name);
    }
    // A NaN period would make an event due at every turn of the thread.
    if (std::isnan(span)) {
        Plinth_printf::invalid_argf("Timer.%s: span is nan", name);
    }
}

// A ratio without an interval is ignored, even one out of range.
interval get_interval_param(const char* name, const add_options& o) {
    if (!o.interval) {
        return No_interval{};
    }
    check_span(name, *o.interval);
    if (!o.max_ratio) {
        return Every{*o.interval};
    }
    // NaN is outside too: its period would be NaN, due at every turn of the thread.
    if (!(*o.max_ratio >= 0.0 && *o.max_ratio <= 1.0)) {
        Plinth_printf::invalid_argf("Timer.%s: max_ratio not in range [0.0, 1.0]", name);
    }
    return Every_randomized{*o.interval, *o.max_ratio};
}

// None for an empty heap. The caller holds the mutex.
std::optional<Time::t> top_time(const timer_record& r) {
    std::optional<event> e = Heap::top(r.events);
    return e ? std::optional((*e)->time) : std::nullopt;
}

// Runs `change` holding the mutex, then wakes the timer thread when the earliest event became
// earlier (or the heap was empty). A change that raises has changed nothing.
template <typename F>
auto wrap_update(timer_record& r, F&& change) {
    return Mutex0::critical_section(r.mutex, [&] {
        std::optional<Time::t> before = top_time(r);
        auto result = change();
        std::optional<Time::t> after = top_time(r);
        // With the top at 10, adding 5 wakes the thread and adding 12 does not. When the top moves
        // later or is removed no wake is needed: the thread wakes at the old time, looks again and
        // sleeps on.
        if (after && (!before || *after < *before)) {
            Mutex0::broadcast(r.wakeup);
        }
        return result;
    });
}

// Called with the mutex held, so the status cannot change before the update that follows.
void ensure_activated(const timer_record& r, const char* message) {
    if (r.status != timer_status::Activated) {
        throw parenlib::Failure(message);
    }
}

// The event's timer. A timer that is gone was deactivated (its thread keeps it until then).
t live_timer(const event& e, const char* deactivated) {
    // The pointer returned also keeps the timer alive until the caller is done with it.
    t timer = e->timer.lock();
    if (timer == nullptr) {
        throw parenlib::Failure(deactivated);
    }
    return timer;
}

// read() under the timer's mutex; once the timer is gone nothing else changes the event.
template <typename F>
auto read_event(const event& e, F&& read) {
    t timer = e->timer.lock();
    return timer ? Mutex0::critical_section(timer->mutex, read) : read();
}

// The timer thread: called holding the mutex, returns with it released.
void run_timer(const t& timer) {
    timer_record& r = *timer;
    // The mutex is held at the top of each turn. It is given up only inside the two waits and
    // around a handler.
    Mutex0::lock(r.mutex);
    for (;;) {
        // Tested before the heap, so events already due are not fired once deactivation has begun.
        if (r.status == timer_status::Deactivating) {
            r.status = timer_status::Deactivated;
            Mutex0::broadcast(r.wakeup);
            Mutex0::unlock(r.mutex);
            return;
        }
        std::optional<event> next = Heap::top(r.events);
        if (!next) {
            // After a wait the loop starts over, since the status or the top of the heap may have
            // changed meanwhile.
            Mutex0::condition_wait(r.wakeup, r.mutex);
            r.now = Time::now();
            continue;
        }
        event e = *next;
        // `r.now` is refreshed only after a wait, so events due together fire without one: at
        // 10.0, those for 9.8 and 9.9 fire and one for 10.05 waits.
        if (e->time > r.now) {
            Mutex0::unix_condition_timedwait(r.wakeup, r.mutex, e->time);
            r.now = Time::now();
            continue;
        }
        // The heap is brought up to date before the handler runs. A one-shot event is then already
        // unscheduled, and a periodic one carries its next time and can be removed or rescheduled
        // from its own handler.
        if (std::holds_alternative<No_interval>(e->interval)) {
            Heap::remove(*e->heap_element);
            e->heap_element.reset();
        } else {
            if (const auto* every = std::get_if<Every>(&e->interval)) {
                // Counted from now and not from the due time, so missed periods are not made up:
                // due at 10.0, fired at 10.3 with a period of 1, next at 11.3.
                e->time = r.now + every->span;
            } else {
                const auto& rnd = std::get<Every_randomized>(e->interval);
                // With `x` from 0 to 2, the last factor below runs from -1 to 1. For a span of 10,
                // a ratio of 0.2 and x = 0.5, the next time is now + 10 - 1.
                double x = Plinth_random::State::float_(r.random, 2.0);
                // An endless period stays endless: its spread (inf times 0) is no number.
                e->time = std::isinf(rnd.span)
                              ? rnd.span
                              : r.now + rnd.span + rnd.span * rnd.max_ratio * (x - 1.0);
            }
            // The time was changed in place, so the heap must reorder the event before it is used
            // again.
            Heap::update(*e->heap_element, e);
        }
        Time::t now = r.now;
        // A slow handler delays the other events but not the callers. It must not deactivate its
        // own timer: the thread would wait for itself.
        Mutex0::unlock(r.mutex);
        // An exception that left the thread's function would end the process.
        try {
            // Called in place, `e` held: a periodic handler keeps its state between firings.
            e->handler(e, now);
        } catch (...) {
            std::fputs(parenlib::format("Timer.run: Exception in event handler: %s\n",
                                        Exn::to_string_for_report(std::current_exception()))
                           .c_str(),
                       stderr);
            std::fflush(stderr);
        }
        Mutex0::lock(r.mutex);
    }
}

}  // namespace

timer_record::~timer_record() {
    // Callers may still hold events, so their places in this heap are cleared while it still
    // exists: a destructor's body runs before the members go.
    Heap::iter(events, [](const event& e) { e->heap_element.reset(); });
}

t create(create_options o) {
    // The thread holds a share of this record, so dropping every other reference does not stop it;
    // only `deactivate` does.
    auto timer = std::make_shared<timer_record>(timer_record{
        .status = timer_status::Activated,
        .events = Heap::create<event>(
            [](const event& a, const event& b) {
                return static_cast<int>(Float::compare(a->time, b->time));
            },
            {.min_size = o.min_heap_size}),
        .mutex = Mutex0::create(),
        .wakeup = Mutex0::condition(),
        .now = Time::now(),
        .random = Plinth_random::State::copy(Plinth_random::State::default_()),
    });
    // Started on the platform directly: a timer does not count as a created thread.
    std::thread([timer] { run_timer(timer); }).detach();
    return timer;
}

event add_abs(const t& timer, handler h, Time::t time, add_options o) {
    interval iv = get_interval_param("add_abs", o);
    // Infinity passes and means an event that does not come due.
    if (std::isnan(time)) {
        Plinth_printf::invalid_argf("Timer.add_abs: time is nan");
    }
    return wrap_update(*timer, [&] {
        ensure_activated(*timer, "Timer.add_abs: timer deactivated");
        // The place in the heap is known only after the push, so it starts empty and is filled in
        // before the mutex is released.
        auto e = std::make_shared<event_record>(
            event_record{time, iv, std::move(h), timer, std::nullopt});
        e->heap_element = Heap::push(timer->events, e);
        return e;
    });
}

event add(const t& timer, handler h, Span::t span, add_options o) {
    // Read first, so that the span counts from the moment of the call.
    Time::t now = Time::now();
    check_span("add", span);
    return add_abs(timer, std::move(h), now + span, o);
}

// Does nothing for an event that has fired or was removed before. A handler already under way is
// not waited for.
void remove(const event& e) {
    t timer = live_timer(e, "Timer.remove: timer deactivated");
    wrap_update(*timer, [&] {
        ensure_activated(*timer, "Timer.remove: timer deactivated");
        if (e->heap_element) {
            Heap::remove(*e->heap_element);
            e->heap_element.reset();
        }
        return unit;
    });
}

// The options replace the old interval, so leaving them out turns a periodic event into a one-shot
// one.
void reschedule(const event& e, Span::t span, add_options o) {
    check_span("reschedule", span);
    interval iv = get_interval_param("reschedule", o);
    t timer = live_timer(e, "Timer.reschedule: timer deactivated");
    wrap_update(*timer, [&] {
        ensure_activated(*timer, "Timer.reschedule: timer deactivated");
        if (!e->heap_element) {
            throw parenlib::Failure("Timer.reschedule: event not scheduled");
        }
        e->time += span;
        e->interval = iv;
        Heap::update(*e->heap_element, e);
        return unit;
    });
}

// Waits for a handler under way to finish. Several threads may call it: the first asks the thread
// to stop and the others only wait. Once the timer is deactivated it returns at once.
void deactivate(const t& timer) {
    timer_record& r = *timer;
    Mutex0::critical_section(r.mutex, [&] {
        if (r.status == timer_status::Activated) {
            r.status = timer_status::Deactivating;
            Mutex0::broadcast(r.wakeup);
        }
        while (r.status != timer_status::Deactivated) {
            Mutex0::condition_wait(r.wakeup, r.mutex);
        }
    });
}

// Counts scheduled events only, including those left behind by a deactivation.
int64_t size(const t& timer) {
    return Mutex0::critical_section(timer->mutex, [&] { return Heap::length(timer->events); });
}

bool is_activated(const t& timer) {
    return Mutex0::critical_section(timer->mutex,
                                    [&] { return timer->status == timer_status::Activated; });
}

// Null once the timer is gone. No mutex is needed, as the link is set when the event is made and
// not changed here.
t get_timer(const event& e) {
    return e->timer.lock();
}

// For a one-shot event that has fired, this is still the time it was due.
Time::t get_event_time(const event& e) {
    return read_event(e, [&] { return e->time; });
}

interval get_event_interval(const event& e) {
    return read_event(e, [&] { return e->interval; });
}

}  // namespace plinth::Timer
