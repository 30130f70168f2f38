/*
 * Checks thread creation and exit, waiting on descriptors, signal masks, and the timed operations
 * of the mutex and the condition. Reports written by threads are read by capturing the error
 * output before a thread starts and collecting it after the join. The descriptor tests put one end
 * of a socket pair or pipe into a known state and compare what the waits return or raise.
 * Deadlines are either already past or far away, so results depend on state and not on how fast
 * the machine runs.
 */
#include "base/plinth/lib/system/plinth_thread.hpp"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "base/plinth/lib/core/test/test_util.hpp"
#include "base/plinth/lib/os/io/unix_descriptors.hpp"
#include "base/plinth/lib/os/net/unix_sockets.hpp"
#include "base/plinth/lib/system/plinth_mutex.hpp"
#include "base/plinth/lib/system/test/thread_count.hpp"
#include "base/plinth/lib/system/timer.hpp"
#include "base/sexp/core/exn_converter.hpp"

namespace plinth {
namespace {

TEST(PlinthThread, CreateSetsTheFlagAndReportsEscapingExceptions) {
    // Capturing starts before the thread exists and ends after the join, so the whole report is
    // collected.
    testing::internal::CaptureStderr();
    Plinth_thread::t th = Plinth_thread::create(
        [](int64_t n) { throw parenlib::Failure("boom " + std::to_string(n)); }, int64_t{7});
    Plinth_thread::join(th);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(Plinth_thread::threads_have_been_created());
    std::string id = std::to_string(Plinth_thread::id(th));
    // The exception is rendered twice: alone on the first line, then after the thread's id on the
    // second. The 7 shows that the argument given to create reached the function.
    EXPECT_EQ(err, "(Failure \"boom 7\")\nThread " + id +
                       " killed on uncaught exception (Failure \"boom 7\")\n");
    EXPECT_NE(Plinth_thread::id(th), Plinth_thread::id(Plinth_thread::self()));
    EXPECT_EQ(Plinth_thread::self(), Plinth_thread::self());
}

// Its converter raises.
struct unrenderable : parenlib::Exception {};

// A thread's top and the timer's thread report an exception whose rendering raises by its
// generic text, and the process goes on; each row runs in a child, so that an abort shows.
TEST(PlinthThread, ReportsAtAThreadsTopSurviveARenderingThatRaises) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Registered in the body before the death test, so a child, which runs this test again from
    // its start, has the raising converter too.
    parenlib::Conv::Exn_converter::add_auto<unrenderable>(
        [](const unrenderable&) -> parenlib::Sexp::t { throw parenlib::Failure("render"); });
    // The text that both reports are expected to fall back on in place of the rendering.
    const std::string name = unrenderable().generic_text();
    struct row {
        const char* site;
        // Runs the site; the report it should write.
        std::function<std::string()> run;
    };
    const row rows[] = {
        {"thread",
         [&name] {
             Plinth_thread::t th =
                 Plinth_thread::create([](int64_t) { throw unrenderable(); }, int64_t{0});
             Plinth_thread::join(th);
             // Built after the join because it needs the thread's id; otherwise it has the same
             // two-line shape as an ordinary report.
             return name + "\nThread " + std::to_string(Plinth_thread::id(th)) +
                    " killed on uncaught exception " + name + "\n";
         }},
        {"timer",
         [&name] {
             Timer::t timer = Timer::create();
             std::promise<void> next_fired;
             Timer::add(
                 timer, [](const Timer::event&, Time::t) { throw unrenderable(); }, 0.0);
             // Fires after the raising one: its report is written by then.
             Timer::add(
                 timer, [&next_fired](const Timer::event&, Time::t) { next_fired.set_value(); },
                 0.01);
             next_fired.get_future().wait();
             Timer::deactivate(timer);
             return "Timer.run: Exception in event handler: " + name + "\n";
         }},
    };
    for (const row& r : rows) {
        // The child captures its own error output and compares it whole with what run returns. It
        // then writes the captured text to the real error output, so that a failed row shows what
        // was reported.
        EXPECT_EXIT(
            {
                testing::internal::CaptureStderr();
                const std::string expected = r.run();
                const std::string err = testing::internal::GetCapturedStderr();
                std::fputs(err.c_str(), stderr);
                std::fflush(stderr);
                std::_Exit(err == expected ? 0 : 1);
            },
            testing::ExitedWithCode(0), "")
            << r.site;
    }
}

TEST(PlinthThreadThreads, NumThreadsCountsRunningThreads) {
    // A sanitizer's runtime starts a thread of its own with the first thread created.
    pid_t first = 0;
    // Joined before the baseline is taken, so that whatever comes with the first thread is already
    // part of before.
    Plinth_thread::join(
        Plinth_thread::create([&first](int64_t) { first = ::gettid(); }, int64_t{0}));
    const int64_t before = test::thread_count_without({first});
    ASSERT_GE(before, 1);
    std::atomic<bool> stop{false};
    // Keeps a thread alive until stop is set, so that neither can end before the count.
    auto spin = [&](int64_t) {
        while (!stop) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    };
    Plinth_thread::t a = Plinth_thread::create(spin, int64_t{0});
    Plinth_thread::t b = Plinth_thread::create(spin, int64_t{0});
    EXPECT_EQ(Plinth_thread::num_threads(), before + 2);
    // Must come before the joins, which would otherwise wait on loops that never end.
    stop = true;
    Plinth_thread::join(a);
    Plinth_thread::join(b);
}

TEST(PlinthThreadThreads, ExitEndsOnlyTheCallingThreadWithoutAReport) {
    // Its destructor records that the stack was unwound, which tells an orderly exit from one that
    // drops the thread without running destructors.
    struct unwound_flag {
        bool& set;
        ~unwound_flag() { set = true; }
    };
    bool unwound = false;
    bool went_on = false;
    testing::internal::CaptureStderr();
    Plinth_thread::join(Plinth_thread::create(
        [&](int64_t) {
            unwound_flag on_exit{unwound};
            Plinth_thread::exit();
            went_on = true;
        },
        int64_t{0}));
    // Nothing is reported, unlike for an exception that escapes the thread's function.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_TRUE(unwound);
    EXPECT_FALSE(went_on);
}

namespace U = Plinth_unix;

// Readiness of one end of a connected pair, after `prepare` acted on the pair (this end,
// the other end).
TEST(PlinthThread, WaitsReportReadiness) {
    struct Case {
        std::string state;
        std::function<void(U::File_descr::t, U::File_descr::t)> prepare;
        bool readable;
        bool writable;
    };
    // A peer that has stopped sending counts as readable, since a read then returns end of file at
    // once instead of blocking. A fresh pair has nothing to read but has room to write.
    std::vector<Case> cases = {
        {"fresh", [](U::File_descr::t, U::File_descr::t) {}, false, true},
        {"a byte waiting", [](U::File_descr::t, U::File_descr::t other) { U::write(other, "x"); },
         true, true},
        {"peer stopped sending",
         [](U::File_descr::t, U::File_descr::t other) {
             U::shutdown(other, U::shutdown_command::SHUTDOWN_SEND);
         },
         true, true},
        {"sending buffer full",
         [](U::File_descr::t self, U::File_descr::t) {
             // Without this the write that finds the buffer full would block forever; nonblocking,
             // it fails with EAGAIN and ends the loop.
             U::set_nonblock(self);
             std::string chunk(65536, 'x');
             try {
                 for (;;) {
                     U::write(self, chunk);
                 }
             } catch (const U::Unix_error& e) {
                 ASSERT_EQ(e.error(), EAGAIN);
             }
         },
         false, false},
    };
    for (const Case& c : cases) {
        auto [self, other] =
            U::socketpair(U::socket_domain::PF_UNIX_, U::socket_type::SOCK_STREAM_, 0);
        c.prepare(self, other);
        // A timeout of 0 turns the wait into a poll: it reports the present state and returns at
        // once.
        EXPECT_EQ(Plinth_thread::wait_timed_read(self, 0.0), c.readable) << c.state;
        EXPECT_EQ(Plinth_thread::wait_timed_write(self, 0.0), c.writable) << c.state;
        // The untimed waits return at once on a ready end.
        if (c.readable) {
            Plinth_thread::wait_read(self);
        }
        if (c.writable) {
            Plinth_thread::wait_write(self);
        }
        U::close(self);
        U::close(other);
    }
}

TEST(PlinthThreadThreads, TimedWaitEndsWhenTheDescriptorBecomesReady) {
    auto [self, other] = U::socketpair(U::socket_domain::PF_UNIX_, U::socket_type::SOCK_STREAM_, 0);
    // The init-capture gives the thread its own copy of the descriptor; naming a structured
    // binding directly in a capture is allowed only from C++20 on.
    std::thread writer([other = other] {
        // Gives the main thread time to be waiting already when the byte arrives. If it is late,
        // the wait finds the byte there and the result is the same.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        U::write(other, "x");
    });
    // Far longer than the writer takes: only a wait that misses the byte returns false.
    EXPECT_TRUE(Plinth_thread::wait_timed_read(self, 60.0));
    // Joined before the descriptors are closed, so the writer cannot write to a closed one.
    writer.join();
    U::close(self);
    U::close(other);
}

TEST(PlinthThread, WaitsRaiseTheSystemError) {
    auto [r, w] = U::pipe();
    U::close(w);
    // Keeps the number of the closed end. Nothing may open a descriptor before the rows have run,
    // or that number could be in use again and EBADF would not come.
    U::File_descr::t closed = w;
    struct Case {
        std::string what;
        std::function<void()> wait;
        int error;
    };
    // The negative-time rows use the open end r, so EINVAL there comes from the time and not from
    // the descriptor. Descriptor 5000 must give EINVAL too, not EBADF.
    std::vector<Case> cases = {
        {"read, closed", [&] { Plinth_thread::wait_read(closed); }, EBADF},
        {"write, closed", [&] { Plinth_thread::wait_write(closed); }, EBADF},
        {"timed read, closed", [&] { Plinth_thread::wait_timed_read(closed, 1.0); }, EBADF},
        {"timed write, closed", [&] { Plinth_thread::wait_timed_write(closed, 1.0); }, EBADF},
        {"timed read, negative time", [&] { Plinth_thread::wait_timed_read(r, -1.0); }, EINVAL},
        {"timed write, negative time", [&] { Plinth_thread::wait_timed_write(r, -1.0); }, EINVAL},
        {"read, past the sets", [] { Plinth_thread::wait_read(U::File_descr::of_int(5000)); },
         EINVAL},
    };
    for (const Case& c : cases) {
        // Stays 0 if the wait returns without raising, which matches no row and so fails the
        // check.
        int got = 0;
        try {
            c.wait();
        } catch (const U::Unix_error& e) {
            got = e.error();
        }
        EXPECT_EQ(got, c.error) << c.what;
    }
    U::close(r);
}

TEST(PlinthThread, SigmaskAndWaitSignal) {
    // sigmask_ returns the mask that was in force before the call. Putting old back therefore
    // yields the mask with SIGUSR2 blocked, which is how the block is verified.
    std::vector<Signal::t> old =
        Plinth_thread::sigmask_(Plinth_thread::sigmask_command::Block, {Signal::sigusr2});
    std::vector<Signal::t> now = Plinth_thread::sigmask_(Plinth_thread::sigmask_command::Set, old);
    EXPECT_NE(std::find(now.begin(), now.end(), Signal::sigusr2), now.end());
    // Has to precede the kill: unblocked, SIGUSR2 would by default end the process. Blocked, it
    // stays pending until wait_signal takes it.
    Plinth_thread::sigmask_(Plinth_thread::sigmask_command::Block, {Signal::sigusr2});
    pthread_kill(pthread_self(), SIGUSR2);
    EXPECT_EQ(Plinth_thread::wait_signal({Signal::sigusr2}), SIGUSR2);
    // Restored only after the pending signal has been taken; unblocking it earlier could deliver
    // it.
    Plinth_thread::sigmask_(Plinth_thread::sigmask_command::Set, old);
}

TEST(PlinthMutex, TimedLockAndTimedWait) {
    auto timedlock = Or_error::ok_exn(Plinth_mutex::timedlock());
    Plinth_mutex::t m = Plinth_mutex::create();
    // Deadlines are absolute times, and this one passed ten seconds ago. A free mutex is still
    // acquired, while a held one gives false without waiting.
    double past = Time::now() - 10.0;
    EXPECT_TRUE(timedlock(m, past));
    // Starts as true so that the false expected below can only come from the call.
    bool other = true;
    std::thread([&] { other = timedlock(m, past); }).join();
    EXPECT_FALSE(other);
    Plinth_condition::t c = Plinth_condition::create();
    EXPECT_FALSE(Plinth_condition::timedwait(c, m, past));
    // A timed-out wait must come back with the mutex held again, as after a normal wake-up.
    EXPECT_TRUE(Plinth_mutex::am_holding_mutex(m));
    // Locking again in the holding thread is an error and not a timeout, even though the deadline
    // has passed.
    EXPECT_EQ(test::message_of<parenlib::Sys_error>([&] { timedlock(m, past); }),
              "Mutex.timedlock: Resource deadlock avoided");
    Plinth_mutex::unlock(m);
    EXPECT_TRUE(Plinth_condition::equal(c, c));
    // Conditions, like the nano mutexes, compare by identity: a newly created one is not equal to
    // c.
    EXPECT_FALSE(Plinth_condition::equal(c, Plinth_condition::create()));
}

}  // namespace
}  // namespace plinth
