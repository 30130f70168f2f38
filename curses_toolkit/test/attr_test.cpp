/*
 * Pins how attributes are built, reversed, translated from console attributes, ordered and written
 * as text and bytes, and how a drawing context gathers clickable areas. Expected values are
 * compared whole, so a new attribute field that changes equality, text or encoding shows up here.
 * The context test draws nothing: it needs the recording screen only for its size.
 */
#include "curses_toolkit/attr.hpp"

#include <gtest/gtest.h>

#include "curses_toolkit/drawing_context.hpp"
#include "curses_toolkit/test/test_util.hpp"

namespace {

using namespace tolvar_curses;
using namespace tolvar_curses::test;
namespace Esc = plinth_extended::Console::Escape;

TEST(AttrTest, CreateAndReverse) {
    EXPECT_EQ(Attr::create(), Attr::default_);
    Attr::t b = Attr::create({.bold = true});
    EXPECT_TRUE(b.bold);
    b.bold = false;
    EXPECT_EQ(b, Attr::default_);
    // The default is white on black, so reversing swaps the two colours, and a second reversal
    // restores it.
    Attr::t r = Attr::reverse_color(Attr::default_);
    EXPECT_EQ(r.fg, Color::black);
    EXPECT_EQ(r.bg, Color::white);
    EXPECT_EQ(Attr::reverse_color(r), Attr::default_);
}

TEST(AttrTest, OfConsoleAttrs) {
    EXPECT_EQ(Attr::of_console_attrs({}), Attr::default_);
    // The first foreground wins: Red comes before Green and stays. Blink leaves no trace in the
    // result.
    EXPECT_EQ(Attr::of_console_attrs({Esc::text_attr::Blink, Esc::color::Red, Esc::color::Green,
                                      Esc::Bg{Esc::color::Blue}}),
              Attr::create({.fg = Color::red, .bg = Color::blue}));
    // Bright becomes bold; Reverse is dropped and does not swap the colours.
    EXPECT_EQ(Attr::of_console_attrs(
                  {Esc::text_attr::Bright, Esc::text_attr::Underscore, Esc::text_attr::Reverse}),
              Attr::create({.bold = true, .underline = true}));
}

TEST(AttrTest, CompareAndForms) {
    Attr::t bold_black = Attr::create({.fg = Color::black, .bold = true});
    // Boldness outranks the foreground: black sorts before green, yet bold black comes after plain
    // green.
    EXPECT_LT(Attr::compare(Attr::create({.fg = Color::green}), bold_black), 0);
    EXPECT_LT(Attr::compare(Attr::create({.fg = Color::black}), Attr::create({.fg = Color::brown})),
              0);
    EXPECT_EQ(Attr::compare(bold_black, bold_black), 0);
    EXPECT_EQ(Attr::to_string(Attr::default_),
              "((bold false)(underline false)(blink false)(fg White)(bg Black))");
    EXPECT_EQ(Attr::of_string("((bold true)(underline false)(blink false)(fg Red)(bg Black))"),
              Attr::create({.fg = Color::red, .bold = true}));
    EXPECT_EQ(bin_bytes(Attr::default_),
              (std::vector<uint8_t>{0, 0, 0, 0x13, 0x75, 0xD5, 0xB9, 0x3F, 0x8B, 0x3E, 0x90}));
}

TEST(DrawingContextTest, ClickablesAndScreen) {
    Recording_screen rec;
    auto ctx = Drawing_context::create(rec.screen());
    Rectangle::t a{0, 0, 1, 1}, b{1, 1, 1, 1}, c{2, 2, 1, 1};
    auto two =
        Drawing_context::add_clickable(Drawing_context::add_clickable(ctx, {a, {}}), {b, {}});
    // The newest clickable is first: a was added, then b, and the list reads b, a.
    ASSERT_EQ(two.clickables.size(), 2u);
    EXPECT_EQ(two.clickables[0].first, b);
    EXPECT_EQ(two.clickables[1].first, a);
    auto target =
        Drawing_context::set_cursor(Drawing_context::add_clickable(ctx, {c, {}}), Point::t{3, 4});
    auto copied = Drawing_context::copy_clickables(two, target);
    // The copied entries go in front of the target's own, giving b, a, c, while the target keeps
    // its cursor. The count of 3 also shows that ctx was left unchanged by the earlier additions.
    ASSERT_EQ(copied.clickables.size(), 3u);
    EXPECT_EQ(copied.clickables[0].first, b);
    EXPECT_EQ(copied.clickables[2].first, c);
    EXPECT_EQ(copied.cursor, (Point::t{3, 4}));
    EXPECT_EQ(Drawing_context::full_screen(ctx), (Rectangle::t{0, 0, 80, 24}));
}

}  // namespace
