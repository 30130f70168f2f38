/*
 * Checks the builders that turn a one-argument call into one whose Unix_error describes its
 * argument. Each test wraps a failing_call or a lambda, invokes the wrapped function and compares
 * the error text, the result or the number of attempts. The attempt counter lives in the test and
 * the functor only points at it, so the count can be read after the wrapped call has returned or
 * raised.
 */
#include <cerrno>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "base/plinth/lib/os/files/unix_directories.hpp"
#include "base/plinth/lib/os/io/file_descr.hpp"
#include "base/plinth/lib/os/io/test/unix_test_support.hpp"
#include "base/plinth/lib/os/io/unix_error.hpp"

namespace plinth::Plinth_unix {
namespace {

// A primitive that fails `failures` times with `code` (raw argument text "raw"), then answers
// its argument's description.
struct failing_call {
    int code;
    int failures;
    int* calls;
    template <typename X>
    std::string operator()(const X&) const {
        // The increment comes after the comparison and also counts the attempt that succeeds: with
        // failures 3, attempts 0, 1 and 2 raise, attempt 3 answers, and the counter ends at 4.
        if ((*calls)++ < failures) {
            unix_error(code, "call", "raw");
        }
        return "done";
    }
};

TEST(UnixUnaryTest, EachBuilderNamesItsArgument) {
    int calls = 0;
    const failing_call fails{EBADF, 1, &calls};
    dir_handle closed = opendir(".");
    // Closing the handle makes its description a fixed -1; an open one would show whatever
    // descriptor the system handed out.
    closedir(closed);
    struct row {
        const char* builder;
        std::function<void()> call;
        const char* raised;
    };
    const std::initializer_list<row> rows = {
        {"unary_fd", [&] { detail::unary_fd(fails)(File_descr::of_int(7)); },
         "(Unix.Unix_error\"Bad file descriptor\"call\"((fd 7))\")"},
        {"unary_filename", [&] { detail::unary_filename(fails)(std::string("my file")); },
         "(Unix.Unix_error\"Bad file descriptor\"call\"((filename \\\"my file\\\"))\")"},
        {"unary_dirname", [&] { detail::unary_dirname(fails)(std::string("/a")); },
         "(Unix.Unix_error\"Bad file descriptor\"call\"((dirname /a))\")"},
        {"unary_dir_handle", [&] { detail::unary_dir_handle(fails)(closed); },
         "(Unix.Unix_error\"Bad file descriptor\"call\"((dir_handle -1))\")"},
        {"unary", [&] { detail::unary(len_r, fails)(int64_t{4096}); },
         "(Unix.Unix_error\"Bad file descriptor\"call\"((len 4096))\")"},
    };
    for (const row& r : rows) {
        // All rows share one counter. Without the reset the second row would start at 1, which is
        // not below failures 1, and would answer "done" instead of raising.
        calls = 0;
        EXPECT_EQ(test::unix_error_of(r.call), r.raised) << r.builder;
    }
}

TEST(UnixUnaryTest, SuccessReturnsTheResultWithoutBuildingTheArgument) {
    int built = 0;
    auto counted_r = [&built](int64_t n) {
        ++built;
        return len_r(n);
    };
    auto twice = detail::unary(counted_r, [](int64_t n) { return 2 * n; });
    EXPECT_EQ(twice(21), 42);
    // The argument's description is built on failure alone, so a successful call never runs
    // counted_r.
    EXPECT_EQ(built, 0);
    int calls = 0;
    EXPECT_EQ(detail::unary_filename(failing_call{EIO, 0, &calls})(std::string("f")), "done");
    EXPECT_EQ(calls, 1);
}

TEST(UnixUnaryTest, RestartFlagIsFixedWhenBuilt) {
    int calls = 0;
    auto restarting = detail::unary_fd(failing_call{EINTR, 3, &calls}, {.restart = true});
    EXPECT_EQ(restarting(File_descr::of_int(3)), "done");
    EXPECT_EQ(calls, 4);

    calls = 0;
    // Without the option the first EINTR reaches the caller, so one attempt is counted where the
    // restarting call made four.
    auto plain = detail::unary_fd(failing_call{EINTR, 3, &calls});
    EXPECT_EQ(test::unix_error_of([&] { plain(File_descr::of_int(3)); }),
              "(Unix.Unix_error\"Interrupted system call\"call\"((fd 3))\")");
    EXPECT_EQ(calls, 1);

    // Only EINTR restarts.
    calls = 0;
    auto other = detail::unary_fd(failing_call{EAGAIN, 3, &calls}, {.restart = true});
    EXPECT_EQ(test::unix_error_of([&] { other(File_descr::of_int(3)); }),
              "(Unix.Unix_error\"Resource temporarily unavailable\"call\"((fd 3))\")");
    EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace plinth::Plinth_unix
