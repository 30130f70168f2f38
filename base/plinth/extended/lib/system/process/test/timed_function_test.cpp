/*
 * Tests running a function in a forked child under a time limit: a result, an exception, an early
 * exit, a hang and extreme limits. Each case has two nested children: `in_child` starts one, and
 * the run inside it forks another that calls the function and answers through a pipe.
 * `timed_observed` notes the open write ends before the run, so the function can find that pipe
 * and write to it.
 */
#include "base/plinth/extended/lib/system/process/timed_function.hpp"

#include <cmath>
#include <limits>
#include <set>
#include <string>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "base/plinth/extended/lib/system/process/test/child_test_support.hpp"
#include "base/plinth/lib/os/process/unix_process.hpp"
#include "base/plinth/lib/time/time.hpp"
#include "base/sexp/core/conv.hpp"

namespace {

namespace Tf = plinth_extended::Timed_function;
using plinth_extended::test::in_child;

// The write-only descriptors open now.
std::set<int> timed_function_write_ends() {
    std::set<int> fds;
    for (int fd = 3; fd < 1024; ++fd) {
        const int flags = ::fcntl(fd, F_GETFL);
        // The access mode is a field of several bits, so it is masked out and compared whole; a
        // closed descriptor gives -1 and is skipped.
        if (flags != -1 && (flags & O_ACCMODE) == O_WRONLY) {
            fds.insert(fd);
        }
    }
    return fds;
}

// Those open before the run; inherited descriptors may be write-only too.
std::set<int> timed_function_inherited;

// In the timed function's child: the pipe to its parent, the write end the run made.
int timed_function_result_pipe() {
    // Returns the first write end absent from the earlier snapshot, or -1 when there is none.
    for (int fd : timed_function_write_ends()) {
        if (!timed_function_inherited.contains(fd)) {
            return fd;
        }
    }
    return -1;
}

std::string timed_observed(plinth::Span::t timeout, const std::function<int64_t(int64_t)>& f) {
    // Must come before the run: the fork copies this set into the child, where the new pipe is
    // told apart by its absence from it.
    timed_function_inherited = timed_function_write_ends();
    try {
        return std::to_string(Tf::run(timeout, f, parenlib::Conv::sexp_of_int,
                                      parenlib::Conv::int_of_sexp, int64_t{41}));
    } catch (const Tf::Timeout&) {
        return "Timeout";
    }
}

TEST(TimedFunction, Outcomes) {
    struct Timed_case {
        const char* name;
        plinth::Span::t timeout;
        std::function<int64_t(int64_t)> f;
        std::string expected;
    };
    // Infinite and huge limits must still let the result through, while -inf gives `Timeout` even
    // for a function that returns at once.
    const double inf = std::numeric_limits<double>::infinity();
    // The outcomes that come by themselves have a minute, which only ends a hung child.
    const std::vector<Timed_case> cases = {
        {"a result", 60.0, [](int64_t x) { return x + 1; }, "42"},
        {"an exception", 60.0, [](int64_t) -> int64_t { throw parenlib::Failure("boom"); },
         "raised Failure: Timed forked-out function died with exception (Failure boom)"},
        {"exit 3", 60.0, [](int64_t) -> int64_t { plinth::Plinth_unix::exit_immediately(3); },
         "raised Failure: Timed forked-out process exited with status exited with code 3"},
        {"a sleep past the time-out", 0.2,
         [](int64_t) -> int64_t {
             plinth::Time::pause(3600.0);
             return 0;
         },
         "Timeout"},
        {"part of the result, then a hang", 0.3,
         [](int64_t) -> int64_t {
             // Leaves the parent with the start of an answer, so the limit must also hold while
             // the rest is awaited. If the write fails, the function returns 0 and the case shows
             // "0" instead of "Timeout".
             if (::write(timed_function_result_pipe(), "(Ok ", 4) != 4) {
                 return 0;
             }
             plinth::Time::pause(3600.0);
             return 0;
         },
         "Timeout"},
        {"a NaN time-out is refused before the fork", std::nan(""), [](int64_t x) { return x + 1; },
         R"(raised (Invalid_argument"Timed_function.run: timeout is nan"))"},
        {"an endless time-out", inf, [](int64_t x) { return x + 1; }, "42"},
        {"a time-out of 4.7e15 s", 4.7e15, [](int64_t x) { return x + 1; }, "42"},
        {"a time-out of 1e300 s", 1e300, [](int64_t x) { return x + 1; }, "42"},
        {"a time-out of -inf has passed", -inf, [](int64_t x) { return x + 1; }, "Timeout"},
    };
    for (const Timed_case& c : cases) {
        EXPECT_EQ(in_child([&] { return timed_observed(c.timeout, c.f); }), c.expected) << c.name;
    }
}

TEST(TimedFunction, TimeoutForm) {
    // The exception has no fields, so its form is the bare name without parentheses.
    EXPECT_EQ(parenlib::Sexp::to_string_mach(parenlib::Conv::sexp_of_exn(Tf::Timeout())),
              "Timed_function.Timeout");
}

}  // namespace
