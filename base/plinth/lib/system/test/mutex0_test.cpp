/*
 * Tests the mutex, its condition variable and a queue shared between threads. The mutex knows its
 * owner, so misuse such as relocking or a foreign unlock raises an error and does not hang.
 * Deadlines are absolute times in seconds since the epoch, and one table of extreme values drives
 * both the timed lock and the timed wait. Those tests order their threads through the mutex itself
 * or by watching the waiter fall asleep, so the outcome does not rest on sleeps of a guessed
 * length.
 */
#include "base/plinth/lib/os/mutex0.hpp"

#include <atomic>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <unistd.h>

#include "base/plinth/lib/core/test/calendar_test_support.hpp"
#include "base/plinth/lib/core/test/test_util.hpp"
#include "base/plinth/lib/os/files/unix_time.hpp"
#include "base/plinth/lib/os/test/thread_asleep.hpp"
#include "base/plinth/lib/system/thread_safe_queue.hpp"
#include "base/sexp/core/conv.hpp"
#include "base/sexp/core/printer.hpp"

namespace plinth {
namespace {

TEST(Mutex0Test, ErrorCheckingLocks) {
    Mutex0::t m = Mutex0::create();
    EXPECT_FALSE(Mutex0::am_holding_mutex(m));
    Mutex0::lock(m);
    EXPECT_TRUE(Mutex0::am_holding_mutex(m));
    EXPECT_EQ(test::message_of<parenlib::Sys_error>([&] { Mutex0::lock(m); }),
              "Mutex.lock: Resource deadlock avoided");
    // Ownership is per thread: this one can neither take the mutex nor release it. The deadline
    // 0.0 is the epoch, long past, so the timed lock gives false without a real wait.
    std::thread([&] {
        EXPECT_FALSE(Mutex0::am_holding_mutex(m));
        EXPECT_FALSE(Mutex0::try_lock(m));
        EXPECT_EQ(test::message_of<parenlib::Sys_error>([&] { Mutex0::unlock(m); }),
                  "Mutex.unlock: Operation not permitted");
        EXPECT_FALSE(Mutex0::unix_mutex_timedlock(m, 0.0));
    }).join();
    EXPECT_TRUE(Mutex0::am_holding_mutex(m));
    Mutex0::unlock(m);
    // The same past deadline succeeds on a free mutex, because a deadline matters only when the
    // call would have to wait.
    EXPECT_TRUE(Mutex0::unix_mutex_timedlock(m, 0.0));
    Mutex0::unlock(m);
    // Equality is identity: two mutexes in the same state are still different.
    EXPECT_TRUE(Mutex0::equal(m, m));
    EXPECT_FALSE(Mutex0::equal(m, Mutex0::create()));
}

TEST(Mutex0Test, CriticalSections) {
    Mutex0::t m = Mutex0::create();
    EXPECT_THROW(Mutex0::critical_section(m, []() -> int { throw parenlib::Not_found(); }),
                 parenlib::Not_found);
    // try_lock would give false if the section had left the mutex held, so this shows that the
    // exception released it.
    EXPECT_TRUE(Mutex0::try_lock(m));
    Mutex0::unlock(m);
    // The body released the mutex itself, so the final unlock is what fails.
    EXPECT_EQ(test::message_of<parenlib::Sys_error>([&] {
                  Mutex0::critical_section(m, [&] {
                      Mutex0::unlock(m);
                      return 1;
                  });
              }),
              "Mutex.unlock: Operation not permitted");
    auto add = Mutex0::synchronize([](int a, int b) { return a + b; });
    EXPECT_EQ(add(2, 3), 5);
}

TEST(Mutex0Test, ConditionsWithDeadlines) {
    Mutex0::t m = Mutex0::create();
    Mutex0::condition c;
    Mutex0::lock(m);
    // False means that the deadline passed without a signal. The wait gives the mutex up and takes
    // it back before returning, as the next line checks.
    EXPECT_FALSE(Mutex0::unix_condition_timedwait(c, m, 0.0));
    EXPECT_TRUE(Mutex0::am_holding_mutex(m));
    bool ready = false;
    // This thread needs m to set ready, and the main thread holds m except while it waits. That
    // makes the plain bool safe to share and keeps the signal from being lost before the wait
    // begins.
    std::thread t([&] { Mutex0::update_signal(m, c, [&] { ready = true; }); });
    // A wait may end early or time out, so the flag decides and not the result. The deadline is
    // computed afresh for each round because it is an absolute time.
    while (!ready) {
        Mutex0::unix_condition_timedwait(c, m, Plinth_unix::gettimeofday() + 5.0);
    }
    Mutex0::unlock(m);
    t.join();
    EXPECT_TRUE(ready);
}

// Deadlines at the limits of a float: one beyond any time the system names waits without
// limit, one before the epoch has passed, NaN names no time and is refused.
struct deadline_row {
    double deadline;
    enum { waits, passed, refused } answer;
};
// 9223372036854775807.0 rounds to 2^63 as a double, one more than an int64_t can hold.
// 4294967296.0 is 2^32, just past 32 bits of seconds. Truncating -0.5 would leave second 0 with
// -500000000 nanoseconds, which is not a valid time.
const deadline_row deadline_rows[] = {
    {std::numeric_limits<double>::infinity(), deadline_row::waits},
    {1e19, deadline_row::waits},
    {1e300, deadline_row::waits},
    {9223372036854775807.0, deadline_row::waits},
    {4294967296.0, deadline_row::waits},
    {-0.5, deadline_row::passed},
    {-1e300, deadline_row::passed},
    {-std::numeric_limits<double>::infinity(), deadline_row::passed},
    {std::nan(""), deadline_row::refused},
};

TEST(Mutex0Test, TimedLockDeadlinesAtTheLimits) {
    for (const deadline_row& r : deadline_rows) {
        Mutex0::t m = Mutex0::create();
        Mutex0::lock(m);
        // tid and done are atomic because the main thread reads them while the waiter runs. taken
        // and error are read only after the join, so they can be plain.
        std::atomic<pid_t> tid{0};
        std::atomic<bool> done{false};
        std::optional<bool> taken;
        std::string error;
        std::thread waiter([&] {
            tid = ::gettid();
            try {
                taken = Mutex0::unix_mutex_timedlock(m, r.deadline);
                // Only the thread that took the mutex may release it, so the waiter has to do this
                // before it ends.
                if (*taken) {
                    Mutex0::unlock(m);
                }
            } catch (const parenlib::Sys_error& e) {
                error = e.message();
            }
            done = true;
        });
        if (r.answer == deadline_row::waits) {
            // Unlocking before the waiter sleeps could let it find a free mutex, and the deadline
            // would go untested. Watching done as well ends this wait if the call returns too
            // early.
            test::await_asleep_or_done(tid, done);
            Mutex0::unlock(m);
            waiter.join();
        } else {
            // A waiter may be seen asleep inside its call before it sees that its deadline
            // has passed, and may then take a mutex released at that moment: hold the mutex
            // until it has returned.
            waiter.join();
            Mutex0::unlock(m);
        }
        // When the call throws, taken stays empty, which equals neither true nor false, so an
        // unexpected refusal fails the first two cases.
        switch (r.answer) {
        case deadline_row::waits:
            EXPECT_EQ(taken, true) << r.deadline;
            break;
        case deadline_row::passed:
            EXPECT_EQ(taken, false) << r.deadline;
            break;
        case deadline_row::refused:
            EXPECT_EQ(error, "Mutex.timedlock: Invalid argument") << r.deadline;
            break;
        }
    }
    // Refused before anything acts: a free mutex is not taken.
    Mutex0::t m = Mutex0::create();
    EXPECT_EQ(test::message_of<parenlib::Sys_error>(
                  [&] { Mutex0::unix_mutex_timedlock(m, std::nan("")); }),
              "Mutex.timedlock: Invalid argument");
    EXPECT_FALSE(Mutex0::am_holding_mutex(m));
    EXPECT_TRUE(Mutex0::try_lock(m));
    Mutex0::unlock(m);
}

TEST(Mutex0Test, TimedWaitDeadlinesAtTheLimits) {
    for (const deadline_row& r : deadline_rows) {
        Mutex0::t m = Mutex0::create();
        Mutex0::condition c;
        Mutex0::lock(m);
        // The signal can only come while the waiter waits: the signaller needs the mutex the
        // waiter holds until then. Only a waiter without a passed deadline is sent one: a
        // waiter whose deadline has passed may still take a signal that comes inside its call.
        std::thread signaller;
        if (r.answer == deadline_row::waits) {
            signaller = std::thread([&] {
                Mutex0::critical_section(m, [&] {
                    Mutex0::signal(c);
                    return 0;
                });
            });
        }
        std::optional<bool> woken;
        std::string error;
        try {
            woken = Mutex0::unix_condition_timedwait(c, m, r.deadline);
        } catch (const parenlib::Sys_error& e) {
            error = e.message();
        }
        // The mutex is held again after all three answers, a refusal included. Were it not, the
        // unlock below would raise an error.
        EXPECT_TRUE(Mutex0::am_holding_mutex(m)) << r.deadline;
        // Unlock before joining: if the wait woke without a signal, the signaller may still be
        // blocked on m, and a join that held it would never end.
        Mutex0::unlock(m);
        if (signaller.joinable()) {
            signaller.join();
        }
        switch (r.answer) {
        case deadline_row::waits:
            EXPECT_EQ(woken, true) << r.deadline;
            break;
        case deadline_row::passed:
            EXPECT_EQ(woken, false) << r.deadline;
            break;
        case deadline_row::refused:
            EXPECT_EQ(error, "Condition.timedwait: Invalid argument") << r.deadline;
            break;
        }
    }
}

TEST(ThreadSafeQueueTest, FirstInFirstOut) {
    auto q = Thread_safe_queue::create<int64_t>();
    for (int64_t i : {1, 2, 3}) {
        Thread_safe_queue::enqueue(*q, i);
    }
    EXPECT_EQ(Thread_safe_queue::to_list(*q), (std::vector<int64_t>{1, 2, 3}));
    EXPECT_EQ(parenlib::Sexp::to_string_mach(
                  Thread_safe_queue::sexp_of_t(parenlib::Conv::sexp_of_int, *q)),
              "(1 2 3)");
    for (int64_t i : {1, 2, 3}) {
        // Taken before the dequeue, so the lengths run 3, 2, 1 as i goes from 1 to 3.
        EXPECT_EQ(Thread_safe_queue::length(*q), 4 - i);
        EXPECT_EQ(Thread_safe_queue::dequeue(*q), i);
    }
    // An empty queue answers nullopt at once and does not block.
    EXPECT_EQ(Thread_safe_queue::dequeue(*q), std::nullopt);
    std::vector<int64_t> seen;
    q->enqueue(1);
    q->enqueue(2);
    // The callback may add to the queue being drained. The 10 added while handling 1 lands behind
    // 2 and is still delivered by the same call.
    Thread_safe_queue::dequeue_until_empty(*q, [&](int64_t x) {
        seen.push_back(x);
        if (x == 1) {
            q->enqueue(10);
        }
    });
    EXPECT_EQ(seen, (std::vector<int64_t>{1, 2, 10}));
    // create_ gives two functions that work on one queue. The producer gets its own copy of
    // enqueue through an init capture, since C++17 does not let a lambda capture a structured
    // binding by name.
    auto [dequeue, enqueue] = Thread_safe_queue::create_<int64_t>();
    std::thread producer([&, enqueue = enqueue] {
        for (int64_t i = 0; i < 1000; ++i) {
            enqueue(i);
        }
    });
    // Joining first means that the queue is complete before it is read. Otherwise the loop below
    // could meet a momentarily empty queue and stop short of 1000.
    producer.join();
    int64_t n = 0;
    // The condition tests whether there is an element, not its value, so the first one, 0, does
    // not end the loop.
    while (auto x = dequeue()) {
        EXPECT_EQ(*x, n++);
    }
    EXPECT_EQ(n, 1000);
}

}  // namespace
}  // namespace plinth
