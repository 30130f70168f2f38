#pragma once

// The board of a game state as a widget: 20 columns by 10 rows of cells, each five
// characters wide and three lines high, showing a node, its edges, the piece on it and the
// colour of the team that ate it.

#include <cstdint>
#include <functional>
#include <optional>

#include "curses_toolkit/color.hpp"
#include "curses_toolkit/widget.hpp"
#include "game/solution.hpp"

namespace varadezoz_aro {

// A team's colour on the board.
using Color_of_player = std::function<tolvar_curses::Color::t(const Player::t&)>;

namespace Chomplet {
// The arrow of the piece's last direction, in black.
tolvar_curses::Widget::t to_widget(const t& c);
}  // namespace Chomplet

tolvar_curses::Widget::t edge_widget(Direction::t d);
// The edge in direction `d` when `lookup` finds a node there.
std::optional<tolvar_curses::Widget::t>
dir_to_widget(const std::function<std::optional<Graph::Node::t>(Direction::t)>& lookup,
              Direction::t d);

namespace Solution {
// The cell at grid position (x, y).
tolvar_curses::Widget::t draw_box(const t& s, int64_t x, int64_t y, const Color_of_player& color);
// The whole board, y 9 at the top: 100 characters wide, 30 lines high.
tolvar_curses::Widget::t to_widget(const t& s, const Color_of_player& color);
}  // namespace Solution

}  // namespace varadezoz_aro
