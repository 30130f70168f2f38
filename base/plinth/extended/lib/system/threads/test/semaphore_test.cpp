/*
 * Exercises a one-value slot shared between threads, first from a single thread and then from
 * several. `signal` puts a value in, replacing one that is still there, and `look` reads it
 * without taking it. `wait` blocks until there is a value and takes it, while `get` takes it or
 * returns nothing at once. The threaded cases rest on each taken value emptying the slot again.
 */
#include "base/plinth/extended/lib/system/threads/semaphore.hpp"

#include <atomic>
#include <cstdint>
#include <latch>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>

#include <gtest/gtest.h>

namespace {

namespace Semaphore = plinth_extended::Semaphore;

TEST(Semaphore, SlotKeepsOnlyTheLastSignal) {
    Semaphore::t<int64_t> s = Semaphore::init<int64_t>(std::nullopt);
    Semaphore::signal(s, 1);
    Semaphore::signal(s, int64_t{2});
    EXPECT_EQ(Semaphore::look(s), std::optional<int64_t>(2));
    EXPECT_EQ(Semaphore::look(s), std::optional<int64_t>(2));
    // Returns at once because the slot is full, and gives 2: the 1 was overwritten, not queued
    // behind it.
    EXPECT_EQ(Semaphore::wait(s), 2);
    EXPECT_EQ(Semaphore::look(s), std::nullopt);
    EXPECT_EQ(Semaphore::get(s), std::nullopt);
}

TEST(Semaphore, InitAndGet) {
    Semaphore::t<std::string> full = Semaphore::init<std::string>("ready");
    // The initial value must count as a signal, since no other thread exists here to release this
    // `wait`.
    EXPECT_EQ(Semaphore::wait(full), "ready");
    EXPECT_EQ(Semaphore::get(full), std::nullopt);

    Semaphore::t<std::string> empty = Semaphore::init<std::string>(std::nullopt);
    EXPECT_EQ(Semaphore::get(empty), std::nullopt);
    Semaphore::signal(empty, std::string("x"));
    EXPECT_EQ(Semaphore::get(empty), std::optional<std::string>("x"));
    EXPECT_EQ(Semaphore::look(empty), std::nullopt);
}

// Each signal on an empty slot releases one waiter: after the first only one has returned, and
// the slot is empty again, so the other stays until the second.
TEST(SemaphoreThreads, OneSignalReleasesExactlyOneOfTwoWaiters) {
    Semaphore::t<int64_t> s = Semaphore::init<int64_t>(std::nullopt);
    std::atomic<int> returned{0};
    std::latch first_back(1);
    std::multiset<int64_t> got;
    std::mutex got_lock;
    auto waiter = [&] {
        int64_t v = Semaphore::wait(s);
        {
            std::lock_guard<std::mutex> hold(got_lock);
            got.insert(v);
        }
        // Only the first waiter back sees 0 and counts down; a second count would take the latch
        // below zero, which is undefined.
        if (returned.fetch_add(1) == 0) {
            first_back.count_down();
        }
    };
    std::thread a(waiter);
    std::thread b(waiter);
    Semaphore::signal(s, 1);
    // The second signal has to come after this: sent while 1 was still in the slot it would
    // replace it, leaving one waiter blocked and `join` hanging.
    first_back.wait();
    EXPECT_EQ(returned.load(), 1);
    EXPECT_EQ(Semaphore::look(s), std::nullopt);
    Semaphore::signal(s, int64_t{2});
    a.join();
    b.join();
    EXPECT_EQ(returned.load(), 2);
    // Either thread may get the 1, so only the collection is compared; after both joins it needs
    // no lock.
    EXPECT_EQ(got, (std::multiset<int64_t>{1, 2}));
}

// Two threads hand a counter back and forth: every value arrives, in order, exactly once.
TEST(SemaphoreThreads, PingPongDeliversEveryValue) {
    constexpr int64_t rounds = 10'000;
    Semaphore::t<int64_t> ping = Semaphore::init<int64_t>(std::nullopt);
    Semaphore::t<int64_t> pong = Semaphore::init<int64_t>(std::nullopt);
    std::thread echo([&] {
        for (int64_t i = 0; i < rounds; ++i) {
            Semaphore::signal(pong, Semaphore::wait(ping) + 1);
        }
    });
    int64_t out_of_order = 0;
    for (int64_t i = 0; i < rounds; ++i) {
        // Waiting for the reply before the next signal keeps a value from being overwritten. With
        // i = 3, 6 goes out and 7 comes back.
        Semaphore::signal(ping, 2 * i);
        if (Semaphore::wait(pong) != 2 * i + 1) {
            ++out_of_order;
        }
    }
    echo.join();
    EXPECT_EQ(out_of_order, 0);
    EXPECT_EQ(Semaphore::get(ping), std::nullopt);
    EXPECT_EQ(Semaphore::get(pong), std::nullopt);
}

}  // namespace
