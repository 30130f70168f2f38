/*
 * Checks the throttle from creation to death by queueing jobs that block on ivars the test fills
 * later. A case enqueues, calls drain to let the kernel run, looks at what has started, then fills
 * the ivar and drains again to see the rest finish. Some checks come before the first drain,
 * because runners already wait on the pipe when create returns and take a job at the moment it is
 * written. Failures are observed either as result values from enqueue_ or as exceptions caught by
 * a monitor around enqueue.
 */
#include "concurrency/kernel/pipes/throttle.hpp"

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "concurrency/kernel/core/nimbic_stream.hpp"
#include "concurrency/kernel/core/test/kernel_test_util.hpp"
#include "concurrency/kernel/pipes/throttle_one_at_a_time.hpp"

namespace {

using namespace nimbic;
using nimbic::test::mach;
using plinth::unit;

class Throttle_test : public nimbic::test::kernel {
protected:
    // Reads the result without waiting, so the answer depends on how far drain has got. The value
    // must be something std::to_string accepts, which rules out unit jobs.
    template <typename T>
    static std::string show(const Deferred::t<Throttle::result<T>>& d) {
        auto r = Deferred::peek(d);
        if (!r) {
            return "pending";
        }
        if (const auto* ok = std::get_if<Throttle::Ok<T>>(&*r)) {
            return "Ok " + std::to_string(ok->value);
        }
        // With Ok ruled out above, the variant can only hold Aborted or Raised, so one test tells
        // them apart.
        return std::holds_alternative<Throttle::Aborted>(*r) ? "Aborted" : "Raised";
    }
};

TEST_F(Throttle_test, CreationNeedsARunner) {
    try {
        Throttle::create({.continue_on_error = false, .max_concurrent_jobs = 0});
        FAIL();
    } catch (const plinth::Info::Exn& e) {
        // The machine form puts no space between a closing quote and the next atom, hence got"0 in
        // the expected text.
        EXPECT_EQ(mach(plinth::Info::sexp_of_t(e.info())),
                  "(\"Throttle.create requires positive max_concurrent_jobs, but got\"0)");
    }
    // A count past the native int prints as given.
    for (const auto& [n, text] :
         {std::pair<int64_t, std::string>{INT64_MIN, "-9223372036854775808"},
          {-(int64_t{1} << 62) - 1, "-4611686018427387905"}}) {
        // The second count is -(2^62) - 1 = -4611686018427387905, one below the least 63-bit
        // integer. Both texts must come out with all their digits, which holds because create
        // formats the count as an int64.
        try {
            Throttle::create({.continue_on_error = false, .max_concurrent_jobs = n});
            FAIL() << text;
        } catch (const plinth::Info::Exn& e) {
            EXPECT_EQ(mach(plinth::Info::sexp_of_t(e.info())),
                      "(\"Throttle.create requires positive max_concurrent_jobs, but got\"" + text +
                          ")");
        }
    }
    Throttle::t th = Throttle::create({.continue_on_error = true, .max_concurrent_jobs = 2});
    Throttle::invariant(th);
    std::string s = mach(Throttle::sexp_of_t(th));
    // A match at position 0 makes this a prefix test. It stops right after "(id " because the
    // pipe's id is not fixed.
    EXPECT_EQ(s.rfind("((max_concurrent_jobs 2)(continue_on_error true)(job_reader((id ", 0), 0u)
        << s;
    // Two runners mean two blocked reads of one element each. They are there without a drain,
    // since create starts each runner's first read itself.
    EXPECT_NE(s.find("(blocked_reads(((wants(One Empty))(consumer()))((wants(One Empty))"),
              std::string::npos)
        << s;
    // The invariant names the module where it fails.
    th->max_concurrent_jobs = 0;
    try {
        Throttle::invariant(th);
        ADD_FAILURE();
    } catch (const parenlib::Assert_failure& e) {
        // The middle number is the source line of the check in throttle.cpp, so it is matched as a
        // pattern and may move with edits there.
        EXPECT_THAT(e.what(), testing::MatchesRegex("\\(Assert_failure throttle [0-9]+ 0\\)"));
    }
    th->max_concurrent_jobs = 2;
}

TEST_F(Throttle_test, JobsWaitingToStart) {
    for (int64_t n : {1, 3}) {
        Throttle::t th = Throttle::create({.continue_on_error = false, .max_concurrent_jobs = n});
        Ivar::t<unit> never = Ivar::create<unit>();
        for (int64_t k = 1; k <= 5; ++k) {
            // The ivar is never filled, so a job that starts keeps its runner for good and later
            // jobs can only pile up in the pipe.
            Throttle::enqueue(th, [never] { return Ivar::read(never); });
            // With n = 3 the counts for k = 1 to 5 are 0, 0, 0, 1, 2: the first three jobs go
            // straight to waiting runners, without a drain.
            EXPECT_EQ(Throttle::num_jobs_waiting_to_start(th), std::max<int64_t>(0, k - n));
        }
    }
    Throttle::t th = Throttle::create({.continue_on_error = false, .max_concurrent_jobs = 1});
    Throttle::enqueue(th, [] { return Deferred::unit_(); });
    Throttle::enqueue(th, [] { return Deferred::unit_(); });
    // The only runner took the first job when it was written, so the buffer holds just the second.
    // Its start is Empty because neither run nor abort has reached it.
    EXPECT_NE(mach(Throttle::sexp_of_t(th)).find("(buffer(((start Empty)(outcome Empty))))"),
              std::string::npos);
}

TEST_F(Throttle_test, AFailureKillsTheThrottleUnlessItContinues) {
    for (bool continue_on_error : {false, true}) {
        Throttle::t th =
            Throttle::create({.continue_on_error = continue_on_error, .max_concurrent_jobs = 1});
        bool second_ran = false;
        std::optional<Deferred::t<Throttle::result<int64_t>>> first, second;
        // enqueue_ hands the exception back as a Raised value, so no monitor is needed around this
        // call.
        first =
            Throttle::enqueue_(th, []() -> Deferred::t<int64_t> { throw parenlib::Failure(""); });
        second = Throttle::enqueue_(th, [&second_ran] {
            second_ran = true;
            return Deferred::return_(int64_t{13});
        });
        drain();
        EXPECT_EQ(show(*first), "Raised");
        // With one runner the second job is still queued when the first raises. The runner then
        // either kills the throttle, which aborts that job without calling its function, or goes
        // on and gets 13.
        EXPECT_EQ(show(*second), continue_on_error ? "Ok 13" : "Aborted");
        EXPECT_EQ(second_ran, continue_on_error);
        if (continue_on_error) {
            continue;
        }
        try {
            // The refusal is thrown by the call itself, before a job is created, so no drain is
            // needed to see it.
            Throttle::enqueue_(th, [] { return Deferred::unit_(); });
            FAIL();
        } catch (const parenlib::Failure& e) {
            EXPECT_EQ(e.message(), "cannot enqueue to dead throttle");
        }
        // prior_jobs_done queues its own jobs through enqueue and so meets the same check.
        EXPECT_THROW(Throttle::prior_jobs_done(th), parenlib::Failure);
        // enqueue_job skips the check, so the write to the closed pipe fails instead, with a
        // different exception type.
        EXPECT_THROW(
            Throttle::enqueue_job(th, Throttle::Job::create([] { return Deferred::unit_(); })),
            plinth::Info::Exn);
    }
}

// The errors of enqueue reach the monitor current at the call: the job's own exception, and
// "throttle aborted job" for each job aborted behind it.
TEST_F(Throttle_test, EnqueueRaisesIntoTheEnqueuersMonitor) {
    Throttle::t th = Throttle::create({.continue_on_error = false, .max_concurrent_jobs = 1});
    std::vector<std::string> errors;
    std::optional<Deferred::t<unit>> after;
    auto errs = Monitor::catch_stream([&] {
        Throttle::enqueue(th, []() -> Deferred::t<unit> { throw parenlib::Failure("first"); });
        // Both calls sit inside the monitored function because enqueue attaches its rethrowing
        // step at the call, and that decides where the error goes.
        after = Throttle::enqueue(th, [] { return Deferred::unit_(); });
    });
    Nimbic_stream::iter(errs, [&](const std::exception_ptr& e) {
        errors.push_back(mach(parenlib::Conv::sexp_of_exn(Monitor::extract_exn(e))));
    });
    drain();
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_NE(errors[0].find("first"), std::string::npos) << errors[0];
    EXPECT_EQ(errors[1], "(Failure\"throttle aborted job\")");
    // The step that would have produced the value threw instead, so this deferred stays
    // undetermined. Code waiting on it would never continue.
    EXPECT_FALSE(Deferred::is_determined(*after));
}

// For every number of jobs and bound in {1, 10, 100, 1000}: never more than the bound running,
// every job run, in queue order with a bound of 1.
TEST_F(Throttle_test, NeverMoreThanTheBound) {
    for (int64_t num_jobs : {1, 10, 100, 1000}) {
        for (int64_t max : {1, 10, 100, 1000}) {
            std::string where = std::to_string(num_jobs) + " jobs, bound " + std::to_string(max);
            Throttle::t th =
                Throttle::create({.continue_on_error = false, .max_concurrent_jobs = max});
            // On an idle throttle this takes every runner and gives them all back, so the counts
            // below also show that the runners are usable afterwards.
            auto fresh = Throttle::prior_jobs_done(th);
            drain();
            EXPECT_TRUE(Deferred::is_determined(fresh)) << where;
            // Started jobs stay running until this is filled, which lets the count climb as far as
            // the throttle allows before it is read.
            Ivar::t<unit> release = Ivar::create<unit>();
            int64_t running = 0, max_running = 0;
            bool over = false;
            std::vector<int64_t> started;
            std::vector<Deferred::t<unit>> results;
            for (int64_t i = 0; i < num_jobs; ++i) {
                results.push_back(Throttle::enqueue(th, [&, i, release] {
                    started.push_back(i);
                    max_running = std::max(max_running, ++running);
                    over = over || running > max;
                    return Deferred::map(Ivar::read(release), [&running](const unit&) {
                        --running;
                        return unit{};
                    });
                }));
            }
            // Queued behind the jobs, this needs all runners at once. With 1 job and a bound of
            // 10, nine of its own jobs start, but the tenth has no runner until release is filled.
            auto prior = Throttle::prior_jobs_done(th);
            drain();
            // The smaller number limits: 10 jobs under a bound of 100 give 10 running, and so do
            // 100 jobs under a bound of 10.
            int64_t expected = std::min(num_jobs, max);
            EXPECT_FALSE(Deferred::is_determined(prior)) << where;
            EXPECT_EQ(running, expected) << where;
            EXPECT_EQ(static_cast<int64_t>(started.size()), expected) << where;
            Ivar::fill(release, unit{});
            drain();
            EXPECT_TRUE(Deferred::is_determined(prior)) << where;
            EXPECT_FALSE(over) << where;
            // Checked again after the release, when the jobs still queued have passed through the
            // runners too: the peak must not have risen.
            EXPECT_EQ(max_running, expected) << where;
            EXPECT_TRUE(std::all_of(results.begin(), results.end(), [](const auto& d) {
                return Deferred::is_determined(d);
            })) << where;
            if (max == 1) {
                // Comparing with a sorted copy shows the order, and the size check shows that no
                // job is missing from it.
                std::vector<int64_t> order(started);
                std::sort(order.begin(), order.end());
                EXPECT_EQ(started, order) << where;
                EXPECT_EQ(static_cast<int64_t>(started.size()), num_jobs) << where;
            }
        }
    }
}

TEST_F(Throttle_test, QueuedJobsRunAfterTheThrottleIsDropped) {
    std::vector<int64_t> ran;
    Ivar::t<unit> gate = Ivar::create<unit>();
    {
        // The handle goes at the end of this block while one job is running and two are queued.
        // The runner keeps the pipe alive by itself, and ends only when it finds the pipe empty.
        Throttle::t th = Throttle::create({.continue_on_error = false, .max_concurrent_jobs = 1});
        for (int64_t i = 0; i < 3; ++i) {
            Throttle::enqueue(th, [&ran, i, gate] {
                ran.push_back(i);
                return Ivar::read(gate);
            });
        }
    }
    drain();
    // The first job holds the only runner until the gate is filled, so the other two cannot have
    // started.
    EXPECT_EQ(ran, std::vector<int64_t>{0});
    Ivar::fill(gate, unit{});
    drain();
    EXPECT_EQ(ran, (std::vector<int64_t>{0, 1, 2}));
}

TEST_F(Throttle_test, OneAtATime) {
    struct shared {
        int64_t uses = 0;
    };
    auto th = Throttle::One_at_a_time::create(std::make_shared<shared>());
    Ivar::t<unit> first_done = Ivar::create<unit>();
    std::vector<shared*> seen;
    // The returned function copies the gate because that is a parameter of this call and would be
    // gone when the job runs. The list is captured by reference and outlives the drains.
    auto job = [&](Ivar::t<unit> gate) {
        return [&, gate](const std::shared_ptr<shared>& s) {
            seen.push_back(s.get());
            ++s->uses;
            return Ivar::read(gate);
        };
    };
    Throttle::One_at_a_time::enqueue(th, job(first_done));
    Throttle::One_at_a_time::enqueue(th, job(Ivar::create_full(unit{})));
    Throttle::One_at_a_time::enqueue(th, job(Ivar::create_full(unit{})));
    // The first job was taken at once, leaving two of the three in the pipe.
    EXPECT_EQ(Throttle::One_at_a_time::num_jobs_waiting_to_start(th), 2);
    drain();
    // The other two have gates that are already full and could finish immediately, so a single
    // entry shows that they wait for the first job.
    EXPECT_EQ(seen.size(), 1u);
    Ivar::fill(first_done, unit{});
    drain();
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_TRUE(seen[0] == seen[1] && seen[1] == seen[2]);
    // The state is a shared pointer, so each job increments the same object: three jobs, three
    // uses.
    EXPECT_EQ(seen[0]->uses, 3);

    auto dies = Throttle::One_at_a_time::create(unit{});
    // The monitor catches the error that enqueue raises for the failing job, which would otherwise
    // go to the monitor outside.
    Monitor::catch_stream([&] {
        Throttle::One_at_a_time::enqueue(
            dies, [](unit) -> Deferred::t<unit> { throw parenlib::Failure("x"); });
    });
    drain();
    try {
        Throttle::One_at_a_time::enqueue(dies, [](unit) { return Deferred::unit_(); });
        FAIL();
    } catch (const parenlib::Failure& e) {
        EXPECT_EQ(e.message(), "cannot enqueue to dead throttle");
    }
}

}  // namespace
