/*
 * Tests the clock bindings in two ways. Live clocks are checked only against loose bounds, since
 * their readings vary, while the interval and cost calculations get fake clocks passed in as
 * callables, which makes their results exact. The cycle counter is tested last, for order and for
 * wraparound.
 */
#include "base/plinth/extended/lib/system/bench/posix_clock.hpp"

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/plinth/lib/core/test/test_util.hpp"

namespace {

namespace Pc = plinth_extended::Posix_clock;
using plinth::Or_error::ok_exn;
using plinth::test::raised;

TEST(PosixClock, AllClocksInOrderWithTheirNames) {
    const std::vector<std::string> names = {"Realtime", "Monotonic", "Process_cpu",
                                            "Process_thread"};
    ASSERT_EQ(Pc::all().size(), names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        // The enum values must equal their positions, 0 to 3; the cost test below also uses them
        // as vector indexes.
        EXPECT_EQ(static_cast<std::size_t>(Pc::all()[i]), i);
        EXPECT_EQ(Pc::to_string(Pc::all()[i]), names[i]);
    }
}

TEST(PosixClock, ReadingsOfEveryClock) {
    const auto gettime = ok_exn(Pc::gettime());
    const auto getres = ok_exn(Pc::getres());
    const auto min_interval = ok_exn(Pc::min_interval());
    for (Pc::t clock : Pc::all()) {
        SCOPED_TRACE(Pc::to_string(clock));
        const int64_t first = gettime(clock);
        const int64_t second = gettime(clock);
        EXPECT_GT(first, 0);
        // The wall clock may be set back; the others never go back.
        if (clock != Pc::t::Realtime) {
            EXPECT_LE(first, second);
        }
        const int64_t res = getres(clock);
        EXPECT_GE(res, 1);
        EXPECT_LT(res, 1'000'000);
        const int64_t step = min_interval(clock);
        // The smallest step seen between readings cannot be finer than the resolution the clock
        // reports.
        EXPECT_GE(step, res);
        EXPECT_LT(step, 1'000'000);
    }
}

TEST(PosixClock, AClockOutsideTheFourCasesIsRefused) {
    // The cases are 0 to 3, so 4 is the first value past them.
    const auto bogus = static_cast<Pc::t>(4);
    EXPECT_EQ(raised([&] { ok_exn(Pc::gettime())(bogus); }), "(Failure\"invalid Clock.t\")");
    EXPECT_EQ(raised([&] { Pc::to_string(bogus); }), "(Failure\"invalid Clock.t\")");
}

TEST(PosixClock, MinIntervalOfInjectedClocks) {
    struct row {
        const char* what;
        int64_t step;  // between consecutive readings
        std::string expected;
    };
    // The first two rows sit on either side of the limit: 999999 ns is still returned, 1000000 ns
    // is already refused. A zero step also checks that the search gives up on a stopped clock.
    const std::vector<row> rows = {
        {"a step just below a millisecond", 999'999, "999999"},
        {"a one-millisecond step", 1'000'000,
         "(Failure\"unable to calculate min_interval for Process_thread\")"},
        {"a coarser step", 4'000'000,
         "(Failure\"unable to calculate min_interval for Process_thread\")"},
        {"a clock that never advances", 0,
         "(Failure\"unable to calculate min_interval for Process_thread\")"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        int64_t now = 0;
        auto fake = [&](Pc::t) { return now += r.step; };
        int64_t step = 0;
        // Holds either the error text or, when nothing was raised, the number found, so one
        // expected column serves both kinds of row.
        std::string outcome =
            raised([&] { step = Pc::detail::min_interval(fake, Pc::t::Process_thread); });
        if (outcome == "no exception") {
            outcome = std::to_string(step);
        }
        EXPECT_EQ(outcome, r.expected);
    }
}

TEST(PosixClock, MeanGettimeCostTimesTheMeasuredClockWithTheOther) {
    std::vector<int64_t> reads_per_clock(4, 0);
    int64_t now = 0;
    auto gettime = [&](Pc::t c) {
        ++reads_per_clock[static_cast<std::size_t>(c)];
        // Each read of either clock moves the shared time on by 3 ns. The 10000000 measured reads
        // plus the closing Monotonic read take 30000003 ns, which divided by 10000000 gives 3 as
        // an integer.
        return now += 3;
    };
    // Only Process_cpu is fine-grained here, and the call still succeeds: a coarse resolution on
    // the two clocks passed in does not matter.
    auto getres = [](Pc::t c) { return c == Pc::t::Process_cpu ? 1 : 1000; };
    EXPECT_EQ(Pc::detail::mean_gettime_cost(getres, gettime, Pc::t::Realtime, Pc::t::Monotonic), 3);
    EXPECT_EQ(reads_per_clock, (std::vector<int64_t>{10'000'000, 2, 0, 0}));
}

TEST(PosixClock, MeanGettimeCostAssertsOnACoarseProcessClockBeforeReading) {
    int64_t reads = 0;
    auto gettime = [&](Pc::t) { return ++reads; };
    auto getres = [](Pc::t c) { return c == Pc::t::Process_cpu ? 1000 : 1; };
    EXPECT_EQ(raised<parenlib::Assert_failure>([&] {
                  Pc::detail::mean_gettime_cost(getres, gettime, Pc::t::Monotonic,
                                                Pc::t::Monotonic);
              }),
              "posix_clock");
    // No reads means the resolution was checked before the long measuring loop began.
    EXPECT_EQ(reads, 0);
}

TEST(PosixClock, CycleCounter) {
    int64_t previous = Pc::Cycle_counter::rdtsc();
    EXPECT_GE(previous, 0);
    for (int i = 0; i < 1000; ++i) {
        const int64_t next = Pc::Cycle_counter::rdtsc();
        ASSERT_GE(next, previous);
        previous = next;
    }
    struct row {
        int64_t a, b, expected;
    };
    // The differences live in 63 bits, from -2^62 to 2^62 - 1, and wrap at the ends: min - 1
    // becomes max, and max - (-1) = 2^62 becomes min.
    const int64_t max = (int64_t{1} << 62) - 1;
    const int64_t min = -(int64_t{1} << 62);
    const row rows[] = {{5, 7, -2}, {7, 5, 2}, {min, 1, max}, {max, -1, min}};
    for (const row& r : rows) {
        EXPECT_EQ(Pc::Cycle_counter::diff(r.a, r.b), r.expected) << r.a << " - " << r.b;
    }
}

}  // namespace
