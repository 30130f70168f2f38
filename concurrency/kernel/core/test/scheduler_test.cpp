/*
 * Exercises the kernel's job queues and the scheduler that drains them in cycles, with a budget on
 * how many jobs of one priority a cycle may run. The queue tests drive a Jobs::t by hand: add
 * jobs, call start_cycle to grant the budget, then run_all to spend it. The scheduler tests queue
 * work on the shared sched() record and advance it with cycle() or drain(). Jobs report by writing
 * to locals captured by reference, so the expectations are placed after the run. The rest covers
 * execution contexts, fillable holes, the access hook, the invariant check and very long bind
 * chains.
 */
#include "concurrency/kernel/core/scheduler.hpp"

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/plinth/lib/core/info.hpp"
#include "base/plinth/lib/core/test/result_matchers.hpp"
#include "base/sexp/core/printer.hpp"
#include "concurrency/kernel/core/deferred.hpp"
#include "concurrency/kernel/core/jobs.hpp"
#include "concurrency/kernel/core/test/kernel_test_util.hpp"

namespace {

using plinth::testing_matchers::IsError;
using plinth::testing_matchers::IsOk;

using namespace nimbic;
using nimbic::test::mach;
using plinth::unit;

class Scheduler_test : public nimbic::test::kernel {
protected:
    // A job of the main context, or of a low-priority one.
    static Job::t job(std::function<void()> f, Priority::t p = Priority::t::Normal) {
        // A job's priority comes from its context, so a low-priority job needs a context derived
        // from the main one with just the priority replaced.
        Execution_context::t c =
            p == Priority::t::Normal
                ? Execution_context::main()
                : Execution_context::create_like(Execution_context::main(), {.priority = p});
        return Job::create(
            c, [f](unit) { f(); }, unit{});
    }
    static void add(std::function<void()> f, Priority::t p = Priority::t::Normal) {
        // Queues on the scheduler without running anything; f is called in a later cycle, so
        // whatever it captures by reference must still be alive then.
        Raw_scheduler::add_job(sched(), job(std::move(f), p));
    }
};

TEST_F(Scheduler_test, BudgetLimitsOneRunAll) {
    // The job given to create is the filler for unused slots, not queued work: after five adds and
    // three runs the length is 2, not 3.
    Jobs::t js = Jobs::create(job([] {}));
    std::vector<int> ran;
    for (int i = 0; i < 5; ++i) {
        Jobs::add(js, Priority::t::Normal, job([&ran, i] { ran.push_back(i); }));
    }
    auto runner = [](const Job::t& j) { Job::run(j); };
    Jobs::start_cycle(js, 3);
    EXPECT_THAT(Jobs::run_all(js, runner), IsOk());
    EXPECT_EQ(ran, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(Jobs::length(js), 2);
    // The budget belongs to the cycle, not to the call. The first run_all spent all 3, so this one
    // succeeds without running a job, and 3 and 4 wait for the next start_cycle.
    EXPECT_THAT(Jobs::run_all(js, runner), IsOk());
    EXPECT_EQ(ran.size(), 3u);
    Jobs::start_cycle(js, 3);
    Jobs::run_all(js, runner);
    EXPECT_EQ(ran, (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(Priority::to_string(Priority::t::Low), "Low");
}

TEST_F(Scheduler_test, RaisingJobLeavesTheRestQueued) {
    Jobs::t js = Jobs::create(job([] {}));
    int ran = 0;
    Jobs::add(js, Priority::t::Normal, job([] { throw parenlib::Exit(); }));
    Jobs::add(js, Priority::t::Normal, job([&ran] { ++ran; }));
    Jobs::add(js, Priority::t::Low, job([&ran] { ++ran; }));
    Jobs::start_cycle(js, 10);
    // A raising job ends the run, and its exception comes back as the error value instead of
    // propagating out of run_all.
    Jobs::Job_queue::run_result r = Jobs::run_all(js, [](const Job::t& j) { Job::run(j); });
    ASSERT_THAT(r, IsError());
    EXPECT_THROW(std::rethrow_exception(r.error_value()), parenlib::Exit);
    // The raising job has left the queue and used one unit of budget (10 - 1 = 9). The second
    // normal job and the low one remain.
    EXPECT_EQ(Jobs::length(js), 2);
    EXPECT_EQ(js.normal.jobs_left_this_cycle, 9);
    Jobs::clear(js);
    EXPECT_TRUE(Jobs::is_empty(js));
    // The failure stopped the run before the low queue was reached, and clear drops jobs without
    // touching the budgets, so the low queue still has its full 10.
    EXPECT_EQ(js.low.jobs_left_this_cycle, 10);
}

// Each queue prints as the never-shrinking ring of 8 slots (doubled when full) it stands for:
// every job at the slot of its logical index, by the job converter, the filler elsewhere.
TEST_F(Scheduler_test, QueuesPrintTheirJobsInTheRingForm) {
    // Owns every named job for the whole test. Names are looked up by pointer, so a job freed
    // after running could otherwise have its address reused and print under a wrong name.
    std::vector<std::pair<Job::t, std::string>> named;
    auto make = [&](std::string name) {
        named.emplace_back(job([] {}), std::move(name));
        return named.back().first;
    };
    Jobs::t js = Jobs::create(make("_"));
    Jobs::Job_queue::job_converter name_of = [&](const Job::t& j) {
        for (const auto& [k, name] : named) {
            if (k.get() == j.get()) {
                return parenlib::Sexp::atom(name);
            }
        }
        return parenlib::Sexp::atom("unknown");
    };
    auto add_normal = [&](std::initializer_list<const char*> names) {
        for (const char* n : names) {
            Jobs::add(js, Priority::t::Normal, make(n));
        }
    };
    Jobs::add(js, Priority::t::Low, make("l"));
    add_normal({"a", "b"});
    EXPECT_EQ(parenlib::Sexp::to_string(Jobs::sexp_of_t(name_of, js)),
              "((normal((jobs((data(a b _ _ _ _ _ _))(min_index 0)(length 2)(never_shrink true)"
              "(dummy _)))(jobs_left_this_cycle 0)))"
              "(low((jobs((data(l _ _ _ _ _ _ _))(min_index 0)(length 1)(never_shrink true)"
              "(dummy _)))(jobs_left_this_cycle 0))))");
    auto normal = [&] {
        return parenlib::Sexp::to_string(Jobs::Job_queue::sexp_of_t(name_of, js.normal));
    };
    add_normal({"c", "d", "e", "f", "g"});
    // A budget of 6 against seven queued jobs runs a to f and leaves g alone at slot 6.
    Jobs::start_cycle(js, 6);
    ASSERT_THAT(Jobs::run_all(js, [](const Job::t& j) { Job::run(j); }), IsOk());
    add_normal({"h", "i"});  // i wraps round to slot 0
    EXPECT_EQ(normal(), "((jobs((data(i _ _ _ _ _ g h))(min_index 6)(length 3)(never_shrink true)"
                        "(dummy _)))(jobs_left_this_cycle 0))");
    // Three jobs plus six make nine, one more than 8 slots hold. After doubling to 16, min_index
    // is still 6 and the jobs lie unbroken from slot 6 (g) to slot 14 (p).
    add_normal({"j", "k", "m", "n", "o", "p"});  // the ninth job doubles the ring
    EXPECT_EQ(normal(), "((jobs((data(_ _ _ _ _ _ g h i j k m n o p _))(min_index 6)(length 9)"
                        "(never_shrink true)(dummy _)))(jobs_left_this_cycle 0))");
    // Clearing moves min_index past the dropped jobs, 6 + 9 = 15, puts the filler back in their
    // slots and keeps the capacity of 16.
    Jobs::clear(js);
    EXPECT_EQ(normal(), "((jobs((data(_ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _))(min_index 15)(length 0)"
                        "(never_shrink true)(dummy _)))(jobs_left_this_cycle 0))");
}

TEST_F(Scheduler_test, LowJobsAndTheNormalJobsTheyQueue) {
    std::vector<std::string> order;
    add(
        [&] {
            order.push_back("low1");
            // Queued while the low queue is being drained. It doesn't overtake low2, yet it still
            // runs in this same cycle, because the normal queue is looked at again after the low
            // one.
            add([&] { order.push_back("normal"); });
        },
        Priority::t::Low);
    add([&] { order.push_back("low2"); }, Priority::t::Low);
    cycle();
    EXPECT_EQ(order, (std::vector<std::string>{"low1", "low2", "normal"}));
}

TEST_F(Scheduler_test, FiveHundredJobsPerCycle) {
    int64_t ran = 0;
    std::function<void()> step = [&] {
        ++ran;
        // Each run queues its successor, so the queue never empties and only the budget can end
        // the cycle: 500 runs, with the 501st job left pending.
        add(step);
    };
    add(step);
    cycle();
    EXPECT_EQ(ran, 500);
    EXPECT_EQ(Scheduler::num_pending_jobs(sched()), 1);
    EXPECT_EQ(sched().last_cycle_num_jobs, 500);
}

TEST_F(Scheduler_test, BudgetOfOne) {
    Scheduler::set_max_num_jobs_per_priority_per_cycle(sched(), 1);
    std::vector<int> ran;
    for (int i = 0; i < 3; ++i) {
        add([&ran, i] { ran.push_back(i); });
    }
    for (int64_t left : {2, 1, 0}) {
        cycle();
        EXPECT_EQ(Scheduler::num_pending_jobs(sched()), left);
    }
    EXPECT_EQ(ran, (std::vector<int>{0, 1, 2}));
    // Zero is refused with an exception, and the limit set earlier stays in force.
    EXPECT_THROW(Scheduler::set_max_num_jobs_per_priority_per_cycle(sched(), 0), plinth::Info::Exn);
    EXPECT_EQ(sched().max_num_jobs_per_priority_per_cycle, 1);
}

TEST_F(Scheduler_test, ChainsAcrossCycles) {
    struct row {
        int64_t budget;
        int64_t cycles;
    };
    for (const row& r : std::vector<row>{{1, 3}, {3, 1}, {10, 1}}) {
        // Starts the row on a new record so that cycle_count begins at 0. The budget has to be set
        // afterwards, on that new record.
        Scheduler::reset_in_forked_process();
        Scheduler::set_max_num_jobs_per_priority_per_cycle(sched(), r.budget);
        // Three jobs, each queued by the one before. With a budget of 1 that takes three cycles;
        // with 3 or more, the newly queued jobs still fit into the first.
        add([&] { add([&] { add([] {}); }); });
        Scheduler::run_cycles_until_no_jobs_remain();
        EXPECT_EQ(Scheduler::cycle_count(sched()), r.cycles) << r.budget;
    }
}

TEST_F(Scheduler_test, FreshRecordAndEmptyCycle) {
    EXPECT_EQ(sched().max_num_jobs_per_priority_per_cycle, 500);
    EXPECT_EQ(Scheduler::cycle_count(sched()), 0);
    EXPECT_FALSE(Scheduler::uncaught_exn(sched()).has_value());
    EXPECT_TRUE(sched().current_execution_context == Execution_context::main());
    std::vector<double> times;
    Nimbic_stream::t<plinth::Span::t> s = Scheduler::cycle_times(sched());
    // Must be registered before the cycle: the reader runs as a job of that cycle once the
    // statistics are published.
    Deferred::upon(s, [&times](const Nimbic_stream::next<double>& n) {
        times.push_back(std::get<Nimbic_stream::Cons<double>>(n.cell).value);
    });
    cycle();
    EXPECT_EQ(Scheduler::cycle_count(sched()), 1);
    EXPECT_EQ(sched().last_cycle_num_jobs, 1);  // the reader of the statistics
    EXPECT_EQ(times, (std::vector<double>{0.0}));
    EXPECT_EQ(Scheduler::cycle_start(sched()), 1000.0);
    EXPECT_FALSE(Scheduler::next_upcoming_event(sched()).has_value());
}

TEST_F(Scheduler_test, ExecutionContexts) {
    Execution_context::t low =
        Execution_context::create_like(Execution_context::main(), {.priority = Priority::t::Low});
    EXPECT_EQ(Execution_context::priority(low), Priority::t::Low);
    EXPECT_TRUE(Execution_context::monitor(low) ==
                Execution_context::monitor(Execution_context::main()));
    // The previous context has to come back even when the function raises; otherwise later jobs
    // would be created in the low-priority one.
    EXPECT_THROW(Raw_scheduler::with_execution_context(sched(), low,
                                                       []() -> int { throw parenlib::Exit(); }),
                 parenlib::Exit);
    EXPECT_TRUE(sched().current_execution_context == Execution_context::main());
    EXPECT_EQ(mach(Execution_context::sexp_of_t(Execution_context::main())).substr(0, 74),
              "((work_group(Hole((name\"work group\")(value()))))(monitor(Hole((name monito");
    // The main context's work group is a hole still unfilled, as the printed value () shows, so
    // reading it raises.
    EXPECT_THROW(Execution_context::work_group(Execution_context::main()), parenlib::Failure);
}

TEST_F(Scheduler_test, Backpatched) {
    auto hole = Backpatched::Hole::create<int64_t>("hole");
    // Refers to the hole rather than copying its content, which is why b sees both the first value
    // and the one filled in after emptying.
    Backpatched::t<int64_t> b = Backpatched::of_hole(hole);
    try {
        Backpatched::get_exn(b);
        FAIL();
    } catch (const parenlib::Failure& e) {
        EXPECT_EQ(e.message(), "attempt to get hole before filling it");
    }
    EXPECT_THAT(Backpatched::Hole::fill(hole, int64_t{1}), IsOk());
    // A second fill is reported as an error and keeps the 1; emptying the hole makes it fillable
    // again.
    EXPECT_THAT(Backpatched::Hole::fill(hole, int64_t{2}), IsError());
    EXPECT_EQ(Backpatched::get_exn(b), 1);
    Backpatched::Hole::empty(hole);
    EXPECT_THAT(Backpatched::Hole::fill(hole, int64_t{3}), IsOk());
    EXPECT_EQ(Backpatched::get_exn(b), 3);
}

TEST_F(Scheduler_test, CheckAccessRunsOnEveryAccess) {
    int calls = 0;
    Scheduler::set_check_access(sched(), [&calls] { ++calls; });
    Scheduler::t_();
    Scheduler::t_();
    EXPECT_EQ(calls, 2);
}

TEST_F(Scheduler_test, InvariantNamesItsFailure) {
    // Written straight into the field because the setter would refuse 0.
    sched().max_num_jobs_per_priority_per_cycle = 0;
    try {
        Scheduler::invariant(sched());
        FAIL();
    } catch (const plinth::Info::Exn& e) {
        EXPECT_EQ(mach(plinth::Info::sexp_of_t(e.info())).substr(0, 29),
                  "(\"Scheduler.invariant failed\"");
    }
}

// A bind chain of a million steps: no stack growth, linear time.
TEST_F(Scheduler_test, MillionStepBindChain) {
    constexpr int64_t n = 1'000'000;
    Ivar::t<int64_t> start = Ivar::create<int64_t>();
    Deferred::t<int64_t> d = Ivar::read(start);
    for (int64_t i = 0; i < n; ++i) {
        // The start cell is still empty, so building the chain runs none of the steps. After the
        // fill each adds 1 to the value before it, giving n.
        d = Deferred::bind(d, [](const int64_t& v) { return Deferred::return_(v + 1); });
    }
    Ivar::fill(start, 0);
    drain();
    EXPECT_EQ(Deferred::peek(d), n);
    // And a loop written as recursive binds.
    std::function<Deferred::t<int64_t>(int64_t)> loop = [&loop](int64_t i) {
        if (i == 0) {
            return Deferred::return_(int64_t{0});
        }
        // The bound value is already available, but the next step has to run as a queued job.
        // Calling it inside bind would nest a million frames.
        return Deferred::bind(Deferred::return_(i - 1), loop);
    };
    // Later steps reach loop by reference, so it must outlive the drain.
    Deferred::t<int64_t> r = loop(n);
    drain();
    EXPECT_EQ(Deferred::peek(r), 0);
}

}  // namespace
