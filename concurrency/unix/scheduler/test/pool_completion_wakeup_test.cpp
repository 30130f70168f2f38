// Pool work started from the completion of other pool work, with the scheduler entered through
// a blocking call: the second completion must reach the scheduler by itself once the blocking
// thread has let go of the lock (at once for another thread, at its next blocking call for the
// main thread, which gets the lock back).

#include <chrono>
#include <cstdio>
#include <future>
#include <optional>
#include <thread>

#include <gtest/gtest.h>

#include "concurrency/unix/scheduler/in_thread.hpp"
#include "concurrency/unix/scheduler/test/child_cases.hpp"
#include "concurrency/unix/scheduler/thread_safe.hpp"

namespace nimbic {
namespace {

// A minute, which only ends a hung child: the verdict is whether the completion comes at all.
constexpr auto completion_patience = std::chrono::seconds(60);

int64_t pool_value(int64_t v) {
    return v;
}

// From a thread other than the main one: blocks until the first job is done; its completion
// starts the second, whose completion is then awaited with nothing else running. Ends the child
// with what happened.
void second_completion_after_the_block() {
    std::promise<int64_t> second;
    std::future<int64_t> done = second.get_future();
    int64_t first = Thread_safe::block_on_nimbic_exn([&second] {
        return Deferred::map(In_thread::run([] { return pool_value(1); }), [&second](int64_t v) {
            Deferred::upon(In_thread::run([] { return pool_value(2); }),
                           [&second](int64_t w) { second.set_value(w); });
            return v;
        });
    });
    test::check(first == 1, "the first job's value");
    test::check(!Thread_safe::am_holding_nimbic_lock(), "the caller had no lock, and has none");
    test::check(done.wait_for(completion_patience) == std::future_status::ready,
                "the second completion ran");
    test::end_child(done.get() == 2);
}

// The same from the main thread: it leaves the block holding the lock, and the second
// completion comes while it blocks again.
void second_completion_at_the_next_block() {
    // Set and read under the lock only.
    std::optional<Deferred::t<int64_t>> second;
    int64_t first = Thread_safe::block_on_nimbic_exn([&second] {
        return Deferred::map(In_thread::run([] { return pool_value(1); }), [&second](int64_t v) {
            second = In_thread::run([] { return pool_value(2); });
            return v;
        });
    });
    test::check(first == 1, "the first job's value");
    test::check(Thread_safe::am_holding_nimbic_lock(), "the main thread gets the lock back");
    int64_t w = Thread_safe::block_on_nimbic_exn([&second] { return *second; });
    test::end_child(w == 2);
}

struct Pool_completion_wakeupThreads : testing::Test {
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(Pool_completion_wakeupThreads, SecondCompletionReachesTheSchedulerAfterABlock) {
    struct row {
        const char* blocking_thread;
        void (*run)();
    };
    const row rows[] = {
        {"the main thread", [] { second_completion_at_the_next_block(); }},
        {"another thread", [] { std::thread(second_completion_after_the_block).join(); }},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.blocking_thread);
        EXPECT_EXIT(r.run(), testing::ExitedWithCode(0), "^$");
    }
}

}  // namespace
}  // namespace nimbic
