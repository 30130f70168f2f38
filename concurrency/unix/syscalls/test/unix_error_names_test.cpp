/*
 * Checks how system error codes turn into S-expressions and back, which input the reader refuses
 * and with what message, and that the processor count arrives. The reading tests are tables of
 * text and expected outcome, and each row prints its text when it fails, so a broken row names
 * itself. The last test has a deferred answer and therefore runs as a step under the scheduler.
 */
#include "concurrency/unix/syscalls/unix_error_names.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/plinth/lib/core/test/result_matchers.hpp"
#include "base/sexp/core/reader.hpp"
#include "base/sexp/core/test/conv_test_util.hpp"
#include "concurrency/unix/scheduler/test/scheduler_steps.hpp"

namespace nimbic {
namespace {

using plinth::testing_matchers::IsOk;

namespace Sexp = parenlib::Sexp;
using Unix_syscalls::error;

TEST(UnixErrorNames, WritesNamesAndUnknownNumbers) {
    EXPECT_EQ(Sexp::to_string_mach(Unix_syscalls::sexp_of_error(error::EEXIST_)), "EEXIST");
    // A number without a name is written as a list of tag and number, so the number survives the
    // trip through text.
    EXPECT_EQ(Sexp::to_string_mach(Unix_syscalls::sexp_of_error(error::EUNKNOWNERR(1000))),
              "(EUNKNOWNERR 1000)");
    // The layer's codes are these names: what it raises compares equal.
    EXPECT_EQ(plinth::Plinth_unix::Error::of_system_int(ENOENT),
              Unix_syscalls::error_of_sexp(Sexp::atom("ENOENT")));
}

TEST(UnixErrorNames, ReadsNamesWithALowerCaseFirstLetter) {
    struct Case {
        const char* text;
        error expected;
    };
    // Either case is accepted for the first letter, of a plain name and of a list's tag alike, and
    // the number may be negative: `(eUNKNOWNERR -3)` reads as EUNKNOWNERR(-3).
    const Case cases[] = {
        {"eAGAIN", error::EAGAIN_},
        {"EOVERFLOW", error::EOVERFLOW_},
        {"(EUNKNOWNERR 514)", error::EUNKNOWNERR(514)},
        {"(eUNKNOWNERR -3)", error::EUNKNOWNERR(-3)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Unix_syscalls::error_of_sexp(Sexp::of_string(c.text)), c.expected) << c.text;
    }
}

TEST(UnixErrorNames, RefusesOtherFormsAtItsOwnLocation) {
    struct Case {
        const char* text;
        const char* message;
    };
    // The rows go from a plain name wrongly put in a list, through the tag that needs exactly one
    // argument, to shapes without a tag and an unknown tag.
    const Case cases[] = {
        {"(ENOENT)", "unix_syscalls.error_of_sexp: sum tag does not take arguments"},
        {"EUNKNOWNERR", "unix_syscalls.error_of_sexp: sum tag must be a structured value"},
        {"(EUNKNOWNERR 1 2)",
         "unix_syscalls.error_of_sexp: sum tag \"EUNKNOWNERR\" has incorrect number of arguments"},
        {"()", "unix_syscalls.error_of_sexp: the empty list is an invalid sum"},
        {"((ENOENT))", "unix_syscalls.error_of_sexp: a nested list is an invalid sum"},
        {"ENOSUCH", "unix_syscalls.error_of_sexp: unexpected sum tag"},
    };
    for (const Case& c : cases) {
        auto failure = parenlib::test::catch_conv(
            [&] { Unix_syscalls::error_of_sexp(Sexp::of_string(c.text)); });
        EXPECT_TRUE(failure.raised) << c.text;
        EXPECT_EQ(failure.message, c.message) << c.text;
    }
}

TEST(UnixErrorNames, CountsProcessorsOnAHelperThread) {
    // The step below takes ok_value() without asking, so the test has to stop here if the result
    // is an error.
    ASSERT_THAT(Unix_syscalls::cores(), IsOk());
    test::expect_steps({{"cores",
                         [] {
                             // The count differs between machines, so only its being positive is
                             // compared.
                             return Deferred::map(
                                 Unix_syscalls::cores().ok_value()(),
                                 [](int64_t n) { return std::string(n > 0 ? "some" : "none"); });
                         },
                         "some"}});
}

}  // namespace
}  // namespace nimbic
