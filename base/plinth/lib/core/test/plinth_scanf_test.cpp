/*
 * Tests Plinth_scanf on strings and on stdio streams. The main test is a table: each row scans a
 * text with a format into fresh outputs of chosen types and compares one string, either the values
 * read or the exception raised. The stream tests check what is consumed, since a later scan goes
 * on from where the last one stopped. The rest check that a failed word leaves its output
 * unchanged and that the decimal point does not follow the process locale.
 */
#include "base/plinth/lib/core/plinth_scanf.hpp"

#include <clocale>
#include <cstdio>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "base/plinth/lib/core/test/test_util.hpp"
#include "base/sexp/core/exception.hpp"
#include "base/sexp/core/format.hpp"

namespace plinth::Plinth_scanf {
namespace {

// The overloads are picked by output type, and the brackets round words and quotes round
// characters make blanks and empty strings visible in the expected text.
std::string shown(int64_t n) {
    return std::to_string(n);
}
std::string shown(double x) {
    return parenlib::format("%g", x);
}
std::string shown(const std::string& s) {
    return "[" + s + "]";
}
std::string shown(char c) {
    return std::string("'") + c + "'";
}

using reader = std::function<std::string(std::string_view text, std::string_view fmt)>;

// Scans into fresh outputs of the given types: the values read, joined by blanks, or the
// exception raised.
template <typename... Outs>
reader reads() {
    return [](std::string_view text, std::string_view fmt) {
        // Made anew on each call, so no row sees values left by another.
        std::tuple<Outs...> outs;
        const std::string failure = test::raised(
            [&] { std::apply([&](Outs&... o) { Plinth_scanf::sscanf(text, fmt, o...); }, outs); });
        // This is the text test::raised gives when the call returns normally.
        if (failure != "no exception") {
            return failure;
        }
        std::string values;
        // Goes through the outputs from left to right and puts a blank before each but the first,
        // so 12 and -3 become "12 -3".
        std::apply(
            [&](const Outs&... o) { ((values += (values.empty() ? "" : " ") + shown(o)), ...); },
            outs);
        return values;
    };
}

// at is the number of characters consumed before the failure. For "1;2" with "%d:%d" the 1 has
// been read, so at is 1; a number out of range is found only after its last digit, so
// 4611686018427387904 gives 19.
std::string bad_input(int at, const std::string& why) {
    return parenlib::format("(Scanf.Scan_failure\"scanf: bad input at char number %d: %s\")", at,
                            why);
}

TEST(PlinthScanf, ConversionsAndFailures) {
    // The number of outputs must match the format, so the rows on missing and surplus outputs pair
    // these readers with formats of the other length.
    const reader i = reads<int64_t>();
    const reader ii = reads<int64_t, int64_t>();
    const reader f = reads<double>();
    struct scan_case {
        std::string text;
        // A blank here matches any run of blanks, tabs and newlines, even an empty one: "12"
        // satisfies "%d ". %d itself skips nothing, so " 1" fails at character 0. A width caps
        // what one directive takes: "%2x%2x" reads "fFf" as ff and f, which is 255 and 15, and
        // "%3f%d" splits "1.234" into 1.2 and 34.
        std::string fmt;
        reader read;
        // Input that runs out gives End_of_file and a wrong byte gives Scan_failure: "1.5e" ends
        // where an exponent digit is due, while "1.5ex" has an x there. A mistake in the format or
        // the outputs gives Invalid_argument instead.
        std::string expected;
    };
    // The integer rows sit on the limits of each conversion. %d takes -4611686018427387904 but not
    // the same number without its sign, while %Ld reaches down to -9223372036854775808. %Lu
    // accepts no sign at all and stops at 9223372036854775807. %x reads a bit pattern, so
    // 3fffffffffffffff is the largest positive number, 7fffffffffffffff is -1, and one more is out
    // of range.
    const std::vector<scan_case> cases = {
        // Integers, blanks and literal bytes.
        {" \t\r\n12-3", " %d%d", ii, "12 -3"},
        {"+7 x", "%d", i, "7"},
        {"1:2 rest", "%d:%d", ii, "1 2"},
        {"12", "%d ", i, "12"},
        {"1;2", "%d:%d", ii, bad_input(1, "looking for :, found ;")},
        {"b1", "a%d", i, bad_input(0, "looking for a, found b")},
        {"-", "%d", i, "End_of_file"},
        {"", "%d", i, "End_of_file"},
        {"1 ", "%d %d", ii, "End_of_file"},
        {" 1", "%d", i, bad_input(0, "character   is not a decimal digit")},
        {"4611686018427387904", "%d", i, bad_input(19, "integer 4611686018427387904 out of range")},
        {"-4611686018427387904", "%d", i, "-4611686018427387904"},
        {"-9223372036854775808", "%Ld", i, "-9223372036854775808"},
        {"+9223372036854775808", "%Ld", i,
         bad_input(20, "integer 9223372036854775808 out of range")},
        {"cpu0 1 22\t333\n4", "cpu0 %Lu %Lu %Lu %Lu", reads<int64_t, int64_t, int64_t, int64_t>(),
         "1 22 333 4"},
        {"9223372036854775807", "%Lu", i, "9223372036854775807"},
        {"9223372036854775808", "%Lu", i,
         bad_input(19, "integer 9223372036854775808 out of range")},
        {"-1", "%Lu", i, bad_input(0, "character - is not a decimal digit")},
        {"+1", "%Lu", i, bad_input(0, "character + is not a decimal digit")},
        {"", "%Lu", i, "End_of_file"},
        {"50%", "%d%%", i, "50"},
        {"50x", "%d%%", i, bad_input(2, "looking for %, found x")},
        // Hexadecimal digits: the native int's 63-bit pattern.
        {"0100A8c0", "%2x%2x%2x%2x", reads<int64_t, int64_t, int64_t, int64_t>(), "1 0 168 192"},
        {"fFf", "%2x%2x", ii, "255 15"},
        {"f", "%2x%2x", ii, "End_of_file"},
        {"0x10", "%2x%2x", ii, bad_input(1, "character x is not a hexadecimal digit")},
        {"12 -3 ab", "%d %d %2x", reads<int64_t, int64_t, int64_t>(), "12 -3 171"},
        {"3fffffffffffffff", "%x", i, "4611686018427387903"},
        {"7fffffffffffffff", "%x", i, "-1"},
        {"8000000000000000", "%x", i, bad_input(16, "integer 8000000000000000 out of range")},
        // Widths count signs too.
        {"12345", "%3d%d", ii, "123 45"},
        {"-5", "%1d", i, bad_input(1, "the width of %1d leaves no room for a decimal digit")},
        // Floats.
        {"-1.5e3", "%f", f, "-1500"},
        {".5", "%e", f, "0.5"},
        {"2.", "%g", f, "2"},
        {"+1E+2x", "%f", f, "100"},
        {"1.234", "%3f%d", reads<double, int64_t>(), "1.2 34"},
        {"1.5e", "%f", f, "End_of_file"},
        {"1.5ex", "%f", f, bad_input(4, "character x is not a decimal digit")},
        {".x", "%f", f, bad_input(1, "character x is not a decimal digit")},
        {"-", "%f", f, "End_of_file"},
        {"1e999", "%f", f, "inf"},
        // Words and bytes.
        {"ab\tcd ef", "%s %s", reads<std::string, std::string>(), "[ab] [cd]"},
        {"abc", "%2s%s", reads<std::string, std::string>(), "[ab] [c]"},
        {" a", "%s", reads<std::string>(), bad_input(0, "looking for a word, found  ")},
        {"", "%s", reads<std::string>(), "End_of_file"},
        {" x", "%c%c", reads<char, char>(), "' ' 'x'"},
        {"", "%c", reads<char>(), "End_of_file"},
        // Misuse, found before any input is read.
        {"1", "%d", reads<std::string>(),
         "(Invalid_argument\"scanf: %d expects an integer, got a string in \\\"%d\\\"\")"},
        {"1.5", "%f", reads<int64_t>(),
         "(Invalid_argument\"scanf: %f expects a float, got an integer in \\\"%f\\\"\")"},
        {"x", "%c", reads<std::string>(),
         "(Invalid_argument\"scanf: %c expects a char, got a string in \\\"%c\\\"\")"},
        {"1 2", "%d %d", i, "(Invalid_argument\"scanf: missing output in \\\"%d %d\\\"\")"},
        {"1", "%d", ii, "(Invalid_argument\"scanf: too many outputs in \\\"%d\\\"\")"},
        {"", "%q", i, "(Invalid_argument\"scanf: unknown conversion %q in \\\"%q\\\"\")"},
        {"", "%Lx", i, "(Invalid_argument\"scanf: unknown conversion %Lx in \\\"%Lx\\\"\")"},
        {"", "%5", i, "(Invalid_argument\"scanf: incomplete directive in \\\"%5\\\"\")"},
        {"", "%0d", i, "(Invalid_argument\"scanf: bad width in \\\"%0d\\\"\")"},
        {"", "%99999999999999999999d", i,
         "(Invalid_argument\"scanf: bad width in \\\"%99999999999999999999d\\\"\")"},
        {"", "%2c", reads<char>(), "(Invalid_argument\"scanf: %c takes no width in \\\"%2c\\\"\")"},
    };
    for (const scan_case& c : cases) {
        EXPECT_EQ(c.read(c.text, c.fmt), c.expected) << c.text << " / " << c.fmt;
    }
}

// What is left in the stream.
std::string rest_of(std::FILE* f) {
    std::string out;
    for (int c = std::fgetc(f); c != EOF; c = std::fgetc(f)) {
        out.push_back(static_cast<char>(c));
    }
    return out;
}

TEST(PlinthScanf, StreamsKeepWhatTheFormatDidNotConsume) {
    std::FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    std::fputs("12 abc 3.5rest x1\nnext", f);
    std::rewind(f);
    int64_t n = 0;
    std::string word;
    double x = 0;
    // %f has to stop at the r of "3.5rest" and leave it in the stream, or the scan for "rest"
    // below would fail.
    Plinth_scanf::fscanf(f, "%d %s %f", n, word, x);
    EXPECT_EQ(n, 12);
    EXPECT_EQ(word, "abc");
    EXPECT_EQ(x, 3.5);
    // The string output for %d is refused before any input is read, so the stream still stands at
    // "rest".
    EXPECT_THROW(Plinth_scanf::fscanf(f, "%d", word), parenlib::Invalid_argument);
    // Consumes "rest" and the blank, then meets x where a digit is due. Those characters stay
    // consumed and the x stays in the stream, as the next check shows.
    EXPECT_THROW(Plinth_scanf::fscanf(f, "rest %d", n), parenlib::Scanf::Scan_failure);
    EXPECT_EQ(rest_of(f), "x1\nnext");
    char c = 0;
    // rest_of has drained the stream, so the blank matches nothing and %c finds no character.
    EXPECT_THROW(Plinth_scanf::fscanf(f, " %c", c), parenlib::End_of_file);
    std::fclose(f);
}

// A failed %s used to clear the caller's string before it knew the first byte.
TEST(PlinthScanf, FailedWordLeavesTheOutputAlone) {
    struct row {
        const char* input;
        const char* fmt;  // "%s", or "%d%s" (an int read first)
    };
    // A blank where the word should start, and input that has already ended, each tried as the
    // first directive and again after an integer has been read.
    const row rows[] = {{" x", "%s"}, {"", "%s"}, {"7 ", "%d%s"}, {"7", "%d%s"}};
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << '"' << r.input << "\" / " << r.fmt);
        // n may be passed only when the format has a %d, because a surplus output would raise for
        // a different reason and hide what is tested.
        const bool int_first = std::string_view(r.fmt) == "%d%s";
        int64_t n = 0;
        std::string from_text = "kept";
        EXPECT_NE(test::raised([&] {
                      if (int_first) {
                          Plinth_scanf::sscanf(r.input, r.fmt, n, from_text);
                      } else {
                          Plinth_scanf::sscanf(r.input, r.fmt, from_text);
                      }
                  }),
                  "no exception");
        EXPECT_EQ(from_text, "kept");

        // The same row through a stream, which has to keep the same promise.
        std::FILE* f = std::tmpfile();
        ASSERT_NE(f, nullptr);
        std::fputs(r.input, f);
        std::rewind(f);
        std::string from_stream = "kept";
        EXPECT_NE(test::raised([&] {
                      if (int_first) {
                          Plinth_scanf::fscanf(f, r.fmt, n, from_stream);
                      } else {
                          Plinth_scanf::fscanf(f, r.fmt, from_stream);
                      }
                  }),
                  "no exception");
        EXPECT_EQ(from_stream, "kept");
        std::fclose(f);
    }
}

TEST(PlinthScanf, NumbersIgnoreTheProcessLocale) {
    // A null argument asks for the current locale without changing it. The text returned may be
    // overwritten by the next setlocale, so it is copied before the switch.
    const char* previous = std::setlocale(LC_ALL, nullptr);
    const std::string saved = previous == nullptr ? "C" : previous;
    bool switched = false;
    // Locale names are spelled differently from system to system; the first one installed is used.
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8"}) {
        if (std::setlocale(LC_ALL, name) != nullptr) {
            switched = true;
            break;
        }
    }
    // Without a locale that writes decimals with a comma, the checks would pass without showing
    // anything.
    if (!switched) {
        GTEST_SKIP() << "no comma-decimal locale installed";
    }
    double point = 0;
    double comma = 0;
    std::string rest;
    Plinth_scanf::sscanf("2.5", "%f", point);
    Plinth_scanf::sscanf("1,5", "%f%s", comma, rest);
    // Put back before the checks, so that they and later tests run under the locale found at the
    // start.
    std::setlocale(LC_ALL, saved.c_str());
    EXPECT_EQ(point, 2.5);
    // Reading "1,5" stops at the comma even though the current locale takes it for the decimal
    // point, so %s gets ",5".
    EXPECT_EQ(comma, 1);
    EXPECT_EQ(rest, ",5");
}

}  // namespace
}  // namespace plinth::Plinth_scanf
