// The referee's screen: the status table, the colours of the teams and the result line.

#include "game/status_display.hpp"

#include <gtest/gtest.h>

#include "game/test/test_util.hpp"

namespace varadezoz_aro {
namespace {

namespace Color = tolvar_curses::Color;
using Team::t::Team1;
using Team::t::Team2;
using test::draw;
using Lines = std::vector<std::string>;

// Scores here come from eaten nodes alone, so a board without edges is enough.
const Graph::t two_nodes{{Graph::Node::create(1, 0, 0), Graph::Node::create(2, 1, 0)}, {}};

// The table's rows without trailing blanks, each followed by the background letters of its
// swatch column; every character of the table is drawn white on black elsewhere.
Lines table_rows(const Server::game& g) {
    test::Drawn d = draw(Server::Table::to_widget(Server::Team_row::of_state(g, Team1),
                                                  Server::Team_row::of_state(g, Team2)));
    Lines out;
    for (size_t i = 0; i < d.text.size(); ++i) {
        std::string bg = d.bg[i];
        EXPECT_EQ(d.fg[i], std::string(d.fg[i].size(), 'w'));
        // The swatch covers columns 13 to 15. With those three cut out, the rest of the row has to
        // be black, which is why the expected length is three less.
        EXPECT_EQ(bg.substr(0, 13) + bg.substr(16), std::string(bg.size() - 3, 'k'));
        // For a row of blanks the search finds nothing and adding 1 wraps to 0, so the text comes
        // out empty.
        out.push_back(d.text[i].substr(0, d.text[i].find_last_not_of(' ') + 1) + " |" +
                      bg.substr(13, 3));
    }
    return out;
}

// Follows one table from no logins to both teams playing. A team that has not logged in shows the
// placeholder row, with no swatch and no time, while a login brings its name, colour, pieces and
// the full 120.0.
TEST(StatusDisplay, TableThroughTheGame) {
    const std::string header =
        "Team Name    Color    Score    Time Remaining    Chomplets Left |kkk";
    const std::string placeholder = "?????                 0        0.0               0 |kkk";
    Server::game g = Server::create(Solution::create(two_nodes));
    EXPECT_EQ(table_rows(g), (Lines{header, placeholder, placeholder}));
    Server::login(g, Team1, "alpha", 5);
    EXPECT_EQ(
        table_rows(g),
        (Lines{header, "alpha                 0        120.0             5 |rrr", placeholder}));
    Server::login(g, Team2, "beta", 4);
    // A turn without a move still costs its time: 120 - 2.74 = 117.26, shown with one decimal as
    // 117.3.
    Server::submit_move(g, Team1, std::nullopt, 2.74);
    Solution::t s = Solution::create(two_nodes);
    s.eaten_nodes = {{two_nodes.nodes[0], "beta"}, {two_nodes.nodes[1], "beta"}};
    Server::update_scores(g, s);
    EXPECT_EQ(table_rows(g),
              (Lines{header, "alpha                 0        117.3             5 |rrr",
                     "beta                  2        120.0             4 |ggg"}));
}

// A colour belongs to the team's place and not to the order of logins: "b" logs in first, yet as
// team 2 it is green. Names of neither team, the placeholder among them, are brown.
TEST(StatusDisplay, ColoursOfNames) {
    Server::game g = Server::create(Solution::create(two_nodes));
    EXPECT_EQ(Server::player_to_color(g, "?????"), Color::brown);
    Server::login(g, Team2, "b", 1);
    Server::login(g, Team1, "a", 1);
    EXPECT_EQ(Server::player_to_color(g, "a"), Color::red);
    EXPECT_EQ(Server::player_to_color(g, "b"), Color::green);
    EXPECT_EQ(Server::player_to_color(g, "c"), Color::brown);
    // Logging in again replaces team 2's name. Colours are looked up by name, so once both teams
    // are called "a", team 2's own row turns red as well.
    Server::login(g, Team2, "a", 1);
    EXPECT_EQ(Server::player_to_color(g, "a"), Color::red);
    EXPECT_EQ(Server::Team_row::of_state(g, Team2)->color, Color::red);
}

TEST(StatusDisplay, ResultLine) {
    // Drawn on its own, a missing result takes no rows at all; the whole screen is what keeps a
    // blank row for it.
    test::Drawn none = draw(Server::Result::to_widget(std::nullopt));
    EXPECT_EQ(none.text, Lines{});
    test::Drawn won = draw(Server::Result::to_widget(
        Server::Result::Team1_wins{Server::Result::Reason::t::Normal_victory}));
    EXPECT_EQ(won.text, Lines{"(Team1_wins Normal_victory)"});
    EXPECT_EQ(won.fg, Lines{std::string(27, 'w')});
    // A result without a reason is written as a bare word, while one with a reason is put in
    // parentheses.
    EXPECT_EQ(draw(Server::Result::to_widget(Server::Result::Tie{})).text, Lines{"Tie"});
}

TEST(StatusDisplay, WholeScreen) {
    Solution::t s = Solution::create(two_nodes);
    // "stranger" never logs in, so its node tests the colour of an unknown owner within the full
    // screen.
    s.eaten_nodes = {{two_nodes.nodes[0], "a"}, {two_nodes.nodes[1], "stranger"}};
    Server::game g = Server::create(s);
    Server::login(g, Team1, "a", 2);
    Server::login(g, Team2, "b", 2);
    g->result = Server::Result::Tie{};
    // The size is given as rows, then columns: 35 by 100 is the smallest terminal that shows
    // everything, so no hint takes the last row from the result.
    test::Drawn d = test::draw_on(Server::Screen::to_widget(g), 35, 100);
    ASSERT_EQ(d.text.size(), 35u);
    // Each node fills five columns, three of them coloured: "krrrk" is node (0, 0) in red and
    // "knnnk" is node (1, 0) in brown. Nodes with y = 0 are at the bottom of the 30 board rows,
    // since y grows upwards.
    EXPECT_EQ(d.bg[28].substr(0, 10), "krrrkknnnk");
    EXPECT_EQ(d.text[30].substr(0, 9), "Team Name");
    EXPECT_EQ(d.text[33], std::string(d.text[33].size(), ' '));
    EXPECT_EQ(d.text[34].substr(0, 4), "Tie ");
}

// The summary is plain text without the board. The blank line comes only together with a result,
// and a failed protocol log adds its sentence at the very end.
TEST(StatusDisplay, SummaryLeftOnTheTerminal) {
    struct row {
        const char* name;
        std::optional<std::string> team1;
        std::optional<Server::Result::t> result;
        std::string printed;
        // The default lets the rows that have no log failure leave this field out.
        bool log_failed = false;
    };
    const std::string header = "Team Name    Color    Score    Time Remaining    Chomplets Left\n";
    const std::string placeholder = "?????                 0        0.0               0\n";
    const std::vector<row> rows{
        {"before any login", std::nullopt, std::nullopt, header + placeholder + placeholder},
        {"after the result", "alpha", Server::Result::Tie{},
         header + "alpha                 0        120.0             5\n" + placeholder + "\nTie\n"},
        {"a name cut to the width", std::string(30, 'n'), std::nullopt,
         "Team Name                  Color    Score    Time Remaining    Chomplets Left\n" +
             std::string(22, 'n') + "~             0        120.0             5\n" +
             "?????                               0        0.0               0\n"},
        {"a protocol log that failed", "alpha", Server::Result::Tie{},
         header + "alpha                 0        120.0             5\n" + placeholder +
             "\nTie\nthe protocol log file /dev/full of team 1 cannot be written (No space left "
             "on device): the game goes on without it\n",
         true},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        Server::game g = Server::create(Solution::create(two_nodes));
        if (r.team1.has_value()) {
            Server::login(g, Team1, *r.team1, 5);
        }
        g->result = r.result;
        if (r.log_failed) {
            // The failure is only reported to the game, and no file is opened, so the path serves
            // as text for the message.
            Server::log_failed(g, Team1, "/dev/full", "No space left on device");
        }
        EXPECT_EQ(Server::Screen::summary(g, 80), r.printed);
    }
}

}  // namespace
}  // namespace varadezoz_aro
