/*
 * Pins down how one stat line is parsed, down to the failure raised for each malformed shape. Most
 * cases start from one worked line, change a column, a separator or the name, and have
 * parse_outcome print just the fields that differ from the worked record, so "()" means nothing
 * changed. Since that comparison cannot notice a mistake in the worked record itself, a last test
 * checks some of its values directly.
 */
#include <cstddef>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/plinth/extended/lib/procfs/procfs_stat.hpp"
#include "base/plinth/extended/lib/procfs/test/procfs_test_util.hpp"

namespace procfs_stat_parse_test {

namespace Stat = plinth_extended::Procfs::Process::Stat;
using procfs_test::mach;
using procfs_test::stat_columns;
using procfs_test::stat_line;

// The pairs of the parsed record that differ from those of the worked line's record, or the
// failure.
std::string parse_outcome(const std::string& line) {
    // Parsed outside raised_text, so a failure on the worked line escapes as an exception instead
    // of passing for the outcome of the case.
    const parenlib::Sexp::items_t base =
        Stat::sexp_of_t(Stat::of_string(stat_line(stat_columns()))).items();
    std::string out;
    const std::string failure = procfs_test::raised_text([&] {
        const parenlib::Sexp::items_t got = Stat::sexp_of_t(Stat::of_string(line)).items();
        parenlib::Sexp::items_t changed;
        // Pairs are compared by position, which relies on every record printing the same fields in
        // the same order. An absent ppid keeps its place as (ppid()), so it does not shift the
        // rest.
        for (std::size_t i = 0; i < got.size(); ++i) {
            if (got[i] != base[i]) {
                changed.push_back(got[i]);
            }
        }
        out = mach(parenlib::Sexp::list(changed));
    });
    return failure == "no exception" ? out : failure;
}

// The worked columns with column `column` (counted as the kernel does, 3 to 41) replaced.
std::vector<std::string> with_column(std::size_t column, const std::string& value) {
    std::vector<std::string> c = stat_columns();
    // The pid and the name, columns 1 and 2, are not in the vector, so column 14 is at index 11
    // and column 41 at index 38, the last one.
    c[column - 3] = value;
    return c;
}

// The worked line with the blank before column `column` replaced by `separator`.
std::string with_separator(std::size_t column, const std::string& separator,
                           std::vector<std::string> columns = stat_columns()) {
    std::string line = "1234 (bash)";
    for (std::size_t i = 0; i < columns.size(); ++i) {
        // Column 3 is the first one added, hence i + 3. A separator for column 42 takes effect
        // just when the caller has appended that column.
        line += (i + 3 == column ? separator : " ") + columns[i];
    }
    return line + "\n";
}

// Added to the 39 worked columns, the extra value becomes column 42, one past the last that is
// parsed.
std::vector<std::string> with_extra(std::vector<std::string> c, const std::string& extra) {
    c.push_back(extra);
    return c;
}

// n does not count the pid and the name, so first(38) gives a line of 40 columns, one short of
// what the parser needs.
std::vector<std::string> first(std::size_t n) {
    std::vector<std::string> c = stat_columns();
    c.resize(n);
    return c;
}

// 2^62 is one more than a signed 63-bit integer can hold, so int columns refuse it while bigint
// columns accept it.
const char* const two_62 = "4611686018427387904";
const char* const two_64_less_1 = "18446744073709551615";

TEST(ProcfsStatParse, EdgeCases) {
    struct parse_case {
        std::string name;
        std::string line;
        std::string expected;
    };
    const std::string worked = stat_line(stat_columns());
    // Indices 1, 2 and 20 are columns 4, 5 and 23. The line also lacks column 41, and the expected
    // failure is about that one, not about the bad values to its left.
    std::vector<std::string> malformed_40 = first(38);
    malformed_40[1] = "x";
    malformed_40[2] = "-5";
    malformed_40[20] = "y";
    // The name runs from the first ( to the last ), so it may hold blanks and parentheses, and the
    // text before it is ignored. Columns are split at single blanks: a doubled blank makes an
    // empty column, which fails if it is parsed. A tab does not split, so 12, a tab and 5 become
    // one bigint column read as 125; every later column then moves one place left and the added 9
    // ends up as policy. A ppid of 0 or less reads as absent, whereas pgrp accepts 0 and refuses
    // -1.
    const std::vector<parse_case> cases = {
        {"worked line", worked, "()"},
        {"no final newline", worked.substr(0, worked.size() - 1), "()"},
        {"crlf", worked.substr(0, worked.size() - 1) + "\r\n", "()"},
        {"nothing before the (", stat_line(stat_columns(), "(bash)"), "()"},
        {"words before the (", stat_line(stat_columns(), "not a pid (bash)"), "()"},
        {"parentheses and blanks in the name", stat_line(stat_columns(), "7 (a (b) c)"),
         "((comm\"a (b) c\"))"},
        {"a ) ... ( inside the name", stat_line(stat_columns(), "7 (x) S 1 (y)"),
         "((comm\"x) S 1 (y\"))"},
        {"empty name", stat_line(stat_columns(), "7 ()"), "((comm\"\"))"},
        {"no (", stat_line(stat_columns(), "7 bash)"), "Not_found"},
        {"no )", stat_line(stat_columns(), "7 (bash"), "Not_found"},
        {") before (", stat_line(stat_columns(), "7 )bash("), "(Invalid_argument String.sub)"},
        {"only the name", "7 (bash)\n", "(Invalid_argument\"index out of bounds\")"},
        {"40 columns", stat_line(first(38)), "(Invalid_argument\"index out of bounds\")"},
        {"40 columns, some malformed", stat_line(malformed_40),
         "(Invalid_argument\"index out of bounds\")"},
        {"42 columns", stat_line(with_extra(stat_columns(), "zzz")), "()"},
        {"doubled blank before a bigint column", with_separator(15, "  "),
         "(Failure sys_big_int_of_string)"},
        {"doubled blank before the last column", with_separator(41, "  "),
         "(Failure sys_big_int_of_string)"},
        {"doubled blank before ppid", with_separator(4, "  "), "(Failure int_of_string)"},
        {"doubled blank in the 42nd column",
         with_separator(42, "  ", with_extra(stat_columns(), "9")), "()"},
        {"tab joins two columns", with_separator(15, "\t"),
         "(Invalid_argument\"index out of bounds\")"},
        {"tab inside an int column", with_separator(7, "\t", with_extra(stat_columns(), "9")),
         "(Failure int_of_string)"},
        {"tab inside a bigint column", with_separator(15, "\t", with_extra(stat_columns(), "9")),
         "((utime 125)(stime 40)(cutime 22)(cstime 20)(priority 0)(nice 1)(unused 0)(itrealvalue "
         "104)(starttime 239)(vsize 140)(rss 999)(rlim 419)(startcode 512)(endcode 140)(startstack "
         "144)(kstkesp 145)(kstkeip 0)(signal 655)(blocked 367)(sigignore 126)(sigcatch 0)(cnswap "
         "17)(exit_signal 1)(processor 0)(policy 9))"},
        {"+ in an int column", stat_line(with_column(6, "+273")), "(Failure int_of_string)"},
        {"+ in a bigint column", stat_line(with_column(14, "+12")), "()"},
        {"2^62 in an int column", stat_line(with_column(7, two_62)), "(Failure int_of_string)"},
        {"2^62 in a bigint column", stat_line(with_column(23, two_62)),
         "((vsize 4611686018427387904))"},
        {"2^64-1 in an int column", stat_line(with_column(38, two_64_less_1)),
         "(Failure int_of_string)"},
        {"2^64-1 in a bigint column", stat_line(with_column(25, two_64_less_1)),
         "((rlim 18446744073709551615))"},
        {"negative int and bigint columns", stat_line(with_column(18, "-100")),
         "((priority -100))"},
        {"ppid 0", stat_line(with_column(4, "0")), "((ppid()))"},
        {"ppid -1", stat_line(with_column(4, "-1")), "((ppid()))"},
        {"ppid 1", stat_line(with_column(4, "1")), "((ppid(1)))"},
        {"ppid not a number", stat_line(with_column(4, "x")), "(Failure int_of_string)"},
        {"pgrp 0", stat_line(with_column(5, "0")), "((pgrp 0))"},
        {"pgrp -1", stat_line(with_column(5, "-1")), "(pid.Pid_must_be_positive -1)"},
        {"tpgid -1", stat_line(with_column(8, "-1")), "((tpgid -1))"},
        {"multi-byte state", stat_line(with_column(3, "\xc3\xa9")), "((state \xc3))"},
        {"two-letter state", stat_line(with_column(3, "Rx")), "((state R))"},
        {"column 42 not a number", stat_line(with_extra(stat_columns(), "-")), "()"},
    };
    for (const parse_case& c : cases) {
        EXPECT_EQ(parse_outcome(c.line), c.expected) << c.name;
    }
}

// Columns are converted from the last to the first, so of two bad ones the right-hand one decides
// the failure. Reordering the conversions would change which message a caller sees.
TEST(ProcfsStatParse, RightmostBadColumnWins) {
    struct order_case {
        std::string name;
        // Column numbers as the kernel counts them, each with the bad value to put there.
        std::vector<std::pair<std::size_t, std::string>> bad;
        std::string expected;
    };
    // The messages tell the columns apart. With x in column 6 and 1z in column 14, "invalid digit"
    // shows that the bigint was reached first; an int column would have said int_of_string. A
    // bigint with no digits at all, such as a lone - or +, fails with sys_big_int_of_string
    // instead.
    const std::vector<order_case> cases = {
        {"bigint right of int", {{6, "x"}, {14, "1z"}}, "(Failure\"invalid digit\")"},
        {"int right of bigint", {{14, "1z"}, {38, "x"}}, "(Failure int_of_string)"},
        {"empty bigint right of bad bigint",
         {{9, "1_000"}, {26, "-"}},
         "(Failure sys_big_int_of_string)"},
        {"pgrp before ppid", {{4, "q"}, {5, "-1"}}, "(pid.Pid_must_be_positive -1)"},
        {"session before pgrp", {{5, "-1"}, {6, "+1"}}, "(Failure int_of_string)"},
        {"policy first", {{4, "x"}, {41, "+"}}, "(Failure sys_big_int_of_string)"},
    };
    for (const order_case& c : cases) {
        std::vector<std::string> columns = stat_columns();
        for (const auto& [column, value] : c.bad) {
            columns[column - 3] = value;
        }
        EXPECT_EQ(parse_outcome(stat_line(columns)), c.expected) << c.name;
    }
}

TEST(ProcfsStatParse, WorkedLineValues) {
    // The neighbours utime 12 and stime 5 differ, as do most values here, so a field read from the
    // wrong column is likely to show.
    const Stat::t s = Stat::of_string(stat_line(stat_columns()));
    EXPECT_EQ(s.comm, "bash");
    EXPECT_EQ(s.state, 'S');
    EXPECT_EQ(s.ppid, std::optional<int64_t>(271));
    EXPECT_EQ(s.pgrp, 273);
    EXPECT_EQ(s.tty_nr, 348);
    EXPECT_EQ(s.utime, 12);
    EXPECT_EQ(s.unused, 1);
    EXPECT_EQ(s.exit_signal, 17);
    EXPECT_EQ(s.processor, 1);
    EXPECT_EQ(s.policy, 0);
}

}  // namespace procfs_stat_parse_test
