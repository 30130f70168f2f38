/*
 * Tests how errors travel through monitors. An exception sent to a monitor, or thrown by a job
 * running under it, goes to the nearest monitor up the parent chain that someone listens to; if
 * there is none, it is recorded as the scheduler's uncaught exception and the queued jobs are
 * dropped. Listeners are run by jobs, so tests collect what arrives, run the queued jobs, and
 * compare the printed exceptions. The later tests build on this delivery: `try_with`, `protect`,
 * `handle_errors` and `catch_` decide whether an error becomes a value, reaches a handler or goes
 * on to the surrounding monitor.
 */
#include "concurrency/kernel/core/monitor.hpp"

#include <cstdint>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/plinth/lib/core/info.hpp"
#include "base/plinth/lib/core/test/result_matchers.hpp"
#include "base/sexp/core/conv.hpp"
#include "base/sexp/core/exn_converter.hpp"
#include "concurrency/kernel/core/test/kernel_test_util.hpp"

namespace {

using plinth::testing_matchers::IsError;
using plinth::testing_matchers::IsOk;

using namespace nimbic;
using nimbic::test::mach;
using plinth::unit;
using D = Deferred::t<int64_t>;

class Monitor_test : public nimbic::test::kernel {
protected:
    // Every error that reaches `m` (which becomes listened to).
    static std::shared_ptr<std::vector<std::string>> listen(const Monitor::t& m) {
        // Shared between the caller and the stream's callback, which goes on adding to the list
        // after this function has returned.
        auto seen = std::make_shared<std::vector<std::string>>();
        Monitor::detail::stream_iter(Monitor::errors(m), [seen](const std::exception_ptr& e) {
            // Removes the monitor's wrapper first, so entries read `(Failure boom)` and do not
            // depend on monitor ids.
            seen->push_back(mach(parenlib::Conv::sexp_of_exn(Monitor::extract_exn(e))));
        });
        return seen;
    }
    static std::exception_ptr boom() { return std::make_exception_ptr(parenlib::Failure("boom")); }
    // Prints the exception as it is, wrapper included; callers that want the bare one use
    // `extract_exn` first.
    static std::string text(const std::exception_ptr& e) {
        return mach(parenlib::Conv::sexp_of_exn(e));
    }
};

TEST_F(Monitor_test, MainMonitorAndNaming) {
    EXPECT_EQ(Monitor::main()->id, 1);
    // The printed form is a list of monitors, from the one printed up to the main monitor; here
    // that is a single entry.
    EXPECT_EQ(mach(Monitor::sexp_of_t(Monitor::main())),
              "(((name main)(here())(id 1)(has_seen_error false)(someone_is_listening false)))");
    Monitor::t a = Monitor::create();
    Monitor::t b = Monitor::create({.name = "named"});
    Monitor::t c = Monitor::create({.info = plinth::Info::of_string("info"), .name = "tag"});
    // Ids are handed out one after another, so the monitor created next has the next id.
    EXPECT_EQ(b->id, a->id + 1);
    // Without a name or info the id serves as the name. A name alone is used as it is, and a name
    // with info becomes a tag around the info.
    EXPECT_EQ(mach(plinth::Info::sexp_of_t(a->name)), "(id " + std::to_string(a->id) + ")");
    EXPECT_EQ(mach(plinth::Info::sexp_of_t(b->name)), "named");
    EXPECT_EQ(mach(plinth::Info::sexp_of_t(c->name)), "(tag info)");
    // Created outside any `within`, so its parent is the main monitor.
    EXPECT_TRUE(a->parent == Monitor::main());
}

TEST_F(Monitor_test, DeliveryGoesToTheNearestListener) {
    Monitor::t parent = Monitor::create({.name = "parent"});
    Monitor::t middle, child;
    // The parent is whichever monitor is current at creation. Creating inside `within` is what
    // builds the chain child, middle, parent.
    Monitor::within([&] { middle = Monitor::create(); }, {.monitor = parent});
    Monitor::within([&] { child = Monitor::create(); }, {.monitor = middle});
    auto at_parent = listen(parent);
    // Neither `child` nor `middle` has a listener, so the error climbs two levels to `parent`.
    Monitor::send_exn(child, boom());
    drain();
    EXPECT_EQ(*at_parent, (std::vector<std::string>{"(Failure boom)"}));
    // Only the monitor the error was sent to is marked. Passing through `middle` and being heard
    // at `parent` leave their flags false.
    EXPECT_TRUE(child->has_seen_error);
    EXPECT_FALSE(middle->has_seen_error);
    EXPECT_FALSE(parent->has_seen_error);
    // A listened-to target keeps it from its parent.
    auto at_child = listen(child);
    Monitor::send_exn(child, boom());
    drain();
    // One entry in each list: the second error stopped at `child`, and the parent still has just
    // the first.
    EXPECT_EQ(at_child->size(), 1u);
    EXPECT_EQ(at_parent->size(), 1u);
}

TEST_F(Monitor_test, WrappedFormAndSecondSend) {
    Monitor::t m = Monitor::create();
    // Keeps the exceptions themselves rather than their text, because one of them is sent again
    // below.
    auto seen = std::make_shared<std::vector<std::exception_ptr>>();
    Monitor::detail::stream_iter(Monitor::errors(m),
                                 [seen](const std::exception_ptr& e) { seen->push_back(e); });
    Monitor::send_exn(m, boom());
    // The same kind of error with a backtrace text; its two lines show up as the list `(a b)`.
    Monitor::send_exn(m, boom(), Monitor::Backtrace_text{"a\nb"});
    drain();
    ASSERT_EQ(seen->size(), 2u);
    std::string id = std::to_string(m->id);
    // The wrapper holds the original exception and the chain of monitors from `m` up to main, each
    // with its own flags. The first error was sent without a backtrace, and no backtrace field is
    // printed for it.
    EXPECT_EQ(text((*seen)[0]),
              "(monitor.Error_((exn(Failure boom))(monitor(((name(id " + id + "))(here())(id " +
                  id +
                  ")(has_seen_error true)(someone_is_listening true))((name main)(here())(id "
                  "1)(has_seen_error false)(someone_is_listening false))))))");
    EXPECT_NE(text((*seen)[1]).find("(backtrace(a b))"), std::string::npos);
    // Sent again elsewhere: the wrapper is kept whole.
    Monitor::t other = Monitor::create();
    auto again = std::make_shared<std::vector<std::exception_ptr>>();
    Monitor::detail::stream_iter(Monitor::errors(other),
                                 [again](const std::exception_ptr& e) { again->push_back(e); });
    Monitor::send_exn(other, (*seen)[0], Monitor::Backtrace_text{"x"});
    drain();
    ASSERT_EQ(again->size(), 1u);
    // The text is unchanged: the second monitor is not added to the chain, and the backtrace "x"
    // passed with this send does not appear.
    EXPECT_EQ(text((*again)[0]), text((*seen)[0]));
    // An exception that was never wrapped comes back as it is.
    EXPECT_EQ(text(Monitor::extract_exn(boom())), "(Failure boom)");
    // The errors name their monitors, whose streams' readers hold these lists.
    seen->clear();
    again->clear();
}

TEST_F(Monitor_test, UnheardErrorsStopTheScheduler) {
    Monitor::t m = Monitor::create();
    // A shutdown that nobody listens for is not recorded as an uncaught exception, unlike the
    // failure sent below.
    Monitor::send_exn(m, std::make_exception_ptr(Raw_monitor::Shutdown()));
    EXPECT_FALSE(Scheduler::uncaught_exn(sched()).has_value());
    // Leaves a job in the queue, to show below that an unheard error discards it.
    Scheduler::add_job(
        Execution_context::main(), [](unit) {}, unit{});
    Monitor::send_exn(m, boom());
    // Set by the time `send_exn` returns; no job has to run first.
    ASSERT_TRUE(Scheduler::uncaught_exn(sched()).has_value());
    std::string s = mach(plinth::Error::sexp_of_t(*Scheduler::uncaught_exn(sched())));
    // The compared prefix is 38 characters long and ends just before the wrapper's contents, which
    // include ids that vary.
    EXPECT_EQ(s.substr(0, 38), "(\"unhandled exception\"((monitor.Error_");
    EXPECT_NE(s.find("(Pid " + std::to_string(::getpid()) + ")"), std::string::npos);
    // The job queued before the error is gone, and the one added next is not queued either: the
    // scheduler takes no more work after an uncaught exception.
    EXPECT_EQ(Scheduler::num_pending_jobs(sched()), 0);
    Scheduler::add_job(
        Execution_context::main(), [](unit) {}, unit{});
    EXPECT_EQ(Scheduler::num_pending_jobs(sched()), 0);
}

TEST_F(Monitor_test, ErrorsOnlyFromNowOn) {
    Monitor::t m = Monitor::create();
    auto first = listen(m);
    Monitor::send_exn(m, boom());
    drain();
    // Attached after the first error was delivered, so this list must contain just the second one.
    auto later = listen(m);
    // Gives a single error, the next to arrive; it does not look back at the one already seen.
    Deferred::t<std::exception_ptr> next = Monitor::error(m);
    Monitor::send_exn(m, std::make_exception_ptr(parenlib::Failure("two")));
    drain();
    // The earlier listener keeps receiving and now has both errors.
    EXPECT_EQ(first->size(), 2u);
    EXPECT_EQ(*later, (std::vector<std::string>{"(Failure two)"}));
    ASSERT_TRUE(Deferred::is_determined(next));
    EXPECT_EQ(text(Monitor::extract_exn(*Deferred::peek(next))), "(Failure two)");
}

TEST_F(Monitor_test, JobExceptionsGoToTheirMonitor) {
    Monitor::t m = Monitor::create();
    auto seen = listen(m);
    int after = 0;
    Monitor::within(
        [&] {
            // The handler remembers the monitor current at this point. It runs after `within` has
            // returned, and its exception still goes to `m`.
            Deferred::upon(Deferred::return_(int64_t{1}),
                           [](int64_t) { throw parenlib::Failure("in job"); });
        },
        {.monitor = m});
    // Queued behind the failing job, to show that an exception in one job does not keep the
    // following ones from running.
    Scheduler::add_job(
        Execution_context::main(), [&after](unit) { ++after; }, unit{});
    int64_t before = Scheduler::num_jobs_run(sched());
    // A single cycle covers it, because the job that delivers the error to the listener is queued
    // and run within the same cycle.
    cycle();
    EXPECT_EQ(*seen, (std::vector<std::string>{"(Failure\"in job\")"}));
    EXPECT_EQ(after, 1);
    EXPECT_EQ(Scheduler::num_jobs_run(sched()) - before, 3);  // job, next job, error reader
    // A map whose function raises stays undetermined.
    Deferred::t<int64_t> mapped;
    // The exception goes to the monitor and leaves `mapped` without a value, so code waiting on it
    // does not run.
    Monitor::within(
        [&] {
            mapped = Deferred::map(Deferred::return_(int64_t{1}),
                                   [](int64_t) -> int64_t { throw parenlib::Failure("map"); });
        },
        {.monitor = m});
    drain();
    EXPECT_FALSE(Deferred::is_determined(mapped));
    EXPECT_EQ(seen->back(), "(Failure map)");
}

// try_with over (body ok, raises at once, raises later) x (run Now, Schedule) x (rest).
TEST_F(Monitor_test, TryWithTable) {
    // The enumerators count from 0, and that number comes first in the `what` label: a label
    // starting with 2 means `raise_later`.
    enum class body { ok, raise, raise_later };
    for (body b : {body::ok, body::raise, body::raise_later}) {
        for (Monitor::run r : {Monitor::run::Now, Monitor::run::Schedule}) {
            for (Monitor::rest rest : {Monitor::rest::Ignore, Monitor::rest::Raise}) {
                // Starts each of the twelve combinations with an empty queue and no recorded
                // exception, since the fixture's own reset happens once per test.
                Scheduler::reset_in_forked_process();
                Monitor::t outer = Monitor::create();
                auto at_outer = listen(outer);
                Deferred::t<Monitor::detail::outcome<int64_t>> res;
                bool ran = false;
                Monitor::within(
                    [&] {
                        res = Monitor::try_with(
                            [&]() -> D {
                                ran = true;
                                if (b == body::raise) {
                                    throw parenlib::Failure("now");
                                }
                                if (b == body::raise_later) {
                                    // Two failing jobs on purpose: the first error becomes the
                                    // outcome, and the second is the leftover whose fate `rest`
                                    // decides.
                                    Deferred::upon(Deferred::unit_(),
                                                   [](unit) { throw parenlib::Failure("later"); });
                                    Deferred::upon(Deferred::unit_(),
                                                   [](unit) { throw parenlib::Failure("again"); });
                                }
                                // Also reached with `raise_later`, so in that case a value and an
                                // error compete for the outcome.
                                return Deferred::return_(int64_t{7});
                            },
                            {.run = r, .rest = rest});
                    },
                    {.monitor = outer});
                // Checked before draining: Now runs the body inside the call, Schedule leaves it
                // to a later job.
                EXPECT_EQ(ran, r == Monitor::run::Now);
                drain();
                ASSERT_TRUE(Deferred::is_determined(res));
                auto o = *Deferred::peek(res);
                std::string what = std::to_string(static_cast<int>(b)) + "/" +
                                   std::to_string(static_cast<int>(r)) + "/" +
                                   std::to_string(static_cast<int>(rest));
                if (b == body::ok) {
                    EXPECT_THAT(o, IsOk()) << what;
                    EXPECT_TRUE(at_outer->empty()) << what;
                } else if (b == body::raise) {
                    ASSERT_THAT(o, IsError()) << what;
                    EXPECT_EQ(text(Monitor::extract_exn(o.error_value())), "(Failure now)") << what;
                    // The error is handed back as the outcome, so it must not be reported to the
                    // surrounding monitor as well.
                    EXPECT_TRUE(at_outer->empty()) << what;
                } else {
                    // The body's value and its jobs' errors are all there when the choice is
                    // made: the error wins; with Raise the later one reaches the caller.
                    ASSERT_THAT(o, IsError()) << what;
                    EXPECT_EQ(text(Monitor::extract_exn(o.error_value())), "(Failure later)")
                        << what;
                    EXPECT_EQ(*at_outer, rest == Monitor::rest::Raise
                                             ? std::vector<std::string>{"(Failure again)"}
                                             : std::vector<std::string>{})
                        << what;
                }
                // With Ignore the leftover error is dropped; it must not climb to the top and stop
                // the scheduler either.
                EXPECT_FALSE(Scheduler::uncaught_exn(sched()).has_value()) << what;
            }
        }
    }
}

TEST_F(Monitor_test, ProtectRunsFinally) {
    // `value` is what the result should hold, with nullopt for undetermined. `error_start` is only
    // a prefix, because the full text goes on to name monitors and their ids.
    struct row {
        bool body_raises;
        bool finally_raises;
        std::optional<int64_t> value;
        std::string error_start;
    };
    // The third row shows that a failing `finally` withholds the body's value of 5. In the fourth,
    // where both fail, the two errors arrive as one combined "Nimbic finally" exception.
    for (const row& r : std::vector<row>{
             {false, false, 5, ""},
             {true, false, std::nullopt, "(monitor.Error_((exn(Failure body"},
             {false, true, std::nullopt, "(monitor.Error_((exn(Failure fin"},
             {true, true, std::nullopt, "(monitor.Error_((exn(\"Nimbic finally\"((monitor"}}) {
        Monitor::t outer = Monitor::create();
        auto seen = std::make_shared<std::vector<std::string>>();
        // Unlike `listen`, this keeps the wrapper, since the expected prefixes start with it.
        Monitor::detail::stream_iter(Monitor::errors(outer), [seen](const std::exception_ptr& e) {
            seen->push_back(mach(parenlib::Conv::sexp_of_exn(e)));
        });
        int finally_runs = 0;
        D res;
        Monitor::within(
            [&] {
                res = Monitor::protect(
                    [&]() -> D {
                        if (r.body_raises) {
                            throw parenlib::Failure("body");
                        }
                        return Deferred::return_(int64_t{5});
                    },
                    [&]() -> Deferred::t<unit> {
                        ++finally_runs;
                        if (r.finally_raises) {
                            throw parenlib::Failure("fin");
                        }
                        return Deferred::unit_();
                    });
            },
            {.monitor = outer});
        drain();
        // Exactly one run of the cleanup, whether or not the body raised.
        EXPECT_EQ(finally_runs, 1);
        // After a failure the result stays undetermined, and the caller learns of it only through
        // the one error on `outer`.
        EXPECT_EQ(Deferred::peek(res), r.value);
        if (r.value) {
            EXPECT_TRUE(seen->empty());
        } else {
            ASSERT_EQ(seen->size(), 1u);
            EXPECT_EQ(seen->front().substr(0, r.error_start.size()), r.error_start);
        }
    }
}

TEST_F(Monitor_test, HandleErrorsAndCatch) {
    std::vector<std::string> handled;
    // The body's value and an error from a job it started are separate: `d` gets 1, and the
    // handler gets the failure. The error does not replace the value here, as it does with
    // `try_with`.
    D d = Monitor::handle_errors(
        [] {
            Deferred::upon(Deferred::unit_(), [](unit) { throw parenlib::Failure("x"); });
            return Deferred::return_(int64_t{1});
        },
        [&handled](const std::exception_ptr& e) {
            handled.push_back(text(Monitor::extract_exn(e)));
        });
    // Determined by the error itself, which stays wrapped until `extract_exn`.
    Deferred::t<std::exception_ptr> caught = Monitor::catch_(
        [] { Deferred::upon(Deferred::unit_(), [](unit) { throw parenlib::Failure("y"); }); });
    drain();
    EXPECT_EQ(Deferred::peek(d), 1);
    EXPECT_EQ(handled, (std::vector<std::string>{"(Failure x)"}));
    ASSERT_TRUE(Deferred::is_determined(caught));
    EXPECT_EQ(text(Monitor::extract_exn(*Deferred::peek(caught))), "(Failure y)");
    // `within'` of a raising function: never determined; the error went to the monitor.
    Monitor::t m = Monitor::create();
    auto seen = listen(m);
    D never = Monitor::within_([]() -> D { throw parenlib::Failure("w"); }, {.monitor = m});
    // This form returns the function's plain value directly, with no deferred around it.
    EXPECT_EQ(Monitor::within_v([] { return 3; }), 3);
    drain();
    EXPECT_FALSE(Deferred::is_determined(never));
    EXPECT_EQ(*seen, (std::vector<std::string>{"(Failure w)"}));
}

// A handler is one object from error to error: a counting one counts every error.
TEST_F(Monitor_test, HandleErrorsCallsOneHandler) {
    std::vector<int64_t> counts;
    Monitor::handle_errors(
        [] {
            for (int i = 0; i < 4; ++i) {
                Deferred::upon(Deferred::unit_(), [](unit) { throw parenlib::Failure("x"); });
            }
            return Deferred::unit_();
        },
        [&counts, n = int64_t{0}](const std::exception_ptr&) mutable { counts.push_back(++n); });
    drain();
    EXPECT_EQ(counts, (std::vector<int64_t>{1, 2, 3, 4}));
}

TEST_F(Monitor_test, ProtectGivesHereAndInfoToBothMonitors) {
    // A made-up position, used just to recognise it again on both monitors.
    const plinth::Source_code_position::t here{"protect_test.cpp", 7, 0, 0};
    std::vector<std::pair<std::string, std::optional<plinth::Source_code_position::t>>> seen;
    // Called inside the body and inside `finally`, it records the name and position of the monitor
    // current at that moment.
    auto note = [&seen] {
        const Monitor::t& m = Monitor::current();
        seen.emplace_back(plinth::Info::to_string_hum(Monitor::name(m)), m->here);
    };
    D res = Monitor::protect(
        [&] {
            note();
            return Deferred::return_(int64_t{3});
        },
        [&] {
            note();
            return Deferred::unit_();
        },
        {.here = here, .info = plinth::Info::of_string("saving")});
    drain();
    EXPECT_EQ(Deferred::peek(res), 3);
    ASSERT_EQ(seen.size(), 2u);
    // The info text follows a prefix that tells the two monitors apart. The body's entry comes
    // first, as `finally` runs after it.
    EXPECT_EQ(seen[0].first, "Monitor.protect: saving");
    EXPECT_EQ(seen[1].first, "finally: saving");
    EXPECT_EQ(seen[0].second, here);
    EXPECT_EQ(seen[1].second, here);
}

}  // namespace
