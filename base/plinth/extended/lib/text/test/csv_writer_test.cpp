/*
 * Checks CSV quoting field by field and as whole lines. A field is quoted when it holds the
 * separator, the quote character or a line break, or has whitespace at either end; quotes inside
 * it are doubled. Writing to a file ends each line with a carriage return and a newline, which the
 * string form leaves out.
 */
#include "base/plinth/extended/lib/text/csv_writer.hpp"

#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/plinth/extended/lib/text/test/text_test_support.hpp"

namespace {

namespace Csv = plinth_extended::Csv_writer;

std::string written(const std::vector<std::vector<std::string>>& lines, Csv::options o = {}) {
    return plinth_extended::text_test::written(
        [&](std::FILE* f) { Csv::output_lines(f, lines, o); });
}

TEST(CsvWriterTest, Lines) {
    const std::string long_field(300, 'x');
    struct Case {
        std::vector<std::string> fields;
        Csv::options o;
        std::string line;
    };
    // A row without fields and a row with one empty field give the same empty line, so reading it
    // back cannot tell them apart.
    const std::vector<Case> cases = {
        {{"a", "b c", "d\"e"}, {}, "a,b c,\"d\"\"e\""},
        {{" a", "b\t", "c d"}, {}, "\" a\",\"b\t\",c d"},
        {{"x\ny"}, {}, "\"x\ny\""},
        // Quoted on purpose: a bare carriage return splits the row for common readers.
        {{"\r"}, {}, "\"\r\""},
        {{"a\rb", "c"}, {}, "\"a\rb\",c"},
        {{"a", "", "b"}, {}, "a,,b"},
        {{}, {}, ""},
        {{""}, {}, ""},
        {{"a\tb", "c,d"}, {.sep = '\t'}, "\"a\tb\"\tc,d"},
        {{"it's", "a,b"}, {.quote = '\''}, "'it''s','a,b'"},
        {{long_field, "\"", long_field}, {}, long_field + ",\"\"\"\"," + long_field},
    };
    std::vector<std::vector<std::string>> all;
    std::string expected_bytes;
    for (const Case& c : cases) {
        EXPECT_EQ(Csv::line_to_string(c.fields, c.o), c.line);
        EXPECT_EQ(written({c.fields}, c.o), c.line + "\r\n");
        // The combined write below takes one set of options for all its lines, so the cases with
        // another separator or quote stay out.
        if (c.o.quote == '"' && c.o.sep == ',') {
            all.push_back(c.fields);
            expected_bytes += c.line + "\r\n";
        }
    }
    // One buffer serves lines of every length in turn.
    EXPECT_EQ(written(all), expected_bytes);
}

TEST(CsvWriterTest, Fields) {
    EXPECT_EQ(Csv::escape_field(""), "\"\"");
    EXPECT_EQ(Csv::escape_field("abc"), "\"abc\"");
    EXPECT_EQ(Csv::escape_field("a\"b", '"'), "\"a\"\"b\"");
    EXPECT_EQ(Csv::maybe_escape_field("abc"), "abc");
    EXPECT_EQ(Csv::maybe_escape_field("a,c"), "\"a,c\"");
    EXPECT_EQ(Csv::maybe_escape_field("a,c", {.sep = ';'}), "a,c");
    // The range selects three bytes, of which two are quotes to be doubled: 3 + 2 = 5, without the
    // enclosing quotes. A range that needs no quoting gives nullopt.
    EXPECT_EQ(Csv::quote_len('"', ',', "xx\"y\"", 2, 3), 5);
    EXPECT_EQ(Csv::quote_len('"', ',', "xab", 1, 2), std::nullopt);
    EXPECT_EQ(Csv::quote_len('"', ',', "", 0, 0), std::nullopt);
    std::string dst = "........";
    // Copies three bytes from offset 0 to offset 2. Doubling the quote makes four, and the result
    // is the end position, 2 + 4 = 6; no enclosing quotes are written.
    EXPECT_EQ(Csv::quote_blit('"', "a\"b", dst, 0, 2, 3), 6);
    EXPECT_EQ(dst, "..a\"\"b..");
}

}  // namespace
