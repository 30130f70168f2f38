#pragma once

// A player that makes random moves: while it has pieces left, one new piece per turn on a
// random uneaten node with a random direction precedence.

#include <cstdint>
#include <vector>

#include "concurrency/kernel/core/deferred.hpp"
#include "game/communication.hpp"
#include "game/line_channel.hpp"
#include "game/solution.hpp"

namespace varadezoz_aro::Client {

// At most `count` new pieces of `team` on distinct uneaten nodes, drawn from the default
// random generator: the nodes first, then each piece's precedence.
std::vector<Chomplet::t> chomplets_to_add(const Solution::t& s, int64_t count,
                                          const Player::t& team);

// From the server's latest line: the result ends the play; a state is answered, after
// `move_time` seconds, with at most one new piece while `left` pieces remain, and the turns go
// on with the next line. Determined with the result that ends the game.
nimbic::Deferred::t<Communication::Result::t>
keep_moving(const Line_channel::t& ch, const Player::t& team, double move_time,
            const Communication::Client_to_server::Server_line& line, int64_t left);

// Logs in on the channel, then plays turn after turn, waiting `move_time` seconds before each
// move; determined with the result that ends the game.
nimbic::Deferred::t<Communication::Result::t>
play_on(const Line_channel::t& ch, const Player::t& team, int64_t num_chomplets, double move_time);

}  // namespace varadezoz_aro::Client
