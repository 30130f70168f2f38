// Outside text is drawn, never obeyed: no byte a terminal acts on reaches the screen.

#include "curses_toolkit/printable.hpp"

#include <gtest/gtest.h>

#include "curses_toolkit/test/test_util.hpp"

namespace {

using namespace tolvar_curses;
using tolvar_curses::test::Recording_screen;
namespace W = tolvar_curses::Widget;

// One input and the text the screen must show for it; `name` only labels failures.
struct Case {
    const char* name;
    std::string text;
    std::string shown;
};

const std::vector<Case>& cases() {
    // Replacement goes byte by byte, so `shown` is as long as `text`: the two-byte form of U+009B
    // gives two marks, three with the literal `?` behind it. The nul case passes its length, 4,
    // since the string would otherwise end at the nul.
    static const std::vector<Case> c = {
        {"plain", "alpha team", "alpha team"},
        {"title change", "\x1b]0;owned\x07", "?]0;owned?"},
        {"colour sequence", "\x1b[31mred\x1b[0m", "?[31mred?[0m"},
        {"bell", "a\ab", "a?b"},
        {"line breaks", "a\r\nb", "a??b"},
        {"tab and nul", std::string("a\t\0b", 4), "a??b"},
        {"del", "a\x7f", "a?"},
        {"raw C1 CSI", "\x9b?25l", "??25l"},
        {"C1 in UTF-8", "\xc2\x9b?25l\xc2\x90", "???25l??"},
        {"no-break space is kept", "a\xc2\xa0z", "a\xc2\xa0z"},
        {"valid UTF-8", "\xc3\xa9t\xc3\xa9 \xe2\x82\xac \xf0\x9f\x99\x82",
         "\xc3\xa9t\xc3\xa9 \xe2\x82\xac \xf0\x9f\x99\x82"},
        {"stray continuation", "a\x80\xbf", "a??"},
        {"cut sequence", "\xe2\x82", "??"},
        {"overlong", "\xc0\xaf\xe0\x80\xaf", "?????"},
        {"surrogate", "\xed\xa0\x80", "???"},
        {"above U+10FFFF", "\xf4\x90\x80\x80", "????"},
        {"invalid lead bytes", "\xf5\xff", "??"},
    };
    return c;
}

bool has_control_byte(std::string_view s) {
    for (char ch : s) {
        // As signed values, bytes from 0x80 up would be negative and count as below 0x20, so valid
        // UTF-8 would be reported too.
        auto b = static_cast<unsigned char>(ch);
        if (b < 0x20 || b == 0x7f) {
            return true;
        }
    }
    // Searched as a pair, because 0x9b alone can be a continuation byte of a valid character.
    return s.find("\xc2\x9b") != std::string_view::npos;
}

TEST(PrintableTest, ControlsAreShownAsQuestionMarks) {
    for (const Case& c : cases()) {
        EXPECT_EQ(Printable::of_text(c.text), c.shown) << c.name;
    }
}

// Every widget that writes text writes through the one filter, whatever the screen.
TEST(PrintableTest, NoControlByteReachesTheScreen) {
    for (const Case& c : cases()) {
        // A fresh recorder for each case keeps writes of one text from satisfying the check for
        // another.
        Recording_screen rec;
        W::t w = W::vbox({W::text(c.text), W::paragraph(c.text),
                          W::attr_text({{Attr::default_, c.text}}),
                          W::table({{W::text(c.text), W::text("|")}})});
        W::draw_rect(w, Rectangle::create(80, 10, 0, 0), Drawing_context::create(rec.screen()));
        // With no writes the loop below would check nothing and pass.
        ASSERT_FALSE(rec.writes.empty()) << c.name;
        for (const std::string& write : rec.writes) {
            EXPECT_FALSE(has_control_byte(write)) << c.name << ": " << write;
        }
        // The first widget of the box starts at row 0, column 0, so its text has to turn up there
        // whole, marks included.
        EXPECT_NE(std::find(rec.writes.begin(), rec.writes.end(), "0,0 White/Black [] " + c.shown),
                  rec.writes.end())
            << c.name;
    }
    Recording_screen rec;
    // The filter covers the fill character as well: two cells give two marks in one write.
    W::draw_rect(W::fill('\x1b'), Rectangle::create(2, 1, 0, 0),
                 Drawing_context::create(rec.screen()));
    EXPECT_EQ(rec.writes, (std::vector<std::string>{"0,0 White/Black [] ??"}));
}

}  // namespace
