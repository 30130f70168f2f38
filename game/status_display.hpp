#pragma once

// What the referee shows: the board, a status table with one row per team (name, colour,
// score, time remaining, pieces left), an empty line, the result once there is one and the
// referee's notices (a protocol log that failed). Every refresh rebuilds it from the game state
// and the size of the screen.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/plinth/lib/time/span.hpp"
#include "curses_toolkit/color.hpp"
#include "curses_toolkit/widget.hpp"
#include "game/referee.hpp"

namespace varadezoz_aro::Server {

// Red for team 1's name, else green for team 2's, else brown.
tolvar_curses::Color::t player_to_color(const game& g, const Player::t& name);

namespace Team_row {
struct t {
    std::string name;
    tolvar_curses::Color::t color;
    int64_t score = 0;
    plinth::Span::t time_remaining = plinth::Span::zero;
    int64_t chomplets_left = 0;
};
// None until the team has logged in.
std::optional<t> of_state(const game& g, Team::t team);
// The padded cells of a row; the placeholder row for none.
std::vector<tolvar_curses::Widget::t> cells(const std::optional<t>& row);
}  // namespace Team_row

// Each widget followed by two blanks.
std::vector<tolvar_curses::Widget::t> pad(const std::vector<tolvar_curses::Widget::t>& ws);

namespace Table {
// When the names make the table wider than `max_width`, they are cut to fit, each ending in
// "~"; the name column never gets narrower than its title.
tolvar_curses::Widget::t to_widget(const std::optional<Team_row::t>& team1,
                                   const std::optional<Team_row::t>& team2,
                                   std::optional<int64_t> max_width = std::nullopt);
}  // namespace Table

namespace Result {
// The result's machine form, blank until there is one.
tolvar_curses::Widget::t to_widget(const std::optional<t>& r);
}  // namespace Result

namespace Screen {
// The referee's notices, one line each, under the result.
tolvar_curses::Widget::t notices(const game& g);
// Laid out for the box it is drawn in. On a screen too small for the whole, the board is cut
// so that the table and the result stay in view, and a last line names the size that shows
// everything.
tolvar_curses::Widget::t to_widget(const game& g);
// The table fitted to `width`, the empty line and the result, as lines of text: what stays on
// the terminal once the display has ended.
std::string summary(const game& g, int64_t width);
}  // namespace Screen

}  // namespace varadezoz_aro::Server
