// The referee's screen on terminals of any size: the table and the result stay in view, a last
// line names the size that shows the whole board, and long names are cut to the width.

#include <fstream>

#include <gtest/gtest.h>

#include "game/board_drawing.hpp"
#include "game/status_display.hpp"
#include "game/test/test_util.hpp"

namespace varadezoz_aro {
namespace {

using Team::t::Team1;
using Team::t::Team2;
using Lines = std::vector<std::string>;

// The path is relative to the working directory, so the test has to run two levels below the
// directory that holds data/.
Graph::t bundled_grid() {
    std::ifstream in("../../data/boards/grid-20x10.csv");
    EXPECT_TRUE(in.good());
    Lines lines;
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return Graph::of_lines(lines);
}

// Team 1 "red" has eaten two nodes, team 2 one; both have 3 pieces left.
Server::game game_on_the_grid(const std::string& team2, std::optional<Server::Result::t> result) {
    Graph::t grid = bundled_grid();
    Server::game g = Server::create(Solution::create(grid));
    Server::login(g, Team1, "red", 3);
    Server::login(g, Team2, team2, 3);
    Solution::t s = Solution::create(grid);
    // Scores go by the owner's name, so these names have to equal the login names: two nodes for
    // "red" and one for `team2` give the 2 and 1 expected in the table.
    s.eaten_nodes = {{grid.nodes[0], "red"}, {grid.nodes[1], "red"}, {grid.nodes[2], team2}};
    Server::update_scores(g, s);
    // The result is set by hand, with no turn played; an empty optional stands for a game without
    // a result yet.
    g->result = result;
    return g;
}

TEST(ScreenSize, TableAndResultStayInView) {
    struct row {
        const char* name;
        int64_t rows;
        int64_t cols;
        std::string team2;
        std::optional<Server::Result::t> result;
        // The rows of the board shown, from its top, and every row under them.
        size_t board_rows;
        Lines below;
    };
    // The whole board takes 100 columns and 30 rows; three table rows, a blank row and the result
    // row bring the height to 35.
    const std::string hint = "enlarge the terminal to 100 x 35 to see the whole board";
    const std::string header = "Team Name    Color    Score    Time Remaining    Chomplets Left";
    const std::string red = "red                   2        120.0             3";
    const std::string green = "green                 1        120.0             3";
    const std::string won = "(Team1_wins Normal_victory)";
    const Server::Result::t team1_wins =
        Server::Result::Team1_wins{Server::Result::Reason::t::Normal_victory};
    // When either side is too small the hint takes one more row, so six rows are kept and the
    // board gets the rest: 24 - 6 = 18, 34 - 6 = 28. At 99 x 35 only the width falls short, yet
    // the hint still costs a board row (29). A game without a result keeps its blank result row,
    // so the board's share stays the same.
    const std::vector<row> rows{
        {"80 x 24", 24, 80, "green", team1_wins, 18, {header, red, green, "", won, hint}},
        {"100 x 30", 30, 100, "green", team1_wins, 24, {header, red, green, "", won, hint}},
        {"80 x 24, no result", 24, 80, "green", {}, 18, {header, red, green, "", "", hint}},
        {"99 x 35", 35, 99, "green", team1_wins, 29, {header, red, green, "", won, hint}},
        {"100 x 34", 34, 100, "green", team1_wins, 28, {header, red, green, "", won, hint}},
        {"100 x 35, the whole", 35, 100, "green", team1_wins, 30, {header, red, green, "", won}},
        {"120 x 37", 37, 120, "green", team1_wins, 30, {header, red, green, "", won, "", ""}},
        {"80 x 24, a long name cut with the mark",
         24,
         80,
         "the-team-with-a-rather-long-name-indeed",
         team1_wins,
         18,
         {"Team Name                  Color    Score    Time Remaining    Chomplets Left",
          "red                                 2        120.0             3",
          "the-team-with-a-rather~             1        120.0             3", "", won, hint}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        Server::game g = game_on_the_grid(r.team2, r.result);
        // The reference is the board drawn alone, free of any terminal size, with the same colour
        // lookup as the screen.
        test::Drawn board = test::draw(Solution::to_widget(
            g->state, [g](const Player::t& p) { return Server::player_to_color(g, p); }));
        test::Drawn d = test::draw_on(Server::Screen::to_widget(g), r.rows, r.cols);
        // This has to stop the test on failure, because the loops below index rows by
        // `board_rows`.
        ASSERT_EQ(d.text.size(), r.board_rows + r.below.size());
        // The board is cut, never moved.
        const size_t board_width = board.text[0].size();
        for (size_t i = 0; i < r.board_rows; ++i) {
            // Both sides are trimmed because either may be the wider one: at 80 columns the
            // reference is cut to 80, at 120 the screen row is cut back to the board's width.
            EXPECT_EQ(d.text[i].substr(0, board_width), board.text[i].substr(0, r.cols)) << i;
            EXPECT_EQ(d.bg[i].substr(0, board_width), board.bg[i].substr(0, r.cols)) << i;
        }
        Lines below;
        for (size_t i = r.board_rows; i < d.text.size(); ++i) {
            below.push_back(test::without_trailing_blanks(d.text[i]));
        }
        EXPECT_EQ(below, r.below);
    }
}

// The name column gets what `max_width` leaves after the other 57 columns, but at least 9 and no
// more than the name needs. At 80 that is 23 bytes, so a 24-byte name keeps 22 and ends in "~"; at
// 40 nothing is left and the 9 columns of the title apply.
TEST(ScreenSize, NamesCutToTheWidth) {
    struct row {
        const char* name;
        std::string team1;
        std::optional<int64_t> max_width;
        std::string shown;
    };
    // Without names the table is 66 columns wide, 9 of them the name column.
    const std::string name23 = "abcdefghijklmnopqrstuvw";
    // This is 1 + 12 * 2 = 25 bytes, two over the 23 available. Keeping 22 would end inside a
    // character, so 21 bytes and the mark remain.
    const std::string accented = "x\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9"
                                 "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9";
    const std::vector<row> rows{
        {"a short name", "alpha", 80, "alpha"},
        {"a name that just fits", name23, 80, name23},
        {"one byte too many", name23 + "x", 80, "abcdefghijklmnopqrstuv~"},
        {"no width to fit", name23 + name23, std::nullopt, name23 + name23},
        {"never narrower than the title", name23, 40, "abcdefgh~"},
        // The cut would split the eleventh two-byte character.
        {"whole characters", accented, 80,
         "x\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9"
         "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9~"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        Server::game g = Server::create(Solution::create(Graph::t{}));
        Server::login(g, Team1, r.team1, 1);
        tolvar_curses::Widget::t table = Server::Table::to_widget(
            Server::Team_row::of_state(g, Team1), std::nullopt, r.max_width);
        test::Drawn d = test::draw(table);
        ASSERT_EQ(d.text.size(), 3u);
        // The blank after the name shows that nothing follows the expected text; a prefix check
        // alone would let a longer name pass.
        EXPECT_EQ(d.text[1].substr(0, r.shown.size() + 1), r.shown + " ");
        // Widths count bytes: the accented name is shown in 22 bytes and gives 57 + 22 = 79, while
        // "alpha" would give 62 and is held at 66.
        EXPECT_EQ(table.min_width,
                  std::max<int64_t>(66, 57 + static_cast<int64_t>(r.shown.size())));
    }
}

}  // namespace
}  // namespace varadezoz_aro
