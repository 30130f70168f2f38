/*
 * Checks the helpers the fuzz targets share: the two tolerances for printed times, the matching of
 * refusals against documented patterns, the report of a failure and the clean-up of the fixture
 * folder. The first three tests walk a table of rows and print the row that disagrees, so a new
 * case needs only a new row. The last two let a child process die or exit, because what they check
 * happens as a process ends.
 */
#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "base/sexp/core/exception.hpp"
#include "fuzz/domain_reads.hpp"
#include "fuzz/fuzz_target.hpp"
#include "fuzz/procfs_reads.hpp"

namespace {

using fuzz::Domain_reads::at_printed_precision;
using fuzz::Domain_reads::differ_only_in_far_times;

// An hour of 24 after a date becomes midnight of the next day, carrying into the month and year,
// while a bare 24:00:00 has no date to carry into and stays. Spans too small for a normal double,
// such as -4e-310ms, become 0s, but 1e-308x stays because x is no unit of time.
TEST(FuzzTolerances, PrintedPrecisionTakesTheSecondForm) {
    struct row {
        const char* text;
        const char* settled;
    };
    const row rows[] = {
        {"(t \"2013-01-02 24:00:00.000000\")", "(t \"2013-01-03 00:00:00.000000\")"},
        {"(2013-12-31 24:00:00.000000 x)", "(2014-01-01 00:00:00.000000 x)"},
        {"(a 2.22507e-308s b -4e-310ms)", "(a 0s b 0s)"},
        // Not at the edges: left alone.
        {"(2013-01-02 23:59:59.999999)", "(2013-01-02 23:59:59.999999)"},
        {"(2.2e-30s 1e-308x)", "(2.2e-30s 1e-308x)"},
        {"(24:00:00.000000)", "(24:00:00.000000)"},
    };
    for (const row& r : rows) {
        EXPECT_EQ(at_printed_precision(r.text), r.settled) << r.text;
    }
}

// In 1900 and 2100 the seconds from 1970 lie between 2^31 and 2^32, where neighbouring doubles are
// about 0.48 microseconds apart. A microsecond and two steps make about 1.95, so a gap of 1 passes
// and a gap of 4 does not.
TEST(FuzzTolerances, FarTimesDifferByAFloatStep) {
    struct row {
        const char* a;
        const char* b;
        bool same;
    };
    const row rows[] = {
        {"(x 2013-01-02 12:00:00.000001)", "(x 2013-01-02 12:00:00.000001)", true},
        {"(x 1900-01-02 12:00:00.000001)", "(x 1900-01-02 12:00:00.000002)", true},
        {"(2100-06-01 00:00:00.000002 y)", "(2100-06-01 00:00:00.000001 y)", true},
        // Near the epoch a stamp reads back exactly.
        {"(x 2013-01-02 12:00:00.000001)", "(x 2013-01-02 12:00:00.000002)", false},
        // Far, but beyond a microsecond and two steps, or on another day.
        {"(x 1900-01-02 12:00:00.000001)", "(x 1900-01-02 12:00:00.000005)", false},
        {"(x 1900-01-02 23:59:59.999999)", "(x 1900-01-03 00:00:00.000000)", false},
        // Only the stamps may differ.
        {"(x 1900-01-02 12:00:00.000001)", "(y 1900-01-02 12:00:00.000002)", false},
        {"(1900-01-02 12:00:00.000001 x)", "(1900-01-02 12:00:00.000002 y)", false},
        {"(1900-01-02 12:00:00.000001)", "(1900-01-02 12:00:00.000001 1900-01-02 12:00:00.000001)",
         false},
    };
    for (const row& r : rows) {
        EXPECT_EQ(differ_only_in_far_times(r.a, r.b), r.same) << r.a << " / " << r.b;
        // The answer must not depend on which text comes first.
        EXPECT_EQ(differ_only_in_far_times(r.b, r.a), r.same) << r.b << " / " << r.a;
    }
}

// A star stands for any run of characters, and text after the pattern's last piece is ignored. In
// the row with "* element *", the piece " element " needs a space on both sides, but the only
// space before the word already belongs to the fixed start "Failure: ", so it does not fit.
TEST(FuzzTolerances, DocumentedRefusalsFitByStartAndPieces) {
    struct row {
        const char* text;
        const char* pattern;
        bool fits;
    };
    const row rows[] = {
        {"Failure: Attempt to use empty identifier", "Failure: Attempt to use empty", true},
        {"Failure: ' x' is not a valid identifier because it has whitespace on the edge",
         "Failure: '*' is not a valid identifier because", true},
        {"Failure: AAPL used as both consolidated_ric and consolidation element",
         "Failure: * used as both * element", true},
        {"Invalid_argument: Time_ewma.update_exn: weight less than zero: -1.0",
         "*Time_ewma.update_exn: weight", true},
        // The start is fixed, and the pieces come in order.
        {"Invalid_argument: Attempt to use empty identifier", "Failure: Attempt", false},
        {"Failure: x is not a valid identifier", "Failure: '*' is not a valid identifier", false},
        {"Failure: element used as both", "Failure: * element * used as both", false},
        {"Failure: short", "Failure: short and more", false},
    };
    for (const row& r : rows) {
        EXPECT_EQ(fuzz::Domain_reads::fits(r.text, r.pattern), r.fits)
            << r.text << " / " << r.pattern;
    }
}

TEST(FuzzTolerances, ARefusalIsNamedByTheExceptionAConversionErrorHolds) {
    const std::string_view documented[] = {"Failure: Attempt to use empty identifier"};
    // The conversion error wraps the Failure, and the pattern must match the inner exception's
    // name and message, not the wrapper's.
    const auto held = std::make_exception_ptr(parenlib::Conv::Of_sexp_error(
        std::make_exception_ptr(parenlib::Failure("Attempt to use empty identifier")),
        parenlib::Sexp::atom("")));
    EXPECT_TRUE(fuzz::Domain_reads::is_documented(held, documented));
    // The same message under another exception type gets another prefix, so it is not documented.
    EXPECT_FALSE(fuzz::Domain_reads::is_documented(
        std::make_exception_ptr(parenlib::Invalid_argument("Attempt to use empty identifier")),
        documented));
}

TEST(FuzzReports, AFailureWhileHandlingARefusalNamesIt) {
    EXPECT_DEATH(
        {
            try {
                throw parenlib::Failure("the refusal's own words");
            } catch (const parenlib::Failure&) {
                // Called inside the handler, while the refusal is still the current exception and
                // its words can be reported.
                fuzz::fail("a refusal is documented");
            }
        },
        "a refusal is documented(.|\n)*the refusal's own words");
}

// The fixture folder is made under the temporary folder the environment names, so the run
// below makes it in a folder of this test's own.
TEST(FuzzFixtureFolder, LeavesNothingBehindAtExit) {
    // mkdtemp replaces the X's in place, so scratch holds the real path afterwards.
    std::string scratch = (std::filesystem::temp_directory_path() / "fuzz-test-XXXXXX").string();
    ASSERT_NE(::mkdtemp(scratch.data()), nullptr);
    const char* const was = std::getenv("TMPDIR");
    // Copied because setenv may invalidate the pointer getenv returned; was is used later only to
    // tell an unset variable from an empty one.
    const std::string saved = was != nullptr ? was : "";
    ::setenv("TMPDIR", scratch.c_str(), 1);
    // The child leaves through std::exit so that exit-time clean-up runs, and code 3 reports a
    // root made outside scratch.
    EXPECT_EXIT(
        {
            fuzz::Procfs_reads::fresh_root();
            fuzz::Procfs_reads::put("a/file", "text");
            std::exit(fuzz::Procfs_reads::root().parent_path() == scratch ? 0 : 3);
        },
        testing::ExitedWithCode(0), "");
    if (was != nullptr) {
        ::setenv("TMPDIR", saved.c_str(), 1);
    } else {
        ::unsetenv("TMPDIR");
    }
    EXPECT_TRUE(std::filesystem::is_empty(scratch));
    std::filesystem::remove_all(scratch);
}

}  // namespace
