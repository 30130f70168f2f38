#include "concurrency/extra/files/lock_file.hpp"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/plinth/lib/time/time.hpp"
#include "concurrency/extra/files/test/file_test_util.hpp"
#include "concurrency/extra/log/test/eventually.hpp"
#include "concurrency/kernel/core/clock.hpp"
#include "concurrency/kernel/core/scheduler.hpp"
#include "concurrency/unix/scheduler/in_thread.hpp"
#include "concurrency/unix/scheduler/test/scheduler_steps.hpp"
#include "concurrency/unix/syscalls/unix_file_tests.hpp"
#include "concurrency/unix/syscalls/unix_processes.hpp"

namespace nimbic {
namespace {

using plinth::unit;
using test::shown;
using test::shown_unit;
using test::Step;

std::string yes_no(bool b) {
    return b ? "true" : "false";
}

// Another process holds the lock from when this is determined until `release`; it gives up
// by itself after half a minute, so that a failed test leaves nothing behind.
Deferred::t<Unix_syscalls::Pid::t> held_elsewhere(const std::string& path) {
    const std::string ready = path + ".ready";
    const std::string release = path + ".release";
    std::remove(ready.c_str());
    std::remove(release.c_str());
    const std::string hold = "touch " + ready + "; i=0; while [ ! -e " + release +
                             " ] && [ $i -lt 3000 ]; do sleep 0.01; i=$((i+1)); done";
    return Deferred::bind(Unix_syscalls::fork_exec("flock", {"flock", path, "-c", hold}),
                          [ready](Unix_syscalls::Pid::t pid) {
                              return Deferred::map(
                                  Nimbic_sys::when_file_exists(ready, {.poll_delay = 0.01}),
                                  [pid](unit) { return pid; });
                          });
}
// Determined once the holder has let go and ended.
Deferred::t<unit> release(const std::string& path, Unix_syscalls::Pid::t holder) {
    test::put(path + ".release", "");
    return Unix_syscalls::waitpid_exn(holder);
}

// The scheduler's clock runs ahead of the real one by this much; moving it on brings the
// waiters' retries due at once.
double& lock_clock_offset() {
    static double offset = 0;
    return offset;
}
plinth::Time::t ahead() {
    return plinth::Time::now() + lock_clock_offset();
}

// When the timed events due half a second or more from now are due: in these tests, the
// next tries of the waiters waiting for them.
std::vector<plinth::Time::t> retries() {
    const plinth::Time::t soonest = Wall_clock::now() + 0.5;
    std::vector<plinth::Time::t> due;
    for (const auto& e : Scheduler::t_().events.events) {
        if (e.at >= soonest) {
            due.push_back(e.at);
        }
    }
    return due;
}
// Determined once `n` waiters wait for a next try, each due after `after`.
Deferred::t<unit> until_retrying(size_t n, plinth::Time::t after = 0) {
    return test::eventually(
        [n, after] {
            std::vector<plinth::Time::t> due = retries();
            return due.size() == n &&
                   std::all_of(due.begin(), due.end(),
                               [after](plinth::Time::t at) { return at > after; });
        },
        "waiters waiting for their next try");
}

TEST(LockFile, TakenByAnotherProcessThenReleased) {
    auto path = std::make_shared<std::string>();
    auto holder = std::make_shared<Unix_syscalls::Pid::t>();
    test::expect_steps({
        {"a free lock is taken",
         [path] {
             *path = test::temp_path("lock");
             std::remove(path->c_str());
             return shown<bool>([path] { return Lock_file::create(*path + ".free"); }, yes_no);
         },
         "true"},
        {"the holder's line", [path] { return Deferred::return_(test::contents(*path + ".free")); },
         std::to_string(::getpid()) + "\n"},
        {"another holder",
         [path, holder] {
             return Deferred::map(held_elsewhere(*path), [holder](Unix_syscalls::Pid::t pid) {
                 *holder = pid;
                 return std::string("held");
             });
         },
         "held"},
        {"create is refused",
         [path] { return shown<bool>([path] { return Lock_file::create(*path); }, yes_no); },
         "false"},
        {"create_exn fails",
         [path] { return shown_unit([path] { return Lock_file::create_exn(*path); }); },
         "raised: (Lock_file.create " + test::temp_path("lock") + ")"},
        {"is_locked",
         [path] { return shown<bool>([path] { return Lock_file::is_locked(*path); }, yes_no); },
         "true"},
        {"waiting_create tries every second until the holder has gone",
         [path, holder] {
             Wall_clock::set(ahead);
             const plinth::Time::t asked = Wall_clock::now();
             Deferred::t<unit> taken = Lock_file::waiting_create(*path);
             // The first try fails, and so does the next.
             return Deferred::bind(until_retrying(1), [=](unit) {
                 const plinth::Time::t next = retries().front();
                 lock_clock_offset() += 1;
                 return Deferred::bind(until_retrying(1, next), [=](unit) {
                     return Deferred::bind(release(*path, *holder), [=](unit) {
                         // Free now, yet only the try after that takes it.
                         bool early = Deferred::is_determined(taken);
                         lock_clock_offset() += 1;
                         return Deferred::map(taken, [asked, next, early](unit) {
                             double waited = Wall_clock::now() - asked;
                             Wall_clock::set(nullptr);
                             return std::string(next - asked < 1.5 ? "retry in 1 s" : "slower") +
                                    (early                         ? ", early"
                                     : waited >= 2 && waited < 2.9 ? ", taken after 2 s"
                                                                   : ", not after 2 s");
                         });
                     });
                 });
             });
         },
         "retry in 1 s, taken after 2 s"},
        {"an unopenable path goes to the monitor",
         [] {
             return shown<bool>([] { return Lock_file::create("/nonexistent/dir/lock"); }, yes_no);
         },
         "raised: Unix_error ENOENT open"},
    });
}

TEST(LockFile, ManyWaitersLeaveHelperThreadsToOtherWork) {
    test::expect_steps({
        {"100 waiters, then another blocking call",
         [] {
             std::string path = test::temp_path("lock_many");
             std::remove(path.c_str());
             return Deferred::bind(Lock_file::create(path), [path](bool taken) {
                 for (int i = 0; i < 100; ++i) {
                     Lock_file::waiting_create(path);
                 }
                 // Past the waiters' first tries, into their waits.
                 return Deferred::bind(until_retrying(100), [taken](unit) {
                     Deferred::t<bool> other = In_thread::run([] {
                         return plinth::Plinth_sys::file_exists("/") ==
                                plinth::Plinth_sys::answer::Yes;
                     });
                     // Waiters that held helper threads would hold them for good: the lock
                     // stays taken, so the bound only ends a stalled run.
                     return Deferred::map(Clock::with_timeout(30.0, other), [taken](const auto& r) {
                         bool done = std::holds_alternative<Clock::Result<bool>>(r);
                         return yes_no(taken) + " " + (done ? "done" : "stalled");
                     });
                 });
             });
         },
         "true done"},
    });
}

}  // namespace
}  // namespace nimbic
