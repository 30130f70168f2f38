/*
 * Drives the Unix scheduler both step by step and as a whole process. Scheduler_fixture builds a
 * private scheduler, holds its lock and takes the role of its thread, so a test can request
 * watches, sync them to the file descriptor watcher and run one iteration, looking at the shared
 * state between the steps. A watch passes from request to counted use, to the watcher at the next
 * sync, and back the same way when it stops; closes, finalizers and timeouts are checked against
 * that path. Main_loop instead runs the real loop in child processes and judges it by exit code
 * and error output.
 */
#include "concurrency/unix/scheduler/unix_scheduler.hpp"

#include <cstdlib>
#include <thread>

#include <gtest/gtest.h>

#include "base/plinth/lib/os/io/unix_descriptors.hpp"
#include "base/sexp/core/printer.hpp"
#include "concurrency/kernel/core/clock.hpp"
#include "concurrency/kernel/core/config.hpp"
#include "concurrency/kernel/core/monitor.hpp"
#include "concurrency/kernel/core/scheduler.hpp"
#include "concurrency/unix/scheduler/sexp_failure.hpp"

namespace nimbic {
namespace {

namespace Unix = plinth::Plinth_unix;
using Key = Read_write::Key::t;
using Raw_fd::ready_to_result;
namespace Start_watching = Unix_scheduler::Start_watching;
namespace Watch_timeout = File_descr_watcher_intf::Watch_timeout;

// A scheduler of its own (not the process's), run by the test's thread, with a pipe in its
// table. Everything it leaves open is closed at the end.
struct Scheduler_fixture : testing::Test {
    // The order of these members matters: the reader is made from both the scheduler and the pipe,
    // so it has to be declared after them.
    std::unique_ptr<Unix_scheduler::t> s = Unix_scheduler::create();
    std::pair<Unix::File_descr::t, Unix::File_descr::t> ends = Unix::pipe();
    Raw_fd::t reader = Unix_scheduler::create_fd(*s, Raw_fd::Kind::Fifo{}, ends.first,
                                                 plinth::Info::of_string("reader"));
    // Must be true once a test has closed ends.first in whatever way, or the destructor closes the
    // same number twice and may hit a descriptor that has since reused it.
    bool reader_closed = false;

    // Takes the lock and records the current thread as the scheduler's, so that the test body can
    // call the scheduler's functions directly. The lock stays held until the destructor.
    Scheduler_fixture() {
        Unix_scheduler::lock(*s);
        s->scheduler_thread_id = Unix_scheduler::current_thread_id();
    }
    ~Scheduler_fixture() override {
        // Leftover jobs run first, while the descriptors are open and the members they may refer
        // to still exist.
        Scheduler::run_cycles_until_no_jobs_remain();
        if (!reader_closed) {
            Unix::close(ends.first);
        }
        Unix::close(ends.second);
        Unix::close(s->interruptor->pipe.read()->file_descr);
        Unix::close(s->interruptor->pipe.write()->file_descr);
        close_epoll();
        // Pairs with the constructor's lock. The scheduler itself is destroyed only after this
        // body, as a member.
        Unix_scheduler::unlock(*s);
        // The next scheduler of the process installs its own main work group.
        Backpatched::Hole::empty(Execution_context::main_work_group_hole());
    }
    // Does nothing when the scheduler uses the select watcher, which is why callers need not ask
    // which one is in use.
    void close_epoll() {
        if (auto* e = std::get_if<Epoll_file_descr_watcher::t>(&s->file_descr_watcher)) {
            plinth::Linux_ext::Epoll::close(e->epoll);
        }
    }

    // Starts a watch that is expected to be accepted and returns the ivar that tells how it ended.
    // The expectation alone does not stop the test, but on any other answer std::get throws and
    // ends it.
    Ivar::t<ready_to_result> watch(const Raw_fd::t& fd, Key k) {
        auto w = Unix_scheduler::request_start_watching(*s, fd, k);
        EXPECT_TRUE(std::holds_alternative<Start_watching::Watching>(w));
        return std::get<Start_watching::Watching>(w).ready;
    }
    // Asks for the close; the close function really closes and counts its calls.
    void request_close() {
        // Only the state changes here; nothing is closed until the scheduler finds no use of the
        // descriptor left and calls the function.
        Raw_fd::set_state(reader, Raw_fd::State::Close_requested{[this] {
                              Unix::close(ends.first);
                              reader_closed = true;
                              return Deferred::unit_();
                          }});
    }
    // Reads the watcher's own set, not the state kept in the descriptor, so a request that has not
    // been synced does not show up here.
    std::vector<std::pair<Raw_fd::File_descr, Key>> watched() const {
        std::vector<std::pair<Raw_fd::File_descr, Key>> out;
        File_descr_watcher::iter(s->file_descr_watcher,
                                 [&](Raw_fd::File_descr fd, Key k) { out.emplace_back(fd, k); });
        return out;
    }
    // Looks up by descriptor number, so it tells whether that number is still registered.
    bool in_table(const Raw_fd::t& fd) const {
        return Fd_by_descr::find(s->fd_by_descr, fd->file_descr).has_value();
    }
};

TEST_F(Scheduler_fixture, StartingAWatchCountsOneUseUntilTheWatcherIsTold) {
    Ivar::t<ready_to_result> ready = watch(reader, Key::Read);
    // The use is counted at the request, before the watcher has heard of it, which is what holds
    // back a close in the meantime.
    EXPECT_EQ(reader->num_active_syscalls, 1);
    EXPECT_TRUE(std::holds_alternative<Start_watching::Already_watching>(
        Unix_scheduler::request_start_watching(*s, reader, Key::Read)));

    // A stop and a new start before the sync reuse the counted use; the watcher sees one set.
    Unix_scheduler::request_stop_watching(*s, reader, Key::Read, ready_to_result::Interrupted);
    // The waiter gets its answer at the stop request itself, without waiting for the sync.
    EXPECT_EQ(Ivar::peek(ready), ready_to_result::Interrupted);
    watch(reader, Key::Read);
    EXPECT_EQ(reader->num_active_syscalls, 1);
    // Start, stop and start again are three changes but one entry: a descriptor is listed once
    // however often it changes before a sync.
    EXPECT_EQ(s->fds_whose_watching_has_changed.size(), 1U);
    Unix_scheduler::sync_changed_fds_to_file_descr_watcher(*s);
    EXPECT_EQ(watched(),
              (std::vector<std::pair<Raw_fd::File_descr, Key>>{{ends.first, Key::Read}}));
    Unix_scheduler::invariant(*s);

    // Stopping a direction that is not watched changes nothing.
    Unix_scheduler::request_stop_watching(*s, reader, Key::Write, ready_to_result::Closed);
    // The sync above emptied the list, so an entry now could only come from this stop.
    EXPECT_TRUE(s->fds_whose_watching_has_changed.empty());
}

TEST_F(Scheduler_fixture, AClosedOrUnwatchableDescriptorIsNotWatched) {
    request_close();
    EXPECT_TRUE(std::holds_alternative<Start_watching::Already_closed>(
        Unix_scheduler::request_start_watching(*s, reader, Key::Read)));
    // A refused start must not leave a use behind. With the count at 0, the call below can close
    // at once, with no sync in between.
    EXPECT_EQ(reader->num_active_syscalls, 0);
    Unix_scheduler::maybe_start_closing_fd(*s, reader);
    EXPECT_TRUE(reader_closed);

    // The number belongs to the pipe's write end, which could be watched as a Fifo, so it is the
    // File kind that makes the answer Unsupported. The fixture still closes the descriptor.
    Raw_fd::t file =
        Raw_fd::create(Raw_fd::Kind::File{}, ends.second, plinth::Info::of_string("f"));
    EXPECT_TRUE(std::holds_alternative<Start_watching::Unsupported>(
        Unix_scheduler::request_start_watching(*s, file, Key::Write)));
}

// A close waits for the last watch to be handed back, in the Read step of the sync. Epoll
// must be told before the descriptor goes, or it refuses to let go of it.
TEST_F(Scheduler_fixture, CloseWaitsForTheWatchesToEnd) {
    // The old epoll instance has to be closed before its watcher is overwritten, since the
    // destructor sees only the new one. Replacing it makes the test use epoll whatever the
    // configuration chose.
    close_epoll();
    s->file_descr_watcher = Epoll_file_descr_watcher::create(Config::max_num_open_file_descrs());
    watch(reader, Key::Read);
    watch(reader, Key::Write);
    Unix_scheduler::sync_changed_fds_to_file_descr_watcher(*s);
    request_close();
    for (Key k : {Key::Read, Key::Write}) {
        Unix_scheduler::request_stop_watching(*s, reader, k, ready_to_result::Closed);
    }
    // Both stops are requested, but the watcher still holds the descriptor, so both uses are still
    // counted and the close has to wait.
    EXPECT_FALSE(reader_closed);
    EXPECT_TRUE(in_table(reader));
    // This sync removes both directions from epoll and hands back the two uses; the close function
    // then runs within the same call.
    Unix_scheduler::sync_changed_fds_to_file_descr_watcher(*s);
    EXPECT_TRUE(reader_closed);
    EXPECT_FALSE(in_table(reader));
    EXPECT_TRUE(watched().empty());
    EXPECT_TRUE(std::holds_alternative<Raw_fd::State::Closed>(reader->state));
    // What follows the close function's deferred may be queued as jobs, so they are run before
    // close_finished is looked at.
    Scheduler::run_cycles_until_no_jobs_remain();
    EXPECT_TRUE(Ivar::is_full(reader->close_finished));
}

// A watch restarted after the close was requested keeps the close waiting.
TEST_F(Scheduler_fixture, RestartingAStoppedWatchAfterACloseRequestDelaysTheClose) {
    watch(reader, Key::Read);
    Unix_scheduler::request_stop_watching(*s, reader, Key::Read, ready_to_result::Interrupted);
    request_close();
    // Accepted although a close is already requested, whereas a descriptor with no use left
    // answers Already_closed. The stopped watch has not been synced, so its counted use is still
    // there to be taken over.
    Ivar::t<ready_to_result> again = watch(reader, Key::Read);
    // The watcher learns only the final state, a Read watch, so the use is kept and the close goes
    // on waiting.
    Unix_scheduler::sync_changed_fds_to_file_descr_watcher(*s);
    EXPECT_FALSE(reader_closed);
    Unix_scheduler::request_stop_watching(*s, reader, Key::Read, ready_to_result::Closed);
    Unix_scheduler::sync_changed_fds_to_file_descr_watcher(*s);
    EXPECT_TRUE(reader_closed);
    EXPECT_EQ(Ivar::peek(again), ready_to_result::Closed);
}

TEST_F(Scheduler_fixture, OneIterationEndsTheWatchOfAReadyDescriptor) {
    Ivar::t<ready_to_result> ready = watch(reader, Key::Read);
    // Written before the iteration, so the reader is already readable when the scheduler looks and
    // the wait ends.
    Unix::write(ends.second, "x");
    EXPECT_FALSE(Unix_scheduler::one_iteration(*s));
    EXPECT_EQ(Ivar::peek(ready), ready_to_result::Ready);
    // The waiter has its answer, but the watcher has not been told yet. The invariant below has to
    // accept this halfway state.
    EXPECT_TRUE(std::holds_alternative<Raw_fd::Watching::Stop_requested>(reader->watching.read()));
    Unix_scheduler::invariant(*s);
    // The next iteration hands the stop to the watcher; the interruptor is watched again.
    Unix_scheduler::thread_safe_wakeup_scheduler(*s);
    EXPECT_FALSE(Unix_scheduler::one_iteration(*s));
    // The use taken by watch() is given back only here, one iteration after the ivar was filled.
    EXPECT_EQ(reader->num_active_syscalls, 0);
    EXPECT_TRUE(Raw_fd::watching(s->interruptor->pipe.read(), Key::Read));
}

TEST_F(Scheduler_fixture, FinalizersRunAsJobs) {
    int runs = 0;
    // Puts the job straight into the queue, bypassing add_finalizer, so this covers only the way
    // from queue to execution.
    s->finalizer_jobs.enqueue({Scheduler::main_execution_context(), [&] { ++runs; }});
    // Gives the iteration something to wake for; the queue was filled directly, without any signal
    // to the loop.
    Unix_scheduler::thread_safe_wakeup_scheduler(*s);
    EXPECT_FALSE(Unix_scheduler::one_iteration(*s));
    // A single iteration both takes the job from the queue and runs it.
    EXPECT_EQ(runs, 1);
}

using FinalizerThreads = Scheduler_fixture;

// The last handle goes on another thread; the function runs later, on the loop's thread, as a
// job of the context that registered it, and holds the block until it lets go.
TEST_F(FinalizerThreads, RunAsJobsOfTheirContextOnceTheLastHandleGoes) {
    std::vector<std::string> seen;
    std::vector<std::string> caught;
    // A weak pointer, because a strong one would itself keep the block alive and make the last
    // check fail.
    std::weak_ptr<std::string> left;
    std::shared_ptr<std::string> handle;
    // The finalizer is registered inside this monitor, so its context carries the handler, and an
    // error raised much later, from the loop, still arrives here.
    Monitor::handle_errors(
        [&] {
            handle = plinth::Heap_block::create_exn(std::make_unique<std::string>("block"));
            Unix_scheduler::add_finalizer(*s, handle,
                                          [&](const std::shared_ptr<std::string>& block) {
                                              seen.push_back(*block);
                                              left = block;
                                              // Thrown after the block has been recorded, so one
                                              // run shows both that the function was called and
                                              // where its error goes.
                                              throw parenlib::Failure("from the finalizer");
                                          });
            return Deferred::unit_();
        },
        [&](const std::exception_ptr& e) {
            try {
                // The monitor delivers the error wrapped; the original has to be taken out before
                // it can be caught as a Failure.
                std::rethrow_exception(Monitor::extract_exn(e));
            } catch (const parenlib::Failure& f) {
                caught.push_back(f.message());
            }
        });
    // The move leaves the test without a handle, so the reset on the new thread drops the last
    // one. The join makes sure that has happened before the checks.
    std::thread([h = std::move(handle)]() mutable { h.reset(); }).join();
    // Dropping the handle must not run the function on the thread that dropped it.
    EXPECT_TRUE(seen.empty());
    EXPECT_FALSE(Unix_scheduler::one_iteration(*s));
    Scheduler::run_cycles_until_no_jobs_remain();
    EXPECT_EQ(seen, std::vector<std::string>{"block"});
    EXPECT_EQ(caught, std::vector<std::string>{"from the finalizer"});
    EXPECT_TRUE(left.expired());
}

TEST_F(Scheduler_fixture, AFinalizerNeedsAHeapBlock) {
    bool ran = false;
    // An empty pointer refers to no block, so the call throws and leaves nothing in the queue.
    EXPECT_THROW(Unix_scheduler::add_finalizer_exn(
                     *s, std::unique_ptr<int>(), [&](const std::shared_ptr<int>&) { ran = true; }),
                 parenlib::Failure);
    EXPECT_EQ(s->finalizer_jobs.length(), 0);
    EXPECT_FALSE(ran);
}

// The fake clock makes the timeouts exact. Never means neither jobs nor clock events, After
// carries the time left to the next event, and Immediately means that something can run now.
TEST_F(Scheduler_fixture, TimeoutFollowsJobsAndClockEvents) {
    // Ahead of the real time: the kernel's clock never goes back.
    static double fake;
    fake = Wall_clock::now() + 1000;
    // The lambda captures nothing and can use the variable only because it is static.
    Wall_clock::set([] { return fake; });
    // Runs a cycle under the new time before the event is added, so that the 5 seconds count from
    // the fake time.
    Scheduler::run_cycle(*s->kernel_scheduler);
    EXPECT_TRUE(std::holds_alternative<Watch_timeout::Never>(Unix_scheduler::compute_timeout(*s)));

    bool fired = false;
    Deferred::upon(Clock::after(5.0), [&](plinth::unit) { fired = true; });
    auto after = Unix_scheduler::compute_timeout(*s);
    ASSERT_TRUE(std::holds_alternative<Watch_timeout::After>(after));
    EXPECT_DOUBLE_EQ(std::get<Watch_timeout::After>(after).span, 5.0);

    // The event lies 5 seconds after the old time, so 0 seconds are left, and that must give
    // Immediately rather than an After of zero.
    fake += 5;  // due exactly now
    EXPECT_TRUE(
        std::holds_alternative<Watch_timeout::Immediately>(Unix_scheduler::compute_timeout(*s)));
    Scheduler::run_cycles_until_no_jobs_remain();
    EXPECT_TRUE(fired);
    // The deferred is already determined, so its handler becomes a job at once. The clock event
    // has fired by now, which leaves the job as the only reason for Immediately.
    Deferred::upon(Deferred::unit_(), [](plinth::unit) {});
    EXPECT_TRUE(
        std::holds_alternative<Watch_timeout::Immediately>(Unix_scheduler::compute_timeout(*s)));
    // The clock is shared by the whole process, so later tests need the real one back.
    Wall_clock::set(nullptr);
}

// The descriptor the watcher names must be known and watched; bad wins over ready.
TEST_F(Scheduler_fixture, ReadinessReportsAreChecked) {
    Ivar::t<ready_to_result> ready = watch(reader, Key::Read);
    // The watcher must hold the descriptor before it is closed, or there would be nothing stale
    // for it to report.
    Unix_scheduler::sync_changed_fds_to_file_descr_watcher(*s);
    Unix::close(ends.first);  // behind the watcher's back
    reader_closed = true;
    // Select fails on a closed descriptor, which can then be reported as bad. Epoll silently drops
    // a descriptor once it is closed, so there is no report to check.
    if (std::holds_alternative<Select_file_descr_watcher::t>(s->file_descr_watcher)) {
        EXPECT_FALSE(Unix_scheduler::one_iteration(*s));
        EXPECT_EQ(Ivar::peek(ready), ready_to_result::Bad_fd);
    }
}

// The field list is the printed record's keys; only the three fields that change after
// creation are mutable.
TEST_F(Scheduler_fixture, FieldsFollowThePrintedRecord) {
    namespace Field = parenlib::Slotgen::Field;
    using F = Unix_scheduler::Fields;
    std::vector<std::string> keys;
    // Kept in a variable so that the form outlives the loop over its items.
    const parenlib::Sexp::t form = Unix_scheduler::sexp_of_t(*s);
    for (const parenlib::Sexp::t& pair : form.items()) {
        keys.push_back(pair.items()[0].text());
    }
    // Compares order as well as names, so a field added to only one of the two lists, or put in
    // another place, fails here.
    EXPECT_EQ(F::field_names(), keys);
    EXPECT_EQ(
        F::map_poly([](const auto& d) {
            return std::string(Field::name(d)) + (d.is_mutable ? " (mutable)" : "");
        }),
        (std::vector<std::string>{
            "mutex", "is_running (mutable)", "fds_whose_watching_has_changed (mutable)",
            "file_descr_watcher", "fd_by_descr", "scheduler_thread_id (mutable)", "interruptor",
            "signal_manager", "finalizer_jobs", "thread_pool", "kernel_scheduler"}));
    (*Field::setter(F::field<1>))(*s, true);
    // Fields are numbered from 0 in the order listed above: 1 is is_running, and 10 is
    // kernel_scheduler, the last of the eleven.
    EXPECT_TRUE(s->is_running);
    s->is_running = false;
    EXPECT_EQ(Field::get(F::field<10>, *s), s->kernel_scheduler);
}

// Each broken piece of the descriptor bookkeeping is caught, and mending it restores the
// invariant.
TEST_F(Scheduler_fixture, InvariantCatchesBrokenDescriptorBookkeeping) {
    // One way to damage the bookkeeping, with its repair. The reported text must occur in the
    // error; null means that the invariant is expected to hold.
    struct row {
        const char* what;
        std::function<void()> break_, mend;
        const char* reported;
    };
    const row rows[] = {
        {"as created", [] {}, [] {}, nullptr},
        {"listed but not flagged", [&] { s->fds_whose_watching_has_changed.push_back(reader); },
         [&] { s->fds_whose_watching_has_changed.clear(); }, "Scheduler.invariant failed"},
        {"flagged but not listed", [&] { reader->watching_has_changed = true; },
         [&] { reader->watching_has_changed = false; }, "Scheduler.invariant failed"},
        {"watched without an active call",
         [&] {
             // Tells the watcher directly, past request_start_watching, so the descriptor is
             // watched while its num_active_syscalls is still 0.
             File_descr_watcher::set(s->file_descr_watcher, reader->file_descr, {true, false});
         },
         [&] {
             File_descr_watcher::set(s->file_descr_watcher, reader->file_descr, {false, false});
         },
         "fd problem"},
    };
    for (const row& r : rows) {
        r.break_();
        // Stays in place when the invariant does not throw, so both outcomes can be compared as
        // text.
        std::string got = "holds";
        try {
            Unix_scheduler::invariant(*s);
        } catch (const std::exception&) {
            got =
                parenlib::Sexp::to_string_mach(Sexp_failure::sexp_of_exn(std::current_exception()));
        }
        // Repaired before the result is judged, so that one failing row does not spoil the rows
        // after it or the teardown.
        r.mend();
        if (r.reported == nullptr) {
            EXPECT_EQ(got, "holds") << r.what;
        } else {
            EXPECT_NE(got.find(r.reported), std::string::npos) << r.what << ": " << got;
        }
        // Not guarded by a try: if the repair was incomplete, the exception ends the test here.
        Unix_scheduler::invariant(*s);
    }
}

// The loop owns the process: each scenario runs in a child.
struct Main_loop : testing::Test {
    // In this style the child starts the test program afresh and runs up to the death test, so it
    // does not inherit threads or a scheduler from the parent.
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(Main_loop, AReadyPipeWakesItsWaiter) {
    EXPECT_EXIT(
        Unix_scheduler::go_main([] {
            Unix_scheduler::t& s = Unix_scheduler::the_one_and_only(true);
            auto [r, w] = Unix::pipe();
            Raw_fd::t fd =
                Unix_scheduler::create_fd(s, Raw_fd::Kind::Fifo{}, r, plinth::Info::of_string("r"));
            auto watch = Unix_scheduler::request_start_watching(s, fd, Key::Read);
            // Exit code 7 means the waiter saw Ready and 8 any other result, so a wrong wake-up
            // cannot pass for the right one.
            Ivar::upon(std::get<Start_watching::Watching>(watch).ready,
                       [](ready_to_result x) { std::exit(x == ready_to_result::Ready ? 7 : 8); });
            // The write comes 10 milliseconds later, so the pipe is still empty when the watch
            // starts and the loop has to notice the change by itself.
            Deferred::upon(Clock::after(0.01), [w](plinth::unit) { Unix::write(w, "x"); });
        }),
        testing::ExitedWithCode(7), "");
}

TEST_F(Main_loop, AnUncaughtErrorIsPrintedAndEndsTheProcess) {
    EXPECT_EXIT(Unix_scheduler::go_main([] { throw parenlib::Failure("stop here"); }),
                testing::ExitedWithCode(1), "stop here");
}

TEST_F(Main_loop, AnUncaughtErrorCanBeRaisedFromGo) {
    EXPECT_EXIT(
        {
            try {
                // With raise_uncaught the error leaves go_main as an Info::Exn, not as the Failure
                // that was thrown. If go_main returned normally the child would not exit, and the
                // expectation would fail.
                Unix_scheduler::go_main([] { throw parenlib::Failure("stop here"); },
                                        {.raise_uncaught = true});
            } catch (const plinth::Info::Exn&) {
                std::exit(3);
            }
        },
        testing::ExitedWithCode(3), "");
}

TEST_F(Main_loop, GoMainNeedsAFreshProcess) {
    EXPECT_EXIT(
        {
            Unix_scheduler::the_one_and_only(true);
            try {
                Unix_scheduler::go_main([] {});
            } catch (const parenlib::Failure& f) {
                // Code 5 marks a Failure with another message, so only the refusal meant here
                // gives 4.
                std::exit(f.message() == "Nimbic was initialized prior to [Scheduler.go_main]" ? 4
                                                                                               : 5);
            }
        },
        testing::ExitedWithCode(4), "");
}

// The configuration reads any integer; one the scheduler cannot use ends the process at
// start-up as an invalid value does, naming the field and its value. Values at the limits start.
TEST_F(Main_loop, SettingsItCannotUseEndTheProcess) {
    struct row {
        const char* value;
        const char* reported;  // after the error's head; empty when the program starts
    };
    // Each bad row goes past one limit. 4294967297 would become 1 if cut to 32 bits, so it shows
    // that the full value is checked. The upper limit for max_num_open_file_descrs is matched as
    // any number. That field has no lower limit: the row with -4611686018427387904 starts.
    const row rows[] = {
        {"((max_num_threads 0))", "\\(max_num_threads 0 \"below 1\"\\)"},
        {"((max_num_threads -1))", "\\(max_num_threads -1 \"below 1\"\\)"},
        {"((epoll_max_ready_events 0))", "\\(epoll_max_ready_events 0 \"below 1\"\\)"},
        {"((epoll_max_ready_events -1))", "\\(epoll_max_ready_events -1 \"below 1\"\\)"},
        {"((epoll_max_ready_events 2147483648))",
         "\\(epoll_max_ready_events 2147483648 \"above 178956970\"\\)"},
        {"((epoll_max_ready_events 4294967297))",
         "\\(epoll_max_ready_events 4294967297 \"above 178956970\"\\)"},
        {"((epoll_max_ready_events 4611686018427387903))",
         "\\(epoll_max_ready_events 4611686018427387903 \"above 178956970\"\\)"},
        {"((max_num_open_file_descrs 4611686018427387903))",
         "\\(max_num_open_file_descrs 4611686018427387903 \"above [0-9]+\"\\)"},
        {"((max_num_threads 1) (epoll_max_ready_events 178956970))", ""},
        {"((epoll_max_ready_events 1) (max_num_open_file_descrs -4611686018427387904))", ""},
        {"((max_num_threads 4611686018427387903) (max_num_open_file_descrs 1024))", ""},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.value);
        // Called only inside EXPECT_EXIT, so the changed environment stays in the child. Exit code
        // 0 is reached only if init returns.
        auto start = [&r] {
            ::setenv(Config::environment_variable, r.value, 1);
            // Loads the configuration again now that the variable is set; init then works with the
            // row's value.
            Config::detail::load();
            Unix_scheduler::init();
            std::exit(0);
        };
        if (*r.reported == '\0') {
            EXPECT_EXIT(start(), testing::ExitedWithCode(0), "");
        } else {
            // The pattern is anchored at the start, so the error must be the first thing printed.
            // The space class allows a line break between the message and the field, wherever the
            // printer wraps.
            EXPECT_EXIT(start(), testing::ExitedWithCode(1),
                        std::string("^\\(\"invalid value for NIMBIC_CONFIG environment "
                                    "variable\"[[:space:]]+") +
                            r.reported + "\\)\n\nThe NIMBIC_CONFIG environment variable");
        }
    }
}

}  // namespace
}  // namespace nimbic
