/*
 * Plays for a team by answering each state the server sends with a random move until a result
 * arrives. After the login, keep_moving is called once per server line through deferred binds, and
 * the number of pieces left travels as an argument instead of shared state. The continuations can
 * run after their caller has returned, so they capture what they need by value.
 */
#include "game/client.hpp"

#include "base/plinth/extended/lib/core/extended_list.hpp"
#include "base/plinth/lib/lists/plinth_list.hpp"
#include "concurrency/kernel/core/clock.hpp"

namespace varadezoz_aro::Client {

namespace Deferred = nimbic::Deferred;
namespace List = plinth::List;
using Communication::Client_to_server::Server_line;
using Communication::Result::t;

std::vector<Chomplet::t> chomplets_to_add(const Solution::t& s, int64_t count,
                                          const Player::t& team) {
    std::vector<Graph::Node::t> candidates =
        plinth_extended::Extended_list::set_diff(s.graph.nodes, Solution::eaten_nodes(s));
    std::vector<Chomplet::t> out;
    // Shuffling the whole list and taking its front keeps one node from being picked twice, which
    // separate random picks would not.
    for (const Graph::Node::t& node : List::take(List::permute(candidates), count)) {
        out.push_back(Chomplet::create(node, List::permute(Direction::all()), team));
    }
    return out;
}

Deferred::t<t> keep_moving(const Line_channel::t& ch, const Player::t& team, double move_time,
                           const Server_line& line, int64_t left) {
    if (const auto* result = std::get_if<t>(&line)) {
        return Deferred::return_(*result);
    }
    Solution::t state = std::get<Solution::t>(line);
    return Deferred::bind(
        nimbic::Clock::after(plinth::Span::of_sec(move_time)),
        [ch, team, move_time, state, left](const plinth::unit&) {
            // With 3 pieces left, successive turns send 1, 1, 1 and then 0 pieces. The empty move
            // still has to be sent, because the next server line comes from that call.
            int64_t n = std::min<int64_t>(1, left);
            return Deferred::bind(
                Communication::Client_to_server::move(ch, chomplets_to_add(state, n, team)),
                [ch, team, move_time, left, n](const Server_line& next) {
                    return keep_moving(ch, team, move_time, next, left - n);
                });
        });
}

Deferred::t<t> play_on(const Line_channel::t& ch, const Player::t& team, int64_t num_chomplets,
                       double move_time) {
    return Deferred::bind(Communication::Client_to_server::login(ch, team),
                          [ch, team, num_chomplets, move_time](const Server_line& first) {
                              return keep_moving(ch, team, move_time, first, num_chomplets);
                          });
}

}  // namespace varadezoz_aro::Client
