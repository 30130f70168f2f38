#pragma once

// A background thread that wakes every 10 ms and reports when much more time than that has
// passed since its previous wake-up. With no runtime lock shared by all threads, a long gap
// means the process as a whole did not run (stopped, or starved of processor time); one thread
// holding a lock of its own does not show. Nor does a blocked scheduler: a job that computes for
// long, or blocks in a system call, stops the scheduler's thread alone while this one ticks on;
// this library does not link the scheduler, so no tick is posted through it.

#include <functional>

#include "base/plinth/lib/time/span.hpp"
#include "base/plinth/lib/time/time.hpp"

namespace plinth_extended::Runtime_blockout_detector {

using callback = std::function<void(plinth::Span::t)>;

// Writes "tick thread stopped for <span>\n" on standard error and flushes it.
void default_callback(plinth::Span::t gap);

// Starts one more tick thread, never stopped, calling `cb` on the tick thread with each gap
// between two wake-ups above 50 ms (the gap includes the 10 ms sleep).
void start(callback cb = default_callback);

namespace detail {
// How often the tick thread wakes, and the longest gap it lets pass without a report; `start`
// uses these values, tests may take a longer gap where a loaded machine would add noise.
struct settings {
    plinth::Span::t tick = plinth::Span::of_ms(10.0);
    plinth::Span::t longest_quiet_gap = plinth::Span::of_ms(50.0);
};
// The tick thread's state: the time of its last wake-up (at first, what `start` read).
struct ticker {
    plinth::Time::t last;
    plinth::Span::t longest_quiet_gap;
    callback cb;
    // One wake-up at `now`: reports the gap since the last one when it is longer than
    // `longest_quiet_gap`. The wall clock is read, so a step forward is a gap and a step back
    // is not.
    void tick(plinth::Time::t now);
};
void start(callback cb, settings s);
}  // namespace detail

}  // namespace plinth_extended::Runtime_blockout_detector
