#pragma once

// Functions run at given times on a thread of the timer's own. The thread sleeps until the
// earliest event is due, calls its handler without holding the timer's mutex, and schedules a
// periodic event again from the moment it saw it due.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <variant>

#include "base/plinth/lib/lists/heap.hpp"
#include "base/plinth/lib/lists/plinth_random.hpp"
#include "base/plinth/lib/os/mutex0.hpp"
#include "base/plinth/lib/time/span.hpp"
#include "base/plinth/lib/time/time.hpp"

namespace plinth::Timer {

enum class timer_status { Activated, Deactivating, Deactivated };

struct No_interval {
    bool operator==(const No_interval&) const = default;
};
struct Every {
    Span::t span;
    bool operator==(const Every&) const = default;
};
// The period lies within max_ratio * span of span.
struct Every_randomized {
    Span::t span;
    double max_ratio;
    bool operator==(const Every_randomized&) const = default;
};
using interval = std::variant<No_interval, Every, Every_randomized>;

struct timer_record;
struct event_record;
// A timer and an event; copies refer to the same one.
using t = std::shared_ptr<timer_record>;
using event = std::shared_ptr<event_record>;
using handler = std::function<void(const event&, Time::t)>;

struct event_record {
    Time::t time;
    Timer::interval interval;
    Timer::handler handler;
    // The owner; events do not keep their timer alive.
    std::weak_ptr<timer_record> timer;
    // Present while the event is in its timer's heap.
    std::optional<Heap::heap_el<event>> heap_element;
};

struct timer_record {
    timer_status status = timer_status::Activated;
    Heap::t<event> events;
    Mutex0::t mutex = Mutex0::create();
    Mutex0::condition wakeup;
    // The time the timer thread last read.
    Time::t now;
    // Draws the randomised periods; split from the default state at creation, so the timer
    // thread never shares a generator with other threads.
    Plinth_random::State::t random;
    // Events still scheduled hold their heap entries, which hold them: let them go.
    ~timer_record();
};

struct create_options {
    int64_t min_heap_size = 1000;
};
// A new activated timer whose thread has been started.
t create(create_options o = {});

struct add_options {
    std::optional<double> max_ratio = std::nullopt;
    std::optional<Span::t> interval = std::nullopt;
};
// An event due `span` from now.
event add(const t& timer, handler h, Span::t span, add_options o = {});
// An event due at `time`.
event add_abs(const t& timer, handler h, Time::t time, add_options o = {});
// The event will not fire again.
void remove(const event& e);
// Moves the event `span` later than its scheduled time and replaces its interval.
void reschedule(const event& e, Span::t span, add_options o = {});
// Returns once the timer thread has stopped; not from one of the timer's own handlers.
void deactivate(const t& timer);
int64_t size(const t& timer);
bool is_activated(const t& timer);
// The event's timer; null once the timer, deactivated, is gone.
t get_timer(const event& e);
Time::t get_event_time(const event& e);
interval get_event_interval(const event& e);

}  // namespace plinth::Timer
