#pragma once

// The line protocol between the referee and a player: one machine-form S-expression per line,
// the messages that travel that way, and each team's move clock.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "base/plinth/lib/time/span.hpp"
#include "base/plinth/lib/time/time.hpp"
#include "base/sexp/core/sexp.hpp"
#include "base/sexp/core/tag.hpp"
#include "concurrency/kernel/core/deferred.hpp"
#include "concurrency/unix/io/reader.hpp"
#include "concurrency/unix/io/writer.hpp"
#include "game/chomplet.hpp"
#include "game/line_channel.hpp"
#include "game/solution.hpp"

namespace varadezoz_aro::Communication {

// The longest line either side of the protocol reads.
inline constexpr int64_t max_line_length = 1048576;
// The longest team name the referee takes, in bytes: pieces carry their team's name, so every
// state line holds it many times over.
inline constexpr int64_t max_team_name_length = 64;

// The next line of `r` without its newline; every other byte, a carriage return included, is
// kept. Fails with "Server gave me an EOF!" at the end of the stream, a last line without a
// newline included, and with "line longer than 1048576 bytes" past `max_line_length`, after
// which reading goes on at the next line.
nimbic::Deferred::t<std::string> read_until_newline(const nimbic::Reader::t& r);
// Sends the machine form of `s` as one line to `w` and, once it has been handed to the system,
// to `log`; determined with false when the write to `w` failed.
nimbic::Deferred::t<bool> write(const nimbic::Writer::t& w, const nimbic::Writer::t& log,
                                const parenlib::Sexp::t& s);
// Sends the machine form of `s` as one line to `w` alone; determined once it has been handed
// to the system, with false when the write failed.
nimbic::Deferred::t<bool> write_on_writer(const nimbic::Writer::t& w, const parenlib::Sexp::t& s);

namespace Result {
namespace Reason {
enum class t {
    Incorrect_team_name_on_chomplets,
    Time_violation,
    Too_many_chomplets,
    Normal_victory
};
parenlib::Sexp::t sexp_of_t(const t& r);
t t_of_sexp(const parenlib::Sexp::t& s, parenlib::tag<t> = {});
}  // namespace Reason

struct Team1_wins {
    Reason::t reason;
    bool operator==(const Team1_wins&) const = default;
};
struct Team2_wins {
    Reason::t reason;
    bool operator==(const Team2_wins&) const = default;
};
struct Tie {
    bool operator==(const Tie&) const = default;
};
using t = std::variant<Team1_wins, Team2_wins, Tie>;
parenlib::Sexp::t sexp_of_t(const t& r);
t t_of_sexp(const parenlib::Sexp::t& s, parenlib::tag<t> = {});
}  // namespace Result

namespace Client_to_server {
namespace Team_name {
using t = std::string;
parenlib::Sexp::t sexp_of_t(const t& name);
t t_of_sexp(const parenlib::Sexp::t& s, parenlib::tag<t> = {});
}  // namespace Team_name

namespace Move {
using t = std::vector<Chomplet::t>;
parenlib::Sexp::t sexp_of_t(const t& move);
t t_of_sexp(const parenlib::Sexp::t& s, parenlib::tag<t> = {});
}  // namespace Move

// What the server sends a player: the next state, or the result that ends the game.
using Server_line = std::variant<Solution::t, Result::t>;
// The line's text as a result or else as a state: the parser's failure or the state reader's.
Server_line server_line_of_text(const std::string& text);
// The next line as a result or else as a state: Failure "Server gave me an EOF!" at the end of
// the stream, else the parser's failure or the state reader's.
nimbic::Deferred::t<Server_line> read_solution(const Line_channel::t& ch);
// Sends the team-name line and, once it has been sent, reads the server's answer. A name
// longer than `max_team_name_length` fails with "team name longer than 64 bytes", unsent.
nimbic::Deferred::t<Server_line> login(const Line_channel::t& ch, const Team_name::t& name);
// Sends the move and, once it has been sent, reads the server's answer.
nimbic::Deferred::t<Server_line> move(const Line_channel::t& ch, const Move::t& m);
}  // namespace Client_to_server

// The time a team has spent on its moves in this game; a value, every operation returns a
// new clock.
namespace Move_clock {
struct t {
    plinth::Span::t used = plinth::Span::zero;
    plinth::Time::t started = plinth::Time::epoch;
    bool operator==(const t&) const = default;
};
// A team's budget for the whole game: 120 seconds, unless a test has set another.
plinth::Span::t budget();
void set_budget(plinth::Span::t b);
t create();
t start(const t& c);
t stop(const t& c);
// Determined when the budget left at the start of the call has passed.
nimbic::Deferred::t<plinth::unit> clocked(const t& c);
}  // namespace Move_clock

namespace Server_to_client {
// What a team did in its turn: none when its time ran out or it sent nothing usable.
using Move_outcome = std::optional<Client_to_server::Move::t>;

// The team name of a login line that comes within `timeout`: none when the time runs out
// first, or the line is missing, too long, not one S-expression, not an atom or a name longer
// than `max_team_name_length`.
nimbic::Deferred::t<std::optional<Client_to_server::Team_name::t>>
listen_for_login(const Line_channel::t& ch, plinth::Span::t timeout);
// The move of the next line of `r`: fails as `read_until_newline` does, or with the parser's
// or the move reader's failure.
nimbic::Deferred::t<Client_to_server::Move::t> read_move(const nimbic::Reader::t& r);
// The move of a line, or none when it does not parse or convert.
Move_outcome move_of_line(const Line_channel::received& r);
// The line that carries `state` to a player: its machine form.
std::string state_line(const Solution::t& state);
// Sends the state, then races the team's next line against what is left of its budget; a
// line and an alarm due at the same moment give no move, as does a state that cannot be sent.
nimbic::Deferred::t<std::pair<Move_clock::t, Move_outcome>>
update_client(const Line_channel::t& ch, const Move_clock::t& clock, const Solution::t& state);
// The same with the state's line already printed, for a referee that sends one state to two
// teams and two logs.
nimbic::Deferred::t<std::pair<Move_clock::t, Move_outcome>>
update_client(const Line_channel::t& ch, const Move_clock::t& clock, const std::string& line);
// Sends the result line; determined once it has been sent or could not be.
nimbic::Deferred::t<plinth::unit> update_final_state(const Line_channel::t& ch,
                                                     const Result::t& result);
}  // namespace Server_to_client

}  // namespace varadezoz_aro::Communication
