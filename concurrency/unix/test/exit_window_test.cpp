// Threads that outlive `main` meeting a program's static destruction. Each test's child ends
// from the scheduler; an object made before `main`, so destroyed after every static made on
// first use, sets off the other thread's work from its destructor. The child must still end
// with its own status.

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <sys/wait.h>

#include "base/plinth/lib/os/io/unix_descriptors.hpp"
#include "concurrency/unix/scheduler/in_thread.hpp"
#include "concurrency/unix/scheduler/shutdown.hpp"
#include "concurrency/unix/scheduler/signal.hpp"
#include "concurrency/unix/scheduler/unix_scheduler.hpp"
#include "concurrency/unix/syscalls/unix_processes.hpp"

namespace nimbic {
namespace {

namespace Unix = plinth::Plinth_unix;
namespace Pid = plinth::Pid;
using plinth::unit;

struct at_static_destruction {
    std::function<void()> action;
    ~at_static_destruction() {
        if (action) {
            action();
        }
    }
};
at_static_destruction last_destroyed;

std::atomic<bool> sentinel_ran{false};
std::atomic<bool> pool_work_done{false};

// At most a minute, which only ends a stuck child: the verdict is the exit status alone.
void wait_until(const std::atomic<bool>& done) {
    for (int i = 0; i < 30'000 && !done; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

void send_to_self(Signal::t s) {
    Signal::send_i(s, Signal::Pid_target{Unix::getpid()});
}

// Gives a pool thread work that waits for a byte on a new pipe, then runs `f`; the pipe's
// write end.
Unix::File_descr::t pool_work_after_go(std::function<void()> f) {
    auto [go_read, go_write] = Unix::pipe();
    Deferred::dont_wait_for(In_thread::run([go_read, f = std::move(f)] {
        std::string byte(1, '\0');
        Unix::read(go_read, byte);
        f();
        pool_work_done = true;
        return unit{};
    }));
    return go_write;
}

void release(Unix::File_descr::t go) {
    Unix::write(go, "x");
    wait_until(pool_work_done);
}

constexpr int exit_status = 3;

// A row's first job ends here: `cause` runs during static destruction, then the destructor
// waits for the function of `sigvtalrm`, sent after the row's signal. The delivery thread runs
// arrivals in the order of their numbers, so the row's handler has normally run by then.
void exit_causing(std::function<void()> cause) {
    plinth::Signal::handle(Signal::sigvtalrm, [](Signal::t) { sentinel_ran = true; });
    last_destroyed.action = [cause = std::move(cause)] {
        cause();
        send_to_self(Signal::sigvtalrm);
        wait_until(sentinel_ran);
    };
    Shutdown::shutdown(exit_status);
}

struct signal_row {
    const char* name;
    std::function<void()> first_job;
};

const signal_row signal_rows[] = {
    {"a signal the program handles",
     [] {
         Signal::handle({Signal::sigusr1}, [](Signal::t) {});
         exit_causing([] { send_to_self(Signal::sigusr1); });
     }},
    {"a child that ends while a wait for it is pending",
     [] {
         // Off the death test's output, so a child left behind holds nothing it waits on.
         Deferred::upon(
             Unix_syscalls::fork_exec("sh", {"sh", "-c", "exec sleep 60 >/dev/null 2>&1"}),
             [](Pid::t pid) {
                 Deferred::dont_wait_for(Unix_syscalls::waitpid(pid));
                 exit_causing([pid] {
                     Signal::send_i(Signal::sigkill, Signal::Pid_target{pid});
                     siginfo_t ended;
                     ::waitid(P_PID, static_cast<id_t>(pid), &ended, WEXITED | WNOWAIT);
                 });
             });
     }},
    {"a pool thread's write to a pipe without a reader",
     [] {
         auto [unread, broken] = Unix::pipe();
         Unix::close(unread);
         // As a writer's background write: its result waits for the scheduler lock.
         Unix::File_descr::t go = pool_work_after_go([broken] {
             try {
                 Unix::write(broken, "x");
             } catch (const Unix::Unix_error&) {
                 // EPIPE, the failure the row is about; its signal is what counts.
             }
         });
         exit_causing([go] { release(go); });
     }},
};

// Signals that reach the scheduler's handlers during exit, one row per way in.
TEST(Exit_window, SignalsFromEachWayInKeepTheExitStatus) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const signal_row& r : signal_rows) {
        // Nothing on standard error either: a sanitizer's report would be there.
        EXPECT_EXIT(Unix_scheduler::go_main(r.first_job), testing::ExitedWithCode(exit_status),
                    "^$")
            << r.name;
    }
}

// The uncaught-error exit: a pool thread whose work ends meanwhile hands its result back
// only under the lock, so it runs no cycle on what exit destroys.
TEST(Exit_window, PoolWorkEndingDuringTheUncaughtErrorExitKeepsItsStatus) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(Unix_scheduler::go_main([] {
                    Unix::File_descr::t go = pool_work_after_go([] {});
                    last_destroyed.action = [go] {
                        release(go);
                        // Room for the hand-back to run, were the lock free.
                        std::this_thread::sleep_for(std::chrono::milliseconds(100));
                    };
                    throw parenlib::Failure("stop here");
                }),
                // The error's report, and nothing after it.
                testing::ExitedWithCode(1),
                "^\\(\"unhandled exception\".*stop here.*\\(Pid [0-9]+\\)\\)\\)\n$");
}

}  // namespace
}  // namespace nimbic
