/*
 * Checks the building of attribute sequences and the functions that write them. An attribute list
 * becomes one sequence, which is put before the text with a reset after it; an empty list adds
 * neither. When standard output is no colour terminal the writing functions drop attributes, but
 * the cursor, line and bell functions still emit their codes.
 */
#include "base/plinth/extended/lib/text/console_escape.hpp"

#include <cstdio>

#include <gtest/gtest.h>

#include "base/sexp/core/exception.hpp"

namespace {

using namespace plinth_extended::Console::Escape;

TEST(ConsoleEscapeTest, Sequences) {
    struct Case {
        std::vector<attr> attrs;
        std::string expected;
    };
    // Codes keep the order and the repeats of the list. A background is its foreground code plus
    // 10, so blue is 34 as text and 44 behind it.
    const std::vector<Case> cases = {
        {{}, ""},
        {{text_attr::Bright, color::Red, Bg{color::Blue}}, "\x1b[1;31;44m"},
        {{Bg{color::Blue}}, "\x1b[44m"},
        {{color::Blue}, "\x1b[34m"},
        {{text_attr::Reverse, text_attr::Hidden}, "\x1b[7;8m"},
        {{text_attr::Bright, text_attr::Bright}, "\x1b[1;1m"},
        {{text_attr::Reset, text_attr::Dim, text_attr::Underscore, text_attr::Blink},
         "\x1b[0;2;4;5m"},
        {{color::Black, color::White, Bg{color::White}}, "\x1b[30;37;47m"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(detail::sequence(c.attrs), c.expected);
    }
}

TEST(ConsoleEscapeTest, StringWithAttr) {
    EXPECT_EQ(string_with_attr({}, "x"), "x");
    EXPECT_EQ(string_with_attr({text_attr::Bright, color::Red}, "x"), "\x1b[1;31mx\x1b[0m");
}

// The test's standard output is no terminal: attributes are dropped, the text stays.
TEST(ConsoleEscapeTest, PlainOutputWhenNotATerminal) {
    if (plinth_extended::Console::is_color_tty()) {
        GTEST_SKIP() << "standard output is a colour terminal";
    }
    testing::internal::CaptureStdout();
    printf({text_attr::Bright}, "%d-%s", 4, "x");
    kill_line();
    bell();
    home_cursor();
    save_cursor();
    unsave_cursor();
    std::fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "4-x\x1b[2K\x07\x1b[0G\x1b[s\x1b[u");
    std::FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    // The range is an offset and a length: 1 and 3 select "bcd".
    output({color::Red}, f, "abcdef", 1, 3);
    output_string({}, f, "!");
    // Offset 2 plus length 2 passes the end of the three bytes. Neither refused call writes
    // anything, as the four bytes read back below confirm.
    EXPECT_THROW(output({}, f, "abc", 2, 2), parenlib::Invalid_argument);
    EXPECT_THROW(output({}, f, "abc", -1, 1), parenlib::Invalid_argument);
    // A stream open for both reading and writing must be repositioned before it switches from
    // writing to reading.
    std::rewind(f);
    char buf[16] = {};
    EXPECT_EQ(std::fread(buf, 1, sizeof buf, f), 4u);
    EXPECT_EQ(std::string(buf), "bcd!");
    std::fclose(f);
}

}  // namespace
