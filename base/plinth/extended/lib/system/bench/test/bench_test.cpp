/*
 * Runs the benchmark runner on a simulated clock and allocator, so that run sizes, figures and
 * progress text are exact and can be compared. `bench_fake` supplies the tools as lambdas over its
 * own state: clock readings and calls of the benchmarked function advance one shared time, from
 * which the cycle count is derived. The expected numbers therefore depend on how many readings the
 * runner makes and where. Two tests change the process-wide collector settings and check how they
 * are left. The last test uses the system's own tools and checks only the result's shape.
 */
#include "base/plinth/extended/lib/system/bench/bench.hpp"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/plinth/lib/core/test/test_util.hpp"

namespace {

namespace Bench = plinth_extended::Bench;
namespace Gc = plinth::Plinth_gc;
using Clock = plinth_extended::Posix_clock::t;
using plinth::test::raised;

// A clock that each reading moves on by 100 ns and each call of a test's function by
// `per_call` ns; three cycles per nanosecond; an allocator whose counters step on at every
// snapshot.
struct bench_fake {
    // Simulated time in nanoseconds; it moves only when a clock is read or a benchmarked function
    // adds to it.
    int64_t now = 0;
    // At 1 ms per call the runner settles on 64 calls per sample.
    int64_t per_call = 1'000'000;
    int64_t snapshots = 0;
    int64_t calls = 0;
    // The clock step the runner is told. A sample must last 100 steps as well as 50 ms, so at 10
    // ns the step has no influence.
    int64_t min_step = 10;
    // Live word counts handed out in turn, the last one repeated; the list must not be empty.
    std::vector<int64_t> live = {5};
    // The clock requests in the order made, for checking which clock each one names.
    std::vector<std::string> asked = {};

    // The lambdas hold `this`, so the fake must stay alive and in place while the tools are in
    // use.
    Bench::detail::tools tools() {
        return {.gettime =
                    [this](Clock c) {
                        asked.push_back("gettime " + plinth_extended::Posix_clock::to_string(c));
                        // The step is added before the value is returned, so two readings in a row
                        // differ by 100 ns. `rdtsc` leaves the time alone.
                        return now += 100;
                    },
                .rdtsc = [this] { return 3 * now; },
                .mean_gettime_cost =
                    [this](Clock measure, Clock using_) {
                        asked.push_back("cost " + plinth_extended::Posix_clock::to_string(measure) +
                                        " " + plinth_extended::Posix_clock::to_string(using_));
                        // A fixed cost that does not move the time; the runner takes it off each
                        // sample's run time.
                        return int64_t{7};
                    },
                .min_interval =
                    [this](Clock c) {
                        asked.push_back("step " + plinth_extended::Posix_clock::to_string(c));
                        return min_step;
                    },
                .quick_stat =
                    [this] {
                        // Two successive snapshots differ by 64.5 minor words, 8 major words, 2
                        // promoted words and one compaction. The half word shows the truncation to
                        // 64.
                        ++snapshots;
                        Gc::Stat::t s;
                        s.minor_words = 64.5 * static_cast<double>(snapshots);
                        s.major_words = 8 * static_cast<double>(snapshots);
                        s.promoted_words = 2 * static_cast<double>(snapshots);
                        s.compactions = snapshots;
                        return s;
                    },
                .stat =
                    [this] {
                        Gc::Stat::t s;
                        s.live_words = live.front();
                        // Keeping the last entry makes later readings equal, which lets the runner
                        // settle.
                        if (live.size() > 1) {
                            live.erase(live.begin());
                        }
                        return s;
                    }};
    }

    // The function counts its calls and adds `per_call` to the time in place of real work. It
    // refers to this fake, so it must be run with the same fake's tools.
    Bench::Test::t test(std::optional<std::string> name = "fast") {
        return Bench::Test::create({.name = std::move(name)}, [this] {
            ++calls;
            now += per_call;
        });
    }

    // Time, counters and the request log carry over from one run to the next on the same fake.
    std::vector<Bench::result> run(const Bench::bench_raw_options& o,
                                   const std::vector<Bench::Test::t>& tests) {
        return Bench::detail::bench_raw(tools(), o, tests);
    }
};

// What `f` prints on standard output.
template <typename F>
std::string bench_stdout(F f) {
    // `f` must not raise, or the capture would be left open.
    testing::internal::CaptureStdout();
    f();
    std::fflush(stdout);
    return testing::internal::GetCapturedStdout();
}

// The number of calls doubles from 1 until a timing reaches both 50 ms and 100 clock steps. At 3
// ms per call, 16 calls take 48.0001 ms and 32 are needed; with a step of 1 ms the target is 100
// ms, so 64 calls fall short and 128 pass. Reaching 50 ms exactly is enough.
TEST(BenchRunner, RunSizeDoublesUntilASampleLastsLongEnough) {
    struct row {
        int64_t per_call, min_step, expected;
    };
    // The search's readings add 100 ns to each timing.
    const std::vector<row> rows = {
        {1'000'000, 10, 64},                               // 64.0001 ms
        {3'000'000, 10, 32},                               // 48 ms is short of 50
        {1'000'000, 1'000'000, 128},                       // 100 steps of the clock
        {50'000'000, 10, 1},         {49'999'900, 10, 1},  // exactly 50 ms with the reading
    };
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.per_call << " ns per call, step " << r.min_step);
        // A new fake for each row starts the time and the call count from zero.
        bench_fake fake{.per_call = r.per_call, .min_step = r.min_step};
        const auto rows_out = fake.run({.single_sample = true}, {fake.test()});
        ASSERT_EQ(rows_out.size(), 1U);
        const Bench::Samples::t& samples = std::get<2>(rows_out[0]);
        // Guards the access to `samples[0]` below.
        ASSERT_EQ(samples.size(), 1U);
        EXPECT_EQ(samples[0].sample_size, r.expected);
        // The search's calls (1 + 2 + ... + size), the sample's, and one more at the end.
        EXPECT_EQ(fake.calls, 2 * r.expected - 1 + r.expected + 1);
    }
}

TEST(BenchRunner, SampleFiguresPerCall) {
    // One call of 50 ms already fills a sample, so nothing is divided and the raw figures show.
    bench_fake fake{.per_call = 50'000'000};
    const auto rows = fake.run({.single_sample = true}, {fake.test()});
    const Bench::Sample::t s = std::get<2>(rows[0])[0];
    // Between the sample's readings: one reading and one call; after it, one reading.
    EXPECT_EQ(s, (Bench::Sample::t{.run_time = 50'000'100 - 7,
                                   .run_cycles = 3 * 50'000'100,
                                   .gc_time = 100 - 10,  // a tenth of the two readings' 100 ns
                                   .sample_size = 1,
                                   .compactions = 1,
                                   .minor_allocated = 64,
                                   .major_allocated = 8,
                                   .promoted = 2}));

    // With 64 calls the figures are divided and truncated: 64,000,093 / 64 gives 1,000,001 ns, 90
    // / 64 gives 1, and 8 major words give 0. The compactions stay at 1 because they count for the
    // whole sample.
    bench_fake many{.per_call = 1'000'000};
    const auto divided = many.run({.single_sample = true}, {many.test()});
    EXPECT_EQ(std::get<2>(divided[0])[0], (Bench::Sample::t{.run_time = (64'000'100 - 7) / 64,
                                                            .run_cycles = 3 * 64'000'100 / 64,
                                                            .gc_time = 90 / 64,
                                                            .sample_size = 64,
                                                            .compactions = 1,
                                                            .minor_allocated = 1,
                                                            .major_allocated = 0,
                                                            .promoted = 0}));
}

TEST(BenchRunner, RowsCarryTheTestsNamesAndSizesAndTheirSamples) {
    bench_fake fake;
    // The functions advance the fake's time themselves; if they did not, only the readings would
    // move it and the run-size search would take far longer.
    const std::vector<Bench::Test::t> tests = {
        Bench::Test::create({.name = "a", .size = 10}, [&] { fake.now += fake.per_call; }),
        Bench::Test::create({}, [&] { fake.now += fake.per_call; })};
    EXPECT_EQ(Bench::Test::name(tests[0]), "a");
    EXPECT_EQ(Bench::Test::size(tests[0]), 10);
    const auto many = fake.run({}, tests);
    ASSERT_EQ(many.size(), 2U);
    EXPECT_EQ(std::get<0>(many[0]), "a");
    EXPECT_EQ(std::get<1>(many[0]), 10);
    // Without `single_sample` a test gets 100 samples.
    EXPECT_EQ(std::get<2>(many[0]).size(), 100U);
    EXPECT_EQ(std::get<0>(many[1]), std::nullopt);
    EXPECT_EQ(std::get<1>(many[1]), std::nullopt);
    EXPECT_EQ(std::get<2>(many[1]).size(), 100U);
    EXPECT_EQ(fake.run({.single_sample = true}, tests).size(), 2U);
    // No tests give no rows and no failure.
    EXPECT_TRUE(fake.run({}, {}).empty());
}

TEST(BenchRunner, FunctionCallsWithAHundredSamples) {
    bench_fake fake;
    fake.run({}, {fake.test()});
    // The search makes 1 + 2 + ... + 64 = 127 calls, the samples 6400, and one call follows, 6528
    // in all.
    EXPECT_EQ(fake.calls, 127 + 64 * 100 + 1);
}

// `Low` prints nothing, `Mid` a line for each test and a dot for each sample, and `High` puts the
// setup steps before that. The estimate is cut to whole seconds: 100 samples of about 64 ms make
// 6.4 s, shown as 6. The sweep's cost of 10 ns is a tenth of the 100 ns between two readings.
TEST(BenchRunner, ProgressAtEachDetail) {
    const std::string high_lines = "calculating cost of timing measurement: 7 ns\n"
                                   "calculating minimal measurable interval: 10 ns\n"
                                   "determining number of runs per sample: 64\n"
                                   "stabilizing GC: done\n"
                                   "calculating the cost of a full major sweep: 10 ns\n";
    const std::string mid_lines =
        "running samples for fast (estimated time 6 sec)\n" + std::string(100, '.') + "\n";
    struct row {
        Bench::detail_level detail;
        std::string expected;
    };
    const std::vector<row> rows = {{Bench::detail_level::Low, ""},
                                   {Bench::detail_level::Mid, mid_lines},
                                   {Bench::detail_level::High, high_lines + mid_lines}};
    for (const row& r : rows) {
        SCOPED_TRACE(static_cast<int>(r.detail));
        bench_fake fake;
        EXPECT_EQ(bench_stdout([&] { fake.run({.detail = r.detail}, {fake.test()}); }), r.expected);
    }
    // A test without a name is announced as "(NO NAME)", and a single sample of 64 ms is estimated
    // at 0 sec.
    bench_fake unnamed;
    EXPECT_EQ(bench_stdout([&] {
                  unnamed.run({.detail = Bench::detail_level::Mid, .single_sample = true},
                              {unnamed.test(std::nullopt), unnamed.test("second")});
              }),
              "running samples for (NO NAME) (estimated time 0 sec)\n.\n"
              "running samples for second (estimated time 0 sec)\n.\n");
}

// The choice decides which clock is read and whose cost and step are measured. The cost is timed
// with the monotonic clock in both cases.
TEST(BenchRunner, TimingClockChoosesTheClockRead) {
    struct row {
        Bench::timing_clock clock;
        std::string name;
    };
    const std::vector<row> rows = {{Bench::timing_clock::Wall, "Monotonic"},
                                   {Bench::timing_clock::Process_time, "Process_cpu"}};
    for (const row& r : rows) {
        bench_fake fake{.per_call = 50'000'000};
        fake.run({.single_sample = true, .clock = r.clock}, {fake.test()});
        // Makes the two indexed checks valid and leaves at least one clock reading for the loop.
        ASSERT_GE(fake.asked.size(), 3U);
        EXPECT_EQ(fake.asked[0], "cost " + r.name + " Monotonic");
        EXPECT_EQ(fake.asked[1], "step " + r.name);
        for (std::size_t i = 2; i < fake.asked.size(); ++i) {
            EXPECT_EQ(fake.asked[i], "gettime " + r.name);
        }
    }
}

// The counts must agree in two successive readings among the first ten. With 9 at the ninth and
// tenth the runner goes on; when the first equal pair is the tenth and eleventh, it has already
// given up with `Failure`.
TEST(BenchRunner, SettlingWaitsForTwoEqualLiveWordCounts) {
    struct row {
        std::vector<int64_t> live;
        std::string outcome;
    };
    const std::vector<row> rows = {
        {{0}, "no exception"},
        {{5, 5}, "no exception"},
        {{1, 2, 3, 4, 5, 6, 7, 8, 9, 9}, "no exception"},
        {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 10},
         "(Failure\"unable to stabilize the number of live words in the major heap\")"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.live.size() << " readings");
        bench_fake fake{.per_call = 50'000'000, .live = r.live};
        EXPECT_EQ(raised([&] { fake.run({.single_sample = true}, {fake.test()}); }), r.outcome);
    }
}

TEST(BenchRunner, MemorySettingsHoldWhileATestRuns) {
    const Gc::Control::t saved = Gc::get();
    Gc::Control::t wanted = saved;
    // One more than the current value, so that `wanted` is certain to differ from `saved`.
    wanted.space_overhead = saved.space_overhead + 1;
    struct row {
        Bench::bench_raw_options o;
        Gc::Control::t during;
    };
    // Disabling compaction shows as a `max_overhead` of 1,000,000, put on top of the requested
    // settings or, without any, on the current ones.
    Gc::Control::t no_compaction = saved;
    no_compaction.max_overhead = 1'000'000;
    Gc::Control::t both = wanted;
    both.max_overhead = 1'000'000;
    const std::vector<row> rows = {
        {{.single_sample = true}, saved},
        {{.memory_settings = wanted, .single_sample = true}, wanted},
        {{.disable_compaction = true, .single_sample = true}, no_compaction},
        {{.memory_settings = wanted, .disable_compaction = true, .single_sample = true}, both},
    };
    for (const row& r : rows) {
        bench_fake fake{.per_call = 50'000'000};
        std::vector<Gc::Control::t> seen;
        fake.run(r.o, {Bench::Test::create({}, [&] {
                     // Recorded from inside the benchmarked function, the settings are those in
                     // force at each call, not those before or after the run.
                     seen.push_back(Gc::get());
                     fake.now += fake.per_call;
                 })});
        for (const Gc::Control::t& c : seen) {
            EXPECT_EQ(c, r.during);
        }
        // The runner puts the old settings back, so the next row starts from `saved` again.
        EXPECT_EQ(Gc::get(), saved);
    }
}

// The exception reaches the caller unchanged, and the collector settings are not put back on that
// path, unlike after a normal run.
TEST(BenchRunner, WhatTheFunctionRaisesPropagates) {
    const Gc::Control::t saved = Gc::get();
    Gc::Control::t wanted = saved;
    wanted.verbose = saved.verbose + 1;
    bench_fake fake;
    int64_t calls = 0;
    const auto failing = Bench::Test::create({}, [&] {
        // Two calls succeed, so the failure comes once the function is already being measured.
        if (++calls == 3) {
            throw parenlib::Failure("boom");
        }
        fake.now += fake.per_call;
    });
    EXPECT_EQ(raised([&] {
                  fake.run({.memory_settings = wanted}, {fake.test(), failing});
              }),
              "(Failure boom)");
    // The runner does not call the function again after it has raised.
    EXPECT_EQ(calls, 3);
    // Left as the failing test had them.
    EXPECT_EQ(Gc::get(), wanted);
    // Undoes the change by hand; otherwise the raised `verbose` would carry over to later tests in
    // this process.
    Gc::set(saved);
}

// The system's tools, once, with one sample: only the shape of the result is checked.
TEST(BenchRunner, SystemClocksWithOneSample) {
    int64_t calls = 0;
    int64_t sink = 0;
    const auto rows = Bench::bench_raw({.single_sample = true},
                                       {Bench::Test::create({.name = "sum", .size = 3}, [&] {
                                           ++calls;
                                           // The running sum gives the function a little work, and
                                           // its result is read at the end.
                                           sink += calls;
                                       })});
    ASSERT_EQ(rows.size(), 1U);
    EXPECT_EQ(std::get<0>(rows[0]), "sum");
    EXPECT_EQ(std::get<1>(rows[0]), 3);
    const Bench::Samples::t& samples = std::get<2>(rows[0]);
    ASSERT_EQ(samples.size(), 1U);
    const int64_t size = samples[0].sample_size;
    EXPECT_GT(size, 0);
    // Clearing the lowest set bit leaves 0 only for a power of two or for 0 itself, which the
    // check above rules out. Doubling from 1 gives such sizes.
    EXPECT_EQ(size & (size - 1), 0) << size << " is a power of two";
    // The search makes 2 * size - 1 calls, the sample `size`, and one more follows, which adds up
    // to 3 * size.
    EXPECT_EQ(calls, 3 * size);
    EXPECT_GT(samples[0].run_cycles, 0);
    EXPECT_EQ(samples[0].compactions, 0);
    EXPECT_EQ(samples[0].promoted, 0);
    EXPECT_GT(sink, 0);
}

}  // namespace
