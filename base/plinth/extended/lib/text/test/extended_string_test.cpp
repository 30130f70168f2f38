/*
 * Checks string helpers for number-aware ordering, unescaping, squeezing, padding, line breaking,
 * substring search, edit distance and compact notation for sets of strings. Most tests walk a
 * table of inputs with expected results. The substring and edit-distance tests also compare
 * thousands of random inputs with an independent answer, std::string_view::find or the full-table
 * reference_distance, and their generators have fixed seeds so that a failing input comes up again
 * on the next run.
 */
#include "base/plinth/extended/lib/text/extended_string.hpp"

#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/plinth/lib/core/test/test_util.hpp"
#include "base/sexp/core/exception.hpp"

namespace {

namespace Xs = plinth_extended::Extended_string;

// Reduces a comparison result to -1, 0 or 1, so the collate test depends on the sign alone and not
// on the magnitude returned.
int sign(int64_t x) {
    return x < 0 ? -1 : x > 0 ? 1 : 0;
}

TEST(ExtendedStringTest, Collate) {
    const std::string hundred_nines(100, '9');
    struct Case {
        std::string a, b;
        int expected;
    };
    // Digit runs compare by value, so a2b comes before a10b. Between equal values the run with
    // fewer leading zeros comes first, as in a2b before a02b. The runs of 100 nines fit no
    // built-in integer, so they must be ordered without converting them to one. Elsewhere byte
    // order decides: digits before letters and B before a.
    const std::vector<Case> cases = {
        {"a2b", "a10b", -1},
        {"a2b", "a02b", -1},
        {"a010b", "a20b", -1},
        {"a0b", "a00b", -1},
        {"abc", "abcd", -1},
        {"abc", "abc", 0},
        {"", "", 0},
        {"", "a", -1},
        {"a1", "ab", -1},
        {"B", "a", -1},
        {"x007y", "x7y", 1},
        {"x7y", "x7z", -1},
        {"1" + hundred_nines, hundred_nines, 1},
        {hundred_nines + "8", hundred_nines + "9", -1},
        {"0" + hundred_nines + "a", hundred_nines + "a", 1},
        {"v1.10.2", "v1.9.12", 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sign(Xs::collate(c.a, c.b)), c.expected) << c.a << " vs " << c.b;
        // Swapping the arguments must flip the sign, which a sort relies on for a consistent
        // order.
        EXPECT_EQ(sign(Xs::collate(c.b, c.a)), -c.expected) << c.b << " vs " << c.a;
    }
}

TEST(ExtendedStringTest, Unescaped) {
    struct Case {
        std::string input;
        bool strict;
        bool ok;
        std::string result;  // the output, or the error message
        // Position reported with the error. Rows that succeed put 0 here and it is not read.
        int64_t pos;
    };
    // Strict mode rejects a malformed escape; otherwise it is kept as written and decoding goes on
    // after it, so \1a9\n keeps \1a9 but still turns \n into a newline. A decimal code above 255
    // fails in both modes. Positions count the characters consumed: \1a9 stops at 3, just past the
    // a, while \xg1 reports 4 because both hex characters are taken first. When both are bad, as
    // in \xgh, the second is named.
    const std::vector<Case> cases = {
        {"plain text", true, true, "plain text", 0},
        {R"(a\\b\"c\bd\ne\rf\tg)", true, true, "a\\b\"c\bd\ne\rf\tg", 0},
        {R"(\x41\x7a\x0A)", true, true, "Az\n", 0},
        {R"(\065\000x)", true, true, std::string("A\0x", 3), 0},
        {"one\\\n   \t two", true, true, "onetwo", 0},
        {R"(\256)", true, false, "got invalid escape code 256", 4},
        {R"(\256)", false, false, "got invalid escape code 256", 4},
        {R"(ab\)", true, false, "unexpectedly reached end of string", 3},
        {R"(ab\)", false, true, R"(ab\)", 0},
        {R"(\')", true, false, "got invalid escape character: '", 2},
        {R"(\ )", true, false, "got invalid escape character:  ", 2},
        {R"(\q)", false, true, R"(\q)", 0},
        {R"(\xg1)", true, false, "expected hex digit, got: g", 4},
        {R"(\xgh)", true, false, "expected hex digit, got: h", 4},
        {R"(\x4)", true, false, "unexpectedly reached end of string", 3},
        {R"(\xz1!)", false, true, R"(\xz1!)", 0},
        {R"(\1a9)", true, false, "expected digit,got: a", 3},
        {R"(\12a)", true, false, "expected digit,got: a", 4},
        {R"(\12)", true, false, "unexpectedly reached end of string", 3},
        {R"(\1a9\n)", false, true, "\\1a9\n", 0},
    };
    for (const Case& c : cases) {
        auto r = Xs::unescaped_res(c.input, {.strict = c.strict});
        // The assertion ends the test on a mismatch, so the code below does not ask for a value
        // where there is an error, or the reverse.
        ASSERT_EQ(r.is_ok(), c.ok) << c.input;
        if (c.ok) {
            EXPECT_EQ(r.ok_value(), c.result) << c.input;
            EXPECT_EQ(Xs::unescaped(c.input, {.strict = c.strict}), c.result);
        } else {
            EXPECT_EQ(r.error_value(), (std::pair<int64_t, std::string>{c.pos, c.result}))
                << c.input;
            // The throwing form must carry the same position and text as the result form, with the
            // whole input placed between them.
            try {
                Xs::unescaped(c.input, {.strict = c.strict});
                ADD_FAILURE() << c.input;
            } catch (const parenlib::Invalid_argument& e) {
                EXPECT_EQ(e.message(), "String.unescaped error at position " +
                                           std::to_string(c.pos) + " of " + c.input + ": " +
                                           c.result);
            }
        }
    }
}

TEST(ExtendedStringTest, SqueezeAndPad) {
    // A run of mixed whitespace becomes one blank. Runs at the ends are shortened as well, not
    // trimmed away.
    const std::vector<std::pair<std::string, std::string>> squeezes = {
        {"", ""}, {" \t\r\n", " "}, {"a", "a"}, {"  a \n\n b\t", " a b "}, {"a b", "a b"}};
    for (const auto& [in, out] : squeezes) {
        EXPECT_EQ(Xs::squeeze(in), out) << in;
    }
    struct Pad {
        std::string s;
        int64_t n;
        std::string left, right;
    };
    // The number is the total width wanted, not the count of fill characters: 5 adds two blanks to
    // abc. A width at or below the current length, negative ones included, returns the text
    // unchanged.
    const std::vector<Pad> pads = {
        {"abc", 2, "abc", "abc"},     {"abc", 3, "abc", "abc"}, {"abc", -1, "abc", "abc"},
        {"abc", 5, "  abc", "abc  "}, {"", 2, "  ", "  "},
    };
    for (const Pad& p : pads) {
        EXPECT_EQ(Xs::pad_left(p.s, p.n), p.left);
        EXPECT_EQ(Xs::pad_right(p.s, p.n), p.right);
    }
    EXPECT_EQ(Xs::pad_left("7", 3, {.fill = '0'}), "007");
}

TEST(ExtendedStringTest, LineBreak) {
    using lines = std::vector<std::string>;
    struct Case {
        std::string text;
        int64_t len;
        lines expected;
    };
    // A line has to stay shorter than len: the 5 characters of "a b c" break at 5 and fit at 6. An
    // overlong word is not split but gets a line to itself, so len 0 yields one word per line.
    // Leading blanks go, while blanks between words that stay together are kept.
    const std::vector<Case> cases = {
        {"", 10, {""}},
        {"a b c", 4, {"a b", "c"}},
        {"a b c", 5, {"a b", "c"}},
        {"a b c", 6, {"a b c"}},
        {"one\n\ntwo", 10, {"one", "", "two"}},
        {"a verylongword b", 5, {"a", "verylongword", "b"}},
        {"   a  b", 10, {"a  b"}},
        {"   \nx", 10, {"", "x"}},
        {"a b", 0, {"a", "b"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Xs::line_break(c.text, c.len), c.expected) << c.text << " " << c.len;
    }
}

TEST(ExtendedStringTest, WordWrap) {
    struct Case {
        std::string text;
        Xs::word_wrap_options options;
        std::string expected;
    };
    // Here the soft limit is inclusive, so "ab cd" fits in 5. Breaks happen at a blank or tab,
    // which is dropped; text without one runs past the soft limit until the hard limit cuts it, as
    // in abc|def|gh. A lone blank at the start is no place to break, but the second of two is.
    // \r\n and a single \r each count as one line end.
    const std::vector<Case> cases = {
        {"", {}, ""},
        {"", {.trailing_nl = true}, "\n"},
        {"one line\n", {}, "one line\n"},
        {"one\ntwo\n", {}, "one\ntwo"},
        {"one\ntwo\n", {.trailing_nl = true}, "one\ntwo\n"},
        {"one\r\ntwo\rthree", {.nl = "|"}, "one|two|three"},
        {"ab cd", {.soft_limit = 5}, "ab cd"},
        {
            "ab cd ef",
            {.soft_limit = 5},
            "ab|cd ef",
        },
        {"abcdefgh", {.soft_limit = 5, .hard_limit = 3}, "abc|def|gh"},
        {" abcdefg", {.soft_limit = 3}, " abcdefg"},
        {"  abcdefg", {.soft_limit = 3}, " |abcdefg"},
        {"aa bb\tcc dd", {.soft_limit = 6, .nl = "<>"}, "aa bb<>cc dd"},
    };
    // Taken by copy because the separator may be changed. Rows that expect a | while keeping the
    // default nl are run with | as separator, which makes the breaks visible in the table.
    for (Case c : cases) {
        if (c.options.nl == "\n" && c.expected.find('|') != std::string::npos) {
            c.options.nl = "|";
        }
        EXPECT_EQ(Xs::word_wrap(c.text, c.options), c.expected) << c.text;
    }
    EXPECT_THROW(Xs::word_wrap("abc", {.hard_limit = 0}), parenlib::Invalid_argument);
}

TEST(ExtendedStringTest, IsSubstring) {
    EXPECT_TRUE(Xs::is_substring("", ""));
    EXPECT_TRUE(Xs::is_substring("", "abc"));
    EXPECT_TRUE(Xs::is_substring("ab", "abc"));
    EXPECT_TRUE(Xs::is_substring("bc", "abc"));
    // Starting at index 0, aa matches and the third character fails; the real match starts at
    // index 1, inside the part already read. A search that resumed after the mismatch would miss
    // it.
    EXPECT_TRUE(Xs::is_substring("aab", "aaab"));
    EXPECT_TRUE(Xs::is_substring("abab", "ababcabab"));
    EXPECT_FALSE(Xs::is_substring("abcd", "abc"));
    // Two letters and short lengths make partial matches and hits frequent. Empty patterns and
    // patterns longer than the text also come up.
    std::mt19937 rng(50);
    auto random_text = [&](std::size_t max) {
        std::string s(rng() % (max + 1), 'a');
        for (char& c : s) {
            c = rng() % 2 == 0 ? 'a' : 'b';
        }
        return s;
    };
    for (int k = 0; k < 5000; ++k) {
        std::string pattern = random_text(6);
        std::string text = random_text(20);
        EXPECT_EQ(Xs::is_substring(pattern, text),
                  std::string_view(text).find(pattern) != std::string_view::npos)
            << pattern << " in " << text;
    }
}

// Fills the whole table, where d[i][j] is the distance between the first i characters of a and the
// first j of b. Row order guarantees that the cells above and to the left are ready when they are
// read.
int64_t reference_distance(const std::string& a, const std::string& b, bool transpose) {
    std::vector<std::vector<int64_t>> d(a.size() + 1, std::vector<int64_t>(b.size() + 1));
    for (std::size_t i = 0; i <= a.size(); ++i) {
        for (std::size_t j = 0; j <= b.size(); ++j) {
            if (i == 0 || j == 0) {
                // One of the two prefixes is empty, so the distance is the length of the other.
                d[i][j] = static_cast<int64_t>(i + j);
                continue;
            }
            int64_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
            // Two neighbouring characters that appear swapped cost one edit on top of the distance
            // before the pair, so hello to ehllo is 1 and not 2. The tests on i and j come first
            // because the indexes reach back two places.
            if (transpose && i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
            }
        }
    }
    return d[a.size()][b.size()];
}

TEST(ExtendedStringTest, EditDistance) {
    struct Case {
        std::string a, b;
        int64_t plain, transposed;
    };
    const std::vector<Case> cases = {
        {"", "", 0, 0},
        {"stringStringString", "stringStringString", 0, 0},
        {"hello", "ehllo", 2, 1},
        {"sitting", "kitten", 3, 3},
        {"abcdef", "1234567890", 10, 10},
        {"foobar", "fubahr", 3, 3},
        {"hylomorphism", "zylomorphism", 1, 1},
        {"abc", "", 3, 3},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Xs::edit_distance(c.a, c.b), c.plain) << c.a << " " << c.b;
        EXPECT_EQ(Xs::edit_distance(c.a, c.b, {.transpose = true}), c.transposed);
    }
    std::mt19937 rng(7);
    auto random_text = [&] {
        std::string s(rng() % 9, 'a');
        for (char& ch : s) {
            ch = static_cast<char>('a' + rng() % 3);
        }
        return s;
    };
    for (int k = 0; k < 2000; ++k) {
        std::string a = random_text();
        std::string b = random_text();
        for (bool t : {false, true}) {
            EXPECT_EQ(Xs::edit_distance(a, b, {.transpose = t}), reference_distance(a, b, t))
                << a << " " << b << " " << t;
        }
    }
}

TEST(ExtendedStringTest, ConsolidateStrings) {
    using Xs::int_sets;
    // The full product of A or a, 1 or 2, and c or d, which is why it folds into three bracket
    // groups. One extra string outside the product forces braces around the alternatives.
    const std::vector<std::string> eight = {"a1c", "a1d", "A1c", "A1d", "a2c", "a2d", "A2c", "A2d"};
    auto with = [&](const std::string& extra) {
        std::vector<std::string> v = eight;
        v.push_back(extra);
        return v;
    };
    const std::vector<std::string> numbers = {"a1c",  "a2c", "a4c",  "a5c",  "a8c", "a10c",
                                              "a10c", "a8c", "a11c", "a12c", "a13c"};
    struct Case {
        std::vector<std::string> input;
        int_sets style;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {{"a-b-c-d-e", "a-b-c-d-f", "a-b-c-g-h", "a-b-c-g-i", "a-b-j-k-l"},
         int_sets::Exact,
         "a-b-{c-{d-[e-f],g-[h-i]},j-k-l}"},
        {{"abc-def-1-ghijk", "abc-def-2-ghijk", "abc-def-5-ghijk", "abc-xyz-2", "abc-xyz-3"},
         int_sets::Exact,
         "abc-{def-[1-2,5]-ghijk,xyz-[2-3]}"},
        {{"a-b-10-c-d", "a-b-14-c-d", "a-b-12-c-d", "a-b-13-c-d", "a-b-11-c-d"},
         int_sets::Exact,
         "a-b-[10-14]-c-d"},
        {{"a-b-10-c-d", "a-b-14-c-d", "a-b-12-c-d", "a-b-13-c-d", "a-b-c-d"},
         int_sets::Exact,
         "a-b-{,[10,12-14]-}c-d"},
        {{"a-b-10-c-d", "a-b-14-c-d", "a-b-12-c-d", "a-b-13-c-d", "a-bc-d"},
         int_sets::Exact,
         "a-{b-[10,12-14]-c,bc}-d"},
        {{"a1b1", "x1c1", "y1b1", "z1c1"}, int_sets::Exact, "{[a,y]1b,[x,z]1c}1"},
        {eight, int_sets::Exact, "[A,a][1-2][c-d]"},
        {with("D3e"), int_sets::Exact, "{D3e,[A,a][1-2][c-d]}"},
        {with("A3e"), int_sets::Exact, "{A{3e,[1-2][c-d]},a[1-2][c-d]}"},
        {numbers, int_sets::Exact, "a[1-2,4-5,8,10-13]c"},
        {numbers, int_sets::Bounds, "a[1,??,13]c"},
        {numbers, int_sets::Asterisk, "a*c"},
        {{"a1", "a3", "a5", "a6", "b1", "b2", "b4", "b6"}, int_sets::Bounds, "[a-b][1,??,6]"},
        {{"only"}, int_sets::Exact, "only"},
        {{"x", "x", "x"}, int_sets::Exact, "x"},
        {{"n07", "n7"}, int_sets::Exact, "n[7]"},
        {{"h001", "h002"}, int_sets::Exact, "h[1-2]"},
        {{"", "a", "b"}, int_sets::Exact, "{,a,b}"},
        {{}, int_sets::Exact, ""},
        {{}, int_sets::Asterisk, "*"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Xs::consolidate_strings(c.input, {.int_sets = c.style}), c.expected)
            << c.expected;
        // The result must not depend on the order of the input.
        std::vector<std::string> reversed(c.input.rbegin(), c.input.rend());
        EXPECT_EQ(Xs::consolidate_strings(reversed, {.int_sets = c.style}), c.expected);
    }
    EXPECT_THROW(Xs::consolidate_strings({}, {.int_sets = int_sets::Bounds}),
                 parenlib::Invalid_argument);
    // Thirty nines exceed the 64-bit range, and the number is refused instead of wrapping around.
    EXPECT_THROW(Xs::consolidate_strings({"a1", "a" + std::string(30, '9')}), parenlib::Failure);
}

TEST(ExtendedStringTest, ConsolidateUnderALimit) {
    const std::vector<std::string> input = {"abc1", "abc2", "abc4", "abc8", "abc16"};
    // The notation gets coarser only when the limit demands it: the exact form needs 15
    // characters, the bounds form 12 and the asterisk form 4. Below that the text is cut, with
    // dots filling what room is left after the first character.
    const std::vector<std::pair<int64_t, std::string>> cases = {
        {std::numeric_limits<int64_t>::max(), "abc[1-2,4,8,16]"},
        {15, "abc[1-2,4,8,16]"},
        {14, "abc[1,??,16]"},
        {12, "abc[1,??,16]"},
        {11, "abc*"},
        {4, "abc*"},
        {3, "a.."},
        {2, "a."},
        {1, "a"},
        {0, ""},
    };
    for (const auto& [max_len, expected] : cases) {
        EXPECT_EQ(Xs::consolidate_strings_(max_len, input), expected) << max_len;
    }
    // One character too many costs four: the three dots must fit within the limit too, leaving two
    // letters of abcdef.
    EXPECT_EQ(Xs::consolidate_strings_(5, {"abcdef"}), "ab...");
    EXPECT_EQ(Xs::consolidate_strings_(4, {"abcdef"}), "a...");
    EXPECT_EQ(Xs::consolidate_strings_(5, {"abcde"}), "abcde");
    // The smallest int used to overflow on the way to the same failure.
    for (const int64_t negative : {int64_t{-1}, std::numeric_limits<int64_t>::min()}) {
        EXPECT_EQ(plinth::test::raised<parenlib::Invalid_argument>(
                      [&] { Xs::consolidate_strings_(negative, {"abcde"}); }),
                  "String.sub")
            << negative;
    }
}

}  // namespace
