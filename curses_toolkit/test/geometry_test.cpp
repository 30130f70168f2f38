/*
 * Pins the geometry of rectangles and points, and the text forms of mouse buttons. A rectangle is
 * a corner with a width and a height, and its maximum row and column are inclusive. Many cases sit
 * at the ends of the 64-bit range, because a screen kept in memory reports a height of INT64_MAX
 * and arithmetic on it must not wrap.
 */
#include <gtest/gtest.h>

#include "curses_toolkit/button.hpp"
#include "curses_toolkit/rectangle.hpp"
#include "curses_toolkit/test/test_util.hpp"

namespace {

using namespace tolvar_curses;
using plinth::test::message_of;

// Width comes before height, the reverse of the row-then-column order of the first two arguments.
Rectangle::t rect(int64_t min_row, int64_t min_col, int64_t width, int64_t height) {
    return {min_row, min_col, width, height};
}

TEST(RectangleTest, Intersect) {
    struct Case {
        Rectangle::t a, b, expected;
    };
    // In the first case rows 2 to 4 and columns 3 to 4 are shared, hence width 2 and height 3.
    // Rectangles that merely touch share nothing. In the tall case the rows end at INT64_MAX - 1
    // and INT64_MAX, so rows 1 to INT64_MAX - 1 remain.
    const std::vector<Case> cases = {
        {rect(0, 0, 5, 5), rect(2, 3, 10, 10), rect(2, 3, 2, 3)},
        {rect(0, 0, 5, 5), rect(0, 5, 5, 5), Rectangle::empty},
        {rect(0, 0, 5, 5), rect(5, 5, 0, 0), Rectangle::empty},
        {rect(1, 1, 3, 3), rect(0, 0, 10, 10), rect(1, 1, 3, 3)},
        // A screen as tall as the integers allow, and its box moved down a line.
        {rect(0, 0, 10, INT64_MAX), rect(1, 0, 10, INT64_MAX), rect(1, 0, 10, INT64_MAX - 1)},
        {rect(1, INT64_MAX, 0, 0), rect(0, 0, 10, INT64_MAX), Rectangle::empty},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Rectangle::intersect(c.a, c.b), c.expected) << Rectangle::to_string(c.a);
    }
    // A zero-sized rectangle away from the origin does not count as contained, while
    // Rectangle::empty does.
    EXPECT_FALSE(Rectangle::contains(rect(0, 0, 10, 10), rect(5, 5, 0, 0)));
    EXPECT_TRUE(Rectangle::contains(rect(0, 0, 10, 10), Rectangle::empty));
    EXPECT_TRUE(Rectangle::contains(rect(0, 0, 10, 10), rect(2, 2, 8, 8)));
    EXPECT_FALSE(Rectangle::contains(rect(0, 0, 10, 10), rect(2, 2, 9, 8)));
}

TEST(RectangleTest, FromMinMaxChecksTheInvariant) {
    // The arguments are minimum row and column, then inclusive maximum row and column. A maximum
    // one below its minimum means size 0, allowed only when both dimensions are empty.
    EXPECT_EQ(Rectangle::from_min_max(3, 4, 2, 3), rect(3, 4, 0, 0));
    EXPECT_EQ(Rectangle::from_min_max(1, 2, 3, 5), rect(1, 2, 4, 3));
    EXPECT_THROW(Rectangle::from_min_max(3, 4, 2, 4), parenlib::Assert_failure);
    EXPECT_THROW(Rectangle::from_min_max(3, 4, 3, 3), parenlib::Assert_failure);
    // Rows 0 to INT64_MAX would need a height one more than an int64_t holds.
    EXPECT_THROW(Rectangle::from_min_max(0, 0, INT64_MAX, 0), parenlib::Assert_failure);
    EXPECT_THROW(Rectangle::invariant(rect(-1, 0, 1, 1)), parenlib::Assert_failure);
    EXPECT_THROW(Point::invariant({0, -1}), parenlib::Assert_failure);
}

TEST(RectangleTest, PointsAndTexts) {
    Rectangle::t r = rect(2, 3, 4, 1);
    EXPECT_TRUE(Rectangle::contains_point(r, {2, 6}));
    EXPECT_FALSE(Rectangle::contains_point(r, {3, 3}));
    EXPECT_FALSE(Rectangle::contains_point(r, {2, 7}));
    EXPECT_FALSE(Rectangle::contains_point(rect(2, 2, 0, 0), {2, 2}));
    // Row 2 + 0 and column 3 + 3; an offset outside the rectangle gives no point.
    EXPECT_EQ(Rectangle::relative_to_absolute(r, {0, 3}), (Point::t{2, 6}));
    EXPECT_EQ(Rectangle::relative_to_absolute(r, {1, 0}), std::nullopt);
    EXPECT_EQ(Rectangle::max_row(rect(4, 0, 0, 0)), 3);
    // The last row is 1 + INT64_MAX - 1, which fits although adding from the left would overflow.
    EXPECT_EQ(Rectangle::max_row(rect(1, 0, 1, INT64_MAX)), INT64_MAX);
    // Width 0 puts the last column one before the first; at INT64_MIN it stays there and does not
    // wrap.
    EXPECT_EQ(Rectangle::max_col(rect(0, INT64_MIN, 0, 0)), INT64_MIN);
    EXPECT_TRUE(Rectangle::contains_point(rect(1, 0, 1, INT64_MAX), {INT64_MAX, 0}));
    // The offset lies within the height, but 2 + INT64_MAX - 1 is past the range, so there is no
    // point.
    EXPECT_EQ(Rectangle::relative_to_absolute(rect(2, 0, 1, INT64_MAX), {INT64_MAX - 1, 0}),
              std::nullopt);
    EXPECT_EQ(Rectangle::to_string(rect(1, 2, 3, 4)), "<min_row=1, min_col=2, width=3, height=4>");
    EXPECT_EQ(Point::to_string({0, 7}), "<row=0 col=7>");
}

TEST(ButtonTest, TextForms) {
    EXPECT_EQ(Button::to_string(Button::t::Button2_double_clicked), "Button2_double_clicked");
    EXPECT_EQ(Button::of_string("Button3"), Button::t::Button3);
    // Names are case-sensitive, and the failure quotes the rejected input both as text and as the
    // parsed expression.
    EXPECT_EQ(message_of<parenlib::Failure>([] { Button::of_string("button3"); }),
              "of_string failed on button3 with (Parenlib.Conv.Of_sexp_error\n (Failure "
              "\"button.T.t_of_sexp: no matching variant found\") button3)");
    EXPECT_EQ(message_of<parenlib::Failure>([] { Button::of_string("(Button1)"); }),
              "of_string failed on (Button1) with (Parenlib.Conv.Of_sexp_error\n (Failure "
              "\"button.T.t_of_sexp: polymorphic variant does not take arguments\")\n "
              "(Button1))");
}

}  // namespace
