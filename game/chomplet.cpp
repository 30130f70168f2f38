/*
 * Builds pieces and orders their next moves, treating precedence as a ring in which last_direction
 * marks the place to resume after.
 */
#include "game/chomplet.hpp"

#include "base/plinth/lib/core/option.hpp"
#include "base/plinth/lib/lists/plinth_list.hpp"

namespace varadezoz_aro::Chomplet {

parenlib::Sexp::t sexp_of_t(const t& c) {
    return parenlib::derived_sexp_of(c);
}
t t_of_sexp(const parenlib::Sexp::t& s, parenlib::tag<t>) {
    return parenlib::derived_of_sexp<t>(s);
}

bool validate(const t& c, const Player::t& team) {
    return c.player == team;
}

t create(const Graph::Node::t& node, const std::vector<Direction::t>& precedence,
         const Player::t& player) {
    // With four distinct directions, starting from the last entry makes next_four_directions wrap
    // round to the unrotated precedence.
    Direction::t last = plinth::List::hd_exn(plinth::List::rev(precedence));
    return t{node, last, precedence, player};
}

std::vector<Direction::t> next_four_directions(const t& c) {
    auto found = plinth::List::findi(
        c.precedence, [&](int64_t, Direction::t d) { return d == c.last_direction; });
    int64_t i = plinth::Option::value_exn(found).first;
    // For Left, Up, Right, Down and last Up, i is 1 and the result is Right, Down, Left, Up; with
    // last Down, (3 + 1) % 4 is 0 and the order stays as it is.
    auto [first, second] = plinth::List::split_n(c.precedence, (i + 1) % 4);
    return plinth::List::append(second, first);
}

}  // namespace varadezoz_aro::Chomplet
