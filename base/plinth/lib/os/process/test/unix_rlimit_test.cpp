/*
 * Checks the textual forms of resource limits and then real calls to get and set. A t pairs the
 * current limit, cur, with its ceiling, max, each either Infinity or a Limit with a number. Limits
 * belong to a process, so the real calls run in a forked child that folds its checks into one flag
 * and hands it back as exit code 0 or 1.
 */
#include "base/plinth/lib/os/process/unix_rlimit.hpp"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "base/plinth/lib/core/test/test_util.hpp"
#include "base/plinth/lib/os/io/test/unix_test_support.hpp"
#include "base/sexp/core/printer.hpp"
#include "base/sexp/core/reader.hpp"

namespace plinth::Plinth_unix::RLimit {
namespace {

using parenlib::Sexp::of_string;
using parenlib::Sexp::to_string;

TEST(RLimitTest, Forms) {
    const t r{Infinity{}, Limit{4096}};
    EXPECT_EQ(to_string(sexp_of_t(r)), "((cur Infinity)(max(Limit 4096)))");
    EXPECT_EQ(t_of_sexp(sexp_of_t(r)), r);
    // Tags of limit accept a lower-case first letter, while resource names must match exactly, as
    // the "stack" row below shows.
    EXPECT_EQ(limit_of_sexp(of_string("infinity")), limit(Infinity{}));
    EXPECT_EQ(limit_of_sexp(of_string("(limit 5)")), limit(Limit{5}));
    // Reading does not check the range, so negative numbers pass.
    EXPECT_EQ(limit_of_sexp(of_string("(Limit -3)")), limit(Limit{-3}));
    EXPECT_EQ(resource_of_sexp(of_string("Stack")), resource::Stack);
    EXPECT_EQ(to_string(sexp_of_resource(resource::Vozu_file_size)), "Vozu_file_size");
    struct row {
        const char* input;
        const char* message;
        // Chooses the reader for the row: resource_of_sexp if true, limit_of_sexp if false.
        bool resource;
    };
    const row rows[] = {
        {"Limit", "plinth_unix.RLimit.limit_of_sexp: sum tag must be a structured value", false},
        {"(Infinity)", "plinth_unix.RLimit.limit_of_sexp: sum tag does not take arguments", false},
        {"(Limit 1 2)",
         "plinth_unix.RLimit.limit_of_sexp: sum tag \"Limit\" has incorrect number of arguments",
         false},
        {"stack", "plinth_unix.RLimit.resource_of_sexp: no matching variant found", true},
        {"(Stack)",
         "plinth_unix.RLimit.resource_of_sexp: polymorphic variant does not take arguments", true},
    };
    for (const row& r : rows) {
        const auto s = of_string(r.input);
        EXPECT_EQ(test::of_sexp_message([&] {
                      if (r.resource) {
                          resource_of_sexp(s);
                      } else {
                          limit_of_sexp(s);
                      }
                  }),
                  r.message)
            << r.input;
    }
}

TEST(RLimitTest, LimitsRoundTripInAChild) {
    // The changes stay in a child process, which reports by its exit code.
    const pid_t child = ::fork();
    // A failed expectation here would be recorded only in the child's memory, so results are
    // gathered in ok. Once it is false, && skips the checks that follow.
    if (child == 0) {
        const t files = get(resource::Num_file_descriptors);
        set(resource::Num_file_descriptors, files);
        bool ok = get(resource::Num_file_descriptors) == files;
        const t before = get(resource::Cpu_seconds);
        // A current limit of 10 above a maximum of 5 is refused by the system, and the error
        // carries the rejected values.
        ok = ok && test::unix_error_of([] {
                       set(resource::Cpu_seconds, {Limit{10}, Limit{5}});
                   }) == "(Unix.Unix_error\"Invalid argument\"setrlimit\"((resource Cpu_seconds) "
                         "(limit ((cur (Limit 10)) (max (Limit 5)))))\")";
        // The refused call must have left both values as they were.
        ok = ok && get(resource::Cpu_seconds) == before;
        // -1 is the system's unlimited value.
        const t core = get(resource::Vozu_file_size);
        // The current limit may not exceed the maximum, so unlimited can be set only if the
        // maximum is unlimited too.
        if (std::holds_alternative<Infinity>(core.max)) {
            set(resource::Vozu_file_size, {Limit{-1}, Infinity{}});
            // What went in as Limit{-1} is read back as Infinity, not as a number.
            ok = ok && get(resource::Vozu_file_size).cur == limit(Infinity{});
        }
        set(resource::Vozu_file_size, {Limit{0}, core.max});
        // Zero is an ordinary limit and must not be confused with Infinity. The maximum is passed
        // back unchanged, so only cur moves.
        ok = ok && get(resource::Vozu_file_size).cur == limit(Limit{0});
        ::_exit(ok ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // The exit code has a meaning only after a normal exit, so that is tested first; a child
    // killed by a signal fails here too.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace
}  // namespace plinth::Plinth_unix::RLimit
