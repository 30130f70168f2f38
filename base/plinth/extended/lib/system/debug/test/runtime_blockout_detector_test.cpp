#include "base/plinth/extended/lib/system/debug/runtime_blockout_detector.hpp"

#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/plinth/extended/lib/system/threads/test/stderr_child.hpp"
#include "base/plinth/lib/system/plinth_thread.hpp"
#include "base/plinth/lib/time/span.hpp"
#include "base/plinth/lib/time/time.hpp"

namespace {

namespace Detector = plinth_extended::Runtime_blockout_detector;
namespace Span = plinth::Span;

constexpr std::string_view detector_report = "tick thread stopped for ";

// The spans of the reports in `err`, one per line that starts as a report does.
std::vector<Span::t> detector_reported_gaps(const std::string& err) {
    std::vector<Span::t> gaps;
    size_t start = 0;
    for (size_t end; (end = err.find('\n', start)) != std::string::npos; start = end + 1) {
        std::string_view line = std::string_view(err).substr(start, end - start);
        if (line.starts_with(detector_report)) {
            gaps.push_back(Span::of_string(line.substr(detector_report.size())));
        }
    }
    return gaps;
}

TEST(RuntimeBlockoutDetector, ReportsOnlyGapsAboveFiftyMilliseconds) {
    struct row {
        double at;  // the wake-up's time, in seconds since the epoch
        bool reported;
    };
    // From 0, a first wake-up at 0.05 is a gap of exactly the 50 ms limit; 0.02 is a step back.
    const row rows[] = {{0.05, false}, {0.06, false}, {0.12, true},  {0.32, true},
                        {0.02, false}, {0.03, false}, {0.0925, true}};
    std::vector<Span::t> reported;
    Detector::detail::ticker ticks{plinth::Time::of_float(0.0), Span::of_ms(50),
                                   [&](Span::t gap) { reported.push_back(gap); }};
    std::vector<Span::t> expected;
    double last = 0.0;
    for (const row& r : rows) {
        ticks.tick(plinth::Time::of_float(r.at));
        if (r.reported) {
            expected.push_back(r.at - last);
        }
        last = r.at;
    }
    ASSERT_EQ(reported.size(), expected.size());
    for (size_t i = 0; i < reported.size(); ++i) {
        EXPECT_NEAR(Span::to_ms(reported[i]), Span::to_ms(expected[i]), 1e-9) << i;
    }
}

TEST(RuntimeBlockoutDetector, DefaultCallbackWritesTheSpan) {
    plinth_extended::test::stderr_child child(
        [] { Detector::default_callback(Span::of_ms(62.3)); });
    EXPECT_EQ(child.finish(), 0);
    EXPECT_EQ(child.err(), "tick thread stopped for 62.3ms\n");
}

// The whole process stopped for a second: one gap of at least that much is reported (a loaded
// machine may stretch it, so there is no upper bound). A second is longer than any delay a
// loaded machine adds to a thread that wakes every 10 ms, so no other gap reaches it.
TEST(RuntimeBlockoutDetector, StoppedProcessIsReportedOnce) {
    constexpr double stop_ms = 1000;
    plinth_extended::test::stderr_child child([] {
        Detector::start();
        std::fputs("started\n", stderr);
        std::fflush(stderr);
        plinth::Plinth_thread::block_forever();
    });
    ASSERT_TRUE(child.read_until(
        [](const std::string& err) { return err.find("started\n") != std::string::npos; }));
    child.stop();
    plinth::Time::pause(Span::of_ms(stop_ms));
    child.send(SIGCONT);
    auto long_gaps = [](const std::string& err) {
        int n = 0;
        for (Span::t gap : detector_reported_gaps(err)) {
            n += gap >= Span::of_ms(stop_ms) ? 1 : 0;
        }
        return n;
    };
    EXPECT_TRUE(child.read_until([&](const std::string& err) { return long_gaps(err) > 0; }));
    child.send(SIGKILL);
    child.finish();
    EXPECT_EQ(long_gaps(child.err()), 1) << child.err();
}

// A child that only sleeps while a detector runs for many ticks: nothing is reported. The
// limit is raised to a second, longer than any delay a loaded machine running many tests on few
// cores adds to a thread that wakes every 10 ms, yet the run lasts well past it, so that gaps
// measured from the start rather than from the last tick would show.
TEST(RuntimeBlockoutDetector, IdleRunReportsNothing) {
    plinth_extended::test::stderr_child child([] {
        Detector::detail::start(Detector::default_callback,
                                {.longest_quiet_gap = Span::of_ms(1000)});
        plinth::Time::pause(Span::of_ms(1500));
        std::fputs("done\n", stderr);
    });
    EXPECT_EQ(child.finish(), 0);
    EXPECT_EQ(child.err(), "done\n");
}

}  // namespace
