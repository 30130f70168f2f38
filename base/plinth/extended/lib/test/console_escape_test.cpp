/*
 * Pins the exact bytes that attribute lists become: codes joined by semicolons in list order,
 * repeats kept, and nothing at all for an empty list.
 */
#include "base/plinth/extended/lib/console_escape.hpp"

#include <gtest/gtest.h>

namespace {

using namespace plinth_extended::Console::Escape;

TEST(ConsoleEscapeTest, Sequences) {
    struct Case {
        std::vector<attr> attrs;
        std::string expected;
    };
    // The same colour gives 34 as foreground and 44 inside `Bg`.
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
        EXPECT_EQ(sequence(c.attrs), c.expected);
    }
}

TEST(ConsoleEscapeTest, StringWithAttr) {
    EXPECT_EQ(string_with_attr({}, "x"), "x");
    // A trailing reset ends the styling after the text; the empty list above adds neither prefix
    // nor reset.
    EXPECT_EQ(string_with_attr({text_attr::Bright, color::Red}, "x"), "\x1b[1;31mx\x1b[0m");
}

}  // namespace
