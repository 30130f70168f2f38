/*
 * Checks which failures the syscall wrapper retries: EINTR runs the call again, up to 1000 runs,
 * while other exceptions come back as an error result. Flaky counts its runs, so the tests can
 * tell a retry from a single attempt.
 */
#include "concurrency/unix/scheduler/syscall.hpp"

#include <cerrno>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/plinth/lib/core/test/result_matchers.hpp"
#include "base/sexp/core/exception.hpp"

namespace nimbic {
namespace {

using plinth::testing_matchers::IsError;
using plinth::testing_matchers::IsOkAndHolds;

using plinth::Plinth_unix::Unix_error;

// A call that fails with `code` for its first `failures` runs, then answers the run count.
struct Flaky {
    int code;
    int failures;
    int runs = 0;
    int operator()() {
        if (++runs <= failures) {
            throw Unix_error(code, "call", "");
        }
        return runs;
    }
};

TEST(Syscall, RetriesOnlyInterruptedCalls) {
    Flaky twice{EINTR, 2};
    auto r = Syscall::syscall(std::ref(twice));
    // Runs 1 and 2 throw EINTR; run 3 returns its own count, 3.
    EXPECT_THAT(r, IsOkAndHolds(3));

    Flaky again{EAGAIN, 1};
    // std::ref makes the wrapper run this very object; a copy would leave again.runs at 0.
    EXPECT_THAT(Syscall::syscall(std::ref(again)), IsError());
    EXPECT_EQ(again.runs, 1);

    auto other = Syscall::syscall([&]() -> int { throw parenlib::Failure("boom"); });
    EXPECT_THAT(other, IsError());
}

TEST(Syscall, GivesUpAfterAThousandInterruptions) {
    Flaky always{EINTR, 1 << 30};
    try {
        Syscall::syscall(std::ref(always));
        FAIL() << "no failure";
    } catch (const parenlib::Failure& f) {
        EXPECT_EQ(f.message(), "syscall interrupted too many times");
    }
    EXPECT_EQ(always.runs, 1000);
}

}  // namespace
}  // namespace nimbic
