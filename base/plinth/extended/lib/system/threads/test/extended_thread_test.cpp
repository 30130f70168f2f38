#include "base/plinth/extended/lib/system/threads/extended_thread.hpp"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <latch>
#include <optional>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <unistd.h>

#include "base/plinth/extended/lib/system/threads/test/stderr_child.hpp"
#include "base/plinth/lib/os/process/signal.hpp"
#include "base/sexp/core/exception.hpp"
#include "base/sexp/core/exn_converter.hpp"
#include "base/sexp/core/format.hpp"

namespace {

namespace Extended_thread = plinth_extended::Extended_thread;
namespace Plinth_thread = plinth::Plinth_thread;

void extended_thread_say(const std::string& text) {
    std::fputs(text.c_str(), stderr);
    std::fflush(stderr);
}

TEST(ExtendedThread, NormalReturnLeavesTheProcessRunning) {
    plinth_extended::test::stderr_child child([] {
        Plinth_thread::t th = Extended_thread::safe_create([] { extended_thread_say("ran\n"); });
        Plinth_thread::join(th);
        extended_thread_say("still running\n");
    });
    EXPECT_EQ(child.finish(), 0);
    EXPECT_EQ(child.err(), "ran\nstill running\n");
}

// Its converter raises.
struct unrenderable : parenlib::Exception {};

// Also when the exception cannot be rendered: the report then names it by its generic text.
TEST(ExtendedThread, FailureReportsTheThreadAndEndsTheProcessThroughExitFunctions) {
    parenlib::Conv::Exn_converter::add_auto<unrenderable>(
        [](const unrenderable&) -> parenlib::Sexp::t { throw parenlib::Failure("render"); });
    struct row {
        std::function<void()> raise;
        std::string text;
    };
    const row rows[] = {
        {[] { throw parenlib::Failure("thread body failed"); }, "(Failure \"thread body failed\")"},
        {[] { throw unrenderable(); }, unrenderable().generic_text()},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.text);
        plinth_extended::test::stderr_child child([&r] {
            std::atexit([] { extended_thread_say("exit function ran\n"); });
            std::latch named(1);
            Plinth_thread::t th = Extended_thread::safe_create([&named, &r] {
                named.wait();
                r.raise();
            });
            extended_thread_say(parenlib::format("started %d\n", Plinth_thread::id(th)));
            named.count_down();
            Plinth_thread::join(th);
            extended_thread_say("join returned\n");
        });
        EXPECT_EQ(child.finish(), 1);
        std::string started = child.err().substr(0, child.err().find('\n') + 1);
        ASSERT_TRUE(started.starts_with("started ")) << child.err();
        std::string id = started.substr(8, started.size() - 9);
        EXPECT_EQ(child.err(),
                  started + "In thread " + id + "\n" + r.text + "\nexit function ran\n");
    }
}

// Ends the process in a way that races with other ends of it.
struct ending_row {
    const char* name;
    int runs;
    std::function<void()> body;
    // Standard error holds it exactly once: the exit function's line, with the thread that
    // ran it where the row decides which.
    const char* exit_function_line;
    // How many reports of a failure standard error holds, at least and at most.
    int min_reports;
    int max_reports;
    int status = 1;
};

// The thread that runs the child's body; the exit function says whether it runs there.
std::thread::id child_main_thread;
std::atomic<bool> handler_raising{false};

void say_where_the_exit_function_runs() {
    extended_thread_say(std::this_thread::get_id() == child_main_thread
                            ? "exit function ran on the main thread\n"
                            : "exit function ran on another thread\n");
}

// Starts `n` threads that raise together once `go` lets them.
void raise_together(std::latch& go, int n) {
    for (int i = 0; i < n; ++i) {
        Extended_thread::safe_create([&go] {
            go.arrive_and_wait();
            throw parenlib::Failure("thread body failed");
        });
    }
}

[[noreturn]] void wait_for_ever() {
    for (;;) {
        std::this_thread::sleep_for(std::chrono::hours(1));
    }
}

// A failure whose rendering says that it has begun, then waits until the exit is under way:
// it lands a failure inside the main thread's exit, counted before the exit can end.
struct late_failure : std::exception {};
std::atomic<bool> late_rendering{false};
std::atomic<bool> exit_under_way{false};

void set_and_notify(std::atomic<bool>& flag) {
    flag = true;
    flag.notify_all();
}

void register_late_failure() {
    parenlib::Conv::Exn_converter::add_auto<late_failure>([](const late_failure&) {
        set_and_notify(late_rendering);
        exit_under_way.wait(false);
        return parenlib::Sexp::atom("late_failure");
    });
}

// A thread that fails once released; the exit releases and joins it.
std::optional<Plinth_thread::t> failing_thread;
std::atomic<bool> failure_released{false};

void start_thread_failing_on_release() {
    failing_thread = Extended_thread::safe_create([] {
        failure_released.wait(false);
        throw parenlib::Failure("thread body failed");
    });
}

void release_and_join() {
    set_and_notify(failure_released);
    Plinth_thread::join(*failing_thread);
}

size_t occurrences(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++n;
    }
    return n;
}

// Several threads ending the process at once used to run its exit functions and static
// destructors together: crashes, and lost exit work. The first end runs alone; the others wait.
TEST(ExtendedThread, TheProcessEndsOnceWhateverEndsItTogether) {
    const ending_row rows[] = {
        {"eight threads raise together", 20,
         [] {
             std::latch go(8);
             raise_together(go, 8);
             wait_for_ever();
         },
         "exit function ran on another thread\n", 1, 8},
        {"eight threads raise as the main thread exits", 20,
         [] {
             std::latch go(9);
             raise_together(go, 8);
             go.arrive_and_wait();
             std::exit(1);
         },
         "exit function ran", 0, 8},
        // The handler's exit waits for the main thread's, which holds on until the handler
        // has raised and then a second more, time enough for an exit of its own to show. Its
        // report comes after the main thread's exit, unless the handler renders it later.
        {"a signal handler raises while the main thread exits", 3,
         [] {
             plinth::Signal::handle(plinth::Signal::sigusr1, [](plinth::Signal::t) {
                 handler_raising = true;
                 throw parenlib::Failure("handler failed");
             });
             std::atexit([] {
                 ::kill(::getpid(), SIGUSR1);
                 // At most a minute, which only ends a stuck child.
                 for (int i = 0; i < 30'000 && !handler_raising; ++i) {
                     std::this_thread::sleep_for(std::chrono::milliseconds(2));
                 }
                 std::this_thread::sleep_for(std::chrono::seconds(1));
             });
             std::exit(1);
         },
         "exit function ran on the main thread\n", 0, 1},
        // A failure that found the main thread's exit under way used to be dropped: status 0.
        {"a thread fails while the main thread exits with 0", 20,
         [] {
             register_late_failure();
             std::atexit([] { set_and_notify(exit_under_way); });
             Extended_thread::safe_create([] { throw late_failure{}; });
             late_rendering.wait(false);
             std::exit(0);
         },
         "exit function ran on the main thread\n", 1, 1},
        // A failure that found an exit with another status under way used to print nothing;
        // the status stays.
        {"a thread fails while the main thread exits with 3", 20,
         [] {
             register_late_failure();
             std::atexit([] { set_and_notify(exit_under_way); });
             Extended_thread::safe_create([] { throw late_failure{}; });
             late_rendering.wait(false);
             std::exit(3);
         },
         "exit function ran on the main thread\n", 1, 1, 3},
        // The failing thread used to wait for the end, so the join never returned.
        {"an exit function joins a thread that fails during the exit", 20,
         [] {
             start_thread_failing_on_release();
             std::atexit(release_and_join);
             std::exit(0);
         },
         "exit function ran on the main thread\n", 1, 1},
        {"a static object's destructor joins a thread that fails during the exit", 20,
         [] {
             start_thread_failing_on_release();
             struct joiner {
                 joiner() = default;
                 joiner(const joiner&) = delete;
                 joiner& operator=(const joiner&) = delete;
                 ~joiner() { release_and_join(); }
             };
             static const joiner joins_at_exit;
             std::exit(0);
         },
         "exit function ran on the main thread\n", 1, 1},
        {"a signal handler raises while the main thread exits with 0", 20,
         [] {
             register_late_failure();
             plinth::Signal::handle(plinth::Signal::sigusr1,
                                    [](plinth::Signal::t) { throw late_failure{}; });
             std::atexit([] {
                 set_and_notify(exit_under_way);
                 ::kill(::getpid(), SIGUSR1);
                 late_rendering.wait(false);
             });
             std::exit(0);
         },
         "exit function ran on the main thread\n", 1, 1},
    };
    for (const ending_row& r : rows) {
        for (int run = 0; run < r.runs; ++run) {
            SCOPED_TRACE(testing::Message() << r.name << ", run " << run);
            plinth_extended::test::stderr_child child([&r] {
                child_main_thread = std::this_thread::get_id();
                std::atexit(say_where_the_exit_function_runs);
                r.body();
            });
            // A minute at most, which only ends a child that hangs.
            child.read_until([](const std::string&) { return false; }, 60'000);
            child.send(SIGKILL);
            EXPECT_EQ(child.finish(), r.status) << child.err();
            const std::string& err = child.err();
            EXPECT_EQ(occurrences(err, "exit function ran"), 1U) << err;
            EXPECT_EQ(occurrences(err, r.exit_function_line), 1U) << err;
            const size_t reports = occurrences(err, "In thread ") + occurrences(err, "Uncaught");
            EXPECT_GE(reports, static_cast<size_t>(r.min_reports)) << err;
            EXPECT_LE(reports, static_cast<size_t>(r.max_reports)) << err;
            if (HasFailure()) {
                // One failing run shows the fault; a hanging one costs a minute each.
                break;
            }
        }
    }
}

}  // namespace
