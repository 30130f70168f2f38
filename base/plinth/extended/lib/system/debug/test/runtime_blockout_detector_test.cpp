#include "base/plinth/extended/lib/system/debug/runtime_blockout_detector.hpp"

#include <csignal>
#include <cstdio>
#include <string>
#include <string_view>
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

// The lines of `err` that are not reports.
std::string detector_unreported_lines(const std::string& err) {
    std::string rest;
    size_t start = 0;
    for (size_t end; (end = err.find('\n', start)) != std::string::npos; start = end + 1) {
        std::string_view line = std::string_view(err).substr(start, end - start + 1);
        if (!line.starts_with(detector_report)) {
            rest += line;
        }
    }
    return rest + err.substr(start);
}

// The milliseconds of the gaps reported in `err`, added up.
double detector_reported_ms(const std::string& err) {
    double ms = 0;
    for (Span::t gap : detector_reported_gaps(err)) {
        ms += Span::to_ms(gap);
    }
    return ms;
}

// Milliseconds since `start`.
double detector_ms_since(plinth::Time::t start) {
    return Span::to_ms(plinth::Time::diff(plinth::Time::now(), start));
}

// The whole process stopped for a second: a gap of at least that much is reported (a loaded
// machine may stretch it, so there is no upper bound). Each stretch of time is reported once:
// the gaps are apart, so together they last no longer than the child, however loaded the
// machine.
TEST(RuntimeBlockoutDetector, StoppedProcessIsReportedOnce) {
    constexpr double stop_ms = 1000;
    const plinth::Time::t before = plinth::Time::now();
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
    EXPECT_GE(long_gaps(child.err()), 1) << child.err();
    EXPECT_LE(detector_reported_ms(child.err()), detector_ms_since(before)) << child.err();
}

// A child that only sleeps while a detector runs for many ticks, with the limit raised to a
// second: the run lasts well past it, so that gaps measured from the start rather than from
// the last tick would show. A loaded machine may hold the thread up past the limit, yet the
// gaps it reports then are apart, so together they last no longer than the child.
TEST(RuntimeBlockoutDetector, IdleRunReportsOnlyGapsItHad) {
    const plinth::Time::t before = plinth::Time::now();
    plinth_extended::test::stderr_child child([] {
        Detector::detail::start(Detector::default_callback,
                                {.longest_quiet_gap = Span::of_ms(1000)});
        plinth::Time::pause(Span::of_ms(1500));
        std::fputs("done\n", stderr);
    });
    EXPECT_EQ(child.finish(), 0);
    const double lasted_ms = detector_ms_since(before);
    const std::string& err = child.err();
    EXPECT_EQ(detector_unreported_lines(err), "done\n") << err;
    EXPECT_LE(detector_reported_ms(err), lasted_ms) << err;
}

}  // namespace
