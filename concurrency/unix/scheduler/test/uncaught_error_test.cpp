#include "concurrency/unix/scheduler/uncaught_error.hpp"

#include <cstdio>

#include <gtest/gtest.h>

#include "concurrency/unix/scheduler/unix_scheduler.hpp"

namespace nimbic {
namespace {

struct Uncaught_error_exit : testing::Test {
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

// The actions run in the order they were registered, before the error is printed; one that
// raises does not stop the next.
TEST_F(Uncaught_error_exit, ActionsRunInOrderBeforeTheErrorIsPrinted) {
    EXPECT_EXIT(
        {
            Uncaught_error::at_report([] { std::fputs("first action\n", stderr); });
            Uncaught_error::at_report([] { throw parenlib::Failure("failing action"); });
            Uncaught_error::at_report([] { std::fputs("last action\n", stderr); });
            Unix_scheduler::go_main([] { throw parenlib::Failure("stop here"); });
        },
        testing::ExitedWithCode(1), "^first action\nlast action\n.*stop here");
}

}  // namespace
}  // namespace nimbic
