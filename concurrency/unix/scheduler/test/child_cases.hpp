#pragma once

// Scenarios that each own the process's scheduler, run one by one in death-test children: a
// scenario ends its child with status 0 when everything held, else with 1 after saying on
// standard error what did not hold.

#include <cstdio>
#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "concurrency/unix/scheduler/unix_scheduler.hpp"

namespace nimbic::test {

// Ends the child at once with `status`: the scheduler thread may still be running, and must
// not meet the process's static data being destroyed.
[[noreturn]] inline void exit_child(int status) {
    std::fflush(stderr);
    std::_Exit(status);
}
[[noreturn]] inline void end_child(bool ok) {
    exit_child(ok ? 0 : 1);
}

// Ends the child with status 1 when `ok` is false, saying what did not hold.
inline void check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "does not hold: %s\n", what);
        end_child(false);
    }
}

struct Child_case {
    const char* name;
    // The scheduler's first job.
    std::function<void()> first_job;
};

inline void expect_child_cases(const std::vector<Child_case>& cases) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const Child_case& c : cases) {
        EXPECT_EXIT(Unix_scheduler::go_main(c.first_job), testing::ExitedWithCode(0), "") << c.name;
    }
}

}  // namespace nimbic::test
