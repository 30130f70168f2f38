// Drawing the board: cells, edges, pieces and the colours of the eaters.

#include "game/board_drawing.hpp"

#include <gtest/gtest.h>

#include "game/test/test_util.hpp"

namespace varadezoz_aro {
namespace {

namespace Color = tolvar_curses::Color;
using Direction::t::Down;
using Direction::t::Left;
using Direction::t::Right;
using Direction::t::Up;
using test::draw;
using Lines = std::vector<std::string>;

// Any player but "a" is green, so a test can tell two eaters apart by colour.
Color::t red_for_a(const Player::t& p) {
    return p == "a" ? Color::red : Color::green;
}

Graph::t board(std::vector<Graph::Node::t> nodes, std::vector<Graph::Edge::t> edges) {
    return Graph::t{std::move(nodes), std::move(edges)};
}

// The order of precedence is fixed, since these tests vary just the last direction, which decides
// the arrow drawn.
Chomplet::t piece(const Graph::Node::t& n, Direction::t last, const Player::t& player) {
    return Chomplet::t{n, last, {Up, Left, Down, Right}, player};
}

// Node 1 at (5, 5), the cell that the `draw_box` tests draw.
const Graph::Node::t centre = Graph::Node::create(1, 5, 5);

TEST(BoardDrawing, CellShowsEdgesPieceAndEaterColour) {
    // Node 2 lies one row up and node 3 one column to the right, giving the bar on top and the
    // dash at the right. The second edge names the centre last, so an edge must be found from
    // either end.
    Solution::t s =
        Solution::create(board({centre, Graph::Node::create(2, 5, 6), Graph::Node::create(3, 6, 5)},
                               {Graph::Edge::create(1, 2), Graph::Edge::create(3, 1)}));
    s.living_chomplets = {piece(centre, Up, "a")};
    s.eaten_nodes = {{centre, "a"}};
    test::Drawn d = draw(Solution::draw_box(s, 5, 5, red_for_a));
    EXPECT_EQ(d.text, (Lines{"  |  ", "  ^ -", "     "}));
    // One letter per column: w is white, k black, r red, g green. The node fills the middle three
    // columns, and the outer two are left for edges.
    EXPECT_EQ(d.fg[1], "wkkkw");
    EXPECT_EQ(d.bg[1], "krrrk");
}

TEST(BoardDrawing, CellsByCase) {
    struct row {
        const char* name;
        std::vector<Graph::Node::t> nodes;
        std::vector<Graph::Edge::t> edges;
        std::vector<Chomplet::t> living;
        std::vector<std::pair<Graph::Node::t, Player::t>> eaten;
        Lines text;
        std::string middle_fg;
        std::string middle_bg;
    };
    const Graph::Node::t far_left = Graph::Node::create(2, 1, 5);
    const Graph::Node::t two_up = Graph::Node::create(3, 5, 7);
    // Shares the centre's position but is not put on the board; it just gives a piece somewhere to
    // stand.
    const Graph::Node::t no_node_here = Graph::Node::create(9, 5, 5);
    // Several rows pin down a choice. With eaters a then b the cell is red, so the front of the
    // list is the most recent. With a Down piece before a Left one, "v" is drawn, so the first
    // living piece wins. An uneaten node is white when empty but black under a piece. Edges to
    // nodes that are not neighbours are still drawn: left for (1, 5), and at the bottom for (5,
    // 7), although that node is higher up.
    std::vector<row> rows{
        {"no node, even with a piece there",
         {Graph::Node::create(1, 0, 0)},
         {},
         {piece(no_node_here, Up, "a")},
         {},
         {"     ", "     ", "     "},
         "wwwww",
         "kkkkk"},
        {"lone uneaten node is white",
         {centre},
         {},
         {},
         {},
         {"     ", "     ", "     "},
         "wwwww",
         "kwwwk"},
        {"lone eaten node shows its eater",
         {centre},
         {},
         {},
         {{centre, "b"}},
         {"     ", "     ", "     "},
         "wwwww",
         "kgggk"},
        {"most recent eater counts",
         {centre},
         {},
         {},
         {{centre, "a"}, {centre, "b"}},
         {"     ", "     ", "     "},
         "wwwww",
         "krrrk"},
        {"piece moving right, uneaten node",
         {centre},
         {},
         {piece(centre, Right, "a")},
         {},
         {"     ", "  >  ", "     "},
         "wkkkw",
         "kkkkk"},
        {"edge to a node further left in the row is drawn left",
         {centre, far_left},
         {Graph::Edge::create(1, 2)},
         {},
         {},
         {"     ", "-    ", "     "},
         "wwwww",
         "kwwwk"},
        {"edge to a row other than the one above is drawn at the bottom",
         {centre, two_up},
         {Graph::Edge::create(3, 1)},
         {piece(centre, Down, "a"), piece(centre, Left, "a")},
         {},
         {"     ", "  v  ", "  |  "},
         "wkkkw",
         "kkkkk"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        Solution::t s = Solution::create(board(r.nodes, r.edges));
        s.living_chomplets = r.living;
        s.eaten_nodes = r.eaten;
        test::Drawn d = draw(Solution::draw_box(s, 5, 5, red_for_a));
        EXPECT_EQ(d.text, r.text);
        // Colours are compared for the middle line alone, the one that holds the node.
        EXPECT_EQ(d.fg[1], r.middle_fg);
        EXPECT_EQ(d.bg[1], r.middle_bg);
    }
}

TEST(BoardDrawing, BoardPutsRowNineOnTop) {
    // Nodes 2 and 4 share a position, and node 5 lies just past the last column, 19.
    Solution::t s = Solution::create(board(
        {Graph::Node::create(1, 0, 9), Graph::Node::create(2, 19, 0), Graph::Node::create(3, 19, 1),
         Graph::Node::create(4, 19, 0), Graph::Node::create(5, 20, 0)},
        {Graph::Edge::create(2, 3)}));
    s.living_chomplets = {piece(Graph::Node::create(4, 19, 0), Left, "a")};
    test::Drawn d = draw(Solution::to_widget(s, red_for_a));
    // 20 x 10 cells of 5 columns by 3 lines. These are asserts because the checks below index into
    // the lines.
    ASSERT_EQ(d.text.size(), 30u);
    ASSERT_EQ(d.text[0].size(), 100u);
    // The 19 cells to the left of column 19, 5 characters each.
    std::string blank(95, ' ');
    EXPECT_EQ(d.bg[1].substr(0, 5), "kwwwk");
    EXPECT_EQ(d.text[26], blank + "  |  ");
    EXPECT_EQ(d.text[27], blank + "  |  ");
    // The piece stands at (19, 0), where node 2 is drawn: pieces are found by position.
    EXPECT_EQ(d.text[28], blank + "  <  ");
    EXPECT_EQ(d.fg[28].substr(95), "wkkkw");
    EXPECT_EQ(d.text[29], blank + "     ");
    for (int64_t row = 0; row < 30; ++row) {
        // Elsewhere there must be no text at all, which also covers node 5 outside the board.
        if (row < 26 || row > 28) {
            EXPECT_EQ(d.text[row].find_first_not_of(' '), std::string::npos) << row;
        }
    }
}

}  // namespace
}  // namespace varadezoz_aro
