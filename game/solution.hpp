#pragma once

// The game state and the time step that advances it by one turn. Every operation is pure:
// it returns a new state and leaves its arguments unchanged.

#include <cstdint>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include "base/sexp/conv/record.hpp"
#include "base/sexp/core/conv.hpp"
#include "game/board.hpp"
#include "game/chomplet.hpp"

namespace varadezoz_aro {

namespace Chomplet {
// The outcome of one piece's move: the moved piece, or the piece unchanged when it has
// nowhere to go.
struct Living {
    t chomplet;
};
struct Dead {
    t chomplet;
};
using move_outcome = std::variant<Living, Dead>;
}  // namespace Chomplet

namespace Solution {
struct t {
    Graph::t graph;  // never changes during a game
    std::vector<Chomplet::t> living_chomplets;
    std::vector<Chomplet::t> dead_chomplets;  // the most recently removed first
    // Each eaten node with the eating team, the most recently eaten first.
    std::vector<std::pair<Graph::Node::t, Player::t>> eaten_nodes;
    int64_t time = 0;  // time steps taken
    auto operator<=>(const t&) const = default;
};
constexpr auto describe(parenlib::tag<t>) {
    return parenlib::record<t>("common.Solution.t", parenlib::field("graph", &t::graph),
                               parenlib::field("living_chomplets", &t::living_chomplets),
                               parenlib::field("dead_chomplets", &t::dead_chomplets),
                               parenlib::field("eaten_nodes", &t::eaten_nodes),
                               parenlib::field("time", &t::time));
}
parenlib::Sexp::t sexp_of_t(const t& s);
t t_of_sexp(const parenlib::Sexp::t& s, parenlib::tag<t> = {});
using Fields = parenlib::Fields<t>;

// The outcome of a time step.
struct Continue {
    t state;
};
struct Game_over {
    t state;
};
using step_outcome = std::variant<Continue, Game_over>;

// The start of a game on `graph`: no pieces, nothing eaten, time 0.
t create(const Graph::t& graph);
int64_t time(const t& s);
// The board's nodes, in board order, that are not eaten.
std::vector<Graph::Node::t> uneaten_nodes(const t& s);
// Places new pieces: pieces sharing a node are settled by a draw (one survives, the others
// die); a piece on an eaten node, on a node that is not on the board, or whose last direction
// is not in its precedence dies at once; every other piece eats its node.
t add_chomplets(const t& s, const std::vector<Chomplet::t>& chomplets);
// One turn: every living piece moves, collisions are settled, the survivors eat, the new
// pieces are placed, and the game is over when no piece is left alive.
step_outcome time_step(const t& s, const std::vector<Chomplet::t>& team1,
                       const std::vector<Chomplet::t>& team2);
// The number of nodes `team` has eaten.
int64_t score(const t& s, const Player::t& team);

// The steps of a time step, exposed for the drawing and for tests.
std::vector<Graph::Node::t> eaten_nodes(const t& s);
t eat_current_node(const t& s, const Chomplet::t& c);
t kill_chomplet(const t& s, const Chomplet::t& c);
t replace_living_chomplet(const t& s, const Chomplet::t& old_c, const Chomplet::t& new_c);
t place_chomplet_and_eat(const t& s, const Chomplet::t& c);
// (pieces to place, pieces to kill); draws from the default random generator.
std::pair<std::vector<Chomplet::t>, std::vector<Chomplet::t>>
resolve_placing_collisions(const std::vector<Chomplet::t>& chomplets);
// The first candidate, in order, lying in direction `d` from `from`.
std::optional<Graph::Node::t> connected_node(const Graph::Node::t& from,
                                             const std::vector<Graph::Node::t>& candidates,
                                             Direction::t d);
Chomplet::move_outcome move_chomplet(const t& s, const Chomplet::t& c);
t move_chomplets(const t& s);
t resolve_collisions(const t& s);
t record_eaten_nodes(const t& s);
// The first living piece standing at (x, y).
std::optional<Chomplet::t> living_chomplet_at_loc(const t& s, int64_t x, int64_t y);
}  // namespace Solution

}  // namespace varadezoz_aro
