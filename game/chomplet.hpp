#pragma once

// A team's name and the piece (a chomplet) that a team places on the board.

#include <string>
#include <vector>

#include "base/sexp/conv/record.hpp"
#include "base/sexp/core/conv.hpp"
#include "game/board.hpp"

namespace varadezoz_aro {

namespace Player {
// A team's name; compared byte by byte.
using t = std::string;
}  // namespace Player

namespace Chomplet {
struct t {
    Graph::Node::t current_node;
    // The direction of the last move; for a new piece, the one after which its first search
    // starts in `precedence`.
    Direction::t last_direction = Direction::t::Up;
    std::vector<Direction::t> precedence;  // the team's order of preference
    Player::t player;
    auto operator<=>(const t&) const = default;
};
constexpr auto describe(parenlib::tag<t>) {
    return parenlib::record<t>(
        "common.Chomplet.t", parenlib::field("current_node", &t::current_node),
        parenlib::field("last_direction", &t::last_direction),
        parenlib::field("precedence", &t::precedence), parenlib::field("player", &t::player));
}
parenlib::Sexp::t sexp_of_t(const t& c);
t t_of_sexp(const parenlib::Sexp::t& s, parenlib::tag<t> = {});
using Fields = parenlib::Fields<t>;

// Whether the piece belongs to `team`.
bool validate(const t& c, const Player::t& team);
// A piece on `node` whose first search follows `precedence` from its start. Fails with
// "hd" when `precedence` is empty.
t create(const Graph::Node::t& node, const std::vector<Direction::t>& precedence,
         const Player::t& player);
// The directions in the order the piece tries them on its next move: `precedence` rotated to
// start after the first occurrence of `last_direction` (modulo 4, whatever its length).
// Fails with "Option.value_exn None" when `last_direction` does not occur in it.
std::vector<Direction::t> next_four_directions(const t& c);
}  // namespace Chomplet

}  // namespace varadezoz_aro
