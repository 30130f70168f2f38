/*
 * Runs the pool with real threads and checks its limits, how it shares threads between groups, the
 * errors it returns and its locking. The usual pattern parks workers on a Gate, polls with
 * eventually until a known number are blocked, inspects the pool in that fixed state, and then
 * releases them. Polling is needed because an item's own effects become visible before the pool
 * has recorded the item as done. Refusals come back as error values and are matched by part of
 * their text. The case of refused thread starts runs in a child process and reports through its
 * exit code.
 */
#include "concurrency/kernel/core/thread_pool.hpp"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <latch>
#include <mutex>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/plinth/lib/core/test/result_matchers.hpp"
#include "base/plinth/lib/system/test/refused_threads.hpp"
#include "base/sexp/core/printer.hpp"
#include "concurrency/kernel/core/debug.hpp"

namespace nimbic {
namespace {

namespace Pool = Thread_pool;
using plinth::unit;
using plinth::testing_matchers::IsOk;

// Waits until `done` holds; the minute's bound only ends a hung test, as a loaded machine may
// take seconds to run the pool's threads.
template <typename F>
bool eventually(F&& done) {
    for (int i = 0; i < 60000; ++i) {
        if (done()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // One more look after the last sleep, so a condition that came true during it still counts.
    return done();
}

// Work items that block until released, counting how many run at once.
struct Gate {
    // Guards open only; the counters are atomic because workers change them without taking the
    // lock.
    std::mutex m;
    std::condition_variable cv;
    bool open = false;
    std::atomic<int> running = 0;
    std::atomic<int> most_running = 0;
    std::atomic<int> finished = 0;

    // The closure keeps a bare pointer to the gate, so the gate has to outlive every item made
    // from it.
    std::function<void()> item() {
        return [this] {
            int now = ++running;
            int seen = most_running;
            // Raises the maximum without a lock. A failed exchange reloads seen, so with now = 3
            // and another thread storing 4 meanwhile, seen becomes 4 and the loop stops without
            // lowering it.
            while (now > seen && !most_running.compare_exchange_weak(seen, now)) {
            }
            {
                std::unique_lock lock(m);
                // The predicate covers spurious wake-ups and also items that start after the
                // release: open stays true, so they pass straight through.
                cv.wait(lock, [this] { return open; });
            }
            // Lowered before finished goes up, so an item counted as finished no longer counts as
            // running.
            --running;
            // The last touch of the gate: once all have finished, its owner may let it go.
            ++finished;
        };
    }
    void release() {
        {
            // Setting the flag under the lock keeps a worker from testing it, finding it false and
            // then going to sleep after the notification has passed.
            std::lock_guard lock(m);
            open = true;
        }
        cv.notify_all();
    }
};

struct Thread_poolThreads : testing::Test {
    // The flag is shared by all pools, so it is switched on for the length of each test and off
    // again only after the pools have been finished.
    Thread_poolThreads() { Pool::check_invariant = true; }
    ~Thread_poolThreads() override {
        // Runs after the test body, when its gates and counters are gone. A pool with unfinished
        // work refuses to finish, so a test has to release its items and wait for them itself.
        // Pools that a test has already finished answer ok again.
        for (const Pool::t& p : pools) {
            EXPECT_TRUE(eventually([&] { return Pool::finished_with(p).is_ok(); }));
        }
        Pool::check_invariant = false;
    }
    // Holds the pools made through pool(), and those are the ones finished at tear-down. A pool
    // created directly has to be finished by its test.
    std::vector<Pool::t> pools;
    Pool::t pool(int64_t n) {
        pools.push_back(plinth::Or_error::ok_exn(Pool::create(n)));
        return pools.back();
    }
    static Pool::Work_group::t group(const Pool::t& p, Pool::work_group_options o = {}) {
        return plinth::Or_error::ok_exn(Pool::create_work_group(p, o));
    }
    // Throws if the pool refuses the work; tests that expect a refusal call the pool directly and
    // inspect the error.
    static void add(const Pool::t& p, const Pool::Work_group::t& g, std::function<void()> f) {
        plinth::Or_error::ok_exn(Pool::add_work_for_group(p, g, std::move(f)));
    }
};

std::string error_text(const plinth::Info::t& e) {
    return plinth::Info::to_string_hum(e);
}

template <typename A>
bool fails_with(const plinth::Or_error::t<A>& r, const std::string& message) {
    // A successful result never matches, and part of the message is enough.
    return r.is_error() && error_text(r.error_value()).find(message) != std::string::npos;
}

TEST_F(Thread_poolThreads, CreationAndFinishing) {
    EXPECT_TRUE(fails_with(Pool::create(0), "Thread_pool.create max_num_threads was < 1"));
    EXPECT_TRUE(fails_with(Pool::create(-1), "Thread_pool.create max_num_threads was < 1"));
    Pool::t p = plinth::Or_error::ok_exn(Pool::create(1));
    EXPECT_EQ(Pool::max_num_threads(p), 1);
    // Threads are started on demand, so a new pool has none, whatever its maximum.
    EXPECT_EQ(Pool::num_threads(p), 0);
    group(p);  // a live group is no obstacle
    // Finishing is repeatable: the second call on the same pool also answers ok.
    EXPECT_THAT(Pool::finished_with(p), IsOk());
    EXPECT_THAT(Pool::finished_with(p), IsOk());
    EXPECT_TRUE(
        fails_with(Pool::create_work_group(p), "create_work_group called on finished thread pool"));
}

TEST_F(Thread_poolThreads, WorkGroupLimits) {
    Pool::t p = pool(1);
    EXPECT_TRUE(fails_with(Pool::create_work_group(p, {.min_assignable_threads = -1}),
                           "create_work_group got min_assignable_threads < 0"));
    // A minimum of 1 lies above a maximum of 0. The next request has both at 2, which agree with
    // each other but exceed the pool's single thread.
    EXPECT_TRUE(fails_with(
        Pool::create_work_group(p, {.min_assignable_threads = 1, .max_assigned_threads = 0}),
        "create_work_group got min_assignable_threads > max_assigned_threads"));
    EXPECT_TRUE(fails_with(
        Pool::create_work_group(p, {.min_assignable_threads = 2, .max_assigned_threads = 2}),
        "create_work_group got max_assigned_threads > max_num_threads"));
    Pool::Work_group::t reserved = group(p, {.min_assignable_threads = 1});
    // The group above has reserved the only thread, so another reservation would need 1 + 1 = 2
    // threads from a pool of 1.
    EXPECT_TRUE(fails_with(Pool::create_work_group(p, {.min_assignable_threads = 1}),
                           "create_work_group with not enough threads to satisfy min_assignable"));
    EXPECT_THAT(Pool::finished_with_work_group(p, reserved), IsOk());
    EXPECT_THAT(Pool::finished_with_work_group(p, reserved), IsOk());
    // The refusal comes back as an error from the call; the empty item is not queued.
    EXPECT_TRUE(fails_with(Pool::add_work_for_group(p, reserved, [] {}),
                           "add_work_for_group called on finished work group"));
    Pool::t ten = pool(10);
    // Groups that reserve nothing are not limited by the pool's size: a hundred fit into a pool of
    // ten.
    for (int i = 0; i < 100; ++i) {
        group(ten);
    }
}

TEST_F(Thread_poolThreads, UnfinishedWorkKeepsThePoolAndGroupInUse) {
    Pool::t p = pool(1);
    Pool::Work_group::t running = group(p);
    Pool::Work_group::t waiting = group(p);
    Gate gate;
    add(p, running, gate.item());
    // From here on the single thread is known to be blocked, so the next item can only wait in its
    // queue.
    ASSERT_TRUE(eventually([&] { return gate.running == 1; }));
    add(p, waiting, [] {});
    EXPECT_TRUE(
        fails_with(Pool::finished_with(p),
                   "Thread_pool.finished_with called on thread pool that has unfinished work"));
    // The two groups are refused for different reasons: this one has a thread inside its item, the
    // other only an item in its queue.
    EXPECT_TRUE(fails_with(Pool::finished_with_work_group(p, running),
                           "finish_with_work_group called on work group with assigned threads"));
    EXPECT_TRUE(fails_with(Pool::finished_with_work_group(p, waiting),
                           "finish_with_work_group called on work group with unfinished work"));
    gate.release();
    // Retried because the pool records the end of an item some time after the gate opens. Success
    // for both groups also means that no item can still be using the gate when it goes out of
    // scope.
    ASSERT_TRUE(eventually([&] { return Pool::finished_with_work_group(p, waiting).is_ok(); }));
    ASSERT_TRUE(eventually([&] { return Pool::finished_with_work_group(p, running).is_ok(); }));
}

// A group capped at k never runs more than k items at once, and runs k when it has more.
TEST_F(Thread_poolThreads, AGroupRunsAtMostItsCapAtOnce) {
    for (int64_t n : {1, 2, 5, 10, 100, 1000}) {
        SCOPED_TRACE(n);
        Pool::t p = pool(n);
        // The cap follows the pool up to four: pools of 1 and 2 give caps of 1 and 2, and pools of
        // 5 to 1000 a cap of 4.
        int64_t k = std::min<int64_t>(n, 4);
        Pool::Work_group::t g = group(p, {.max_assigned_threads = k});
        Gate gate;
        // Two items more than the cap allows, so there is always something that must be held back.
        for (int64_t i = 0; i < k + 2; ++i) {
            add(p, g, gate.item());
        }
        ASSERT_TRUE(eventually([&] { return gate.running == k; }));
        // Gives a surplus item time to start if the cap did not hold; the recorded maximum would
        // then show k + 1.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_EQ(gate.most_running, k);
        gate.release();
        ASSERT_TRUE(eventually([&] { return gate.finished == k + 2; }));
        // The two surplus items ran on threads that were already there, so even the pool of 1000
        // has at most four.
        EXPECT_LE(Pool::num_threads(p), k);
    }
}

TEST_F(Thread_poolThreads, AReservedThreadServesItsGroupWhileOthersBlock) {
    Pool::t p = pool(2);
    Pool::Work_group::t a = group(p);
    // Reserves one of the two threads, which leaves a single one for the other group. Its second
    // item has to wait although the pool is not full.
    Pool::Work_group::t b = group(p, {.min_assignable_threads = 1});
    Gate gate;
    add(p, a, gate.item());
    add(p, a, gate.item());
    ASSERT_TRUE(eventually([&] { return gate.running == 1; }));
    std::atomic<int> b_done = 0;
    add(p, b, [&] { ++b_done; });
    add(p, b, [&] { ++b_done; });
    EXPECT_TRUE(eventually([&] { return b_done == 2; }));
    // Serving the reserved group twice must not have let the other group's second item into the
    // reserved place.
    EXPECT_EQ(gate.running, 1);
    gate.release();
    ASSERT_TRUE(eventually([&] { return gate.finished == 2; }));
}

// Waiting groups share the one thread in rotation, one item each in turn.
TEST_F(Thread_poolThreads, WaitingGroupsAreServedInRotation) {
    for (int n : {1, 2, 10, 100}) {
        SCOPED_TRACE(n);
        Pool::t p = pool(1);
        Gate gate;
        // Occupies the only thread while the queues are filled, so none of the recorded items can
        // run before all of them have been added.
        add(p, group(p), gate.item());
        ASSERT_TRUE(eventually([&] { return gate.running == 1; }));
        std::mutex m;
        std::vector<std::pair<int, int>> ran;
        std::vector<std::pair<int, int>> expected;
        std::vector<Pool::Work_group::t> groups;
        for (int g = 0; g < n; ++g) {
            groups.push_back(group(p));
        }
        for (int item = 0; item < 3; ++item) {
            for (int g = 0; g < n; ++g) {
                // The group and item numbers are copied because the loops have moved on by the
                // time the item runs; the lock and the list are shared by reference.
                add(p, groups[g], [&, g, item] {
                    std::lock_guard lock(m);
                    ran.emplace_back(g, item);
                });
                expected.emplace_back(g, item);
            }
        }
        // Ask for the items group by group: rotation, not the order of adding, decides.
        std::sort(expected.begin(), expected.end(), [](auto x, auto y) {
            return std::pair(x.second, x.first) < std::pair(y.second, y.first);
        });
        // For n = 2 the items should now run as (0,0), (1,0), (0,1), (1,1), (0,2), (1,2): one from
        // each group, then the next round.
        gate.release();
        ASSERT_TRUE(eventually([&] {
            std::lock_guard lock(m);
            return ran.size() == expected.size();
        }));
        // Read without the lock, as every item has added its entry by now and nothing else writes
        // to the list.
        EXPECT_EQ(ran, expected);
    }
}

// Finishing a group that reserved the whole pool hands the room to the work waiting beside
// it at once; it used to stay idle, and the finish broke the pool's invariant.
TEST_F(Thread_poolThreads, AFinishedGroupsReservationGoesToWaitingWork) {
    for (int64_t n : {1, 2, 5}) {
        SCOPED_TRACE(n);
        Pool::t p = pool(n);
        // Reserves all n threads, so the three items added to the other group cannot start, and
        // the zero below holds without any waiting.
        Pool::Work_group::t reserving = group(p, {.min_assignable_threads = n});
        Pool::Work_group::t waiting = group(p);
        Gate gate;
        for (int i = 0; i < 3; ++i) {
            add(p, waiting, gate.item());
        }
        EXPECT_EQ(gate.running, 0);
        // The outer check catches an exception thrown by the finish, the inner one an error that
        // it returns.
        EXPECT_NO_THROW(EXPECT_THAT(Pool::finished_with_work_group(p, reserving), IsOk()));
        // Three items can use at most three threads: a pool of 1 runs one, a pool of 2 runs two
        // and a pool of 5 runs three.
        EXPECT_TRUE(eventually([&] { return gate.running == std::min<int64_t>(n, 3); }));
        gate.release();
        ASSERT_TRUE(eventually([&] { return gate.finished == 3; }));
    }
}

TEST_F(Thread_poolThreads, AGroupReusesTheThreadsAnotherLeft) {
    Pool::t p = pool(10);
    Gate first;
    Pool::Work_group::t g1 = group(p);
    for (int i = 0; i < 10; ++i) {
        add(p, g1, first.item());
    }
    // Ten items blocked at the same moment prove that the pool has started all of its ten threads.
    ASSERT_TRUE(eventually([&] { return first.running == 10; }));
    first.release();
    ASSERT_TRUE(eventually([&] { return first.finished == 10; }));
    Gate second;
    Pool::Work_group::t g2 = group(p);
    for (int i = 0; i < 10; ++i) {
        add(p, g2, second.item());
    }
    EXPECT_TRUE(eventually([&] { return second.running == 10; }));
    second.release();
    ASSERT_TRUE(eventually([&] { return second.finished == 10; }));
    // The second group had ten items running at once while the count stayed at ten, so it was
    // served by the threads already started.
    EXPECT_EQ(Pool::num_threads(p), 10);
}

TEST_F(Thread_poolThreads, WorkThatRaisesLeavesThePoolInService) {
    Pool::t p = pool(1);
    Pool::Work_group::t g = group(p);
    std::atomic<bool> after = false;
    // The pool has a single place for a thread, so the item after this one can run only if the
    // exception neither stops the pool from serving work nor leaves that place occupied.
    add(p, g, [] { throw parenlib::Failure("work failed"); });
    add(p, g, [&] { after = true; });
    EXPECT_TRUE(eventually([&] { return after.load(); }));
}

TEST_F(Thread_poolThreads, UnnamedWorkRunsUnderTheDefaultName) {
    Pool::t p = pool(1);
    Pool::Work_group::t g = group(p);
    auto get_name = plinth::Linux_ext::pr_get_name();
    // The lookup yields a function, or an error where the platform cannot read thread names;
    // without it there is nothing to compare.
    if (get_name.is_error()) {
        GTEST_SKIP() << "no thread names here";
    }
    std::mutex m;
    std::vector<std::string> names;
    auto record = [&] {
        std::lock_guard lock(m);
        // Called inside the item, so it reads the name of the worker that is running it.
        names.push_back(get_name.ok_value()());
    };
    add(p, g, record);
    // The named item sits between two unnamed ones, so the last entry shows that the default name
    // is put back and does not stick at "named".
    plinth::Or_error::ok_exn(Pool::add_work_for_group(p, g, record, {.name = "named"}));
    add(p, g, record);
    ASSERT_TRUE(eventually([&] {
        std::lock_guard lock(m);
        return names.size() == 3;
    }));
    // The kernel keeps 15 bytes of a name.
    EXPECT_EQ(names, (std::vector<std::string>{"thread-pool thr", "named", "thread-pool thr"}));
}

// With the pool's debug log on, its threads log while another thread changes the pool and
// they change their own records (each item renames its thread).
TEST_F(Thread_poolThreads, DebugLogsReadThePoolUnderItsLock) {
    // Kept as a reference so that the switch can be cleared below. The assertion after it confirms
    // that this entry is the one that turns on the pool's log.
    bool& logging = Config::detail::debug_switch[10];
    logging = true;
    ASSERT_TRUE(Debug::thread_pool());
    testing::internal::CaptureStderr();
    Pool::t p = pool(2);
    Pool::Work_group::t g = group(p);
    constexpr int items = 20;
    for (int i = 0; i < items; ++i) {
        plinth::Or_error::ok_exn(
            Pool::add_work_for_group(p, g, [] {}, {.name = i % 2 == 0 ? "even" : "odd"}));
    }
    // Finishing succeeds only once all items are done, so their log lines have been written before
    // logging stops and the capture ends.
    bool idle = eventually([&] { return Pool::finished_with(p).is_ok(); });
    logging = false;
    std::string logged = testing::internal::GetCapturedStderr();
    // Asserted late on purpose: a failed assertion leaves the test at once, and by now the switch
    // and stderr have been restored.
    ASSERT_TRUE(idle);
    int finished = 0;
    // Counts the occurrences by searching again from one character past each hit; the log should
    // hold one such line for each of the 20 items.
    for (size_t at = logged.find("thread finished with work"); at != std::string::npos;
         at = logged.find("thread finished with work", at + 1)) {
        ++finished;
    }
    EXPECT_EQ(finished, items);
}

TEST_F(Thread_poolThreads, AHelperThreadHoldsItsThreadUntilGivenBack) {
    Pool::t p = pool(1);
    Pool::Work_group::t g = group(p);
    // Takes the pool's only thread out of general use, so the group item added below has to wait
    // although the helper has no work yet.
    Pool::Helper_thread::t h = plinth::Or_error::ok_exn(Pool::create_helper_thread(p, g));
    EXPECT_EQ(Pool::Helper_thread::default_name(h), "helper_thread");
    std::atomic<int> helper_runs = 0;
    std::atomic<bool> group_ran = false;
    add(p, g, [&] { group_ran = true; });
    Gate gate;
    plinth::Or_error::ok_exn(Pool::add_work_for_helper_thread(p, h, gate.item()));
    // Queued behind the item blocked at the gate, so this counter goes up only after the release.
    plinth::Or_error::ok_exn(Pool::add_work_for_helper_thread(p, h, [&] { ++helper_runs; }));
    ASSERT_TRUE(eventually([&] { return gate.running == 1; }));
    EXPECT_TRUE(
        fails_with(Pool::finished_with_helper_thread(p, h),
                   "finished_with_helper_thread called on helper thread with unfinished work"));
    EXPECT_TRUE(fails_with(Pool::finished_with(p),
                           "Thread_pool.finished_with called on thread pool that has unfinished"));
    gate.release();
    ASSERT_TRUE(eventually([&] { return helper_runs == 1; }));
    // Both helper items are done and the helper is idle, yet its thread is not lent to the group.
    EXPECT_FALSE(group_ran);
    // Retried because the counter is raised inside the item, before the pool has recorded that
    // item as done.
    ASSERT_TRUE(eventually([&] { return Pool::finished_with_helper_thread(p, h).is_ok(); }));
    EXPECT_THAT(Pool::finished_with_helper_thread(p, h), IsOk());
    EXPECT_TRUE(fails_with(Pool::add_work_for_helper_thread(p, h, [] {}),
                           "add_work_for_helper_thread called on finished helper thread"));
    // Giving the helper back frees the thread, and the group's waiting item finally runs; the
    // count below shows that no second thread was started for it.
    EXPECT_TRUE(eventually([&] { return group_ran.load(); }));
    EXPECT_EQ(Pool::num_threads(p), 1);
}

TEST_F(Thread_poolThreads, ObjectsOfAnotherPoolAreRefused) {
    Pool::t p1 = pool(1);
    Pool::t p2 = pool(1);
    Pool::Work_group::t g = group(p1);
    Pool::Helper_thread::t h = plinth::Or_error::ok_exn(Pool::create_helper_thread(p1, g));
    // The second pool is empty and has room for a thread, so the refusals that follow come from
    // the mismatch of pools and not from a shortage.
    EXPECT_TRUE(fails_with(Pool::create_helper_thread(p2, g),
                           "create_helper_thread called on work group not in pool"));
    EXPECT_TRUE(fails_with(Pool::add_work_for_group(p2, g, [] {}),
                           "add_work_for_group called on group not in pool"));
    EXPECT_TRUE(fails_with(Pool::finished_with_work_group(p2, g),
                           "finished_with_work_group called on work group not in pool"));
    EXPECT_TRUE(fails_with(Pool::add_work_for_helper_thread(p2, h, [] {}),
                           "add_work_for_helper_thread called on helper thread not in pool"));
    EXPECT_TRUE(fails_with(Pool::finished_with_helper_thread(p2, h),
                           "finished_with_helper_thread called on helper thread not in pool"));
    // Here the pool is the right one, but the first helper holds its only thread. The call reports
    // that at once instead of waiting for the thread.
    EXPECT_TRUE(fails_with(Pool::create_helper_thread(p1, g),
                           "create_helper_thread could not get a thread"));
    EXPECT_THAT(Pool::finished_with_helper_thread(p1, h), IsOk());
}

// Readers on another thread while threads add work and the workers change the pool, its
// lists and their own names: each reads under the pool's lock (a group's diagnostic reads its
// atomic fields only), and the workers' updates of the lists go on. They used to walk the
// lists unlocked, raising in the reader and killing workers, whose work then never ran.
TEST_F(Thread_poolThreads, ReadersOnOtherThreadsSeeThePoolUnderItsLock) {
    using reader = std::function<void(const Pool::t&, const Pool::Work_group::t&,
                                      const Pool::Helper_thread::t&)>;
    // The string itself is dropped by the callers; building it is what makes the reader walk the
    // pool's state.
    auto text = [](const parenlib::Sexp::t& s) { return parenlib::Sexp::to_string_mach(s); };
    const std::pair<const char*, reader> rows[] = {
        {"invariant", [](const auto& p, const auto&, const auto&) { Pool::invariant(p); }},
        {"pool", [&](const auto& p, const auto&, const auto&) { text(Pool::sexp_of_t(p)); }},
        {"work group",
         [&](const auto&, const auto& g, const auto&) { text(Pool::Work_group::sexp_of_t(g)); }},
        {"helper thread",
         [&](const auto&, const auto&, const auto& h) { text(Pool::Helper_thread::sexp_of_t(h)); }},
    };
    for (const auto& [name, read] : rows) {
        SCOPED_TRACE(name);
        Pool::t p = pool(3);
        std::vector<Pool::Work_group::t> groups;
        for (int i = 0; i < 4; ++i) {
            groups.push_back(group(p, {.max_assigned_threads = 2}));
        }
        // Holds one of the three threads for the whole round, which leaves two for the four
        // groups.
        Pool::Helper_thread::t h =
            plinth::Or_error::ok_exn(Pool::create_helper_thread(p, groups[0]));
        constexpr int adders = 8;
        constexpr int items = 100;
        std::atomic<int> ran = 0;
        std::atomic<int> refused = 0;
        std::atomic<int> failed_reads = 0;
        std::atomic<bool> adding = true;
        std::atomic<int64_t> reads = 0;
        std::thread reading([&, read = read] {
            // The second condition guarantees at least one read, even if the adders are done
            // before this thread gets to run.
            while (adding || reads == 0) {
                try {
                    read(p, groups[1], h);
                } catch (...) {
                    // An exception that left the thread's function would end the whole process, so
                    // it is counted here and checked after the join.
                    ++failed_reads;
                }
                ++reads;
            }
        });
        std::vector<std::thread> adding_threads;
        for (int a = 0; a < adders; ++a) {
            adding_threads.emplace_back([&, a] {
                for (int i = 0; i < items; ++i) {
                    // Each item renames its thread.
                    Pool::work_options o{.name = i % 2 == 0 ? "even" : "odd"};
                    auto item = [&] { ++ran; };
                    // Each adder starts at a different group and moves on by one per item, so work
                    // for all four groups arrives from several threads at once.
                    const Pool::Work_group::t& g = groups[(a + i) % groups.size()];
                    plinth::Or_error::t<unit> added =
                        i % 4 == 0 ? Pool::add_work_for_helper_thread(p, h, item, o)
                                   : Pool::add_work_for_group(p, g, item, o);
                    refused += added.is_ok() ? 0 : 1;
                }
            });
        }
        for (std::thread& t : adding_threads) {
            t.join();
        }
        // Cleared only after the adders have been joined, so the reader overlaps with all of the
        // adding; it is then joined before its counts are checked.
        adding = false;
        reading.join();
        EXPECT_EQ(refused, 0);
        EXPECT_EQ(failed_reads, 0);
        // Workers may still be emptying the queues here. The items refer to this round's counter,
        // so they have to be done before the round ends.
        EXPECT_TRUE(eventually([&] { return ran == adders * items; })) << ran << " items ran";
        EXPECT_TRUE(eventually([&] { return Pool::finished_with_helper_thread(p, h).is_ok(); }));
    }
}

// A thread the system refuses to start is the answer of the operation that needed it, which
// leaves the pool as it was: counts, lists, and the work waiting for a thread. Once threads may
// start again the same operations succeed. New work used to stay counted, so the pool could
// never be finished, and a finished group's hand-over lost the waiting item it had taken.
int refused_thread_starts(Gate& gate) {
    plinth::test::become_unprivileged();
    int failures = 0;
    // Stands in for the test macros, because the parent process sees only the exit code and
    // stderr. A failure shows in both.
    auto expect = [&](bool ok, const char* what) {
        if (!ok) {
            std::fprintf(stderr, "failed: %s\n", what);
            ++failures;
        }
    };
    // Exceptions too, which a refusal used to be.
    auto refused = [](auto&& operation) {
        // Only the error about starting a thread counts; any other error, a success or an
        // exception gives false.
        try {
            return fails_with(operation(), "Thread_pool could not start a thread");
        } catch (...) {
            return false;
        }
    };
    auto text = [](const Pool::t& p) { return parenlib::Sexp::to_string_mach(Pool::sexp_of_t(p)); };
    // Of the four threads, one will be blocked by the busy group and two are reserved, which
    // leaves 4 - 1 - 2 = 1 for the fresh group.
    Pool::t p = plinth::Or_error::ok_exn(Pool::create(4));
    auto group = [&](Pool::work_group_options o) {
        return plinth::Or_error::ok_exn(Pool::create_work_group(p, o));
    };
    Pool::Work_group::t busy = group({});
    Pool::Work_group::t reserving = group({.min_assignable_threads = 2});
    Pool::Work_group::t fresh = group({});
    plinth::Or_error::ok_exn(Pool::add_work_for_group(p, busy, gate.item()));
    expect(eventually([&] { return gate.running == 1; }), "the first thread runs");
    std::atomic<int> ran = 0;
    auto count = [&] { ++ran; };

    // One thread of room, and no idle thread: new work needs a new thread.
    constexpr int callers = 4;
    constexpr int tries = 5;
    // The callers are threads themselves and must be started while that is still possible. They
    // wait here for a fifth arrival, the main thread's, which comes once starts are refused.
    std::latch limited(callers + 1);
    std::atomic<int> answered = 0;
    std::vector<std::thread> calling;
    for (int c = 0; c < callers; ++c) {
        calling.emplace_back([&] {
            limited.arrive_and_wait();
            for (int i = 0; i < tries; ++i) {
                answered += refused([&] { return Pool::add_work_for_group(p, fresh, count); });
                answered += refused([&] { return Pool::create_helper_thread(p, fresh); });
            }
        });
    }
    // Taken before any caller is let through, so the comparison covers all of their attempts.
    std::string before = text(p);
    {
        // Refusal lasts as long as this object, to the end of the enclosing block.
        plinth::test::refused_threads none;
        limited.arrive_and_wait();
        for (std::thread& t : calling) {
            t.join();
        }
        // Four callers make five rounds of two operations each, so 40 refusals are expected.
        expect(answered == callers * tries * 2, "each refusal is the answer");
        expect(text(p) == before, "refused work leaves the pool as it was");

        // Full: the waiting group's items wait for the reservation of the group finished next.
        group({.min_assignable_threads = 1});
        for (int i = 0; i < 2; ++i) {
            plinth::Or_error::ok_exn(Pool::add_work_for_group(p, fresh, count));
        }
        before = text(p);
        // Finishing this group would free two places and start a thread for a waiting item. As the
        // start is refused, the group has to stay unfinished and the item has to stay queued.
        expect(refused([&] { return Pool::finished_with_work_group(p, reserving); }),
               "a refused hand-over is the answer of the finish");
        expect(text(p) == before, "a refused finish leaves the pool as it was");
    }
    // The same call again, now that threads can start: it frees the two reserved places and both
    // waiting items get to run.
    expect(Pool::finished_with_work_group(p, reserving).is_ok(), "the finish succeeds later");
    expect(eventually([&] { return ran == 2; }), "the waiting items run");
    expect(Pool::add_work_for_group(p, fresh, count).is_ok(), "new work runs again");
    // One thread is busy and one reserved, and the item just added takes at most one more, so
    // there is a place left for the helper.
    expect(Pool::create_helper_thread(p, fresh).is_ok(), "helper threads start again");
    gate.release();
    // Two waiting items and one new one make three; a higher count would mean that some of the
    // refused work had run after all.
    expect(eventually([&] { return ran == 3 && gate.finished == 1; }), "all work ran");
    return failures;
}

TEST_F(Thread_poolThreads, AThreadTheSystemRefusesLeavesThePoolAsItWas) {
    // In this style the child starts the test program anew instead of continuing from a fork,
    // which matters for a test that uses threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Passes only if the child exits with 0 and writes nothing to stderr, so a single printed
    // failure is enough to fail the test.
    EXPECT_EXIT(
        {
            // Outlives the child's threads, which the child's exit leaves running.
            static Gate gate;
            int failures = 1;
            try {
                // The count starts at 1 and is replaced only on a normal return, so an exception
                // still gives a failing exit code. The child leaves through _Exit, which runs no
                // static destructors, so the gate is not destroyed under workers that are still
                // running.
                failures = refused_thread_starts(gate);
            } catch (...) {
                std::fprintf(stderr, "raised\n");
            }
            gate.release();
            std::fflush(stderr);
            std::_Exit(failures);
        },
        testing::ExitedWithCode(0), "^$");
}

}  // namespace
}  // namespace nimbic
