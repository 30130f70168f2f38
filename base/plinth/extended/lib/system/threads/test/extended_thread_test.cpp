#include "base/plinth/extended/lib/system/threads/extended_thread.hpp"

#include <cstdio>
#include <cstdlib>
#include <latch>
#include <string>

#include <gtest/gtest.h>

#include "base/plinth/extended/lib/system/threads/test/stderr_child.hpp"
#include "base/sexp/core/exception.hpp"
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

TEST(ExtendedThread, FailureReportsTheThreadAndEndsTheProcessThroughExitFunctions) {
    plinth_extended::test::stderr_child child([] {
        std::atexit([] { extended_thread_say("exit function ran\n"); });
        std::latch named(1);
        Plinth_thread::t th = Extended_thread::safe_create([&named] {
            named.wait();
            throw parenlib::Failure("thread body failed");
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
    EXPECT_EQ(child.err(), started + "In thread " + id +
                               "\n(Failure \"thread body failed\")\nexit function ran\n");
}

}  // namespace
