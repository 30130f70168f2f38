/*
 * Reports wake-ups that come too late: a thread sleeps for one tick, reads the clock and passes
 * the time to its ticker, which calls the callback when the gap exceeds the limit.
 */
#include "base/plinth/extended/lib/system/debug/runtime_blockout_detector.hpp"

#include <cstdio>
#include <string>
#include <utility>

#include "base/plinth/lib/system/plinth_thread.hpp"
#include "base/sexp/core/format.hpp"

namespace plinth_extended::Runtime_blockout_detector {

void default_callback(plinth::Span::t gap) {
    std::string text =
        parenlib::format("tick thread stopped for %s\n", plinth::Span::to_string(gap));
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

void detail::ticker::tick(plinth::Time::t now) {
    plinth::Span::t gap = plinth::Time::diff(now, last);
    // Stored before the callback runs, so the callback's own time counts in the next gap: with the
    // default limit, one that takes 60 ms is itself reported.
    last = now;
    if (gap > longest_quiet_gap) {
        cb(gap);
    }
}

void detail::start(callback cb, settings s) {
    ticker state{plinth::Time::now(), s.longest_quiet_gap, std::move(cb)};
    plinth::Plinth_thread::create(
        [tick = s.tick](ticker ticks) {
            for (;;) {
                plinth::Time::pause(tick);
                ticks.tick(plinth::Time::now());
            }
        },
        std::move(state));
}

void start(callback cb) {
    detail::start(std::move(cb), {});
}

}  // namespace plinth_extended::Runtime_blockout_detector
