/*
 * Checks the parser for a process's resource limits and the conversions between limits and
 * S-expressions. In the first test, limits_with makes variants of the shared kernel_limits text by
 * swapping or adding rows, and limits_outcome parses a variant and returns either one field's
 * printed form or the failure text, so that good and bad input share one table of strings. The
 * second test takes values through their S-expressions and back, then feeds malformed ones to the
 * readers. Failures are compared word for word, so a reworded message has to be changed here as
 * well.
 */
#include "base/plinth/extended/lib/procfs/procfs_limits.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/plinth/extended/lib/procfs/test/procfs_test_util.hpp"
#include "base/plinth/lib/core/test/test_util.hpp"
#include "base/plinth/lib/text/string.hpp"
#include "base/sexp/core/reader.hpp"

namespace procfs_limits_test {

namespace Limits = plinth_extended::Procfs::Process::Limits;
namespace Rlimit = plinth_extended::Procfs::Process::Limits::Rlimit;
using procfs_test::mach;

using procfs_test::kernel_limits;

// The kernel's file with the line holding `row` replaced by `replacement` (dropped when
// empty), and `extra` appended.
std::string limits_with(const std::string& row, const std::string& replacement,
                        const std::string& extra = "", const std::string& base = kernel_limits) {
    // Rebuilt line by line, so the order of the untouched rows stays that of `base`. Passing the
    // result of another call as `base` changes two rows, as the case without cpu and realtime rows
    // does.
    std::string out;
    for (const std::string& line : plinth::String::split(base, '\n')) {
        // The newline at the end of the text leaves an empty piece after the split, which would
        // otherwise become a blank row.
        if (line.empty()) {
            continue;
        }
        // rfind with position 0 is a test for a prefix, and it minds capitals. An empty `row`
        // would be a prefix of every line, so it is ruled out first; limits_with("", "", extra)
        // then only appends.
        if (!row.empty() && line.rfind(row, 0) == 0) {
            if (!replacement.empty()) {
                out += replacement + "\n";
            }
        } else {
            out += line + "\n";
        }
    }
    // `extra` is added as it stands and must bring its own newlines. Coming last, it can repeat a
    // key that the text already holds.
    return out + extra;
}

// The form of one row of the parsed file, or the failure.
std::string limits_outcome(const std::string& text, const std::string& field) {
    // Stays empty if the form has no such field, which then fails the comparison, as no case
    // expects an empty string.
    std::string out;
    const std::string failure = procfs_test::raised_text([&] {
        // The whole text is parsed whichever field is asked for, so a fault in any known row shows
        // up as the outcome.
        const parenlib::Sexp::t form = Limits::sexp_of_t(Limits::of_string(text));
        for (const parenlib::Sexp::t& p : form.items()) {
            // Each item of the record's form is a pair of field name and value; the pair is
            // returned whole, name included.
            if (p.items()[0].text() == field) {
                out = mach(p);
            }
        }
    });
    // raised_text gives "no exception" when the lambda ran to its end, and only then does `out`
    // count.
    return failure == "no exception" ? out : failure;
}

// Several cases pin the order of conversion, which decides the failure reported when a text has
// more than one fault. Fields go from last to first: an empty text complains of max realtime
// priority, and of max cpu time only when that is the sole row missing. Within a row the hard
// limit goes before the soft one: "- 1.5" fails on 1.5 with "invalid digit", not on the lone sign.
TEST(ProcfsLimits, OfString) {
    struct limits_case {
        std::string name;
        std::string text;
        std::string field;
        std::string expected;
    };
    // Followed in each case by the key in lower case, as the parser compares keys without regard
    // to capitals.
    const std::string bad_key = "(Failure\"Procfs.Limits.of_string: bad key ";
    // Words are cut at blanks only, and a unit word at the end is optional. "Max
    // cpu\ttime\tunlimited\tunlimited" is thus just two words and leaves the cpu row missing,
    // while in "1\t2 3\t" the tabs drop out of the numbers and give 12 and 3. For a repeated key
    // the last row wins, and the words of the earlier one are never converted, so "x y" there does
    // no harm. A row of a single word fails at once, even before a missing key is noticed.
    const std::vector<limits_case> cases = {
        {"kernel's file: cpu", kernel_limits, "cpu_time",
         "(cpu_time((soft unlimited)(hard unlimited)))"},
        {"kernel's file: dump-file row", kernel_limits, "vozu_file_size",
         "(vozu_file_size((soft(limited 0))(hard unlimited)))"},
        {"kernel's file: unit word files", kernel_limits, "open_files",
         "(open_files((soft(limited 1024))(hard(limited 4096))))"},
        {"kernel's file: no unit column", kernel_limits, "nice_priority",
         "(nice_priority((soft(limited 0))(hard(limited 0))))"},
        {"empty", "", "cpu_time", bad_key + "max realtime priority\")"},
        {"blank lines only", "\n  \n\t\n", "cpu_time", bad_key + "max realtime priority\")"},
        {"no cpu row", limits_with("Max cpu time", ""), "cpu_time", bad_key + "max cpu time\")"},
        {"no cpu nor realtime row",
         limits_with("Max realtime priority", "", "", limits_with("Max cpu time", "")), "cpu_time",
         bad_key + "max realtime priority\")"},
        {"capitals and blank runs",
         limits_with("Max cpu time", "MAX   CPU TIME UNLIMITED Unlimited SECONDS"), "cpu_time",
         "(cpu_time((soft unlimited)(hard unlimited)))"},
        {"crlf", limits_with("Max open files", "Max open files 1 2 files\r"), "open_files",
         "(open_files((soft(limited 1))(hard(limited 2))))"},
        {"tabs are no separators",
         limits_with("Max cpu time", "Max cpu\ttime\tunlimited\tunlimited"), "cpu_time",
         bad_key + "max cpu time\")"},
        {"tabs inside the last words", limits_with("Max cpu time", "Max cpu time 1\t2 3\t"),
         "cpu_time", "(cpu_time((soft(limited 12))(hard(limited 3))))"},
        {"later row wins", limits_with("", "", "Max open files 7 8\nmax open files 9 10 files\n"),
         "open_files", "(open_files((soft(limited 9))(hard(limited 10))))"},
        {"earlier bad words are not read",
         limits_with("Max open files", "Max open files x y", "Max open files 9 10\n"), "open_files",
         "(open_files((soft(limited 9))(hard(limited 10))))"},
        {"unknown rows are never converted", limits_with("", "", "foo bar baz qux\n"), "open_files",
         "(open_files((soft(limited 1024))(hard(limited 4096))))"},
        {"one word anywhere", limits_with("", "", "Trailing\n"), "cpu_time",
         "(Failure\"Procfs.Limits.of_string bad format: Trailing\")"},
        {"one word before a missing key", "Lonely\n", "cpu_time",
         "(Failure\"Procfs.Limits.of_string bad format: Lonely\")"},
        {"-1 and +7", limits_with("Max open files", "Max open files -1 +7 files"), "open_files",
         "(open_files((soft(limited -1))(hard(limited 7))))"},
        {"1.5", limits_with("Max open files", "Max open files 1.5 2 files"), "open_files",
         "(Failure\"invalid digit\")"},
        {"a sign alone", limits_with("Max open files", "Max open files 1 - files"), "open_files",
         "(Failure sys_big_int_of_string)"},
        {"hard word before soft", limits_with("Max open files", "Max open files - 1.5 files"),
         "open_files", "(Failure\"invalid digit\")"},
        {"rows from the last field",
         limits_with("Max open files", "Max open files x 1 files", "Max nice priority - 0\n"),
         "open_files", "(Failure sys_big_int_of_string)"},
        {"three words with a unit, two words", limits_with("", "", "5 6 bytes\nx y\n"), "cpu_time",
         "(cpu_time((soft unlimited)(hard unlimited)))"},
        {"two words ending in a unit", limits_with("", "", "files bytes\n"), "cpu_time",
         "(cpu_time((soft unlimited)(hard unlimited)))"},
    };
    // The case name goes into the message because many cases share the same expected text.
    for (const limits_case& c : cases) {
        EXPECT_EQ(limits_outcome(c.text, c.field), c.expected) << c.name;
    }
}

TEST(ProcfsLimits, Forms) {
    const Limits::t l = Limits::of_string(kernel_limits);
    // Reading back what was written must give an equal record, over all fields of the kernel's
    // text.
    EXPECT_EQ(Limits::t_of_sexp(Limits::sexp_of_t(l)), l);
    EXPECT_EQ(Limits::Fields::field_names().size(), 15U);
    // Soft limit first, then hard; one of each kind, so that both variants are written and read
    // back.
    const Rlimit::t r = {Rlimit::unlimited{}, Rlimit::limited{4096}};
    EXPECT_EQ(mach(Rlimit::sexp_of_t(r)), "((soft unlimited)(hard(limited 4096)))");
    EXPECT_EQ(Rlimit::t_of_sexp(Rlimit::sexp_of_t(r)), r);
    struct value_case {
        std::string text;
        std::string expected;
    };
    // Starts the messages that the variant reader raises itself. The "(limited x)" case lacks it,
    // since that failure comes from the integer reader beneath.
    const std::string loc = "procfs.Process.Limits.Rlimit.value_of_sexp";
    // The shape has to fit the tag: `limited` takes exactly one argument in a list, `unlimited` is
    // a bare atom. Tags are matched with their capitals, so "Unlimited" is an unknown variant.
    // Negative limits are accepted, as they are in the text parser.
    const std::vector<value_case> cases = {
        {"unlimited", "unlimited"},
        {"(limited -3)", "(limited -3)"},
        {"limited", loc + ": polymorphic variant tag takes an argument"},
        {"Unlimited", loc + ": no matching variant found"},
        {"other", loc + ": no matching variant found"},
        {"(limited)",
         loc + ": polymorphic variant tag \"limited\" has incorrect number of arguments"},
        {"(limited 1 2)",
         loc + ": polymorphic variant tag \"limited\" has incorrect number of arguments"},
        {"(unlimited 1)", loc + ": polymorphic variant does not take arguments"},
        {"(Limited 1)", loc + ": no matching variant found"},
        {"()", loc + ": the empty list is an invalid polymorphic variant"},
        {"((limited) 1)", loc + ": a nested list is an invalid polymorphic variant"},
        {"(limited x)", "big_int_of_sexp: (Failure \"invalid digit\")"},
    };
    for (const value_case& c : cases) {
        std::string out;
        // Parsing, conversion and printing all run inside the lambda, so a good value is checked
        // by its printed form and a bad one by its message.
        const std::string message = plinth::test::of_sexp_message([&] {
            out = mach(
                Rlimit::sexp_of_value(Rlimit::value_of_sexp(parenlib::Sexp::of_string(c.text))));
        });
        EXPECT_EQ(message == "no exception" ? out : message, c.expected) << c.text;
    }
    // Well formed apart from the absent `hard`: a missing field is an error and is not filled with
    // a default.
    const parenlib::Sexp::t bad = parenlib::Sexp::of_string("((soft unlimited))");
    EXPECT_EQ(procfs_test::raised_text([&] { Rlimit::t_of_sexp(bad); }, bad),
              "Of_sexp_error (Failure\"procfs.Process.Limits.Rlimit.t_of_sexp: the following "
              "record elements were undefined: hard\") on <input>");
    // A bare atom is refused as a whole, before any field is looked for.
    const parenlib::Sexp::t atom = parenlib::Sexp::atom("x");
    EXPECT_EQ(procfs_test::raised_text([&] { Limits::t_of_sexp(atom); }, atom),
              "Of_sexp_error (Failure\"procfs.Process.Limits.t_of_sexp: list instead of atom for "
              "record expected\") on <input>");
}

}  // namespace procfs_limits_test
