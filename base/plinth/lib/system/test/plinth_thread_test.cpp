#include "base/plinth/lib/system/plinth_thread.hpp"

#include <atomic>
#include <chrono>
#include <csignal>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "base/plinth/lib/core/test/test_util.hpp"
#include "base/plinth/lib/system/plinth_mutex.hpp"

namespace plinth {
namespace {

TEST(PlinthThread, CreateSetsTheFlagAndReportsEscapingExceptions) {
    testing::internal::CaptureStderr();
    Plinth_thread::t th = Plinth_thread::create(
        [](int64_t n) { throw parenlib::Failure("boom " + std::to_string(n)); }, int64_t{7});
    Plinth_thread::join(th);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(Plinth_thread::threads_have_been_created());
    std::string id = std::to_string(Plinth_thread::id(th));
    EXPECT_EQ(err, "(Failure \"boom 7\")\nThread " + id +
                       " killed on uncaught exception (Failure \"boom 7\")\n");
    EXPECT_NE(Plinth_thread::id(th), Plinth_thread::id(Plinth_thread::self()));
    EXPECT_EQ(Plinth_thread::self(), Plinth_thread::self());
}

TEST(PlinthThreadThreads, NumThreadsCountsRunningThreads) {
    // A sanitizer's runtime starts a thread of its own with the first thread created.
    Plinth_thread::join(Plinth_thread::create([](int64_t) {}, int64_t{0}));
    std::optional<int64_t> before = Plinth_thread::num_threads();
    ASSERT_TRUE(before.has_value());
    std::atomic<bool> stop{false};
    auto spin = [&](int64_t) {
        while (!stop) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    };
    Plinth_thread::t a = Plinth_thread::create(spin, int64_t{0});
    Plinth_thread::t b = Plinth_thread::create(spin, int64_t{0});
    EXPECT_EQ(Plinth_thread::num_threads(), *before + 2);
    stop = true;
    Plinth_thread::join(a);
    Plinth_thread::join(b);
}

TEST(PlinthThread, SigmaskAndWaitSignal) {
    std::vector<Signal::t> old =
        Plinth_thread::sigmask_(Plinth_thread::sigmask_command::Block, {Signal::sigusr2});
    std::vector<Signal::t> now = Plinth_thread::sigmask_(Plinth_thread::sigmask_command::Set, old);
    EXPECT_NE(std::find(now.begin(), now.end(), Signal::sigusr2), now.end());
    Plinth_thread::sigmask_(Plinth_thread::sigmask_command::Block, {Signal::sigusr2});
    pthread_kill(pthread_self(), SIGUSR2);
    EXPECT_EQ(Plinth_thread::wait_signal({Signal::sigusr2}), SIGUSR2);
    Plinth_thread::sigmask_(Plinth_thread::sigmask_command::Set, old);
}

TEST(PlinthMutex, TimedLockAndTimedWait) {
    auto timedlock = Or_error::ok_exn(Plinth_mutex::timedlock());
    Plinth_mutex::t m = Plinth_mutex::create();
    double past = Time::now() - 10.0;
    EXPECT_TRUE(timedlock(m, past));
    bool other = true;
    std::thread([&] { other = timedlock(m, past); }).join();
    EXPECT_FALSE(other);
    Plinth_condition::t c = Plinth_condition::create();
    EXPECT_FALSE(Plinth_condition::timedwait(c, m, past));
    EXPECT_TRUE(Plinth_mutex::am_holding_mutex(m));
    EXPECT_EQ(test::message_of<parenlib::Sys_error>([&] { timedlock(m, past); }),
              "Mutex.timedlock: Resource deadlock avoided");
    Plinth_mutex::unlock(m);
    EXPECT_TRUE(Plinth_condition::equal(c, c));
    EXPECT_FALSE(Plinth_condition::equal(c, Plinth_condition::create()));
}

}  // namespace
}  // namespace plinth
