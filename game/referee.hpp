#pragma once

// The referee of one game: who is team 1 and team 2, each team's play over its line channel,
// and the turn loop that checks both moves, steps the game and decides when it is over. The
// parts meet only through write-once cells, so every step runs as a job on the scheduler
// thread and the whole game can be driven by lines that a test hands in.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "base/plinth/lib/time/span.hpp"
#include "concurrency/kernel/core/deferred.hpp"
#include "concurrency/kernel/core/ivar.hpp"
#include "game/communication.hpp"
#include "game/line_channel.hpp"
#include "game/solution.hpp"
#include "game/team_slots.hpp"

namespace varadezoz_aro::Server {

using Communication::Server_to_client::Move_outcome;

namespace Result {
using namespace Communication::Result;
// Equal scores tie; else the higher score wins normally.
t of_scores(const Team_slots::t<int64_t>& scores);
}  // namespace Result

namespace Game_state {
struct t {
    // Whether a connection holds the team's place: from the moment it is accepted while the
    // place is free until its login fails, or for good once it has logged in.
    bool team1_taken = false;
    bool team2_taken = false;
    Team_slots::t<std::string> names;
    Solution::t state;
    // The line that carries `state`, printed once for both teams and both logs.
    std::optional<std::string> state_line;
    // Filled with the state that ends the turn in progress.
    nimbic::Ivar::t<Solution::t> next = nimbic::Ivar::create<Solution::t>();
    Team_slots::t<Move_outcome> moves;
    Team_slots::t<int64_t> scores;
    Team_slots::t<plinth::Span::t> time_remaining;
    Team_slots::t<int64_t> chomplets_left;
    std::optional<Result::t> result;
    // What the operator is told beside the game: each protocol log that failed.
    std::vector<std::string> notices;
};
}  // namespace Game_state
using game = std::shared_ptr<Game_state::t>;

struct Continue {
    Solution::t state;
};
struct Finished {
    Result::t result;
};
using decision = std::variant<Continue, Finished>;

game create(const Solution::t& initial);
// The first free place, team 1 before team 2, now taken; none when both are taken.
std::optional<Team::t> which_player(const game& g);
// Frees the place of a connection whose login failed.
void release(const game& g, Team::t team);
nimbic::Deferred::t<plinth::unit> login(const game& g, Team::t team, const std::string& name,
                                        int64_t allowance);
void submit_move(const game& g, Team::t team, const Move_outcome& outcome, plinth::Span::t used);
void update_scores(const game& g, const Solution::t& next);
// Notes that the team's protocol log `path` failed (`why`, in words) and is no longer written.
void log_failed(const game& g, Team::t team, const std::string& path, const std::string& why);
// The line of the current state, printed on its first use.
const std::string& state_line(const game& g);
void update_num_chomplets_left(const game& g, const Communication::Client_to_server::Move::t& m,
                               Team::t team);
// Decides the turn whose two moves are in: the rules first (time, names, counts; team 1
// before team 2), else one time step that updates the allowances and the scores.
decision decide_turn(const game& g);
// The turn loop: waits for both moves, then the delay, decides the turn and publishes it;
// determined once the game has a result.
nimbic::Deferred::t<plinth::unit> compute_next_solution(const game& g, plinth::Span::t delay);
nimbic::Deferred::t<Solution::t> next_solution(const game& g);
// Lets go of the turn loop of a game that will never be played: the loop waits on the game's
// cell of moves, which holds the loop, which holds the game.
void abandon(const game& g);

// One connection's whole game: takes a free place (none: determined at once), reads the login
// on `player` within `login_timeout` (a late or bad one frees the place again), opens the
// team's channel (one that cannot be opened frees the place and fails), waits for the other
// team, then plays on the team's channel until it has sent the result.
nimbic::Deferred::t<plinth::unit>
handle_connection(const game& g, int64_t allowance, plinth::Span::t login_timeout,
                  const Line_channel::t& player,
                  const std::function<nimbic::Deferred::t<Line_channel::t>(Team::t)>& open_channel);

}  // namespace varadezoz_aro::Server
