/*
 * Compares drawn tables with exact expected text. The tests build columns over rows of strings or
 * of a small styled struct, pass them with options to to_string_noattr, to_string or output, and
 * check frame, padding and line breaks together. At the default spacing a column takes its content
 * plus two spaces, one byte parts neighbouring columns and a bar closes each side. A refused
 * layout is checked through its exception, and the cost of drawing through a counter of searched
 * bytes. The last test overrides the colour-terminal state and has to clear it again.
 */
#include "base/plinth/extended/lib/text/ascii_table.hpp"

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "base/plinth/extended/lib/text/test/text_test_support.hpp"
#include "base/sexp/core/exception.hpp"
#include "base/sexp/core/exn_converter.hpp"
#include "base/sexp/core/printer.hpp"

namespace {

namespace At = plinth_extended::Ascii_table;
using table_row = std::vector<std::string>;
namespace Display = At::Display;

// Column i shows field i of a row.
At::Column::t<table_row> field(std::size_t i, std::string header, At::Column::options o = {}) {
    // The index is captured by value, so the column stays usable after this call. r[i] is
    // unchecked: a row drawn with this column needs at least i + 1 strings.
    return At::Column::create<table_row>(
        std::move(header), [i](const table_row& r) { return r[i]; }, o);
}

TEST(AsciiTableTest, GoldenRenderings) {
    const std::vector<At::Column::t<table_row>> two = {field(0, "a"), field(1, "bb")};
    const std::vector<table_row> small = {{"1", "x"}, {"22", "y"}};
    // These columns come out 4, 5 and 7 bytes wide, from "left", "right" and "abcdefg". Centring
    // "abc" in 7 leaves two spaces on each side; "center" leaves one spare space, which goes to
    // the right.
    const std::vector<At::Column::t<table_row>> aligned = {
        field(0, "left"), field(1, "right", {.alignment = At::Align::right}),
        field(2, "center", {.alignment = At::Align::center})};
    const std::vector<table_row> multi = {{"one\ntwo", "r", "abc"}, {"x", "rr", "abcdefg"}};
    const std::vector<At::Column::t<table_row>> narrow = {field(0, "h", {.max_width = 6}),
                                                          field(1, "k")};
    // The ten bytes need lines of 4, 4 and 2. Line style shows one line per row, so there the cell
    // is cut and the last three of its four bytes become dots.
    const std::vector<table_row> wrapped = {{"abcdefghij", "z"}, {"abc", "z"}};
    struct Case {
        std::string name;
        std::vector<At::Column::t<table_row>> columns;
        std::vector<table_row> rows;
        At::options o;
        std::string expected;
    };
    // With two columns of 2 bytes the frame has (2 + 2) + (2 + 2) + 1 = 9 dashes; spacing 0 leaves
    // 2 + 2 + 1 = 5. Without rows the first column falls back to its one-byte header, giving 8.
    const std::vector<Case> cases = {
        {"short",
         two,
         small,
         {},
         "|---------|\n| a  | bb |\n| 1  | x  |\n| 22 | y  |\n|---------|\n"},
        {"tall",
         two,
         small,
         {.style = Display::tall_box},
         "|---------|\n| a  | bb |\n|----+----|\n| 1  | x  |\n|----+----|\n| 22 | y  |\n"
         "|---------|\n"},
        {"line",
         two,
         small,
         {.style = Display::line},
         "|---------|\n| a  | bb |\n|----+----|\n| 1  | x  |\n| 22 | y  |\n|---------|\n"},
        {"no rows", two, {}, {}, "|--------|\n| a | bb |\n|--------|\n"},
        {"spacing 0", two, small, {.spacing = 0}, "|-----|\n|a |bb|\n|1 |x |\n|22|y |\n|-----|\n"},
        {"aligned multi-line",
         aligned,
         multi,
         {},
         "|------------------------|\n"
         "| left | right | center  |\n"
         "| one  |     r |   abc   |\n"
         "| two  |       |         |\n"
         "| x    |    rr | abcdefg |\n"
         "|------------------------|\n"},
        {"aligned multi-line, line style",
         aligned,
         multi,
         {.style = Display::line},
         "|------------------------|\n"
         "| left | right | center  |\n"
         "|------+-------+---------|\n"
         "| one  |     r |   abc   |\n"
         "| x    |    rr | abcdefg |\n"
         "|------------------------|\n"},
        // A maximum of 6 leaves 4 bytes of content; longer cells wrap every 4 bytes.
        {"wrapped",
         narrow,
         wrapped,
         {},
         "|----------|\n| h    | k |\n| abcd | z |\n| efgh |   |\n| ij   |   |\n"
         "| abc  | z |\n|----------|\n"},
        {"wrapped, line style",
         narrow,
         wrapped,
         {.style = Display::line},
         "|----------|\n| h    | k |\n|------+---|\n| a... | z |\n| abc  | z |\n|----------|\n"},
        {"tall, wrapped",
         narrow,
         wrapped,
         {.style = Display::tall_box},
         "|----------|\n| h    | k |\n|------+---|\n| abcd | z |\n| efgh |   |\n| ij   |   |\n"
         "|------+---|\n| abc  | z |\n|----------|\n"},
        // The limit leaves 11 bytes, a share of 5 per column: the wide column loses 3 bytes.
        {"shrunk",
         {field(0, "a"), field(1, "b")},
         {{"1234567", "x"}},
         {.limit_width_to = 12},
         "|----------|\n| a    | b |\n| 1234 | x |\n| 567  |   |\n|----------|\n"},
        {"no columns", {}, small, {}, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(At::to_string_noattr(c.columns, c.rows, c.o), c.expected) << c.name;
    }
}

// A multi-line header counts its whole text, newlines included.
TEST(AsciiTableTest, MultiLineHeaderWidth) {
    // The newline makes the header 5 bytes, so the frame has 5 + 2 = 7 dashes although no drawn
    // line holds more than 2 bytes of text.
    EXPECT_EQ(At::to_string_noattr({field(0, "ab\ncd")}, std::vector<table_row>{{"x"}}),
              "|-------|\n| ab    |\n| cd    |\n| x     |\n|-------|\n");
}

// There are no rows, so the columns and the limit alone cause the refusal. Column b has no
// minimum, unlike the columns of GuardedLayouts, which are drawn even though they break their
// limit.
TEST(AsciiTableTest, ImpossibleConstraints) {
    const std::vector<At::Column::t<table_row>> columns = {
        field(0, "a", {.min_width = 20}), field(1, "b"), field(2, "c", {.min_width = 5})};
    try {
        At::to_string_noattr(columns, std::vector<table_row>{}, {.limit_width_to = 30});
        FAIL() << "laid out";
    } catch (const At::Column::Impossible_table_constraints& e) {
        // Just the columns that declare a minimum are listed, each with one more than it declared:
        // 20 becomes 21 and 5 becomes 6. The total is the limit as passed in.
        EXPECT_EQ(e.value(), (At::Column::constraints{30, {{"a", 21}, {"c", 6}}}));
        EXPECT_EQ(
            parenlib::Sexp::to_string_mach(parenlib::Conv::sexp_of_exn(std::make_exception_ptr(e))),
            "(ascii_table.Column.Impossible_table_constraints((total_width 30)(min_widths((a "
            "21)(c 6)))))");
    }
}

// Without a flexible column each column shrinks to its minimum; a column without room for
// content still shows one byte per line.
TEST(AsciiTableTest, GuardedLayouts) {
    const std::vector<At::Column::t<table_row>> fixed = {field(0, "aaaa", {.min_width = 5}),
                                                         field(1, "b", {.min_width = 2})};
    // The limit of 4 cannot be met, and the table is drawn 11 bytes wide. A minimum of 5 includes
    // the two spaces and leaves 3 bytes of content, so "aaaa" wraps to "aaa" and "a"; a minimum of
    // 2 leaves 0, which is raised to 1.
    EXPECT_EQ(
        At::to_string_noattr(fixed, std::vector<table_row>{{"x", "y"}}, {.limit_width_to = 4}),
        "|---------|\n| aaa | b |\n| a   |   |\n| x   | y |\n|---------|\n");
    const std::vector<At::Column::t<table_row>> empty = {field(0, "")};
    EXPECT_EQ(At::to_string_noattr(empty, std::vector<table_row>{{""}}),
              "|---|\n|   |\n|   |\n|---|\n");
}

// In line style a cell cut to its first line ends in dots, even when that line is empty and the
// dots replace its padding; an empty line padded on both sides, or a short one, stays as it is.
TEST(AsciiTableTest, CutCellsInLineStyle) {
    // The headers fix the widths at 4, 2, 1 and 3, since no line of a cell below is longer. One
    // frame of 6 + 4 + 3 + 5 dashes plus 3 separators, 21 in all, therefore fits every case.
    const std::vector<At::Column::t<table_row>> columns = {
        field(0, "hhhh"), field(1, "rr", {.alignment = At::Align::right}),
        field(2, "c", {.alignment = At::Align::center}),
        field(3, "ddd", {.alignment = At::Align::center})};
    struct Case {
        std::string name;
        table_row row;
        std::string line;
    };
    // The column width caps the dots: three in 4 bytes, two in 2, one in 1. An empty line centred
    // in 3 bytes has padding on both sides and stays blank; centred in 1 byte its padding lies on
    // one side, so the dot appears. "ab" leaves room in 4 bytes and stays whole, while "q" fills
    // its column and is replaced.
    const std::vector<Case> cases = {
        {"empty first lines", {"\nabcd", "\nxy", "\nq", "\nabc"}, "|  ... | .. | . |     |\n"},
        {"full first lines", {"abcd\n", "xy\nz", "q\nq", "abc\n"}, "| a... | .. | . | ... |\n"},
        {"short first lines", {"ab\ncd", "x\nyy", "q\n", "a\nb"}, "| ab   |  x | . |  a  |\n"},
    };
    const std::string rule = "|---------------------|\n";
    for (const Case& c : cases) {
        EXPECT_EQ(
            At::to_string_noattr(columns, std::vector<table_row>{c.row}, {.style = Display::line}),
            rule + "| hhhh | rr | c | ddd |\n|------+----+---+-----|\n" + c.line + rule)
            << c.name;
    }
}

// However many lines a cell wraps to, drawing reads its text a few times over, not once per
// line it shows.
TEST(AsciiTableTest, LongCellsAreSearchedInAFewPasses) {
    // This makes 4096 lines of 11 bytes, 45056 bytes in all. One scan of the text per shown line
    // would cost about 184 million bytes.
    std::string short_lines;
    for (int i = 0; i < 4096; ++i) {
        short_lines += "abcdefghij\n";
    }
    std::string long_lines;
    for (int i = 0; i < 16; ++i) {
        long_lines.append(4096, 'y');
        long_lines += '\n';
    }
    struct Case {
        std::string name;
        std::string text;
    };
    const std::vector<Case> cases = {{"one long line", std::string(64 * 1024, 'x')},
                                     {"many short lines", short_lines},
                                     {"long lines", long_lines}};
    const std::vector<At::Column::t<table_row>> columns = {
        field(0, "h"), field(1, "k", {.alignment = At::Align::right})};
    const std::vector<std::pair<std::string, Display::t>> styles = {
        {"short box", Display::short_box},
        {"tall box", Display::tall_box},
        {"line", Display::line}};
    for (const Case& c : cases) {
        for (const auto& [style_name, style] : styles) {
            // The difference of two readings is the cost of this drawing alone, whatever earlier
            // drawings added to the counter.
            const int64_t before = At::detail::text_bytes_searched_for_testing();
            const std::string drawn = At::to_string_noattr(
                columns, std::vector<table_row>{{c.text, c.text}, {"x", c.text}}, {.style = style});
            const int64_t searched = At::detail::text_bytes_searched_for_testing() - before;
            EXPECT_FALSE(drawn.empty());
            // The text stands in three cells, two in the first row and one beside the short "x",
            // and the bound allows four readings of each: 12 * 65536 = 786432 bytes for the single
            // long line.
            EXPECT_LE(searched, 4 * 3 * static_cast<int64_t>(c.text.size()))
                << c.name << ", " << style_name;
        }
    }
}

// Only a cell's text carries its attributes, an empty line of it too; padding, the blank below
// a shorter cell and the frame never do.
TEST(AsciiTableTest, StyledPieces) {
    using namespace plinth_extended::Console::Escape;
    const auto red = [](std::size_t i, std::string header, At::Column::options o = {}) {
        return At::Column::create_attr<table_row>(
            std::move(header),
            [i](const table_row& r) {
                return std::pair{At::attrs{color::Red}, r[i]};
            },
            o);
    };
    const std::vector<At::Column::t<table_row>> columns = {
        red(0, "a", {.max_width = 6}), red(1, "b", {.alignment = At::Align::right})};
    const std::vector<table_row> rows = {{"x\n\ny", "z"}, {"abcdefg", "zz"}};
    struct Case {
        std::string name;
        Display::t style;
        std::string expected;
    };
    const std::string r = "\x1b[31m";
    const std::string o = "\x1b[0m";
    // Each drawn line opens and resets its own escapes, so a wrapped cell such as "abcd" and "efg"
    // does not colour the frame between its lines. The empty middle line of "x\n\ny" still yields
    // an opening and a reset, while the blank below "z" yields neither. The dots of "a..." count
    // as text and are coloured.
    const std::vector<Case> cases = {
        {"short box", Display::short_box,
         "|-----------|\n| a    |  b |\n"
         "| " +
             r + "x" + o + "    |  " + r + "z" + o +
             " |\n"
             "| " +
             r + o +
             "     |    |\n"
             "| " +
             r + "y" + o +
             "    |    |\n"
             "| " +
             r + "abcd" + o + " | " + r + "zz" + o +
             " |\n"
             "| " +
             r + "efg" + o +
             "  |    |\n"
             "|-----------|\n"},
        {"line", Display::line,
         "|-----------|\n| a    |  b |\n|------+----|\n"
         "| " +
             r + "x" + o + "    |  " + r + "z" + o +
             " |\n"
             "| " +
             r + "a..." + o + " | " + r + "zz" + o +
             " |\n"
             "|-----------|\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(At::to_string(columns, rows, {.style = c.style}), c.expected) << c.name;
    }
}

// Each cell keeps its own attributes, whatever its neighbours have, empty cells included.
TEST(AsciiTableTest, AttributesStayWithTheirCells) {
    using namespace plinth_extended::Console::Escape;
    struct styled_row {
        At::attrs a;
        std::string text;
    };
    const std::vector<At::Column::t<styled_row>> columns = {
        At::Column::create_attr<styled_row>("h", [](const styled_row& r) {
            return std::pair{r.a, r.text};
        })};
    // Plain and styled rows alternate, so an attribute carried into the next row would show. The
    // empty cell with a background emits its escape and reset before the padding. Underscore and
    // green are joined in the order given, as 4;32.
    const std::vector<styled_row> rows = {{{}, "a"}, {{color::Red}, "b"},
                                          {{}, ""},  {{Bg{color::Blue}}, ""},
                                          {{}, "c"}, {{text_attr::Underscore, color::Green}, "d"}};
    EXPECT_EQ(At::to_string(columns, rows),
              "|---|\n| h |\n| a |\n| \x1b[31mb\x1b[0m |\n|   |\n| \x1b[44m\x1b[0m  |\n"
              "| c |\n| \x1b[4;32md\x1b[0m |\n|---|\n");
}

TEST(AsciiTableTest, Attributes) {
    using namespace plinth_extended::Console::Escape;
    const std::vector<At::Column::t<table_row>> columns = {
        At::Column::create_attr<table_row>("h", [](const table_row& r) {
            return std::pair{At::attrs{color::Red}, r[0]};
        })};
    const std::vector<table_row> rows = {{"x"}};
    const At::options o{.header_attr = {text_attr::Bright}};
    const std::string styled = "|---|\n| \x1b[1mh\x1b[0m |\n| \x1b[31mx\x1b[0m |\n|---|\n";
    EXPECT_EQ(At::to_string(columns, rows, o), styled);
    const std::string plain = "|---|\n| h |\n| x |\n|---|\n";
    EXPECT_EQ(At::to_string_noattr(columns, rows, o), plain);
    // output writes one of the two texts above, depending on the colour setting, whereas to_string
    // gave the styled one without an override.
    for (bool colour : {false, true}) {
        plinth_extended::Console::detail::set_color_tty_for_testing(colour);
        EXPECT_EQ(plinth_extended::text_test::written(
                      [&](std::FILE* f) { At::output(f, columns, rows, o); }),
                  colour ? styled : plain);
    }
    // The override outlives the test unless cleared, and would then decide how later tests in this
    // process print.
    plinth_extended::Console::detail::set_color_tty_for_testing(std::nullopt);
}

}  // namespace
