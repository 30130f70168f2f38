/*
 * Checks a file lock shared between processes, both when it is refused and when it is waited for.
 * The first test has a child process take the lock with the flock command, then probes the same
 * path with refusing, raising and waiting calls. Its steps depend on their order, since the
 * child's 2.5 s are already running out while they pass. The second test keeps the lock in this
 * process and looks at what a crowd of waiters leaves for other blocking work.
 */
#include "concurrency/extra/lock_file.hpp"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/plinth/lib/time.hpp"
#include "concurrency/extra/test/file_test_util.hpp"
#include "concurrency/kernel/clock.hpp"
#include "concurrency/unix/in_thread.hpp"
#include "concurrency/unix/test/scheduler_steps.hpp"
#include "concurrency/unix/unix_file_tests.hpp"
#include "concurrency/unix/unix_processes.hpp"

namespace nimbic {
namespace {

using plinth::unit;
using test::shown;
using test::shown_unit;
using test::Step;

std::string yes_no(bool b) {
    return b ? "true" : "false";
}

// Another process holds the lock from when this is determined, for 2.5 s.
Deferred::t<unit> held_elsewhere(const std::string& path) {
    const std::string ready = path + ".ready";
    // A marker left by an earlier run would end the wait at once, before the child has the lock.
    std::remove(ready.c_str());
    // flock runs the command after -c only once it has the lock, so the marker's appearance proves
    // that the lock is taken.
    return Deferred::bind(
        Unix_syscalls::fork_exec("flock", {"flock", path, "-c", "touch " + ready + "; sleep 2.5"}),
        [ready](const auto&) { return Nimbic_sys::when_file_exists(ready, {.poll_delay = 0.01}); });
}

TEST(LockFile, TakenByAnotherProcessThenReleased) {
    auto path = std::make_shared<std::string>();
    auto asked = std::make_shared<double>();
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
         [path] {
             return Deferred::map(held_elsewhere(*path), [](unit) { return std::string("held"); });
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
         [path, asked] {
             *asked = plinth::Time::now();
             // Tries fall at about 0, 1, 2 and 3 s. The child lets go near 2.5 s, so the try at 3
             // s is the first to succeed; the window from 2.8 to 3.6 s rules out both waking at
             // the release and needing a fourth second.
             return Deferred::map(Lock_file::waiting_create(*path), [asked](unit) {
                 double waited = plinth::Time::now() - *asked;
                 return std::string(waited > 2.8 && waited < 3.6 ? "about 3 s" : "not 3 s");
             });
         },
         "about 3 s"},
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
                     // The create above has already taken the lock, so these waiters go on
                     // retrying; nothing awaits their results.
                     Lock_file::waiting_create(path);
                 }
                 // Past the waiters' first tries, into their waits.
                 return Deferred::bind(Clock::after(0.3), [taken](unit) {
                     // Were each waiter to hold a helper thread between tries, this call could
                     // find none free, and the 1 s limit below would turn the answer into
                     // "stalled".
                     Deferred::t<bool> other = In_thread::run([] {
                         return plinth::Plinth_sys::file_exists("/") ==
                                plinth::Plinth_sys::answer::Yes;
                     });
                     return Deferred::map(Clock::with_timeout(1.0, other), [taken](const auto& r) {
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
