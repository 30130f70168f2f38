/*
 * Starts a thread that sleeps 10 ms at a time and calls back when more than 50 ms lie between two
 * wake-ups. The state moves into that thread, which alone touches it afterwards.
 */
#include "base/plinth/extended/lib/system/runtime_blockout_detector.hpp"

#include <cstdio>
#include <string>
#include <utility>

#include "base/plinth/lib/system/plinth_thread.hpp"
#include "base/sexp/format.hpp"

namespace plinth_extended::Runtime_blockout_detector {

namespace {

constexpr plinth::Span::t tick_every = plinth::Span::of_ms(10.0);
// The gap includes the sleep itself: waking after 45 ms stays silent, after 60 ms is reported.
constexpr plinth::Span::t longest_quiet_gap = plinth::Span::of_ms(50.0);

}  // namespace

void default_callback(plinth::Span::t gap) {
    std::string text =
        parenlib::format("tick thread stopped for %s\n", plinth::Span::to_string(gap));
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

void detail::ticker::tick(plinth::Time::t now) {
    plinth::Span::t gap = plinth::Time::diff(now, last);
    // Moved on before the callback runs, so time spent in the callback counts towards the next
    // gap.
    last = now;
    if (gap > longest_quiet_gap) {
        cb(gap);
    }
}

void start(callback cb) {
    detail::ticker state{plinth::Time::now(), std::move(cb)};
    plinth::Plinth_thread::create(
        [](detail::ticker ticks) {
            for (;;) {
                plinth::Time::pause(tick_every);
                ticks.tick(plinth::Time::now());
            }
        },
        std::move(state));
}

}  // namespace plinth_extended::Runtime_blockout_detector
