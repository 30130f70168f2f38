/*
 * Referees one game between two connections that share a single `Game_state`. Each connection
 * claims a team slot, logs in, and then loops: it is sent the state, hands in its outcome and
 * waits for the next state. A separate loop, `compute_next_solution`, waits for both outcomes,
 * decides the turn and wakes the players through the `next` ivar. Nothing in the connection path
 * starts that loop, so the caller has to. Names, moves and scores must be set before the steps
 * that read them.
 */
#include "game/referee.hpp"

#include <utility>

#include "base/sexp/core/format.hpp"
#include "concurrency/kernel/core/clock.hpp"
#include "concurrency/kernel/core/monitor.hpp"

namespace varadezoz_aro::Server {

namespace Deferred = nimbic::Deferred;
namespace Server_to_client = Communication::Server_to_client;
using Communication::Move_clock::budget;
using Move = Communication::Client_to_server::Move::t;
using plinth::unit;

// Needs both scores set. With 12 against 9 Team1 wins; equal scores, 0 to 0 included, are a tie.
Result::t Result::of_scores(const Team_slots::t<int64_t>& scores) {
    int64_t s1 = Team_slots::get_exn(scores, Team::t::Team1);
    int64_t s2 = Team_slots::get_exn(scores, Team::t::Team2);
    if (s1 == s2) {
        return Tie{};
    }
    if (s1 > s2) {
        return Team1_wins{Reason::t::Normal_victory};
    }
    return Team2_wins{Reason::t::Normal_victory};
}

game create(const Solution::t& initial) {
    auto g = std::make_shared<Game_state::t>();
    g->state = initial;
    return g;
}

// Asking claims the slot at once, before any login, so two connections cannot get the same team. A
// caller that gets a team and does not go on to play must hand it back with `release`.
std::optional<Team::t> which_player(const game& g) {
    if (!g->team1_taken) {
        g->team1_taken = true;
        return Team::t::Team1;
    }
    if (!g->team2_taken) {
        g->team2_taken = true;
        return Team::t::Team2;
    }
    return std::nullopt;
}

void release(const game& g, Team::t team) {
    (team == Team::t::Team1 ? g->team1_taken : g->team2_taken) = false;
}

// The returned value is determined only when both names are set, so the first team to log in waits
// here for the second.
Deferred::t<unit> login(const game& g, Team::t team, const std::string& name, int64_t allowance) {
    Team_slots::set(g->names, team, name);
    Team_slots::set(g->chomplets_left, team, allowance);
    return Team_slots::both_set(g->names);
}

// `used` is the total over the game, not this turn's time: with a budget of 120 s, 45 s used
// leaves 75 s.
void submit_move(const game& g, Team::t team, const Move_outcome& outcome, plinth::Span::t used) {
    Team_slots::set(g->moves, team, outcome);
    Team_slots::set(g->time_remaining, team, budget() - used);
}

void update_scores(const game& g, const Solution::t& next) {
    g->state = next;
    // The cached line was printed from the old state; kept, it would send both players the
    // previous turn again.
    g->state_line.reset();
    for (Team::t team : {Team::t::Team1, Team::t::Team2}) {
        Team_slots::set(g->scores, team,
                        Solution::score(next, Team_slots::get_exn(g->names, team)));
    }
}

void log_failed(const game& g, Team::t team, const std::string& path, const std::string& why) {
    g->notices.push_back(parenlib::format(
        "the protocol log file %s of team %d cannot be written (%s): the game goes on without it",
        path, team == Team::t::Team1 ? 1 : 2, why));
}

// Prints the state on the first call after a change and hands the same text to later calls. The
// reference holds only until `update_scores` drops the cache.
const std::string& state_line(const game& g) {
    if (!g->state_line.has_value()) {
        g->state_line = Server_to_client::state_line(g->state);
    }
    return *g->state_line;
}

void update_num_chomplets_left(const game& g, const Move& m, Team::t team) {
    int64_t left = Team_slots::get_exn(g->chomplets_left, team);
    Team_slots::set(g->chomplets_left, team, left - static_cast<int64_t>(m.size()));
}

namespace {

// Every piece of the move carries the name the team logged in with.
bool validate_team_name(const game& g, const Move& m, Team::t team) {
    const std::string& name = Team_slots::get_exn(g->names, team);
    for (const Chomplet::t& c : m) {
        if (!Chomplet::validate(c, name)) {
            return false;
        }
    }
    return true;
}

// The move places no more pieces than the team has left.
bool validate_num_chomplets(const game& g, const Move& m, Team::t team) {
    // Using up the allowance exactly is allowed: 3 pieces with 3 left pass, 4 do not.
    return static_cast<int64_t>(m.size()) <= Team_slots::get_exn(g->chomplets_left, team);
}

}  // namespace

// The order of the checks decides the result: missing moves, then names, then counts, with Team1
// looked at first each time. If both teams use a wrong name, Team2 wins. A turn that ends on a
// check leaves state, scores and allowances untouched.
decision decide_turn(const game& g) {
    using Result::Reason::t::Incorrect_team_name_on_chomplets;
    using Result::Reason::t::Time_violation;
    using Result::Reason::t::Too_many_chomplets;
    const Move_outcome& o1 = Team_slots::get_exn(g->moves, Team::t::Team1);
    const Move_outcome& o2 = Team_slots::get_exn(g->moves, Team::t::Team2);
    if (!o1.has_value() && !o2.has_value()) {
        return Finished{Result::Tie{}};
    }
    if (!o1.has_value()) {
        return Finished{Result::Team2_wins{Time_violation}};
    }
    if (!o2.has_value()) {
        return Finished{Result::Team1_wins{Time_violation}};
    }
    if (!validate_team_name(g, *o1, Team::t::Team1)) {
        return Finished{Result::Team2_wins{Incorrect_team_name_on_chomplets}};
    }
    if (!validate_team_name(g, *o2, Team::t::Team2)) {
        return Finished{Result::Team1_wins{Incorrect_team_name_on_chomplets}};
    }
    if (!validate_num_chomplets(g, *o1, Team::t::Team1)) {
        return Finished{Result::Team2_wins{Too_many_chomplets}};
    }
    if (!validate_num_chomplets(g, *o2, Team::t::Team2)) {
        return Finished{Result::Team1_wins{Too_many_chomplets}};
    }
    Solution::step_outcome stepped = Solution::time_step(g->state, *o1, *o2);
    update_num_chomplets_left(g, *o1, Team::t::Team1);
    update_num_chomplets_left(g, *o2, Team::t::Team2);
    if (const auto* c = std::get_if<Solution::Continue>(&stepped)) {
        update_scores(g, c->state);
        return Continue{c->state};
    }
    // The scores must be those of the final state before `of_scores` reads them.
    update_scores(g, std::get<Solution::Game_over>(stepped).state);
    return Finished{Result::of_scores(g->scores)};
}

Deferred::t<unit> compute_next_solution(const game& g, plinth::Span::t delay) {
    return Deferred::bind(Team_slots::both_set(g->moves), [g, delay](const unit&) {
        return Deferred::bind(nimbic::Clock::after(delay), [g, delay](const unit&) {
            decision d = decide_turn(g);
            // Keep the ivar the players wait on, and put fresh move slots and a fresh `next` in
            // place before filling it. Players woken by the fill submit and read `next` again, and
            // must not meet this turn's values.
            nimbic::Ivar::t<Solution::t> current = g->next;
            if (const auto* c = std::get_if<Continue>(&d)) {
                g->moves = Team_slots::create<Move_outcome>();
                g->next = nimbic::Ivar::create<Solution::t>();
                nimbic::Ivar::fill(current, c->state);
                return compute_next_solution(g, delay);
            }
            // Set before the fill, because `play` looks at `result` when it wakes to choose
            // between the result line and another turn.
            g->result = std::get<Finished>(d).result;
            nimbic::Ivar::fill(current, g->state);
            return Deferred::unit_();
        });
    });
}

Deferred::t<Solution::t> next_solution(const game& g) {
    return nimbic::Ivar::read(g->next);
}

void abandon(const game& g) {
    g->moves = Team_slots::create<Move_outcome>();
}

namespace {

// A team's turns: send the state and race its move, hand in the outcome, wait for the turn
// to be decided; at the end, the result line. The state sent is the game's: a turn is decided
// only once both teams have been sent theirs.
Deferred::t<unit> play(const game& g, Team::t team, const Line_channel::t& ch,
                       const Communication::Move_clock::t& clock) {
    return Deferred::bind(
        Server_to_client::update_client(ch, clock, state_line(g)),
        [g, team, ch](const std::pair<Communication::Move_clock::t, Move_outcome>& r) {
            const auto& [stopped, outcome] = r;
            submit_move(g, team, outcome, stopped.used);
            return Deferred::bind(next_solution(g), [g, team, ch, stopped](const Solution::t&) {
                if (g->result.has_value()) {
                    return Server_to_client::update_final_state(ch, *g->result);
                }
                // Passing `stopped` on makes the time add up: after 30 s in one turn, a 120 s
                // budget leaves 90 s for the next.
                return play(g, team, ch, stopped);
            });
        });
}

}  // namespace

Deferred::t<unit>
handle_connection(const game& g, int64_t allowance, plinth::Span::t login_timeout,
                  const Line_channel::t& player,
                  const std::function<Deferred::t<Line_channel::t>(Team::t)>& open_channel) {
    std::optional<Team::t> team = which_player(g);
    // A connection that comes while both slots are taken is finished at once, with nothing sent to
    // it.
    if (!team.has_value()) {
        return Deferred::unit_();
    }
    return Deferred::bind(
        Server_to_client::listen_for_login(player, login_timeout),
        [g, allowance, open_channel, team = *team](const std::optional<std::string>& name) {
            if (!name.has_value()) {
                release(g, team);
                return Deferred::unit_();
            }
            // The team's channel is opened only now, so that a connection that never plays
            // leaves the team's log as it was.
            return Deferred::bind(
                nimbic::Monitor::try_with([open_channel, team] { return open_channel(team); }),
                [g, allowance, team,
                 name = *name](const nimbic::Monitor::detail::outcome<Line_channel::t>& opened) {
                    if (opened.is_error()) {
                        // The slot is freed before the failure is passed on, so that another
                        // connection can take the team.
                        release(g, team);
                        std::rethrow_exception(nimbic::Monitor::extract_exn(opened.error_value()));
                    }
                    Line_channel::t ch = opened.ok_value();
                    return Deferred::bind(
                        login(g, team, name, allowance), [g, team, ch](const unit&) {
                            return play(g, team, ch, Communication::Move_clock::create());
                        });
                });
        });
}

}  // namespace varadezoz_aro::Server
