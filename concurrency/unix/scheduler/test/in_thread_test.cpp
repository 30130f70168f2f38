/*
 * Checks that work handed to the scheduler's thread pool runs off the scheduler's thread and that
 * its values, errors and order come back correctly. A scenario runs in a death-test child: a first
 * job asks for work, a callback on the answer compares what came back, and the child ends with a
 * status the parent expects. Wrong outcomes have statuses of their own, so a failure shows which
 * branch was taken. Where a thread or work group must return to the pool, the child polls the
 * pool's counts under the pool's mutex, since pool threads change them at the same time.
 */
#include "concurrency/unix/scheduler/in_thread.hpp"

#include <cerrno>
#include <cstdio>
#include <thread>

#include <gtest/gtest.h>

#include "base/plinth/lib/system/plinth_thread.hpp"
#include "concurrency/kernel/core/clock.hpp"
#include "concurrency/kernel/core/config.hpp"
#include "concurrency/kernel/core/monitor.hpp"
#include "concurrency/unix/scheduler/test/child_cases.hpp"

namespace nimbic {
namespace {

using plinth::unit;
using plinth::Plinth_unix::Unix_error;

int64_t this_thread() {
    return Unix_scheduler::current_thread_id();
}

// The values of a read of exactly `n`, or nothing when fewer came.
std::vector<int> exactly(const Pipe::read_exactly_result<int>& r) {
    // Any other alternative becomes an empty list, which cannot equal the three values the queue
    // scenario expects, so a short read ends in a failed comparison and not in an exception.
    const auto* got = std::get_if<Pipe::Exactly<int>>(&r);
    return got ? Batch::to_list(got->values) : std::vector<int>{};
}

// What is dropped goes back to the pool some scheduler cycles later, however slow the
// machine: exits with `yes` once `done` holds, or with `no` if it still fails after a minute,
// which only ends a stuck child.
void exit_once_true(std::function<bool()> done, int yes, int no, int tries_left = 6000) {
    // Neither exit branch has a return after it: the code counts on test::exit_child ending the
    // process.
    if (done()) {
        test::exit_child(yes);
    }
    if (tries_left == 0) {
        test::exit_child(no);
    }
    // Waiting on the clock, not sleeping, gives the thread back to the scheduler, whose cycles are
    // what `done` is waiting for. 6000 tries 0.01 s apart make up the minute.
    Deferred::upon(Clock::after(0.01), [done = std::move(done), yes, no, tries_left](unit) {
        exit_once_true(done, yes, no, tries_left - 1);
    });
}

// Chains of groups, each dropped as soon as its one item answered, while the pool thread that
// answered may not have counted the item yet. Once every chain is through, waits for the pool
// to have every group back.
struct dropped_groups {
    // The pool's group count before the chains start, which the count must come back to.
    int64_t groups_before;
    // Lowered by scheduler jobs as chains run out, so a plain int is enough; the chain that brings
    // it to 0 starts the final wait.
    int chains_left;
};

// One call is one link of a chain: it makes a group, runs a single item in it, and the item's
// answer makes the next call with `in_chain - 1`. The call that gets 0 makes no group and only
// marks its chain as finished.
void drop_groups_as_their_item_answers(const std::shared_ptr<dropped_groups>& d, int in_chain) {
    Unix_scheduler::t& s = Unix_scheduler::the_one_and_only(false);
    if (in_chain == 0) {
        if (--d->chains_left == 0) {
            exit_once_true(
                [&s, d] {
                    return plinth::Nano_mutex::critical_section(s.thread_pool->mutex, [&] {
                        return plinth::Bag::length(s.thread_pool->work_groups) == d->groups_before;
                    });
                },
                25, 26);
        }
        return;
    }
    // The group is moved into the options below, so this function keeps no handle that would delay
    // the drop. In_thread::run is not given the group itself; it is named to the Monitor::within_
    // call around it.
    Work_group::t g = plinth::Or_error::ok_exn(Unix_work_group::create());
    Deferred::t<unit> answered = Monitor::within_(
        [] { return In_thread::run([] { return unit{}; }); }, {.work_group = std::move(g)});
    Deferred::upon(answered,
                   [d, in_chain](unit) { drop_groups_as_their_item_answers(d, in_chain - 1); });
}

// `chains` must be at least 1, since with none nothing would lower the counter and the child would
// never exit. The 10 chains of 30 used below make 300 groups in all.
void drop_groups_in_chains(int chains, int per_chain) {
    Unix_scheduler::t& s = Unix_scheduler::the_one_and_only(false);
    // The count is read before any chain adds a group, and chains_left starts at the full number,
    // so a chain that finishes early cannot start the final wait too soon.
    auto d = plinth::Nano_mutex::critical_section(s.thread_pool->mutex, [&] {
        return std::make_shared<dropped_groups>(
            dropped_groups{plinth::Bag::length(s.thread_pool->work_groups), chains});
    });
    for (int c = 0; c < chains; ++c) {
        drop_groups_as_their_item_answers(d, per_chain);
    }
}

// Each scenario owns the process's scheduler, so it runs in a child whose exit status says
// what happened.
struct In_thread_case {
    const char* name;
    std::function<void()> first_job;
    // The exit status that means success; it differs from the one a scenario uses for a wrong
    // outcome.
    int status;
    // Looked for in the child's standard error.
    const char* stderr_regex;
};

const In_thread_case in_thread_cases[] = {
    {"the work runs on a pool thread and its value comes back",
     [] {
         // Taken in the first job, so this is the scheduler's thread; the same call inside the
         // work gives the id of the thread that ran it.
         int64_t scheduler = this_thread();
         Deferred::upon(In_thread::run([] { return this_thread(); }), [scheduler](int64_t there) {
             test::exit_child(there != scheduler ? 10 : 11);
         });
     },
     10, ""},
    {"an interrupted call is retried",
     [] {
         auto tries = std::make_shared<int>(0);
         Deferred::upon(In_thread::syscall("flaky",
                                           [tries] {
                                               // Calls 1 and 2 raise EINTR and call 3 returns 3, so
                                               // an answer of 3 shows two retries and no more.
                                               if (++*tries <= 2) {
                                                   throw Unix_error(EINTR, "flaky", "");
                                               }
                                               return *tries;
                                           }),
                        [](const In_thread::result<int>& r) {
                            test::exit_child(r.is_ok() && r.ok_value() == 3 ? 12 : 13);
                        });
     },
     12, ""},
    {"another system error is the answer",
     [] {
         // EACCES must not be retried or raised to the monitor: it has to arrive as an error
         // inside the result.
         Deferred::upon(
             In_thread::syscall("failing",
                                []() -> int { throw Unix_error(EACCES, "failing", ""); }),
             [](const In_thread::result<int>& r) { test::exit_child(r.is_error() ? 14 : 15); });
     },
     14, ""},
    {"what the work raised reaches the caller's monitor",
     [] {
         // Nothing here catches the error, so it ends the child with status 1 and its text on
         // standard error. Status 16 would mean that the callback got a value.
         Deferred::upon(In_thread::run([]() -> int { throw parenlib::Failure("from the pool"); }),
                        [](int) { test::exit_child(16); });
     },
     1, "from the pool"},
    {"a dropped work group goes back to the pool",
     [] {
         Unix_scheduler::t& s = Unix_scheduler::the_one_and_only(false);
         int64_t before = plinth::Bag::length(s.thread_pool->work_groups);
         // The result is a temporary, destroyed at the end of this statement, so the group is
         // dropped before any work is put in it.
         plinth::Or_error::ok_exn(Unix_work_group::create());
         exit_once_true(
             [&s, before] {
                 return plinth::Nano_mutex::critical_section(s.thread_pool->mutex, [&] {
                     return plinth::Bag::length(s.thread_pool->work_groups) == before;
                 });
             },
             17, 18);
     },
     17, ""},
    {"groups dropped as soon as their last item answered all go back to the pool",
     [] { drop_groups_in_chains(10, 30); }, 25, ""},
    {"a helper thread runs its work in order, on itself, until dropped",
     [] {
         Unix_scheduler::t& s = Unix_scheduler::the_one_and_only(false);
         auto order = std::make_shared<std::vector<std::pair<int, int64_t>>>();
         Deferred::t<unit> last = Deferred::unit_();
         {
             // The inner block ends this job's handle right after the three requests, while their
             // work may still be waiting; all of it must run before the thread goes back.
             auto h = plinth::Or_error::ok_exn(In_thread::Helper_thread::create());
             for (int i = 0; i < 3; ++i) {
                 // Keeping just the latest answer is enough: work runs in order, so the third
                 // answer implies the first two.
                 last = In_thread::run(
                     [order, i] {
                         order->emplace_back(i, this_thread());
                         return unit{};
                     },
                     {.thread = h});
             }
         }
         Deferred::upon(last, [&s, order](unit) {
             // The numbers 0, 1 and 2 are each added once, so with three entries, 0 first and 2
             // last, the middle one must be 1.
             bool in_order = order->size() == 3 && (*order)[0].first == 0 &&
                             (*order)[2].first == 2 && (*order)[0].second == (*order)[2].second;
             if (!in_order) {
                 test::exit_child(22);
             }
             // The helper's thread counts as assigned until the pool has it back, which may be
             // after its last answer.
             exit_once_true(
                 [&s] {
                     return plinth::Nano_mutex::critical_section(s.thread_pool->mutex, [&] {
                         return s.thread_pool->num_assigned_threads == 0;
                     });
                 },
                 21, 22);
         });
     },
     21, ""},
    {"a shared queue's values come through a pipe in order",
     [] {
         auto q = plinth::Squeue::create<int>(100);
         for (int i = 1; i <= 3; ++i) {
             plinth::Squeue::push(q, i);
         }
         // The first three values are in the queue before the pipe exists, so they must not be
         // lost.
         Pipe::Reader::t<int> r = In_thread::pipe_of_squeue(q);
         Deferred::upon(Pipe::read_exactly(r, 3), [q, r](const Pipe::read_exactly_result<int>& a) {
             std::vector<int> first = exactly(a);
             // The next three come from a plain thread while the pipe is already being read. The
             // thread holds its own copy of `q`, as it may outlive this job.
             std::thread([q] {
                 for (int i = 4; i <= 6; ++i) {
                     plinth::Squeue::push(q, i);
                 }
             }).detach();
             Deferred::upon(Pipe::read_exactly(r, 3),
                            [first](const Pipe::read_exactly_result<int>& b) {
                                bool in_order = first == std::vector<int>{1, 2, 3} &&
                                                exactly(b) == std::vector<int>{4, 5, 6};
                                test::exit_child(in_order ? 23 : 24);
                            });
         });
     },
     23, ""},
};

struct In_threadThreads : testing::Test {
    // This style starts the test binary afresh for the child, which avoids forking a process that
    // may already have threads.
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(In_threadThreads, RunsOnThePoolAndHandsResultsBack) {
    for (const In_thread_case& c : in_thread_cases) {
        EXPECT_EXIT(Unix_scheduler::go_main(c.first_job), testing::ExitedWithCode(c.status),
                    c.stderr_regex)
            << c.name;
    }
}

// With the scheduler checking its invariant, the pool's included, on every iteration while pool
// threads change the pool: rounds of items from several groups. The pool's invariant used to be
// checked without its lock, failing, and breaking the workers' own walks.
TEST_F(In_threadThreads, TheSchedulersInvariantChecksThePoolUnderItsLock) {
    EXPECT_EXIT(
        {
            ::setenv(Config::environment_variable, "((check_invariants true))", 1);
            Config::detail::load();
            Unix_scheduler::go_main([] {
                // Held on the heap because later rounds call it after the first job has returned.
                auto round = std::make_shared<std::function<void(int)>>();
                *round = [round](int left) {
                    if (left == 0) {
                        test::exit_child(27);
                    }
                    std::vector<Deferred::t<unit>> items;
                    // Five rounds of 200 make 1000 items; a round starts once the one before has
                    // answered in full.
                    for (int i = 0; i < 200; ++i) {
                        items.push_back(In_thread::run([] { return unit{}; }));
                    }
                    Deferred::upon(Deferred::all_unit(items),
                                   [round, left](unit) { (*round)(left - 1); });
                };
                (*round)(5);
            });
        },
        testing::ExitedWithCode(27), "");
}

// Work asked for while the program sets itself up starts with the scheduler's first cycle.
TEST_F(In_threadThreads, WorkAskedForBeforeTheSchedulerRunsWaitsForIt) {
    // The flag is atomic because a pool thread sets it while this thread reads it. Status 19 means
    // the work ran during the 20 ms before Unix_scheduler::go; otherwise its answer, delivered
    // once the scheduler runs, ends the child with 20.
    EXPECT_EXIT(
        {
            auto ran = std::make_shared<std::atomic<bool>>(false);
            Deferred::t<unit> d = In_thread::run([ran] {
                *ran = true;
                return unit{};
            });
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            if (*ran) {
                test::exit_child(19);
            }
            Deferred::upon(d, [](unit) { test::exit_child(20); });
            Unix_scheduler::go();
        },
        testing::ExitedWithCode(20), "");
}

}  // namespace
}  // namespace nimbic
