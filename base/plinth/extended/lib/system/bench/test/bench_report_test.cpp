/*
 * Checks the arithmetic on samples, the statistics built from them and the table that `print`
 * writes on standard output. Most tests build result rows by hand, capture what is printed and
 * compare it exactly, either as a whole table or as the cells of one row. The last test runs
 * `bench` with the real clocks, so there only the parts that do not depend on timing are compared.
 */
#include "base/plinth/extended/lib/system/bench/bench_report.hpp"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/plinth/lib/core/test/test_util.hpp"

namespace {

namespace Bench = plinth_extended::Bench;
using plinth::test::raised;
using Sample = Bench::Sample::t;

// A sample of `run_time` ns per call over `size` calls, nothing else.
Sample report_sample(int64_t run_time, int64_t size = 1) {
    // The fields left out keep their zero defaults, so such a sample causes no allocation or
    // compaction warnings.
    return {.run_time = run_time, .sample_size = size};
}

// The capture is process-wide and cannot be nested, so each helper opens and closes its own.
// Flushing moves text still held in the C stream's buffer into the capture before it is read.
std::string report_of(const std::vector<Bench::result>& rows, Bench::print_options o = {}) {
    testing::internal::CaptureStdout();
    Bench::print(o, rows);
    std::fflush(stdout);
    return testing::internal::GetCapturedStdout();
}

// The cells of the first row of a wide table, without their padding.
std::vector<std::string> report_first_row(const std::vector<Bench::result>& rows) {
    // The width of 300 leaves room for every column, so a row stays on one line and no cell is
    // wrapped.
    const std::string table = report_of(rows, {.limit_width_to = 300});
    std::size_t start = 0;
    // Skips two line ends, those of the frame and of the header, and leaves `start` at the first
    // data row.
    for (int line = 0; line < 2; ++line) {
        start = table.find('\n', start) + 1;
    }
    const std::string row = table.substr(start, table.find('\n', start) - start);
    std::vector<std::string> cells;
    // Starts after the row's leading bar; from there each bar closes one cell.
    std::size_t from = 1;
    for (std::size_t bar = row.find('|', from); bar != std::string::npos;
         from = bar + 1, bar = row.find('|', from)) {
        const std::string cell = row.substr(from, bar - from);
        const std::size_t first = cell.find_first_not_of(' ');
        // A cell of blanks is kept as an empty string. The warnings column is last, so
        // `cells.back()` is that column even when there is no warning: "|  5 ns |    |" gives "5
        // ns" and "".
        cells.push_back(first == std::string::npos
                            ? ""
                            : cell.substr(first, cell.find_last_not_of(' ') - first + 1));
    }
    return cells;
}

// The lines of a table between frame lines as wide as its first line.
std::string report_framed(const std::string& lines) {
    // The two bars take the place of two dashes: a first line of 10 characters gets 8 dashes
    // between bars. `lines` must hold at least one line end.
    const std::string frame = "|" + std::string(lines.find('\n') - 2, '-') + "|\n";
    return frame + lines + frame;
}

// What `print` writes before raising; `outcome` gets the exception's form.
std::string report_of_raising(const std::vector<Bench::result>& rows, std::string& outcome) {
    testing::internal::CaptureStdout();
    // `raised` catches the exception, so the capture below is still closed and the text written
    // before the failure can be examined.
    outcome = raised([&] { Bench::print({}, rows); });
    std::fflush(stdout);
    return testing::internal::GetCapturedStdout();
}

std::string report_stdout_of_bench() {
    testing::internal::CaptureStdout();
    // One sample keeps the run short and makes the progress line a single dot.
    Bench::bench({.limit_width_to = 300, .detail = Bench::detail_level::Mid, .single_sample = true},
                 {Bench::Test::create({.name = "noop", .size = 2}, [] {})});
    std::fflush(stdout);
    return testing::internal::GetCapturedStdout();
}

TEST(BenchReport, SampleArithmetic) {
    // The two samples cross over, so a field taken from the wrong side shows: the smallest
    // `run_time` comes from `a` and the smallest `gc_time`, -6, from `b`. The values follow the
    // declaration order of the fields.
    const Sample a = {1, -2, 3, 4, 5, 6, 7, 8};
    const Sample b = {8, 7, -6, 5, 4, 3, 2, 1};
    EXPECT_EQ(a + b, (Sample{9, 5, -3, 9, 9, 9, 9, 9}));
    EXPECT_EQ(a + Bench::Sample::zero, a);
    EXPECT_EQ(Bench::Sample::min(a, b), (Sample{1, -2, -6, 4, 4, 3, 2, 1}));
    EXPECT_EQ(Bench::Sample::max(a, b), (Sample{8, 7, 3, 5, 5, 6, 7, 8}));
}

// The mean run time is 25, so the deviations are -15, -5, 5 and 15. Their squares add up to 500
// and are divided by the 4 samples, not by 3; the root of 125 is then halved for a sample size of
// 4, about 5.59.
TEST(BenchReport, StatisticsOfFixedSamples) {
    const Bench::Samples::t samples = {{10, 3, -7, 4, 0, 1, 0, 0},
                                       {20, 4, 0, 4, 0, 2, 0, 0},
                                       {30, 5, 0, 4, 2, 2, 0, 0},
                                       {40, 6, 0, 4, 0, 2, 0, 0}};
    // Sums divided by 4, truncating towards zero: 100/4, 18/4, -7/4, 16/4, 2/4, 7/4.
    EXPECT_EQ(Bench::Samples::mean(samples), (Sample{25, 4, -1, 4, 0, 1, 0, 0}));
    EXPECT_EQ(Bench::Samples::min(samples), (Sample{10, 3, -7, 4, 0, 1, 0, 0}));
    EXPECT_EQ(Bench::Samples::max(samples), (Sample{40, 6, 0, 4, 2, 2, 0, 0}));
    EXPECT_EQ(Bench::Samples::sample_size(samples), 4);
    // sqrt((225 + 25 + 25 + 225) / 4) / sqrt(4)
    EXPECT_DOUBLE_EQ(Bench::Samples::stdev(samples).value(), std::sqrt(125.0) / 2);
    // One sample has no spread, which is reported as no value instead of zero.
    EXPECT_EQ(Bench::Samples::stdev({samples[0]}), std::nullopt);
    // Only the third sample saw compactions. The mean of that field truncates 2/4 to 0, so the
    // mean alone would not reveal them.
    EXPECT_TRUE(Bench::Samples::compactions_occurred(samples));
    EXPECT_FALSE(Bench::Samples::compactions_occurred({samples[0], samples[1]}));
}

TEST(BenchReport, EmptySamples) {
    const Bench::Samples::t none;
    // `mean` fails on the division by the count, while the functions below fail on reading a first
    // sample that is not there.
    EXPECT_EQ(raised([&] { Bench::Samples::mean(none); }), "Division_by_zero");
    const std::string out_of_bounds = "(Invalid_argument\"index out of bounds\")";
    EXPECT_EQ(raised([&] { Bench::Samples::min(none); }), out_of_bounds);
    EXPECT_EQ(raised([&] { Bench::Samples::max(none); }), out_of_bounds);
    EXPECT_EQ(raised([&] { Bench::Samples::sample_size(none); }), out_of_bounds);
    EXPECT_EQ(Bench::Samples::stdev(none), std::nullopt);
}

// Nothing is printed, not even the rows before it.
TEST(BenchReport, ARowWithoutSamplesCannotBePrinted) {
    std::string outcome;
    const std::string printed =
        report_of_raising({{"fine", 1, {report_sample(10)}}, {"empty", 1, {}}}, outcome);
    // This is the failure `Samples::mean` gives for an empty row; the valid row ahead of it must
    // not have been written by then.
    EXPECT_EQ(outcome, "Division_by_zero");
    EXPECT_EQ(printed, "");
}

// Columns depend on the rows: "Name" appears when a row has a name, and "Input size" and
// "Normalized" when a row has a size. A row lacking the value leaves its cell blank. The
// normalized time is the run time divided by the size, 1234 / 10 = 123 ns, and stays blank for a
// size of 0, which cannot divide.
TEST(BenchReport, GoldenTables) {
    // The time of the collection and the sample size have no column of their own, so 3 and 8 do
    // not turn up in the expected text.
    const Sample busy = {.run_time = 1234,
                         .run_cycles = 4000,
                         .gc_time = 3,
                         .sample_size = 8,
                         .compactions = 0,
                         .minor_allocated = 12,
                         .major_allocated = 2,
                         .promoted = 1};
    // A row without name or size, which makes the three optional columns disappear.
    const auto bare = [](int64_t run_time) {
        return Bench::result{std::nullopt, std::nullopt, {report_sample(run_time)}};
    };
    struct row {
        std::string what;
        std::vector<Bench::result> rows;
        Bench::print_options o;
        std::string expected;
    };
    // For run times 100 and 174 the mean is 137 and the deviation 37; over the root of 9 calls
    // that is 12.333, shown as 12.3 ns. For 100 and 1604 it is 752 / 3 = 250.67, shown as 250
    // because digits are cut, not rounded. Fixed units truncate too: 999 ns is 0 us and 1500 ns is
    // 1 us. The automatic unit is chosen for each cell: 999,999 stays in ns, while 1,500,000 ns
    // becomes 1500 us.
    const std::vector<row> rows = {
        {"one sample each, sizes 10, 1, 0 and none",
         {{"one", 10, {busy}},
          {std::nullopt, 1, {busy}},
          {"zero", 0, {busy}},
          {"none", std::nullopt, {busy}}},
         {.limit_width_to = 200},
         "| Name | Input size | Run time | Cycles | Normalized | Stdev | Allocated (minor) | "
         "Allocated (major) | Promoted | Warnings |\n"
         "| one  |         10 |  1234 ns |   4000 |     123 ns |   N/A |                12 | "
         "                2 |        1 |          |\n"
         "|      |          1 |  1234 ns |   4000 |    1234 ns |   N/A |                12 | "
         "                2 |        1 |          |\n"
         "| zero |          0 |  1234 ns |   4000 |            |   N/A |                12 | "
         "                2 |        1 |          |\n"
         "| none |            |  1234 ns |   4000 |            |   N/A |                12 | "
         "                2 |        1 |          |\n"},
        {"no names and no sizes",
         {bare(5)},
         {.limit_width_to = 200},
         "| Run time | Cycles | Stdev | Allocated (minor) | Allocated (major) | Promoted | "
         "Warnings |\n"
         "|     5 ns |      0 |   N/A |                 0 |                 0 |        0 | "
         "         |\n"},
        {"standard deviations of 12.333 and 250.67 ns",
         {{"a", std::nullopt, {report_sample(100, 9), report_sample(174, 9)}},
          {"b", std::nullopt, {report_sample(100, 9), report_sample(1604, 9)}}},
         {.limit_width_to = 200},
         "| Name | Run time | Cycles |   Stdev | Allocated (minor) | Allocated (major) | "
         "Promoted | Warnings |\n"
         "| a    |   137 ns |      0 | 12.3 ns |                 0 |                 0 | "
         "       0 |       mM |\n"
         "| b    |   852 ns |      0 |  250 ns |                 0 |                 0 | "
         "       0 |       mM |\n"},
        {"microseconds",
         {bare(999), bare(1500)},
         {.unit = Bench::time_unit::Us, .limit_width_to = 200},
         "| Run time | Cycles | Stdev | Allocated (minor) | Allocated (major) | Promoted | "
         "Warnings |\n"
         "|     0 us |      0 |   N/A |                 0 |                 0 |        0 | "
         "         |\n"
         "|     1 us |      0 |   N/A |                 0 |                 0 |        0 | "
         "         |\n"},
        {"the automatic unit",
         {bare(999'999), bare(1'500'000), bare(2'500'000'000), bare(3'000'000'000'000)},
         {.limit_width_to = 200},
         "|  Run time | Cycles | Stdev | Allocated (minor) | Allocated (major) | Promoted | "
         "Warnings |\n"
         "| 999999 ns |      0 |   N/A |                 0 |                 0 |        0 | "
         "         |\n"
         "|   1500 us |      0 |   N/A |                 0 |                 0 |        0 | "
         "         |\n"
         "|   2500 ms |      0 |   N/A |                 0 |                 0 |        0 | "
         "         |\n"
         "|    3000 s |      0 |   N/A |                 0 |                 0 |        0 | "
         "         |\n"},
        {"no rows, at the default width of 90",
         {},
         {},
         "| Run time | Cycles | Stdev | Allocated (minor | Allocated (major) | Promoted | "
         "Warnings |\n"
         "|          |        |       |                ) |                   |          | "
         "         |\n"},
    };
    // In the last row the seven headings need 91 characters, one more than the default width of
    // 90. One column gives up a character, and its closing parenthesis moves to a second header
    // line.
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(report_of(r.rows, r.o), report_framed(r.expected));
    }
}

// The letters come in a fixed order: `m` for a minimum too far below the mean, `M` for a maximum
// too far above it, `c` for compactions, `a` and `A` for minor and major allocation that differs
// between samples.
TEST(BenchReport, WarningLetters) {
    const auto times = [](std::vector<int64_t> run_times) {
        Bench::Samples::t samples;
        for (int64_t t : run_times) {
            samples.push_back(report_sample(t));
        }
        return samples;
    };
    // Equal run times keep `m` and `M` out, so the letter seen comes from the one field changed
    // next.
    Bench::Samples::t compacted = times({100, 100});
    compacted[1].compactions = 1;
    Bench::Samples::t minor_varies = times({100, 100});
    minor_varies[0].minor_allocated = 3;
    Bench::Samples::t major_varies = times({100, 100});
    major_varies[1].major_allocated = 3;
    Bench::Samples::t all = times({50, 150});
    all[0].compactions = 2;
    all[0].minor_allocated = 1;
    all[1].major_allocated = 1;
    struct row {
        std::string what;
        Bench::Samples::t samples;
        std::string expected;
    };
    // In the first mixed case the sum is 1100 over 11 samples, a mean of 100. The minimum lies 50
    // below and earns `m`; the maximum lies exactly 5 above and earns nothing. A mean of -100
    // gives a threshold of -5, which even a difference of 0 exceeds, hence both letters.
    const std::vector<row> rows = {
        {"steady", times({100, 100, 100}), ""},
        {"one sample", times({7}), ""},
        // The threshold is a twentieth of the mean, 5 here; a difference must exceed it.
        {"one fast sample", times({50, 105, 105, 105, 105, 105, 105, 105, 105, 105, 105}), "m"},
        {"one slow sample", times({150, 95, 95, 95, 95, 95, 95, 95, 95, 95, 95}), "M"},
        {"within the threshold", times({95, 105}), ""},
        {"a negative mean", times({-100}), "mM"},
        {"compactions", compacted, "c"},
        {"minor allocation varied", minor_varies, "a"},
        {"major allocation varied", major_varies, "A"},
        {"everything", all, "mMcaA"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        const std::vector<std::string> cells =
            report_first_row({{std::nullopt, std::nullopt, r.samples}});
        // `back()` on an empty vector is undefined, so the test stops here if no cell was found.
        ASSERT_FALSE(cells.empty());
        EXPECT_EQ(cells.back(), r.expected);
    }
}

// The system's tools, once, with one sample: the progress lines, then the table's shape.
TEST(BenchReport, BenchPrintsTheRowsItRan) {
    const std::string out = report_stdout_of_bench();
    const std::string progress = "running samples for noop (estimated time 0 sec)\n.\n";
    // The parsing below starts right after this text, so a mismatch ends the test.
    ASSERT_EQ(out.substr(0, progress.size()), progress);
    std::vector<std::string> lines;
    for (std::size_t from = progress.size(), end = out.find('\n', from); end != std::string::npos;
         from = end + 1, end = out.find('\n', from)) {
        lines.push_back(out.substr(from, end - from));
    }
    // The four lines are frame, header, row and frame; the indexing below relies on this count.
    ASSERT_EQ(lines.size(), 4U);
    EXPECT_EQ(lines[0], "|" + std::string(lines[1].size() - 2, '-') + "|");
    EXPECT_EQ(lines[3], lines[0]);
    EXPECT_THAT(lines[1], testing::StartsWith("| Name | Input size | Run time | Cycles |"));
    EXPECT_THAT(lines[2], testing::StartsWith("| noop |          2 |"));
    // A single sample has no standard deviation.
    EXPECT_THAT(lines[2], testing::HasSubstr(" N/A |"));
}

}  // namespace
