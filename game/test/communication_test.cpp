// The line protocol: message forms, reading login and move lines, the move clock and the race
// of a team's move against its clock.

#include "game/communication.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/sexp/core/printer.hpp"
#include "base/sexp/core/reader.hpp"
#include "concurrency/kernel/core/events.hpp"
#include "concurrency/kernel/core/monitor.hpp"
#include "concurrency/kernel/core/test/kernel_test_util.hpp"
#include "game/test/fake_channel.hpp"
#include "game/test/test_util.hpp"

namespace varadezoz_aro {
namespace {

using namespace Communication;
namespace Deferred = nimbic::Deferred;
using Line_channel::Eof;
using Line_channel::Line;
using Line_channel::Too_long;
using test::Fake_channel;

// The one-move form of example_piece() below: the outermost parentheses are the list of pieces,
// the next pair the record. It serves as expected output, as an input line and as an expected sent
// line, so the text and the piece must change together.
const char* const example_move = "(((current_node((id 12)(loc((x 3)(y 4)))))(last_direction Down)"
                                 "(precedence(Left Up Right Down))(player alpha)))";

Chomplet::t example_piece() {
    using Direction::t::Down;
    using Direction::t::Left;
    using Direction::t::Right;
    using Direction::t::Up;
    return Chomplet::t{Graph::Node::create(12, 3, 4), Down, {Left, Up, Right, Down}, "alpha"};
}

// Expected texts in these tests are compared character by character, so they all go through the
// compact machine form, which puts a blank only where two atoms would otherwise run together.
std::string mach(const parenlib::Sexp::t& s) {
    return parenlib::Sexp::to_string_mach(s);
}

TEST(Communication, MessageForms) {
    EXPECT_EQ(mach(Client_to_server::Move::sexp_of_t({example_piece()})), example_move);
    EXPECT_EQ(mach(Client_to_server::Move::sexp_of_t({})), "()");
    EXPECT_EQ(mach(Client_to_server::Team_name::sexp_of_t("alpha")), "alpha");
    // A blank, a parenthesis, a quote and no characters at all each keep a name from standing as a
    // bare atom. The test asks only for an opening quote and a clean round trip, so it does not
    // fix how the inner quote is escaped.
    for (std::string name : {"a b", "x(y", "q\"uote", ""}) {
        std::string line = mach(Client_to_server::Team_name::sexp_of_t(name));
        EXPECT_EQ(line.front(), '"') << name;
        EXPECT_EQ(Client_to_server::Team_name::t_of_sexp(parenlib::Sexp::of_string(line)), name);
    }
    using Result::Reason::t;
    EXPECT_EQ(mach(Result::sexp_of_t(Result::Team1_wins{t::Normal_victory})),
              "(Team1_wins Normal_victory)");
    EXPECT_EQ(mach(Result::sexp_of_t(Result::Team2_wins{t::Time_violation})),
              "(Team2_wins Time_violation)");
    EXPECT_EQ(mach(Result::sexp_of_t(Result::Team2_wins{t::Incorrect_team_name_on_chomplets})),
              "(Team2_wins Incorrect_team_name_on_chomplets)");
    EXPECT_EQ(mach(Result::sexp_of_t(Result::Team1_wins{t::Too_many_chomplets})),
              "(Team1_wins Too_many_chomplets)");
    EXPECT_EQ(mach(Result::sexp_of_t(Result::Tie{})), "Tie");
    // The reader also takes constructor names that start with a small letter, although the printer
    // writes them with a capital.
    EXPECT_EQ(Result::t_of_sexp(parenlib::Sexp::of_string("tie")), Result::t(Result::Tie{}));
    EXPECT_EQ(Result::t_of_sexp(parenlib::Sexp::of_string("(team2_wins time_violation)")),
              Result::t(Result::Team2_wins{t::Time_violation}));
    // Tie carries no reason, so the list form with an argument must raise, and the message must
    // name the type that refused it.
    EXPECT_THAT(test::raised([] { Result::t_of_sexp(parenlib::Sexp::of_string("(Tie x)")); }),
                testing::HasSubstr("communication.Result.t"));
}

TEST(Communication, LoginAndMoveLines) {
    struct row {
        const char* name;
        Line_channel::received line;
        std::optional<std::string> login;
        std::optional<std::vector<Chomplet::t>> move;
    };
    // An empty move is a valid move with no pieces, distinct from nullopt, which means that the
    // line was refused. The reader wants exactly one expression and nothing after it: even one
    // blank or carriage return behind "()" refuses the line, and one piece with a missing field
    // refuses the whole move.
    std::vector<row> rows{
        {"atom", Line{"alpha"}, "alpha", std::nullopt},
        {"quoted atom", Line{"\"a b\""}, "a b", std::nullopt},
        {"empty move", Line{"()"}, std::nullopt, std::vector<Chomplet::t>{}},
        {"one piece", Line{example_move}, std::nullopt, std::vector<Chomplet::t>{example_piece()}},
        {"a list is no name", Line{"(alpha)"}, std::nullopt, std::nullopt},
        {"empty line", Line{""}, std::nullopt, std::nullopt},
        {"carriage return", Line{"alpha\r"}, std::nullopt, std::nullopt},
        {"carriage return after a move", Line{"()\r"}, std::nullopt, std::nullopt},
        {"blank after the expression", Line{"() "}, std::nullopt, std::nullopt},
        {"two expressions", Line{"a b"}, std::nullopt, std::nullopt},
        {"unbalanced", Line{"(("}, std::nullopt, std::nullopt},
        {"piece without player",
         Line{"(((current_node((id 1)(loc((x 0)(y 0)))))"
              "(last_direction Up)(precedence(Up))))"},
         std::nullopt, std::nullopt},
        {"end of stream", Eof{}, std::nullopt, std::nullopt},
        {"too long", Too_long{}, std::nullopt, std::nullopt},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(Server_to_client::move_of_line(r.line), r.move);
    }
}

class Protocol : public nimbic::test::kernel {
protected:
    Fake_channel team;
    // The smallest board with an edge: two nodes and no chomplets. StateLineThenMove spells out
    // the line for this state, so a change here changes that text too.
    Solution::t initial = Solution::create(Graph::t{
        {Graph::Node::create(1, 0, 0), Graph::Node::create(2, 1, 0)}, {Graph::Edge::create(1, 2)}});

    // Runs the pending jobs, then takes the result, so whatever the deferred waits for (a line,
    // the passing of time) must be supplied before the call. An undetermined deferred fails the
    // test but yields T{}, so that the caller can go on; T therefore needs a default constructor.
    template <typename T>
    static T value(const Deferred::t<T>& d) {
        drain();
        std::optional<T> v = Deferred::peek(d);
        EXPECT_TRUE(v.has_value());
        return v.value_or(T{});
    }
};

TEST_F(Protocol, LoginLines) {
    struct row {
        Line_channel::received line;
        std::optional<std::string> name;
    };
    // Exactly at the limit, so it is accepted; the row with one more letter is refused.
    const std::string longest(max_team_name_length, 'n');
    for (const row& r : std::vector<row>{{Line{"alpha"}, "alpha"},
                                         {Line{"\"a b\""}, "a b"},
                                         {Line{longest}, longest},
                                         {Line{longest + "n"}, std::nullopt},
                                         {Line{"(alpha)"}, std::nullopt},
                                         {Line{"alpha\r"}, std::nullopt},
                                         {Line{""}, std::nullopt},
                                         {Eof{}, std::nullopt},
                                         {Too_long{}, std::nullopt}}) {
        // The line goes in before anyone listens, so it sits in the channel's queue and the read
        // gets it at once, with no need to move the clock.
        team.feed(r.line);
        EXPECT_EQ(value(Server_to_client::listen_for_login(team.channel(), 10.0)), r.name);
    }
}

TEST_F(Protocol, LoginDeadline) {
    auto late = Server_to_client::listen_for_login(team.channel(), 10.0);
    // Just short of the 10 seconds nothing may be decided yet; the remaining 0.1 brings the
    // deadline, which gives nullopt and not a failure.
    advance(9.9);
    EXPECT_FALSE(Deferred::is_determined(late));
    advance(0.1);
    EXPECT_EQ(value(late), std::nullopt);
    // A line in at the deadline is too late.
    auto at_once = Server_to_client::listen_for_login(team.channel(), 0.0);
    team.feed_line("alpha");
    EXPECT_EQ(value(at_once), std::nullopt);
}

TEST_F(Protocol, PlayersRefuseNamesTheServerWouldNotTake) {
    // The name is one byte over the limit. The expected message contains the limit as a number, so
    // changing max_team_name_length means changing this text as well.
    EXPECT_EQ(test::raised([this] {
                  Client_to_server::login(team.channel(),
                                          std::string(max_team_name_length + 1, 'n'));
              }),
              "(Failure\"team name longer than 64 bytes\")");
    // The length is checked before anything is written, so a refused name leaves no line on the
    // channel.
    EXPECT_TRUE(team.sent.empty());
}

TEST_F(Protocol, MoveClockArithmetic) {
    Move_clock::t c = Move_clock::create();
    EXPECT_EQ(c, (Move_clock::t{0.0, 0.0}));
    Move_clock::t started = Move_clock::start(Move_clock::t{30.0, 0.0});
    // The first number is the seconds used so far, the second the time of the last start; the fake
    // clock stands at 1000.
    EXPECT_EQ(started, (Move_clock::t{30.0, 1000.0}));
    nimbic::test::fake_time() += 2.5;
    // Stopping adds the time since the start, 30 + 2.5 = 32.5, and keeps the start time. It
    // returns a new clock, and the next line checks that the one passed in is unchanged.
    EXPECT_EQ(Move_clock::stop(started), (Move_clock::t{32.5, 1000.0}));
    EXPECT_EQ(started, (Move_clock::t{30.0, 1000.0}));
    // Starting again moves the start to the present but keeps the 30 seconds used. Of the budget
    // of 120 that leaves 90, so the alarm is silent after 89 seconds and rings after one more.
    Deferred::t<plinth::unit> alarm = Move_clock::clocked(Move_clock::start(started));
    advance(89.0);
    EXPECT_FALSE(Deferred::is_determined(alarm));
    advance(1.0);
    EXPECT_TRUE(Deferred::is_determined(alarm));
}

TEST_F(Protocol, StateLineThenMove) {
    auto r = Server_to_client::update_client(team.channel(), Move_clock::t{10.0, 0.0}, initial);
    drain();
    // An assertion that stops the test, since the next check indexes the first sent line.
    ASSERT_EQ(team.sent.size(), 1u);
    EXPECT_EQ(team.sent[0],
              "((graph((nodes(((id 1)(loc((x 0)(y 0))))((id 2)(loc((x 1)(y 0))))))"
              "(edges(((node_id1 1)(node_id2 2))))))(living_chomplets())(dead_chomplets())"
              "(eaten_nodes())(time 0))");
    nimbic::test::fake_time() += 4.0;
    team.feed_line(example_move);
    auto [clock, outcome] = value(r);
    // The turn took 4 seconds on top of the 10 already used.
    EXPECT_EQ(clock, (Move_clock::t{14.0, 1000.0}));
    EXPECT_EQ(outcome, (std::optional<std::vector<Chomplet::t>>{{example_piece()}}));
}

// A line that wins a race aborts its alarm: no turn or login leaves one in the event heap.
TEST_F(Protocol, ALineThatWinsTheRaceLeavesNoAlarm) {
    auto name = Server_to_client::listen_for_login(team.channel(), 10.0);
    team.feed_line("alpha");
    EXPECT_EQ(value(name), "alpha");
    // The login's alarm was set 10 seconds ahead and the clock has not moved, so an empty heap
    // means that it was removed, not that it rang.
    EXPECT_TRUE(nimbic::Events::is_empty(sched().events));
    auto moved = Server_to_client::update_client(team.channel(), Move_clock::create(), initial);
    drain();
    team.feed_line("()");
    EXPECT_TRUE(value(moved).second.has_value());
    EXPECT_TRUE(nimbic::Events::is_empty(sched().events));
}

TEST_F(Protocol, RaceOutcomes) {
    struct row {
        const char* name;
        double used_before;
        bool writes_fail;
        double wait;  // seconds before the line comes in, if one does
        std::optional<std::string> line;
        bool moved;
        double used_after;
        int64_t reads;
    };
    // The budget is 120 seconds, so the rows that start at 100 have 20 left. A line after 19.5
    // counts and makes 119.5; at exactly 20 the alarm wins, although the line is there. Time is
    // charged whether or not a move results, as with the garbage line that costs its 3 seconds.
    // When the state cannot be sent, no line is asked for, hence 0 reads.
    std::vector<row> rows{
        {"a line just in time", 100.0, false, 19.5, "()", true, 119.5, 1},
        {"a line and the alarm at the same moment", 100.0, false, 20.0, "()", false, 120.0, 1},
        {"no line", 100.0, false, 20.0, std::nullopt, false, 120.0, 1},
        {"budget already used", 120.0, false, 0.0, "()", false, 120.0, 1},
        {"a garbage line ends the turn at once", 0.0, false, 3.0, "(oops", false, 3.0, 1},
        {"a state that cannot be sent", 0.0, true, 0.0, std::nullopt, false, 0.0, 0},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        // The framework runs the set-up once per test, not per row, so each row calls it again.
        SetUp();
        // A new channel for each row: a row without a line leaves its read waiting, and that read
        // would swallow the next row's line. The count of reads starts from 0 as well.
        Fake_channel ch;
        ch.writes_fail = r.writes_fail;
        auto d =
            Server_to_client::update_client(ch.channel(), Move_clock::t{r.used_before, 0}, initial);
        // Lets the state go out and the read and the alarm get in place before the clock moves.
        drain();
        // The time moves and the line comes in before the scheduler runs again, so in the row with
        // both at the same moment one cycle sees the two together.
        nimbic::test::fake_time() += r.wait;
        if (r.line.has_value()) {
            ch.feed_line(*r.line);
        }
        cycle();
        auto [clock, outcome] = value(d);
        EXPECT_EQ(outcome.has_value(), r.moved);
        EXPECT_DOUBLE_EQ(clock.used, r.used_after);
        EXPECT_EQ(ch.reads, r.reads);
    }
}

// The reply to a sent line, or the message of the failure that reading it raised.
template <typename F>
std::string reply(F f) {
    // Turns a failure raised by reading the reply into an error value, so that the tests can
    // compare it as text.
    auto res = nimbic::Monitor::try_with(f);
    nimbic::Scheduler::run_cycles_until_no_jobs_remain();
    auto o = Deferred::peek(res);
    if (!o.has_value()) {
        // Gives a reply that never came a readable mismatch instead of reading an empty optional.
        return "pending";
    }
    if (o->is_error()) {
        return mach(parenlib::Conv::sexp_of_exn(o->error_value()));
    }
    if (const auto* r = std::get_if<Result::t>(&o->ok_value())) {
        return "result " + mach(Result::sexp_of_t(*r));
    }
    return "state " + mach(Solution::sexp_of_t(std::get<Solution::t>(o->ok_value())));
}

TEST_F(Protocol, PlayerSide) {
    // Each answer is fed before the request is made, because reply() runs the scheduler until it
    // is idle and nothing could feed a line after that.
    team.feed_line("((graph((nodes())(edges())))(living_chomplets())(dead_chomplets())"
                   "(eaten_nodes())(time 0))");
    EXPECT_EQ(reply([&] { return Client_to_server::login(team.channel(), "a b"); }),
              "state ((graph((nodes())(edges())))(living_chomplets())(dead_chomplets())"
              "(eaten_nodes())(time 0))");
    team.feed_line("(Team2_wins Too_many_chomplets)");
    EXPECT_EQ(reply([&] { return Client_to_server::move(team.channel(), {example_piece()}); }),
              "result (Team2_wins Too_many_chomplets)");
    team.feed_line("Tie");
    EXPECT_EQ(reply([&] { return Client_to_server::move(team.channel(), {}); }), "result Tie");
    // The name is sent quoted because of its blank, and a move without pieces is still sent, as
    // "()".
    EXPECT_EQ(team.sent, (std::vector<std::string>{"\"a b\"", example_move, "()"}));

    // Three ways for a reply to fail, each with its own message: the stream ends, the line is a
    // proper expression but no state, or the line is no complete expression.
    team.feed(Eof{});
    EXPECT_THAT(reply([&] { return Client_to_server::move(team.channel(), {}); }),
                testing::HasSubstr("Server gave me an EOF!"));
    team.feed_line("(graph)");
    EXPECT_THAT(reply([&] { return Client_to_server::move(team.channel(), {}); }),
                testing::HasSubstr("common.Solution.t"));
    team.feed_line("(x");
    EXPECT_THAT(reply([&] { return Client_to_server::move(team.channel(), {}); }),
                testing::HasSubstr("Sexp.of_string"));
}

}  // namespace
}  // namespace varadezoz_aro
