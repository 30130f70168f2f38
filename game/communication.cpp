#include "game/communication.hpp"

#include <memory>

#include "base/sexp/conv/variant.hpp"
#include "base/sexp/core/conv.hpp"
#include "base/sexp/core/exception.hpp"
#include "base/sexp/core/format.hpp"
#include "base/sexp/core/printer.hpp"
#include "base/sexp/core/reader.hpp"
#include "concurrency/kernel/core/clock.hpp"
#include "concurrency/kernel/core/scheduler.hpp"
#include "game/tcp_channel.hpp"

namespace varadezoz_aro::Communication {

namespace Deferred = nimbic::Deferred;
using Sexp = parenlib::Sexp::t;
using plinth::unit;

namespace {

// The text of a received line; the end of the stream and an over-long line fail.
std::string text_or_raise(const Line_channel::received& r) {
    if (const auto* line = std::get_if<Line_channel::Line>(&r)) {
        return line->text;
    }
    if (std::holds_alternative<Line_channel::Eof>(r)) {
        throw parenlib::Failure("Server gave me an EOF!");
    }
    throw parenlib::Failure(parenlib::format("line longer than %d bytes", max_line_length));
}

template <typename T>
T of_line(const std::string& text) {
    return parenlib::of_sexp<T>(parenlib::Sexp::of_string(text));
}

// Sends the machine form of `s`, then reads the next line as a state.
Deferred::t<Client_to_server::Server_line> send_then_read_solution(const Line_channel::t& ch,
                                                                   const Sexp& s) {
    return Deferred::bind(ch.send(parenlib::Sexp::to_string_mach(s)),
                          [ch](bool) { return Client_to_server::read_solution(ch); });
}

}  // namespace

Deferred::t<std::string> read_until_newline(const nimbic::Reader::t& r) {
    return Deferred::map(Line_channel::receive(r, max_line_length), text_or_raise);
}

Deferred::t<bool> write(const nimbic::Writer::t& w, const nimbic::Writer::t& log, const Sexp& s) {
    return Line_channel::send(w,
                              std::make_shared<std::optional<Line_channel::log>>(
                                  Line_channel::log{log, [](const std::string&) {}}),
                              parenlib::Sexp::to_string_mach(s));
}

Deferred::t<bool> write_on_writer(const nimbic::Writer::t& w, const Sexp& s) {
    return Deferred::map(
        Line_channel::write_line(w, parenlib::Sexp::to_string_mach(s)),
        [](const std::optional<std::string>& failed) { return !failed.has_value(); });
}

namespace Client_to_server {

Sexp Team_name::sexp_of_t(const Team_name::t& name) {
    return parenlib::Conv::sexp_of_string(name);
}
Team_name::t Team_name::t_of_sexp(const Sexp& s, parenlib::tag<Team_name::t>) {
    return parenlib::Conv::string_of_sexp(s);
}
Sexp Move::sexp_of_t(const Move::t& m) {
    return parenlib::sexp_of(m);
}
Move::t Move::t_of_sexp(const Sexp& s, parenlib::tag<Move::t>) {
    return parenlib::of_sexp<Move::t>(s);
}

Server_line server_line_of_text(const std::string& text) {
    Sexp s = parenlib::Sexp::of_string(text);
    // A result is an atom or a list headed by one; a state's fields are lists, so a state
    // line goes to the state reader without a failed conversion first.
    if (s.is_atom() || (!s.items().empty() && s.items()[0].is_atom())) {
        try {
            return Result::t_of_sexp(s);
        } catch (const parenlib::Exception&) {
        }
    }
    return Solution::t_of_sexp(s);  // not a result: it must be a state
}

Deferred::t<Server_line> read_solution(const Line_channel::t& ch) {
    return Deferred::map(ch.receive(), [](const Line_channel::received& r) {
        return server_line_of_text(text_or_raise(r));
    });
}

Deferred::t<Server_line> login(const Line_channel::t& ch, const Team_name::t& name) {
    if (static_cast<int64_t>(name.size()) > max_team_name_length) {
        throw parenlib::Failure(
            parenlib::format("team name longer than %d bytes", max_team_name_length));
    }
    return send_then_read_solution(ch, Team_name::sexp_of_t(name));
}

Deferred::t<Server_line> move(const Line_channel::t& ch, const Move::t& m) {
    return send_then_read_solution(ch, Move::sexp_of_t(m));
}

}  // namespace Client_to_server

}  // namespace varadezoz_aro::Communication

namespace varadezoz_aro::Communication::Result::Reason {
constexpr auto describe(parenlib::tag<t>) {
    return parenlib::enumeration<t>("communication.Result.Reason.t",
                                    "Incorrect_team_name_on_chomplets", "Time_violation",
                                    "Too_many_chomplets", "Normal_victory");
}
}  // namespace varadezoz_aro::Communication::Result::Reason

namespace varadezoz_aro::Communication::Result {
constexpr auto describe(parenlib::tag<t>) {
    return parenlib::variant<t>("communication.Result.t",
                                parenlib::case_<Team1_wins>("Team1_wins", &Team1_wins::reason),
                                parenlib::case_<Team2_wins>("Team2_wins", &Team2_wins::reason),
                                parenlib::case_<Tie>("Tie"));
}
}  // namespace varadezoz_aro::Communication::Result

namespace varadezoz_aro::Communication {

parenlib::Sexp::t Result::Reason::sexp_of_t(const Reason::t& r) {
    return parenlib::derived_sexp_of(r);
}
Result::Reason::t Result::Reason::t_of_sexp(const parenlib::Sexp::t& s, parenlib::tag<Reason::t>) {
    return parenlib::derived_of_sexp<Reason::t>(s);
}
parenlib::Sexp::t Result::sexp_of_t(const Result::t& r) {
    return parenlib::derived_sexp_of(r);
}
Result::t Result::t_of_sexp(const parenlib::Sexp::t& s, parenlib::tag<Result::t>) {
    return parenlib::derived_of_sexp<Result::t>(s);
}

namespace Move_clock {

namespace {
plinth::Span::t& current_budget() {
    static plinth::Span::t b = plinth::Span::of_sec(120.0);
    return b;
}
}  // namespace

plinth::Span::t budget() {
    return current_budget();
}
void set_budget(plinth::Span::t b) {
    current_budget() = b;
}
t create() {
    return t{};
}
t start(const t& c) {
    return t{c.used, nimbic::Wall_clock::now()};
}
t stop(const t& c) {
    return t{c.used + (nimbic::Wall_clock::now() - c.started), c.started};
}
Deferred::t<unit> clocked(const t& c) {
    return nimbic::Clock::after(budget() - c.used);
}

}  // namespace Move_clock

namespace Server_to_client {

namespace {
// What a player's line holds, or none when there is no line or it does not read as a T: the
// player's fault, which never ends the server.
template <typename T>
std::optional<T> player_value(const Line_channel::received& r) {
    const auto* line = std::get_if<Line_channel::Line>(&r);
    if (line == nullptr) {
        return std::nullopt;
    }
    try {
        return of_line<T>(line->text);
    } catch (const parenlib::Exception&) {
        return std::nullopt;
    }
}

// The value of the channel's next line, or none (T's empty value) when an alarm `span` from
// now comes first. `choose` takes the last determined alternative: the alarm goes last so that
// it wins over a line that is in at the same moment. A line that wins aborts the alarm, which
// would otherwise wait in the event heap for the rest of its span.
template <typename T, typename F>
Deferred::t<T> line_before_alarm(const Line_channel::t& ch, plinth::Span::t span, F of_received) {
    auto [alarm, alarm_event] = nimbic::Clock::after_event(span);
    nimbic::Clock::Event::t event = alarm_event;
    std::vector<Deferred::choice<T>> race{
        Deferred::make_choice(ch.receive(),
                              [event, of_received](const Line_channel::received& r) {
                                  nimbic::Clock::Event::abort(event);
                                  return of_received(r);
                              }),
        Deferred::make_choice(alarm, [](const nimbic::Clock_event::ready_value&) { return T{}; })};
    return Deferred::choose(race);
}
}  // namespace

Deferred::t<std::optional<Client_to_server::Team_name::t>>
listen_for_login(const Line_channel::t& ch, plinth::Span::t timeout) {
    using name = std::optional<Client_to_server::Team_name::t>;
    return line_before_alarm<name>(ch, timeout, [](const Line_channel::received& r) -> name {
        name n = player_value<Client_to_server::Team_name::t>(r);
        if (n.has_value() && static_cast<int64_t>(n->size()) > max_team_name_length) {
            return std::nullopt;
        }
        return n;
    });
}

Deferred::t<Client_to_server::Move::t> read_move(const nimbic::Reader::t& r) {
    return Deferred::map(read_until_newline(r), of_line<Client_to_server::Move::t>);
}

Move_outcome move_of_line(const Line_channel::received& r) {
    return player_value<Client_to_server::Move::t>(r);
}

std::string state_line(const Solution::t& state) {
    return parenlib::Sexp::to_string_mach(Solution::sexp_of_t(state));
}

Deferred::t<std::pair<Move_clock::t, Move_outcome>>
update_client(const Line_channel::t& ch, const Move_clock::t& clock, const Solution::t& state) {
    return update_client(ch, clock, state_line(state));
}

Deferred::t<std::pair<Move_clock::t, Move_outcome>>
update_client(const Line_channel::t& ch, const Move_clock::t& clock, const std::string& line) {
    using outcome = std::pair<Move_clock::t, Move_outcome>;
    return Deferred::bind(ch.send(line), [ch, clock](bool sent) -> Deferred::t<outcome> {
        Move_clock::t started = Move_clock::start(clock);
        if (!sent) {
            return Deferred::return_(outcome{Move_clock::stop(started), std::nullopt});
        }
        // The alarm is what `Move_clock::clocked` waits for, made abortable.
        return Deferred::map(
            line_before_alarm<Move_outcome>(ch, Move_clock::budget() - started.used, move_of_line),
            [started](const Move_outcome& o) {
                return outcome{Move_clock::stop(started), o};
            });
    });
}

Deferred::t<unit> update_final_state(const Line_channel::t& ch, const Result::t& result) {
    return Deferred::ignore(ch.send(parenlib::Sexp::to_string_mach(Result::sexp_of_t(result))));
}

}  // namespace Server_to_client
}  // namespace varadezoz_aro::Communication
