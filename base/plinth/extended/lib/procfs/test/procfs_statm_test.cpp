/*
 * Checks the process statm record in both directions: its S-expression form, with the reader's
 * failures, and the parsing of the kernel's line of seven numbers. Both table-driven tests reduce
 * an outcome to one string, the record's machine form or the failure text, so successes and
 * failures share a table. The parsing cases also pin down how odd spacing and signs are treated.
 */
#include "base/plinth/extended/lib/procfs/procfs_statm.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/plinth/extended/lib/procfs/test/procfs_test_util.hpp"
#include "base/sexp/core/conv.hpp"
#include "base/sexp/core/reader.hpp"

namespace procfs_statm_test {

namespace Statm = plinth_extended::Procfs::Process::Statm;
using procfs_test::mach;

// What reading `text` gives: the record's form, or the failure.
std::string statm_outcome(const std::string& text) {
    // Parsed outside the guarded call, so a mistake in a case's own text escapes as an exception
    // instead of passing for a reader failure. The node is also needed to print <input>.
    const parenlib::Sexp::t input = parenlib::Sexp::of_string(text);
    std::string out;
    const std::string failure = procfs_test::raised_text(
        [&] { out = mach(Statm::sexp_of_t(Statm::t_of_sexp(input))); }, input);
    return failure == "no exception" ? out : failure;
}

std::string statm_failure(const std::string& message) {
    return "Of_sexp_error (Failure\"procfs.Process.Statm.t_of_sexp: " + message + "\") on <input>";
}

TEST(ProcfsStatm, Forms) {
    // The last value is 2^64, one more than an unsigned 64-bit integer can hold, so the round trip
    // fails if a field is narrowed.
    const Statm::t s = {1, 2, 3, 4, 5, 6, plinth_extended::Procfs::bigint("18446744073709551616")};
    EXPECT_EQ(mach(Statm::sexp_of_t(s)),
              "((size 1)(resident 2)(share 3)(text 4)(lib 5)(data 6)(dt 18446744073709551616))");
    EXPECT_EQ(Statm::t_of_sexp(Statm::sexp_of_t(s)), s);
    EXPECT_EQ(
        Statm::t_of_sexp(parenlib::Sexp::of_string(
            "((dt 18446744073709551616)(data 6)(lib 5)(text 4)(share 3)(resident 2)(size 1))")),
        s);
}

TEST(ProcfsStatm, ReaderFailures) {
    const std::string no_dt = "(size 1)(resident 2)(share 3)(text 4)(lib 5)(data 6)";
    const std::string all = no_dt + "(dt 7)";
    struct statm_case {
        std::string name;
        std::string text;
        std::string expected;
    };
    // Duplicates win over a missing dt, and the third size, "x", is not converted, or it would
    // give the digit error instead. In "bad value", substr(8) cuts off "(size 1)", which is eight
    // characters long, so that "(size x)" can take its place.
    const std::vector<statm_case> cases = {
        {"missing dt", "(" + no_dt + ")",
         statm_failure("the following record elements were undefined: dt")},
        {"missing size and dt", "((resident 2)(share 3)(text 4)(lib 5)(data 6))",
         statm_failure("the following record elements were undefined: size dt")},
        {"size twice, dt missing", "(" + no_dt + "(size 1))",
         statm_failure("duplicate fields: size")},
        {"size three times", "(" + all + "(size 1)(size x))",
         statm_failure("duplicate fields: size size")},
        {"extra pair", "(" + all + "(foo 1))", statm_failure("extra fields: foo")},
        {"one-element entry", "(" + all + "(size))", statm_failure("extra fields: size")},
        {"atom", "statm", statm_failure("list instead of atom for record expected")},
        {"triple", "(" + all + "(size 1 2))",
         "Of_sexp_error (Failure\"procfs.Process.Statm.t_of_sexp: record conversion: only pairs "
         "expected, their first element must be an atom\") on (size 1 2)"},
        {"bad value", "((size x)" + all.substr(8) + ")",
         "Of_sexp_error (Failure\"big_int_of_sexp: (Failure \\\"invalid digit\\\")\") on x"},
    };
    for (const statm_case& c : cases) {
        EXPECT_EQ(statm_outcome(c.text), c.expected) << c.name;
    }
    // Must come after the loop, whose cases expect extra fields to be refused. From here on, foo
    // and the lone "(size)" change nothing in the outcome.
    const parenlib::Conv::Extra_fields_allowed unchecked;
    EXPECT_EQ(statm_outcome("(" + all + "(foo 1)(size))"), statm_outcome("(" + all + ")"));
}

TEST(ProcfsStatm, OfString) {
    struct statm_parse_case {
        std::string name;
        std::string text;
        std::string expected;
    };
    // The text is split at single blanks and the first seven pieces count, so an eighth may be "x"
    // or empty. Two blanks in a row make an empty piece, which fails, but a piece holding just a
    // newline reads as 0. A tab does not split: "1\t2" becomes 12. With an empty second piece and
    // "7a" as the seventh, the failure reported is the seventh's.
    const std::vector<statm_parse_case> cases = {
        {"kernel's form", "2048 512 128 64 0 1024 0\n",
         "((size 2048)(resident 512)(share 128)(text 64)(lib 0)(data 1024)(dt 0))"},
        {"no newline", "2048 512 128 64 0 1024 0",
         "((size 2048)(resident 512)(share 128)(text 64)(lib 0)(data 1024)(dt 0))"},
        {"eighth ignored", "1 2 3 4 5 6 7 x",
         "((size 1)(resident 2)(share 3)(text 4)(lib 5)(data 6)(dt 7))"},
        {"six numbers", "1 2 3 4 5 6\n", "(Invalid_argument\"index out of bounds\")"},
        {"two blanks", "1  2 3 4 5 6 7", "(Failure sys_big_int_of_string)"},
        {"a letter", "1 2 3 4 5 6 7a", "(Failure\"invalid digit\")"},
        {"empty piece and a later letter", "1  3 4 5 6 7a", "(Failure\"invalid digit\")"},
        {"blank at the end", "1 2 3 4 5 6 7 ",
         "((size 1)(resident 2)(share 3)(text 4)(lib 5)(data 6)(dt 7))"},
        {"newline as the seventh piece", "1 2 3 4 5 6 \n",
         "((size 1)(resident 2)(share 3)(text 4)(lib 5)(data 6)(dt 0))"},
        {"tab joins", "1\t2 3 4 5 6 7 8",
         "((size 12)(resident 3)(share 4)(text 5)(lib 6)(data 7)(dt 8))"},
        {"signs", "+5 -5 3 4 5 6 7",
         "((size 5)(resident -5)(share 3)(text 4)(lib 5)(data 6)(dt 7))"},
        {"beyond the native int", "18446744073709551615 2 3 4 5 6 7",
         "((size 18446744073709551615)(resident 2)(share 3)(text 4)(lib 5)(data 6)(dt 7))"},
    };
    for (const statm_parse_case& c : cases) {
        std::string out;
        // No input node is passed, because of_string starts from plain text and the failures
        // expected here are not conversion errors tied to a node.
        const std::string failure = procfs_test::raised_text(
            [&] { out = mach(Statm::sexp_of_t(Statm::of_string(c.text))); });
        EXPECT_EQ(failure == "no exception" ? out : failure, c.expected) << c.name;
    }
}

}  // namespace procfs_statm_test
