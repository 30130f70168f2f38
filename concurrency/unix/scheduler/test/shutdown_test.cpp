/*
 * Runs each way of shutting down in a death-test child, because a shutdown ends its process, and
 * compares the exit status and standard error with what is expected. Each table row holds a job
 * for go_main to run under the scheduler; the job registers handlers, then asks for the shutdown.
 * Handlers write to standard error, so an anchored regex pins both which of them ran and in what
 * order their text came. The last test looks at the recorded shutdown state instead.
 */
#include "concurrency/unix/scheduler/shutdown.hpp"

#include <cstdio>
#include <string>

#include <gtest/gtest.h>
#include <pthread.h>

#include "base/plinth/lib/core/info.hpp"
#include "concurrency/kernel/core/clock.hpp"
#include "concurrency/unix/scheduler/in_thread.hpp"
#include "concurrency/unix/scheduler/unix_scheduler.hpp"

namespace nimbic {
namespace {

using plinth::unit;

struct Shutdown_case {
    const char* name;
    std::function<void()> first_job;
    int status;
    // Searched for within the child's standard error, so an empty pattern accepts any output.
    const char* stderr_regex;
};

void say(const char* text) {
    std::fputs(text, stderr);
}

// Called inside the job, so the delay counts from that shutdown and not from when the table is
// built.
Deferred::t<unit> forced_soon() {
    return Clock::after(0.01);
}

const Shutdown_case shutdown_cases[] = {
    {"no handlers", [] { Shutdown::shutdown(0); }, 0, ""},
    {"a later failure status wins over 0",
     [] {
         Shutdown::shutdown(0);
         Shutdown::shutdown(2);
     },
     2, ""},
    {"a later 0 does not undo a failure",
     [] {
         Shutdown::shutdown(2);
         Shutdown::shutdown(0);
     },
     2, ""},
    {"two failure statuses",
     [] {
         Shutdown::shutdown(1);
         // Two different non-zero statuses make the second call raise. Catching it here lets the
         // child go on to exit with the first status, 1, after printing the message.
         try {
             Shutdown::shutdown(2);
         } catch (const plinth::Info::Exn& e) {
             say(plinth::Info::to_string_hum(e.info()).c_str());
         }
     },
     1, "shutdown with inconsistent status"},
    {"handlers run newest first and are awaited",
     [] {
         Shutdown::at_shutdown([] {
             say("first\n");
             return Deferred::unit_();
         });
         // Registered last, so started first, but it prints only after its delay. The other
         // handler has printed by then, which shows that handlers do not wait for one another and
         // that the exit waits for both.
         Shutdown::at_shutdown([] {
             return Deferred::map(Clock::after(0.01), [](unit) {
                 say("second\n");
                 return unit{};
             });
         });
         Shutdown::shutdown(3);
     },
     3, "^first\nsecond\n$"},
    {"a handler that never finishes",
     [] {
         // Its deferred is never determined, so only the force ends the wait, and the status
         // becomes 1 instead of the 0 asked for.
         Shutdown::at_shutdown([] { return Deferred::never<unit>(); });
         Shutdown::shutdown(0, {.force = forced_soon()});
     },
     1, "^Shutdown forced.\n$"},
    {"a handler that raises",
     [] {
         Shutdown::at_shutdown([] {
             say("still run\n");
             return Deferred::unit_();
         });
         // Being the newest, it raises before the other handler has run; that one's text must
         // still appear.
         Shutdown::at_shutdown([]() -> Deferred::t<unit> { throw parenlib::Failure("broken"); });
         Shutdown::shutdown(0, {.force = forced_soon()});
     },
     1, "still run\n.*broken"},
    {"handlers registered by a running handler have no effect on that shutdown",
     [] {
         Shutdown::at_shutdown([] {
             say("oldest\n");
             return Deferred::unit_();
         });
         Shutdown::at_shutdown([text = std::string("registers\n")] {
             // Enough to move a growing table's storage under the walk.
             for (int i = 0; i < 100; ++i) {
                 Shutdown::at_shutdown([] {
                     say("late\n");
                     return Deferred::unit_();
                 });
             }
             // text lives in the running handler's own closure, so this read goes wrong if the
             // registrations above moved or destroyed that closure.
             say(text.c_str());
             return Deferred::unit_();
         });
         Shutdown::shutdown(6);
     },
     6, "^registers\noldest\n$"},
    {"a shutdown in a cycle run by a helper thread exits from the scheduler's thread",
     [] {
         // The thread's own records are gone by the time exit handlers run: compare raw ids.
         static const pthread_t main_thread = pthread_self();
         std::atexit([] {
             if (!pthread_equal(pthread_self(), main_thread)) {
                 // Turns the expected 5 into 7 when exit handlers run on another thread. Calling
                 // std::exit again from an exit handler is undefined, hence _Exit.
                 std::_Exit(7);
             }
         });
         Deferred::upon(In_thread::run([] { return 0; }), [](int) { Shutdown::shutdown(5); });
     },
     5, ""},
};

TEST(Shutdown, StatusesAndHandlers) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const Shutdown_case& c : shutdown_cases) {
        EXPECT_EXIT(Unix_scheduler::go_main(c.first_job), testing::ExitedWithCode(c.status),
                    c.stderr_regex)
            << c.name;
    }
}

TEST(Shutdown, ShuttingDownTellsTheStatus) {
    EXPECT_TRUE(std::holds_alternative<Shutdown::No>(Shutdown::shutting_down()));
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        Unix_scheduler::go_main([] {
            Shutdown::shutdown(0, {.force = Deferred::never<unit>()});
            Shutdown::shutdown(4);
            // The exit code carries the recorded status to the parent: the second call has
            // replaced 0 with 4.
            std::exit(static_cast<int>(std::get<Shutdown::Yes>(Shutdown::shutting_down()).status));
        }),
        testing::ExitedWithCode(4), "");
}

}  // namespace
}  // namespace nimbic
