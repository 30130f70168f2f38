#include "concurrency/unix/scheduler/nimbic_scheduler.hpp"

#include <cstdlib>

#include <gtest/gtest.h>

#include "concurrency/kernel/core/scheduler.hpp"

namespace nimbic {
namespace {

using plinth::unit;

TEST(Nimbic_scheduler, CycleStatisticsAreTheKernels) {
    Scheduler::t& kernel = Scheduler::t_();
    int64_t before = Nimbic_scheduler::cycle_count();
    Scheduler::run_cycle(kernel);
    EXPECT_EQ(Nimbic_scheduler::cycle_count(), before + 1);
    EXPECT_EQ(Nimbic_scheduler::cycle_start(), Scheduler::cycle_start(kernel));

    // One job of a priority per cycle: the second waits for the next cycle.
    Nimbic_scheduler::set_max_num_jobs_per_priority_per_cycle(1);
    int runs = 0;
    for (int i = 0; i < 2; ++i) {
        Deferred::upon(Deferred::unit_(), [&](unit) { ++runs; });
    }
    Scheduler::run_cycle(kernel);
    EXPECT_EQ(runs, 1);
    Scheduler::run_cycle(kernel);
    EXPECT_EQ(runs, 2);
    EXPECT_THROW(Nimbic_scheduler::set_max_num_jobs_per_priority_per_cycle(0), plinth::Info::Exn);
    Nimbic_scheduler::set_max_num_jobs_per_priority_per_cycle(500);
}

// The child's clock is driven by hand: each job makes its cycle last the given time. Its
// standard error must hold the reports and nothing else.
[[noreturn]] void report_cycles(Nimbic_scheduler::report_long_cycle_times_options o,
                                std::initializer_list<double> durations) {
    static double fake;
    fake = Wall_clock::now() + 1000;
    Wall_clock::set([] { return fake; });
    Scheduler::run_cycle(Scheduler::t_());
    Nimbic_scheduler::report_long_cycle_times(o);
    for (double d : durations) {
        Deferred::upon(Deferred::unit_(), [d](unit) { fake += d; });
        Scheduler::run_cycle(Scheduler::t_());
    }
    // The last duration is published by the cycle after it.
    Scheduler::run_cycles_until_no_jobs_remain();
    std::exit(0);
}

TEST(Nimbic_scheduler, LongCyclesAreReportedAboveTheThreshold) {
    EXPECT_EXIT(report_cycles({}, {1.5, 1.0, 0.2}), testing::ExitedWithCode(0),
                "^long nimbic cycle: 1\\.5s\n$");
    EXPECT_EXIT(report_cycles({.threshold = 0.1}, {0.25, 0.1}), testing::ExitedWithCode(0),
                "^long nimbic cycle: 250ms\n$");
}

}  // namespace
}  // namespace nimbic
