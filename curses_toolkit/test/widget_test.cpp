/*
 * Draws widget trees on fake screens and compares what arrives there with exact expected text,
 * positions and attributes, along with the minimum sizes, cursor and click areas the widgets
 * report. Layouts go through draw40, which clears an in-memory screen whose contents belong to its
 * type, not to an object, and returns its text. Tests that care about the order or attributes of
 * writes hand draw_rect a recording screen, while the long chains use one that counts writes and
 * keeps the last. The string screen's own clipping is tested at the end, restarted before each
 * case because its contents outlive the case.
 */
#include <gtest/gtest.h>

#include "curses_toolkit/test/test_util.hpp"

namespace {

using namespace tolvar_curses;
using namespace tolvar_curses::test;
namespace W = tolvar_curses::Widget;

// Takes row and column first, then width and height. Rectangle::create takes width and height
// first, and since all four are integers, mixing up the two orders compiles.
Rectangle::t rect_at(int64_t min_row, int64_t min_col, int64_t width, int64_t height) {
    return {min_row, min_col, width, height};
}

TEST(WidgetTest, GoldenLayouts) {
    struct Case {
        const char* name;
        W::t widget;
        Rectangle::t rect;
        // Lines end without trailing blanks, and rows below the last one written do not appear, so
        // an empty string means that nothing reached the screen.
        std::string expected;
    };
    // An empty hbox is space(), which paints blanks, hence two empty lines where empty text gives
    // none. In the vbox case the rectangle starts at row 1 and is 2 high: "ab" lands on row 1, the
    // blank line on row 2, and "c" on row 3 is clipped. The paragraph cuts "abcdefg" into lines of
    // 3 and stops after 2 rows, losing "g".
    const std::vector<Case> cases = {
        {"empty text", W::text(""), rect_at(0, 0, 5, 1), ""},
        {"empty hbox", W::hbox({}), rect_at(0, 0, 5, 2), "\n\n"},
        {"hbox", W::hbox({W::text("ab"), W::text("c")}), rect_at(0, 0, 5, 2), "abc\n"},
        {"vbox", W::vbox({W::text("ab"), W::blank_line(), W::text("c")}), rect_at(1, 2, 5, 2),
         "\n  ab\n\n"},
        {"paragraph", W::paragraph("abcdefg"), rect_at(0, 0, 3, 2), "abc\ndef\n"},
        {"smaller rect clips", W::text("abcdefgh"), rect_at(1, 0, 3, 1), "\nabc\n"},
        {"fill", W::fill('#'), rect_at(0, 1, 3, 2), " ###\n ###\n"},
        {"static scroll", W::static_scroll(W::text("abcd"), -2, 0), rect_at(0, 0, 4, 1), "cd\n"},
        // Drawn over the whole in-memory screen, as tall as the integers allow.
        {"scroll down the whole screen", W::static_scroll(W::text("abc"), 1, 1),
         rect_at(0, 0, 40, INT64_MAX), "\n abc\n"},
        {"scroll up the whole screen",
         W::static_scroll(W::vbox({W::text("a"), W::text("b")}), 0, -1),
         rect_at(0, 0, 40, INT64_MAX), "b\n"},
        // Empty children after the widest start past the integers' end.
        {"hbox as wide as the integers",
         W::hbox({W::text("a"), W::dummy_leaf(INT64_MAX - 1, 1), W::text(""), W::text("")}),
         rect_at(0, 1, INT64_MAX, 1), " a\n"},
        {"vbox as tall as the integers",
         W::vbox({W::text("a"), W::dummy_leaf(0, INT64_MAX - 1), W::hbox({}), W::hbox({})}),
         rect_at(1, 0, 5, INT64_MAX), "\na\n"},
        // Scrolled past the integers' ends: held there, off every screen.
        {"scroll right by the largest offset", W::static_scroll(W::text("abc"), INT64_MAX, 0),
         rect_at(0, 1, 40, 1), ""},
        {"scroll down by the largest offset", W::static_scroll(W::text("abc"), 0, INT64_MAX),
         rect_at(1, 0, 40, 1), ""},
        {"scroll left by the smallest offset", W::static_scroll(W::text("abc"), INT64_MIN, 0),
         rect_at(0, -1, 40, 1), ""},
        {"scroll up by the smallest offset", W::static_scroll(W::text("abc"), 0, INT64_MIN),
         rect_at(-1, 0, 40, 1), ""},
        {"dyn scroll by the largest offset",
         W::dyn_scroll(W::text("abc"),
                       [](int64_t, int64_t, int64_t, int64_t) {
                           // The pair is column offset, then row offset. Adding either to the
                           // starting 2 overflows, so offset_from holds the box at INT64_MAX and
                           // its intersection with the clip is empty.
                           return std::pair<int64_t, int64_t>{INT64_MAX, INT64_MAX};
                       }),
         rect_at(2, 2, 40, 1), ""},
        {"paragraph at the integers' end", W::paragraph("abcdef"),
         rect_at(INT64_MAX - 1, 40, 1, 10), ""},
        {"clip", W::clip(W::vbox({W::text("abcd"), W::text("efgh")}), {.width = 2, .height = 1}),
         rect_at(0, 0, 10, 5), "ab\n"},
        {"parbox 5", W::parbox(5, {W::text("aaa"), W::text("bbb")}), rect_at(0, 0, 10, 2),
         "aaa\nbbb\n"},
        {"parbox 6", W::parbox(6, {W::text("aaa"), W::text("bbb")}), rect_at(0, 0, 10, 2),
         "aaabbb\n"},
        {"parbox too wide", W::parbox(2, {W::text("a"), W::text("bbb"), W::text("c")}),
         rect_at(0, 0, 2, 3), "a\nbb\nc\n"},
        {"dummy parent", W::dummy_parent({W::text("abc"), W::text("x")}), rect_at(0, 0, 5, 1),
         "xbc\n"},
        {"adjustable",
         W::adjustable(1, 1,
                       [](int64_t h, int64_t w) {
                           // The builder gets height before width, measured after placement: a
                           // rectangle 7 wide and 3 high gives "3x7", not the 1 x 1 minimum.
                           return W::text(std::to_string(h) + "x" + std::to_string(w));
                       }),
         rect_at(0, 0, 7, 3), "3x7\n"},
        {"dyn scroll",
         W::dyn_scroll(W::text("abcdef"),
                       [](int64_t, int64_t, int64_t, int64_t w) {
                           // The last argument is the widget's minimum width, 6 here, so the
                           // offset is -(6 - 2) = -4. The text then starts at column -4 and its
                           // last two letters fall on columns 0 and 1.
                           return std::pair<int64_t, int64_t>{-(w - 2), 0};
                       }),
         rect_at(0, 0, 6, 1), "ef\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(draw40(c.widget, c.rect), c.expected) << c.name;
    }
    // Empty text still takes a row although it has no width, so it keeps its line in a vbox.
    EXPECT_EQ(W::text("").min_height, 1);
    EXPECT_EQ(W::text("").min_width, 0);
    // With no widgets parbox still pushes one line, an empty hbox; that is space(), whose height
    // is 0, so the total stays 0.
    EXPECT_EQ(W::parbox(5, {}).min_height, 0);
    // Raises the minimum height from 1 to 3 and keeps the text's own width of 2, because each size
    // is the larger of the option and the widget's.
    W::t at_least = W::at_least(W::text("ab"), {.height = 3});
    EXPECT_EQ(at_least.min_height, 3);
    EXPECT_EQ(at_least.min_width, 2);
    // An overlay takes its size from its first child, so an empty list has no size to give.
    EXPECT_THROW(W::dummy_parent({}), parenlib::Failure);
    // dummy_leaf accepts the width of -1 unchecked; static_scroll copies it into its result and
    // its invariant check throws there, while building and before any draw.
    EXPECT_THROW(W::static_scroll(W::dummy_leaf(-1, 0), 0, 0), parenlib::Assert_failure);
}

TEST(WidgetTest, AttributesReachTheScreen) {
    Recording_screen rec;
    // In a plain chain of wrappers the innermost change runs first, so the outer red overwrites
    // blue for "a". An hbox between them applies red to its own canvas first, and the child's blue
    // then comes later and wins for "b". Likewise green is set as background before reverse_color
    // swaps it to the foreground. Blink is not part of what canvas_adds passes on, so "d" shows
    // just the bold and underline flags.
    W::t w = W::vbox({
        W::fg(Color::red, W::fg(Color::blue, W::text("a"))),
        W::fg(Color::red, W::hbox({W::fg(Color::blue, W::text("b")), W::text("c")})),
        W::bold(true, W::underline(true, W::blink(true, W::text("d")))),
        W::reverse_color(W::bg(Color::green, W::text("e"))),
        W::attr_text({{Attr::create({.fg = Color::cyan}), "f"}, {Attr::default_, "g"}}),
    });
    W::draw_rect(w, rect_at(0, 0, 10, 10), Drawing_context::create(rec.screen()));
    EXPECT_EQ(rec.writes, (std::vector<std::string>{
                              "0,0 Red/Black [] a",
                              "1,0 Blue/Black [] b",
                              "1,1 Red/Black [] c",
                              "2,0 White/Black [bu] d",
                              "3,0 Green/White [] e",
                              "4,0 Cyan/Black [] f",
                              "4,1 White/Black [] g",
                          }));
}

TEST(WidgetTest, CursorAndClickables) {
    Drawing_context::t ctx;
    // The box of "ab" starts at row 2, column 3, and the cursor's column 1 is added to it, giving
    // 2,4.
    draw40(W::vbox({W::cursor(W::text("ab"), {.col = 1}), W::text("c")}), rect_at(2, 3, 5, 2),
           &ctx);
    EXPECT_EQ(ctx.cursor, (Point::t{2, 4}));
    // The second cursor asks for row 5 of a box 3 high and so sets nothing. Its `before` has
    // already reset the one the first child left at 0,1, so the draw ends without a cursor.
    draw40(W::vbox({W::cursor(W::text("ab"), {.col = 1}),
                    W::cursor(W::vbox({W::text("c"), W::text("d"), W::text("e")}), {.row = 5})}),
           rect_at(0, 0, 5, 4), &ctx);
    EXPECT_EQ(ctx.cursor, std::nullopt);

    // A cursor past the integers' end is held there, as far off the screen as it goes.
    draw40(W::cursor(W::text("abcde"), {.col = 4}), rect_at(0, INT64_MAX - 2, 5, 1), &ctx);
    EXPECT_EQ(ctx.cursor, (Point::t{0, INT64_MAX}));
    draw40(W::cursor(W::vbox(std::vector<W::t>(5, W::text("x"))), {.row = 4}),
           rect_at(INT64_MAX - 2, 40, 1, 5), &ctx);
    EXPECT_EQ(ctx.cursor, (Point::t{INT64_MAX, 40}));
    // The outer scroll moves the box before the cursor is placed in it. The box is already held at
    // INT64_MAX when the cursor's column 1 is added, and the sum is held there again.
    draw40(W::static_scroll(W::cursor(W::text("ab"), {.col = 1}), INT64_MAX, INT64_MAX),
           rect_at(1, 1, 2, 1), &ctx);
    EXPECT_EQ(ctx.cursor, (Point::t{INT64_MAX, INT64_MAX}));

    W::t leaf = W::text("ab");
    // `after` parts run from the outermost wrapper inwards, so a clickable around a scroll records
    // the box before it moves. In the reverse nesting below, the scroll by 1 column and 2 rows
    // comes first and the area starts at row 2, column 1.
    draw40(W::clickable(W::static_scroll(leaf, 1, 2), {}), rect_at(0, 0, 5, 5), &ctx);
    // Ends the test on a wrong count, since the next line indexes the first area.
    ASSERT_EQ(ctx.clickables.size(), 1u);
    EXPECT_EQ(ctx.clickables[0].first, rect_at(0, 0, 5, 5));
    draw40(W::static_scroll(W::clickable(leaf, {}), 1, 2), rect_at(0, 0, 5, 5), &ctx);
    EXPECT_EQ(ctx.clickables[0].first, rect_at(2, 1, 5, 5));
    // The hbox's canvas is placed before its children, so the outer area is pushed first and the
    // inner one then goes in front of it. The inner starts at column 1, after "x", and is 2 wide.
    draw40(W::clickable(W::hbox({W::text("x"), W::clickable(leaf, {})}), {}), rect_at(0, 0, 5, 1),
           &ctx);
    ASSERT_EQ(ctx.clickables.size(), 2u);
    EXPECT_EQ(ctx.clickables[0].first, rect_at(0, 1, 2, 1));
}

// A draw holds the tree it draws: a screen write, a scroll's offset function or an adjustable's
// builder that drops or rebinds the caller's only handle leaves the draw going on over the tree
// it began with.
TEST(WidgetTest, DrawHoldsTheTreeItDraws) {
    using Disturb = std::function<void()>;
    using Offsets = std::pair<int64_t, int64_t>;
    struct site {
        const char* name;
        std::function<W::t(const Disturb&)> build;
        // True when the disturbance comes from the screen's write callback; otherwise the widget
        // built here triggers it.
        bool on_write;
    };
    const site sites[] = {
        {"screen writer",
         [](const Disturb&) {
             return W::vbox({W::text("a"), W::text("b")});
         },
         true},
        {"dyn_scroll offsets",
         [](const Disturb& disturb) {
             return W::vbox({W::dyn_scroll(W::text("a"),
                                           [disturb](int64_t, int64_t, int64_t, int64_t) {
                                               // May drop the caller's handle to the tree that owns
                                               // this very function while it runs; the handle
                                               // draw_rect copied at its start keeps both alive.
                                               disturb();
                                               return Offsets{0, 0};
                                           }),
                             W::text("b")});
         },
         false},
        {"adjustable builder",
         [](const Disturb& disturb) {
             return W::vbox({W::adjustable(1, 1,
                                           [disturb](int64_t, int64_t) {
                                               // Runs while the box's frame is open with "b" still
                                               // to draw, so the frame's container has to survive
                                               // the call.
                                               disturb();
                                               return W::text("a");
                                           }),
                             W::text("b")});
         },
         false},
    };
    // One way leaves the caller with an empty handle, the other with a different tree. A draw that
    // followed the new handle would show "z" in its writes.
    const std::pair<const char*, std::function<W::t()>> ways[] = {
        {"drop", [] { return W::t{}; }},
        {"rebind", [] { return W::text("z"); }},
    };
    for (const site& s : sites) {
        for (const auto& [way, replacement] : ways) {
            Recording_screen rec;
            W::t root;
            // Refers to `root` rather than copying it, so that it can be handed to the builder
            // before `root` holds the tree it will later replace.
            const Disturb disturb = [&root, &replacement] { root = replacement(); };
            root = s.build(disturb);
            Drawing_context::Screen screen = rec.screen();
            if (s.on_write) {
                // The inner `write` still appends to `rec`, because the recording callbacks point
                // at that object.
                screen.adds = [&disturb, write = rec.screen().adds](const Adds_style& style,
                                                                    int64_t row, int64_t col,
                                                                    std::string_view text) {
                    // Recording comes before the disturbance, so "a" is logged from the intact
                    // tree and "b" has to be drawn after the handle has changed.
                    write(style, row, col, text);
                    disturb();
                };
            }
            W::draw_rect(root, rect_at(0, 0, 10, 2), Drawing_context::create(screen));
            EXPECT_EQ(rec.writes,
                      (std::vector<std::string>{"0,0 White/Black [] a", "1,0 White/Black [] b"}))
                << s.name << " " << way;
        }
    }
}

TEST(GridTest, Tables) {
    auto rows = std::vector<std::vector<W::t>>{{W::text("aaa"), W::text("bbbbb")},
                                               {W::text("cccc"), W::text("d")}};
    W::t t = W::table(rows);
    // The widest cells are 4 and 5 columns, and one separator makes 10. The compact form below has
    // no separator and comes to 9.
    EXPECT_EQ(t.min_width, 10);
    EXPECT_EQ(t.min_height, 2);
    EXPECT_EQ(draw40(t, rect_at(0, 0, 20, 3)), "aaa  bbbbb\ncccc d\n");
    W::t compact = W::table(rows, {.compact = true});
    EXPECT_EQ(compact.min_width, 9);
    EXPECT_EQ(draw40(compact, rect_at(0, 0, 20, 3)), "aaa bbbbb\nccccd\n");
    // Short rows are allowed: the grid has three columns of 1 and two separators, 5 in all, and
    // the first row leaves its last two columns blank.
    W::t ragged = W::table({{W::text("a")}, {W::text("b"), W::text("c"), W::text("d")}});
    EXPECT_EQ(ragged.min_width, 5);
    EXPECT_EQ(draw40(ragged, rect_at(0, 0, 10, 2)), "a\nb c d\n");
    EXPECT_EQ(W::table({}).min_width, 0);
}

TEST(GridTest, Spans) {
    using W::Cell::make;
    // 10 wide over columns of 2 and 3 plus a separator: each grows by 2.
    W::t g = W::grid({{make(W::text("ab")), make(W::text("abc"))},
                      {make(W::text("0123456789"), {.col_span = W::Num{2}})}});
    EXPECT_EQ(g.min_width, 10);
    EXPECT_EQ(draw40(g, rect_at(0, 0, 20, 2)), "ab   abc\n0123456789\n");
    // Spreads one cell over three columns of no width, compact so that separators add nothing. The
    // growth is equal and rounded up: 6 gives 2 each, and 7 gives 3 each for a total of 9.
    auto empty_cols = [](int64_t width) {
        return W::grid({{make(W::text(std::string(static_cast<std::size_t>(width), 'x')),
                              {.col_span = W::Num{3}})},
                        {make(W::space()), make(W::space()), make(W::space())}},
                       {.compact = true});
    };
    EXPECT_EQ(empty_cols(6).min_width, 6);
    EXPECT_EQ(empty_cols(7).min_width, 9);
    // All takes the columns left in the row. "efghi" needs 5 where two columns of 1 and a
    // separator offer 3, so each grows by 1 and "c" moves to column 5.
    W::t all = W::grid({{make(W::text("a")), make(W::text("b")), make(W::text("c"))},
                        {make(W::text("d")), make(W::text("efghi"), {.col_span = W::All{}})}});
    EXPECT_EQ(draw40(all, rect_at(0, 0, 20, 2)), "a b  c\nd efghi\n");
    // No cell may follow one that spans all the remaining columns.
    EXPECT_THROW(W::grid({{make(W::text("a"), {.col_span = W::All{}}), make(W::text("b"))}}),
                 parenlib::Failure);
    EXPECT_THROW(make(W::text("a"), {.row_span = W::Num{0}}), parenlib::Assert_failure);
    // Cells of a row are drawn last to first; a later row draws over a spanning cell.
    Recording_screen rec;
    // The spanning "xx" does not push the next row's cells aside: "z" still goes to column 0 of
    // row 1, inside the area "xx" spans. The first column is 2 wide, so "y" sits at column 3 after
    // the separator.
    W::draw_rect(W::grid({{make(W::text("xx"), {.row_span = W::Num{2}}), make(W::text("y"))},
                          {make(W::text("z"))}}),
                 rect_at(0, 0, 10, 2), Drawing_context::create(rec.screen()));
    EXPECT_EQ(rec.writes, (std::vector<std::string>{"0,3 White/Black [] y", "0,0 White/Black [] xx",
                                                    "1,0 White/Black [] z"}));
}

TEST(AlignedBoxTest, Placements) {
    struct Case {
        const char* name;
        W::t widget;
        Rectangle::t rect;
        std::string expected;
    };
    using W::Side;
    // Placement without margins centres: "ab" in 7 columns and 3 rows goes to row 1, column 2, and
    // aligning one axis leaves the other centred. Fixed margins of 2 and 3 leave 15 of 20 columns
    // for the fill. Quarter margins of 10 columns come out as 3 on the left and 2 on the right,
    // with 5 between.
    const std::vector<Case> cases = {
        {"center", W::center(W::text("ab")), rect_at(0, 0, 7, 3), "\n  ab\n"},
        {"halign right", W::halign(W::Halign::Right, W::text("ab")), rect_at(0, 0, 10, 3),
         "\n        ab\n"},
        {"valign top", W::valign(W::Valign::Top, W::text("ab")), rect_at(0, 0, 6, 3), "  ab\n"},
        {"fixed margins stretch",
         W::box({{{{Side::Left, W::C{2}}, {Side::Right, W::C{3}}},
                  W::at_least(W::fill('x'), {.height = 1})}}),
         rect_at(0, 0, 20, 1), "  xxxxxxxxxxxxxxx\n"},
        {"percent margins",
         W::box({{{{Side::Left, W::P{25}}, {Side::Right, W::P{25}}},
                  W::at_least(W::fill('x'), {.height = 1})}}),
         rect_at(0, 0, 10, 1), "   xxxxx\n"},
        {"later pair wins",
         W::box({{{{Side::Left, W::C{5}}, {Side::Left, W::C{1}}}, W::text("a")}}),
         rect_at(0, 0, 10, 1), " a\n"},
        {"overlay", W::box({{{}, W::text("aaaaa")}, {{}, W::text("b")}}), rect_at(0, 0, 5, 1),
         "aabaa\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(draw40(c.widget, c.rect), c.expected) << c.name;
    }
    // The minimum includes fixed margins: 2 + 4 + 3.
    W::t fixed = W::box({{{{Side::Left, W::C{2}}, {Side::Right, W::C{3}}}, W::dummy_leaf(4, 1)}});
    EXPECT_EQ(fixed.min_width, 9);
    // At the minimum of 30 columns the right margin takes half, 15, and the other 15 hold 5 of
    // left fill and the 10 of text.
    W::t half =
        W::box({{{{Side::Left, W::Fill{}}, {Side::Right, W::P{50}}}, W::text("0123456789")}});
    EXPECT_EQ(half.min_width, 30);
    EXPECT_EQ(draw40(half, rect_at(0, 0, 30, 1)), "     0123456789\n");
    // Margins of 40 and 60 percent leave no share for the text, so building the box throws.
    EXPECT_THROW(W::box({{{{Side::Left, W::P{40}}, {Side::Right, W::P{60}}}, W::text("a")}}),
                 parenlib::Invalid_argument);
}

// A screen as large as the integers that counts the writes and keeps the last.
struct Counting_screen {
    int64_t writes = 0;
    int64_t row = 0;
    int64_t col = 0;
    Adds_style style;
    std::string text;

    // The write callback keeps a pointer to this object, which therefore has to outlive every draw
    // and context made with the screen.
    Drawing_context::Screen screen() {
        return {[] {
                    // The largest possible size, so that no row or column of a long chain is
                    // clipped away and the write counts stay exact.
                    return std::pair<int64_t, int64_t>{INT64_MAX, INT64_MAX};
                },
                [this](const Adds_style& s, int64_t r, int64_t c, std::string_view t) {
                    ++writes;
                    row = r;
                    col = c;
                    style = s;
                    text = t;
                }};
    }
    // The last write as "row,col fg/bg text".
    std::string last() const {
        // Needs a write beforehand: the colours are unwrapped with value(), and each widget write
        // fills them in.
        return std::to_string(row) + "," + std::to_string(col) + " " +
               Color::to_string(style.fg.value()) + "/" + Color::to_string(style.bg.value()) + " " +
               text;
    }
};

// Wide rather than deep: a single container with n children, so the draw opens one frame whatever
// n is, and dropping it queues the children on a heap list.
W::t vbox_of(int64_t n) {
    return W::vbox(std::vector<W::t>(static_cast<std::size_t>(n), W::text("x")));
}
W::t hbox_of(int64_t n) {
    return W::hbox(std::vector<W::t>(static_cast<std::size_t>(n), W::text("x")));
}
// The inner box is the first child, so all n frames are open when the innermost text is painted.
// The n + 1 texts then come out from top to bottom, the last one, from the outermost box, at row
// n.
W::t nested_vboxes(int64_t n) {
    W::t w = W::text("x");
    for (int64_t i = 0; i < n; ++i) {
        w = W::vbox({w, W::text("x")});
    }
    return w;
}
// The outermost colour wins, and it depends on the parity of n - 1: 100,000 ends with i = 99,999,
// odd, hence green, and 100,001 ends red. The innermost blue background survives because the other
// wrappers change just the foreground.
W::t nested_colours(int64_t n) {
    W::t w = W::bg(Color::blue, W::text("x"));
    for (int64_t i = 0; i < n; ++i) {
        w = W::fg(i % 2 == 0 ? Color::red : Color::green, w);
    }
    return w;
}
// Offsets of zero keep the text at 0,0 while the placement still runs n `after` steps.
W::t nested_scrolls(int64_t n) {
    W::t w = W::text("x");
    for (int64_t i = 0; i < n; ++i) {
        w = W::static_scroll(w, 0, 0);
    }
    return w;
}
// One text, but each level records its own click area, so the context ends with n of them.
W::t nested_clickables(int64_t n) {
    W::t w = W::text("x");
    for (int64_t i = 0; i < n; ++i) {
        w = W::clickable(w, {});
    }
    return w;
}
// Drawn at its own minimum size, so the text is expected to stay at 0,0 however many levels
// surround it.
W::t nested_centers(int64_t n) {
    W::t w = W::text("x");
    for (int64_t i = 0; i < n; ++i) {
        w = W::center(w);
    }
    return w;
}

// Widgets built by a loop, drawn, then dropped, and dropped undrawn: both walk the tree in
// constant stack (a box of 25,000 widgets used to overflow it when drawn, one of 300,000 when
// dropped, and so did 300,000 nested wrappers). Nested containers stop at 100,000: their draw
// keeps a frame per level on the heap.
struct widget_chain_row {
    const char* shape;
    int64_t depth;
    // Called twice per row, once for a tree that is drawn and once for one that is dropped
    // untouched.
    W::t (*build)(int64_t n);
    int64_t writes;
    std::string last;
    std::size_t clickables;
    // Too slow under a sanitizer for a test's time budget.
    bool optimised_only = false;
};

// GoogleTest finds this by argument-dependent lookup and uses it to describe a row in its
// messages.
void PrintTo(const widget_chain_row& r, std::ostream* os) {
    *os << r.shape << " " << r.depth;
}

class WidgetChain : public testing::TestWithParam<widget_chain_row> {};

TEST_P(WidgetChain, DrawsAndDropsInConstantStack) {
    const widget_chain_row& r = GetParam();
    if (r.optimised_only && plinth::test::sanitized) {
        GTEST_SKIP() << "too slow under the sanitizer";
    }
    {
        // Declared before the context, which holds callbacks pointing at this screen. The block's
        // end drops the drawn tree, so that drop happens within the test too.
        Counting_screen screen;
        const W::t w = r.build(r.depth);
        // The rectangle is exactly the minimum size, so nothing is stretched or cut and each text
        // is written once.
        const Drawing_context::t ctx = W::draw_rect(w, rect_at(0, 0, w.min_width, w.min_height),
                                                    Drawing_context::create(screen.screen()));
        EXPECT_EQ(screen.writes, r.writes);
        EXPECT_EQ(screen.last(), r.last);
        EXPECT_EQ(ctx.clickables.size(), r.clickables);
    }
    // The result is discarded, so the tree is destroyed at the end of this statement without
    // having been drawn. Running out of stack here would crash the program rather than fail an
    // expectation.
    r.build(r.depth);
}

const widget_chain_row widget_chain_rows[] = {
    {"vbox", 10, vbox_of, 10, "9,0 White/Black x", 0},
    {"vbox", 100'000, vbox_of, 100'000, "99999,0 White/Black x", 0},
    {"vbox", 1'000'000, vbox_of, 1'000'000, "999999,0 White/Black x", 0},
    {"hbox", 100'000, hbox_of, 100'000, "0,99999 White/Black x", 0},
    {"nested_vboxes", 10, nested_vboxes, 11, "10,0 White/Black x", 0},
    {"nested_vboxes", 100'000, nested_vboxes, 100'001, "100000,0 White/Black x", 0},
    {"nested_colours", 100'000, nested_colours, 1, "0,0 Green/Blue x", 0},
    {"nested_colours", 100'001, nested_colours, 1, "0,0 Red/Blue x", 0},
    {"nested_colours", 1'000'000, nested_colours, 1, "0,0 Green/Blue x", 0, true},
    {"nested_scrolls", 100'000, nested_scrolls, 1, "0,0 White/Black x", 0},
    // Each click area goes in front of the others, at a constant cost.
    {"nested_clickables", 1000, nested_clickables, 1, "0,0 White/Black x", 1000},
    {"nested_clickables", 100'000, nested_clickables, 1, "0,0 White/Black x", 100'000},
    {"nested_centers", 100'000, nested_centers, 1, "0,0 White/Black x", 0},
};

INSTANTIATE_TEST_SUITE_P(Widget, WidgetChain, testing::ValuesIn(widget_chain_rows),
                         [](const testing::TestParamInfo<widget_chain_row>& i) {
                             // GoogleTest requires unique names made of letters, digits and
                             // underscores, so no two rows may share both shape and depth.
                             return std::string(i.param.shape) + "_" +
                                    std::to_string(i.param.depth);
                         });

TEST(StringScreenTest, Writes) {
    struct Case {
        int64_t row, col;
        std::string text;
        std::string expected;
    };
    // Text wholly left of the screen still creates its row, as blanks, while text starting at
    // column 10, on a negative row or with no characters creates none. Partly visible text is cut
    // at both edges: "abcd" at column -2 leaves "cd", and at column 5 there is room for five
    // letters.
    const std::vector<Case> cases = {
        {0, 2, "hello", "  hello   \n"},
        {3, 0, "x", "\n\n\nx         \n"},
        {0, -2, "abcd", "cd        \n"},
        {0, -5, "ab", "          \n"},
        {0, 10, "ab", ""},
        {-1, 0, "ab", ""},
        {0, 0, "", ""},
        {0, 5, "abcdefghijkl", "     abcde\n"},
    };
    for (const Case& c : cases) {
        // The screen's state is static, so without a restart the rows of one case would show up in
        // the next dump.
        Screen10::start({});
        Screen10::adds({}, c.row, c.col, c.text);
        EXPECT_EQ(Screen10::dump(), c.expected) << c.row << " " << c.col << " " << c.text;
        EXPECT_EQ(Screen10::get_current_buffer(), c.expected);
    }
    Screen10::clear();
    EXPECT_EQ(Screen10::dump(), "");
    // Rows are unlimited and just the width is fixed, which is why a full-screen rectangle
    // elsewhere in these tests is INT64_MAX high.
    EXPECT_EQ(Screen10::size(), (std::pair<int64_t, int64_t>{INT64_MAX, 10}));
    EXPECT_EQ(Screen10::poll_key({}), std::nullopt);
    EXPECT_FALSE(Screen10::mouse_clicks_enabled());
    // Checked at compile time: the in-memory screen has to satisfy the same interface concept that
    // is asked of a screen.
    static_assert(Screen_intf::S<Screen10>);
}

}  // namespace
