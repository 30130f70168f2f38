#include "concurrency/unix/scheduler/syscall.hpp"

#include <cerrno>

#include <gtest/gtest.h>

#include "base/sexp/exception.hpp"

namespace nimbic {
namespace {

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
    ASSERT_TRUE(r.is_ok());
    EXPECT_EQ(r.ok_value(), 3);

    Flaky again{EAGAIN, 1};
    EXPECT_TRUE(Syscall::syscall(std::ref(again)).is_error());
    EXPECT_EQ(again.runs, 1);

    auto other = Syscall::syscall([&]() -> int { throw parenlib::Failure("boom"); });
    EXPECT_TRUE(other.is_error());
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
