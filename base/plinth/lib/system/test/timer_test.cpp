/*
 * Checks the timer against the real clock. Handlers run on the timer's own thread and write names
 * into a `Log`, on which the test thread waits before it looks at the order, the heap size or the
 * state of an event. Delays are either short, for events that must fire, or 100 seconds and more,
 * beyond the log's one-minute wait, for those that must not. The fixture deactivates its timer
 * before its members are destroyed, so no handler can reach a log that is gone.
 */
#include "base/plinth/lib/system/timer.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <functional>
#include <future>
#include <limits>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "base/plinth/lib/core/test/test_util.hpp"
#include "base/plinth/lib/os/test/thread_asleep.hpp"

namespace plinth {
namespace {

using test::message_of;

// Records the firings of handlers and lets the test wait for a number of them.
class Log {
public:
    // The handler keeps a pointer to this log, so the log must outlive the timer's last firing.
    // The name is held by value, as the handler runs long after this call has returned.
    Timer::handler record(std::string name) {
        return [this, name](const Timer::event&, Time::t) {
            std::lock_guard g(m_);
            names_.push_back(name);
            cv_.notify_all();
        };
    }
    // Waits (at most a minute, which only ends a hung test) until `n` firings were recorded;
    // returns them.
    std::vector<std::string> wait_for(size_t n) {
        // The result may hold more than `n` names, since the timer goes on firing, and fewer after
        // a timeout. Tests that index into it check its size first.
        return wait_until([n](const std::vector<std::string>& names) { return names.size() >= n; });
    }
    // As `wait_for`, until a firing of `name` was recorded.
    std::vector<std::string> wait_for(const std::string& name) {
        // `name` can be held by reference because the predicate is used only inside this call.
        return wait_until([&name](const std::vector<std::string>& names) {
            return std::find(names.begin(), names.end(), name) != names.end();
        });
    }
    std::vector<std::string> names() {
        std::lock_guard g(m_);
        return names_;
    }

private:
    template <typename P>
    std::vector<std::string> wait_until(P done) {
        // The names are copied under the same lock that the predicate was tested under, so the
        // result is the very state that met it.
        std::unique_lock g(m_);
        cv_.wait_for(g, std::chrono::seconds(60), [&] { return done(names_); });
        return names_;
    }
    std::mutex m_;
    std::condition_variable cv_;
    std::vector<std::string> names_;
};

// A timer deactivated at the end of the test.
class TimerTest : public ::testing::Test {
protected:
    // Returns once the timer thread has left its last handler. A test that has already deactivated
    // the timer may still come here: the second call finds nothing to do.
    void TearDown() override { Timer::deactivate(timer); }
    Timer::t timer = Timer::create();
    Log log;
};

TEST_F(TimerTest, OneShotAndPeriodicEventsFireInTimeOrder) {
    // The timer's thread waits in a first handler while the events go in out of order, so
    // however late they go in, it finds them all in its heap.
    std::promise<void> entered;
    // The future is shared so that the handler can hold its own copy of it, while `entered` is
    // only borrowed from the test.
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    Timer::add(
        timer,
        [&entered, released](const Timer::event&, Time::t) {
            entered.set_value();
            released.wait();
        },
        0.0);
    // Without this wait the thread might not yet be inside the handler, and could fire the events
    // below while they are still being added.
    entered.get_future().wait();
    Time::t base = Time::now();
    Timer::add_abs(timer, log.record("c"), base + 0.15);
    Timer::add_abs(timer, log.record("a"), base + 0.05);
    Timer::event periodic = Timer::add_abs(timer, log.record("p"), base + 0.1, {.interval = 0.1});
    Timer::add_abs(timer, log.record("b"), base + 0.12);
    release.set_value();
    // Due times after `base` are a 0.05, p 0.1, b 0.12, c 0.15, then p again from 0.2 on. Six
    // firings therefore give a, p, b, c, p, p.
    std::vector<std::string> first = log.wait_for(6);
    ASSERT_GE(first.size(), 6u);
    EXPECT_EQ(std::vector<std::string>(first.begin(), first.begin() + 4),
              (std::vector<std::string>{"a", "p", "b", "c"}));
    EXPECT_EQ(first[4], "p");
    // The one-shot events left the heap as they fired; the periodic one stays in it between
    // firings.
    EXPECT_EQ(Timer::size(timer), 1);
    Timer::remove(periodic);
    EXPECT_EQ(Timer::size(timer), 0);
    // Firings up to here are not counted below. The 0.25 s before "end" is longer than two periods
    // of 0.1 s, time enough for an event that was not removed to show up.
    const size_t seen = log.names().size();
    // The timer fires in time order: a periodic event still in its heap would fire again
    // before "end". One firing may have been under way when it was removed.
    Timer::add(timer, log.record("end"), 0.25);
    const std::vector<std::string> last = log.wait_for("end");
    EXPECT_LE(std::count(last.begin() + static_cast<std::ptrdiff_t>(seen), last.end(), "p"), 1);
    EXPECT_EQ(last.back(), "end");
}

TEST_F(TimerTest, ZeroSpanFiresAtOnceAndLeavesTheHeap) {
    std::atomic<bool> ok{false};
    Timer::event e = Timer::add(
        timer,
        [&](const Timer::event& ev, Time::t now) {
            // Reading the event's time takes the timer's mutex, which works inside a handler
            // because the thread has let it go. `ok` is set before the firing is recorded, so it
            // is settled when `wait_for` returns.
            ok = now >= Timer::get_event_time(ev);
            log.record("x")(ev, now);
        },
        0.0);
    log.wait_for(1);
    EXPECT_TRUE(ok);
    EXPECT_EQ(Timer::size(timer), 0);
    // A fired one-shot event is no longer in the heap: it cannot be rescheduled, but removing it
    // does nothing and raises nothing. It still knows its timer.
    EXPECT_EQ(message_of<parenlib::Failure>([&] { Timer::reschedule(e, 1.0); }),
              "Timer.reschedule: event not scheduled");
    Timer::remove(e);
    EXPECT_TRUE(Timer::get_timer(e) == timer);
}

TEST_F(TimerTest, EarlierEventWakesTheThread) {
    // A thread left asleep until "late" would outlast the wait for "soon".
    Timer::add(timer, log.record("late"), 100.0);
    Timer::add(timer, log.record("soon"), 0.02);
    EXPECT_EQ(log.wait_for(1), std::vector<std::string>{"soon"});
    EXPECT_EQ(Timer::size(timer), 1) << "\"late\" still waits";
}

TEST_F(TimerTest, RaisingHandlerIsReportedAndKeepsFiring) {
    testing::internal::CaptureStderr();
    Timer::event e = Timer::add(timer,
                                [&](const Timer::event& ev, Time::t now) {
                                    // Recorded before the throw, or the test would never see the
                                    // firing.
                                    log.record("r")(ev, now);
                                    throw parenlib::Failure("tick");
                                },
                                0.0, {.interval = 0.02});
    // The thread reports a raise before it fires again: after the third firing, the first two
    // reports are written.
    log.wait_for(3);
    Timer::remove(e);
    std::string err = testing::internal::GetCapturedStderr();
    // `rfind` from position 0 tests for a prefix: the third report may or may not be in the
    // captured text.
    EXPECT_EQ(err.rfind("Timer.run: Exception in event handler: (Failure tick)\n"
                        "Timer.run: Exception in event handler: (Failure tick)\n",
                        0),
              0u)
        << err;
}

// A periodic event's handler is one object from firing to firing: a counting one counts.
TEST_F(TimerTest, PeriodicHandlerKeepsItsState) {
    // The count is the recorded name, so a handler copied afresh for each firing would give 1, 1,
    // 1.
    Timer::event e = Timer::add(timer,
                                [this, n = 0](const Timer::event& ev, Time::t now) mutable {
                                    log.record(std::to_string(++n))(ev, now);
                                },
                                0.0, {.interval = 0.01});
    std::vector<std::string> seen = log.wait_for(3);
    Timer::remove(e);
    ASSERT_GE(seen.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(seen.begin(), seen.begin() + 3),
              (std::vector<std::string>{"1", "2", "3"}));
}

TEST_F(TimerTest, RescheduleCountsFromTheScheduledTime) {
    // Far enough ahead that the event cannot fire during the test, which would take it out of the
    // heap.
    Time::t at = Time::now() + 100.0;
    Timer::event e = Timer::add_abs(timer, log.record("x"), at);
    Timer::reschedule(e, 5.0, {.max_ratio = 0.5, .interval = 2.0});
    // The new time is the old one plus 5, not the present plus 5. The options replace the interval
    // as well.
    EXPECT_EQ(Timer::get_event_time(e), at + 5.0);
    EXPECT_EQ(Timer::get_event_interval(e), Timer::interval(Timer::Every_randomized{2.0, 0.5}));
}

TEST_F(TimerTest, ArgumentErrorsAndDeactivation) {
    auto h = log.record("never");
    struct row {
        std::function<void()> f;
        std::string message;
    };
    // The name in each message tells which call made the check: `add` checks its span itself but
    // leaves the interval to `add_abs`, hence the second row. The last row adds a valid event
    // before the reschedule is refused, and that event stays in the heap.
    for (const row& r : std::vector<row>{
             {[&] { Timer::add(timer, h, -1.0); }, "Timer.add: span < 0"},
             {[&] { Timer::add(timer, h, 1.0, {.interval = -1.0}); }, "Timer.add_abs: span < 0"},
             {[&] { Timer::add_abs(timer, h, 0.0, {.max_ratio = 1.5, .interval = 1.0}); },
              "Timer.add_abs: max_ratio not in range [0.0, 1.0]"},
             {[&] { Timer::reschedule(Timer::add(timer, h, 100.0), -1.0); },
              "Timer.reschedule: span < 0"},
         }) {
        EXPECT_EQ(message_of<parenlib::Invalid_argument>(r.f), r.message);
    }
    // A ratio of 1.5 is out of range, yet it is accepted here because the ratio is looked at only
    // when there is an interval.
    Timer::event kept = Timer::add(timer, h, 100.0, {.max_ratio = 1.5});
    EXPECT_EQ(Timer::get_event_interval(kept), Timer::interval(Timer::No_interval{}));
    EXPECT_TRUE(Timer::is_activated(timer));
    Timer::deactivate(timer);
    EXPECT_FALSE(Timer::is_activated(timer));
    // Deactivation leaves the heap as it is: `kept` and the event from the last row are still
    // there.
    EXPECT_EQ(Timer::size(timer), 2);
    // The fixture still holds the timer, so these refusals come from its status and not from a
    // lost timer.
    EXPECT_EQ(message_of<parenlib::Failure>([&] { Timer::add(timer, h, 1.0); }),
              "Timer.add_abs: timer deactivated");
    EXPECT_EQ(message_of<parenlib::Failure>([&] { Timer::remove(kept); }),
              "Timer.remove: timer deactivated");
    EXPECT_EQ(message_of<parenlib::Failure>([&] { Timer::reschedule(kept, 1.0); }),
              "Timer.reschedule: timer deactivated");
    EXPECT_TRUE(log.names().empty());
}

TEST_F(TimerTest, NanTimesAndSpansAreRefused) {
    auto h = log.record("never");
    const double nan = std::nan("");
    Timer::event later = Timer::add(timer, h, 100.0);
    struct row {
        std::function<void()> f;
        std::string message;
    };
    // The refused calls use spans of 0 where they can, so an event that slipped through would fire
    // at once and show in the log.
    for (const row& r : std::vector<row>{
             {[&] { Timer::add(timer, h, nan); }, "Timer.add: span is nan"},
             {[&] { Timer::add(timer, h, 0.0, {.interval = nan}); }, "Timer.add_abs: span is nan"},
             {[&] { Timer::add_abs(timer, h, nan); }, "Timer.add_abs: time is nan"},
             {[&] { Timer::reschedule(later, nan); }, "Timer.reschedule: span is nan"},
             {[&] { Timer::reschedule(later, 1.0, {.interval = nan}); },
              "Timer.reschedule: span is nan"},
             {[&] { Timer::add(timer, h, 0.0, {.max_ratio = nan, .interval = 1.0}); },
              "Timer.add_abs: max_ratio not in range [0.0, 1.0]"},
             {[&] { Timer::reschedule(later, 1.0, {.max_ratio = nan, .interval = 1.0}); },
              "Timer.reschedule: max_ratio not in range [0.0, 1.0]"},
         }) {
        EXPECT_EQ(message_of<parenlib::Invalid_argument>(r.f), r.message);
    }
    // Only `later` is in the heap, and its interval is unchanged: the arguments are checked before
    // anything is altered.
    EXPECT_EQ(Timer::size(timer), 1);
    EXPECT_EQ(Timer::get_event_interval(later), Timer::interval(Timer::No_interval{}));
    EXPECT_TRUE(log.names().empty());
}

TEST_F(TimerTest, EndlessTimesNeverFireAndTheThreadSleeps) {
    std::atomic<pid_t> tid{0};
    Timer::add(
        timer,
        [&](const Timer::event& e, Time::t now) {
            // The thread's id can be had only from a handler, as the handler runs on that thread.
            tid = ::gettid();
            log.record("tid")(e, now);
        },
        0.0);
    log.wait_for(1);
    const double inf = std::numeric_limits<double>::infinity();
    // Infinity, a huge finite time, and 1e19, which is just past what a signed 64-bit count of
    // seconds can hold (about 9.2e18).
    Timer::add_abs(timer, log.record("never"), inf);
    Timer::add_abs(timer, log.record("never"), 1e300);
    Timer::add_abs(timer, log.record("never"), 1e19);
    Timer::add(timer, log.record("never"), 1e300);
    // Periodic events with an endless period fire once, then never again.
    Timer::add(timer, log.record("every"), 0.0, {.interval = inf});
    // A ratio of 0 with an infinite period gives inf * 0, which is NaN, if the usual formula is
    // applied.
    Timer::add(timer, log.record("randomized"), 0.0, {.max_ratio = 0.0, .interval = inf});
    log.wait_for(3);
    // A thread that spun on an endless deadline would never be seen asleep.
    const std::atomic<bool> never{false};
    test::await_asleep_or_done(tid, never);
    // An event due now must still wake a thread that sleeps towards an endless deadline.
    Timer::add(timer, log.record("soon"), 0.0);
    std::vector<std::string> names = log.wait_for("soon");
    // Sorts only the middle: "tid" must come first and "soon" last, while the two between may have
    // fired in either order.
    std::sort(names.begin() + 1, names.end() - 1);
    EXPECT_EQ(names, (std::vector<std::string>{"tid", "every", "randomized", "soon"}));
    // Four "never" events and the two periodic ones, now due at infinity.
    EXPECT_EQ(Timer::size(timer), 6);
}

TEST(Timer, EventsOutliveTheirTimer) {
    Timer::event e;
    {
        Timer::t timer = Timer::create();
        // The timer's heap holds the event, but the event refers to its timer weakly, so keeping
        // `e` does not keep the timer.
        e = Timer::add(
            timer, [](const Timer::event&, Time::t) {}, 100.0);
        Timer::deactivate(timer);
    }
    // The timer thread lets its timer go just after acknowledging the deactivation.
    while (Timer::get_timer(e) != nullptr) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // With the timer gone there is no mutex to take, and the event is read directly.
    EXPECT_EQ(Timer::get_event_interval(e), Timer::interval(Timer::No_interval{}));
    EXPECT_EQ(message_of<parenlib::Failure>([&] { Timer::remove(e); }),
              "Timer.remove: timer deactivated");
    EXPECT_EQ(message_of<parenlib::Failure>([&] { Timer::reschedule(e, 1.0); }),
              "Timer.reschedule: timer deactivated");
}

}  // namespace
}  // namespace plinth
