#include "base/plinth/extended/lib/system/threads/update_queue.hpp"

#include <atomic>
#include <cstdint>
#include <exception>
#include <latch>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "base/plinth/extended/lib/core/test/raised_exception.hpp"
#include "base/plinth/lib/core/test/test_util.hpp"
#include "base/sexp/core/exception.hpp"

namespace {

namespace Update_queue = plinth_extended::Update_queue;
using Uq_ints = Update_queue::t<int64_t>;

// The queue's value, read as a run stores it.
std::optional<int64_t> uq_value(const Uq_ints& q) {
    std::lock_guard<std::mutex> hold(q->pending);
    return q->value;
}

auto uq_add(int64_t n) {
    return [n](const int64_t& v) { return v + n; };
}

// A watcher appending what it is told to `seen`.
auto uq_record(std::vector<int64_t>& seen) {
    return [&seen](const int64_t& v) { seen.push_back(v); };
}

TEST(UpdateQueue, WatchersSeeEachNewValueNewestWatcherFirst) {
    Uq_ints q = Update_queue::create<int64_t>(1);
    std::vector<std::string> calls;
    Update_queue::watch(q, [&](const int64_t& v) { calls.push_back("a" + std::to_string(v)); });
    Update_queue::watch(q, [&](const int64_t& v) {
        // The value is stored only once every watcher has been told.
        calls.push_back("b" + std::to_string(v) + " while " + std::to_string(*q->value));
    });
    Update_queue::enqueue(q, uq_add(1));
    Update_queue::enqueue(q, uq_add(1));
    EXPECT_EQ(calls, (std::vector<std::string>{"b2 while 1", "a2", "b3 while 2", "a3"}));
    EXPECT_EQ(uq_value(q), std::optional<int64_t>(3));
}

TEST(UpdateQueue, UpdatesBeforeInitAreDroppedAndInitTellsNobody) {
    Uq_ints q = Update_queue::create<int64_t>(std::nullopt);
    std::vector<int64_t> seen;
    Update_queue::watch(q, uq_record(seen));
    Update_queue::enqueue(q, uq_add(1));
    Update_queue::init(q, 10);
    EXPECT_EQ(uq_value(q), std::optional<int64_t>(10));
    EXPECT_TRUE(seen.empty());
    Update_queue::enqueue(q, uq_add(1));
    EXPECT_EQ(seen, (std::vector<int64_t>{11}));
}

TEST(UpdateQueue, InitTwiceFails) {
    for (bool created_with_value : {true, false}) {
        Uq_ints q = Update_queue::create<int64_t>(created_with_value ? std::optional<int64_t>(1)
                                                                     : std::nullopt);
        if (!created_with_value) {
            Update_queue::init(q, int64_t{1});
        }
        EXPECT_EQ(
            plinth::test::message_of<parenlib::Failure>([&] { Update_queue::init(q, int64_t{2}); }),
            "Update_queue.init: Cannot call init twice");
        EXPECT_EQ(uq_value(q), std::optional<int64_t>(1));
    }
}

TEST(UpdateQueue, MapAndReadOnlyFollowTheirSource) {
    Uq_ints q = Update_queue::create<int64_t>(5);
    Update_queue::t<std::string> doubled =
        Update_queue::map(q, [](const int64_t& v) { return std::to_string(2 * v); });
    Uq_ints same = Update_queue::read_only(q);
    std::vector<std::string> told;
    Update_queue::watch(doubled, [&](const std::string& s) { told.push_back(s); });
    EXPECT_EQ(doubled->value, std::optional<std::string>("10"));
    EXPECT_EQ(uq_value(same), std::optional<int64_t>(5));
    Update_queue::enqueue(q, uq_add(1));
    EXPECT_EQ(doubled->value, std::optional<std::string>("12"));
    EXPECT_EQ(uq_value(same), std::optional<int64_t>(6));
    EXPECT_EQ(told, (std::vector<std::string>{"12"}));

    Uq_ints empty = Update_queue::create<int64_t>(std::nullopt);
    EXPECT_EQ(uq_value(Update_queue::read_only(empty)), std::nullopt);
}

// An update enqueued behind one that raises is dropped with it; the value keeps the last one
// stored and the exception reaches the caller that started the run.
TEST(UpdateQueue, RaisingUpdateEndsTheRun) {
    Uq_ints q = Update_queue::create<int64_t>(1);
    std::exception_ptr thrown = std::make_exception_ptr(parenlib::Failure("update failed"));
    std::vector<int64_t> seen;
    Update_queue::watch(q, [&](const int64_t& v) {
        seen.push_back(v);
        if (v == 2) {
            Update_queue::enqueue(
                q, [&](const int64_t&) -> int64_t { std::rethrow_exception(thrown); });
            Update_queue::enqueue(q, uq_add(100));
        }
    });
    std::exception_ptr caught =
        plinth_extended::test::raised_exception([&] { Update_queue::enqueue(q, uq_add(1)); });
    EXPECT_EQ(caught, thrown);
    EXPECT_EQ(uq_value(q), std::optional<int64_t>(2));
    Update_queue::enqueue(q, uq_add(1));
    EXPECT_EQ(uq_value(q), std::optional<int64_t>(3));
    EXPECT_EQ(seen, (std::vector<int64_t>{2, 3}));
}

// A watcher enqueues on its own queue and adds a watcher: nothing fails, the update is applied
// later in the same run, and the new watcher is told of the value being stored and the next.
TEST(UpdateQueue, WatcherEnqueuesAndWatchesItsOwnQueue) {
    Uq_ints q = Update_queue::create<int64_t>(0);
    std::vector<int64_t> first;
    std::vector<int64_t> second;
    Update_queue::watch(q, [&](const int64_t& v) {
        first.push_back(v);
        if (v == 1) {
            Update_queue::enqueue(q, uq_add(10));
            Update_queue::watch(q, uq_record(second));
            EXPECT_EQ(uq_value(q), std::optional<int64_t>(0));
        }
    });
    Update_queue::enqueue(q, uq_add(1));
    EXPECT_EQ(uq_value(q), std::optional<int64_t>(11));
    EXPECT_EQ(first, (std::vector<int64_t>{1, 11}));
    EXPECT_EQ(second, (std::vector<int64_t>{1, 11}));
}

// Eight threads enqueue 10^5 increments each: none is lost or applied twice, and a watcher is
// told every value once, in increasing order, whichever thread applies it.
TEST(UpdateQueueThreads, ConcurrentIncrementsAreAppliedExactlyOnceInOrder) {
    constexpr int threads = 8;
    constexpr int64_t each = 100'000;
    Uq_ints q = Update_queue::create<int64_t>(0);
    std::vector<int64_t> seen;
    seen.reserve(threads * each);
    Update_queue::watch(q, uq_record(seen));
    std::latch go(threads);
    std::vector<std::thread> pool;
    for (int k = 0; k < threads; ++k) {
        pool.emplace_back([&] {
            go.arrive_and_wait();
            for (int64_t i = 0; i < each; ++i) {
                Update_queue::enqueue(q, uq_add(1));
            }
        });
    }
    for (std::thread& th : pool) {
        th.join();
    }
    EXPECT_EQ(uq_value(q), std::optional<int64_t>(threads * each));
    ASSERT_EQ(seen.size(), static_cast<size_t>(threads * each));
    int64_t out_of_order = 0;
    for (size_t i = 0; i < seen.size(); ++i) {
        if (seen[i] != static_cast<int64_t>(i) + 1) {
            ++out_of_order;
        }
    }
    EXPECT_EQ(out_of_order, 0);
}

// A map and a watcher made while the watchers are being told of a new value, before it is
// stored: both are told of it too, so neither lags behind the source.
TEST(UpdateQueueThreads, FollowersMadeWhileWatchersAreToldGetTheValueBeingStored) {
    Uq_ints q = Update_queue::create<int64_t>(0);
    std::latch telling(1);
    std::latch followers_made(1);
    Update_queue::watch(q, [&](const int64_t&) {
        telling.count_down();
        followers_made.wait();
    });
    std::thread writer([&] { Update_queue::enqueue(q, uq_add(1)); });
    telling.wait();
    Uq_ints doubled = Update_queue::map(q, [](const int64_t& v) { return 2 * v; });
    std::vector<int64_t> seen;
    Update_queue::watch(q, uq_record(seen));
    followers_made.count_down();
    writer.join();
    EXPECT_EQ(uq_value(q), std::optional<int64_t>(1));
    EXPECT_EQ(uq_value(doubled), std::optional<int64_t>(2));
    EXPECT_EQ(seen, (std::vector<int64_t>{1}));
}

// A value stored while `map` computes its start from the previous one is taken up as well.
TEST(UpdateQueueThreads, MapCatchesUpWithAValueStoredWhileItStarts) {
    Uq_ints q = Update_queue::create<int64_t>(0);
    std::latch in_start(1);
    std::latch stored(1);
    std::atomic<int> calls{0};
    std::thread writer([&] {
        in_start.wait();
        Update_queue::enqueue(q, uq_add(1));
        stored.count_down();
    });
    Uq_ints doubled = Update_queue::map(q, [&](const int64_t& v) {
        if (calls.fetch_add(1) == 0) {
            in_start.count_down();
            stored.wait();
        }
        return 2 * v;
    });
    writer.join();
    EXPECT_EQ(uq_value(doubled), std::optional<int64_t>(2));
}

}  // namespace
