// The referee driven by lines: who plays which team, the checks of a turn in their order, the
// clocks, and players that break the protocol.

#include "game/referee.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/plinth/lib/core/test/result_matchers.hpp"
#include "base/sexp/core/exception.hpp"
#include "base/sexp/core/printer.hpp"
#include "concurrency/kernel/core/monitor.hpp"
#include "concurrency/kernel/core/test/kernel_test_util.hpp"
#include "game/test/fake_channel.hpp"

namespace varadezoz_aro {
namespace {

using plinth::testing_matchers::IsError;

namespace Deferred = nimbic::Deferred;
using Direction::t::Down;
using Direction::t::Left;
using Direction::t::Right;
using Direction::t::Up;
using Server::Move_outcome;
using Team::t::Team1;
using Team::t::Team2;
using test::Fake_channel;

// A path of three nodes in a row. Ids run from 1 in the order of the list, and piece() depends on
// that to find a node by its id.
const Graph::t line_board{
    {Graph::Node::create(1, 0, 0), Graph::Node::create(2, 1, 0), Graph::Node::create(3, 2, 0)},
    {Graph::Edge::create(1, 2), Graph::Edge::create(2, 3)}};

// A piece that moves right first.
Chomplet::t piece(Graph::Node::Id::t id, const Player::t& player) {
    // The id must be 1 to 3, as it is turned into an index without a check: piece(3, "b") stands
    // on nodes[2].
    return Chomplet::t{line_board.nodes[id - 1], Right, {Up, Left, Down, Right}, player};
}

std::string machine_text(const parenlib::Sexp::t& s) {
    return parenlib::Sexp::to_string_mach(s);
}

// Turns a decision into text so that the tables can compare it with a plain string. Whatever is
// not Finished reads "continue".
std::string text_of(const Server::decision& d) {
    if (const auto* f = std::get_if<Server::Finished>(&d)) {
        return machine_text(Server::Result::sexp_of_t(f->result));
    }
    return "continue";
}

class Referee : public nimbic::test::kernel {
protected:
    Solution::t initial = Solution::create(line_board);
    Server::game g = Server::create(initial);
    // Teams in the order their channels were opened, which is the order of accepted logins and not
    // that of connections.
    std::vector<Team::t> opened;

    static constexpr double login_timeout = 10.0;

    // The same fake serves as the login channel and as the team's channel, so its `sent` holds
    // whatever the server writes to that player. The callback keeps a reference to the fake, which
    // must outlive the connection. The result is determined once the server is done with the
    // player: refused, dropped at login or at the end of the game.
    Deferred::t<plinth::unit> connect(Fake_channel& f, int64_t allowance = 3) {
        return Server::handle_connection(g, allowance, login_timeout, f.channel(),
                                         [this, &f](Team::t team) {
                                             opened.push_back(team);
                                             return Deferred::return_(f.channel());
                                         });
    }
    std::string initial_line() const { return machine_text(Solution::sexp_of_t(initial)); }
    // Ends a game whose teams are both waiting to move, so that nothing is left pending.
    void finish(Fake_channel& a, Fake_channel& b, double delay = 0) {
        // An end of stream counts as no move, so with both teams cut off the turn is a tie. The
        // delay must be the one given to compute_next_solution: the turn is decided only after it
        // has passed, hence a drain to take in the two ends and another to run the turn.
        a.feed(Line_channel::Eof{});
        b.feed(Line_channel::Eof{});
        drain();
        advance(delay);
        drain();
        EXPECT_EQ(g->result, Server::Result::t(Server::Result::Tie{}));
    }
};

TEST_F(Referee, DecisionTableInOrder) {
    struct row {
        const char* name;
        int64_t allowance1;
        int64_t allowance2;
        Move_outcome move1;
        Move_outcome move2;
        std::string decision;
    };
    using M = std::vector<Chomplet::t>;
    // The rows pin the order of the checks: time first, then names, then counts, with team 1
    // tested before team 2 in each. Where a row breaks two rules, the expected text shows which
    // one is met first: in "names before counts" team 1 has one piece too many, yet team 2 loses
    // for signing "B" instead of "b". A move of nullopt is one that did not come in time.
    std::vector<row> rows{
        {"both late", 1, 1, std::nullopt, std::nullopt, "Tie"},
        {"time before names", 1, 1, std::nullopt, M{piece(1, "x")}, "(Team2_wins Time_violation)"},
        {"team 2 late", 1, 1, M{}, std::nullopt, "(Team1_wins Time_violation)"},
        {"team 1 tested first", 1, 1, M{piece(1, "b")}, M{piece(2, "a")},
         "(Team2_wins Incorrect_team_name_on_chomplets)"},
        {"team 2 wrong name", 1, 1, M{piece(1, "a")}, M{piece(2, "a")},
         "(Team1_wins Incorrect_team_name_on_chomplets)"},
        {"names before counts", 0, 1, M{piece(1, "a")}, M{piece(2, "B")},
         "(Team1_wins Incorrect_team_name_on_chomplets)"},
        {"team 1 too many", 1, 0, M{piece(1, "a"), piece(2, "a")}, M{piece(3, "b")},
         "(Team2_wins Too_many_chomplets)"},
        {"team 2 too many", 1, 0, M{piece(1, "a")}, M{piece(3, "b")},
         "(Team1_wins Too_many_chomplets)"},
        {"empty moves pass with nothing left; nothing alive ties", 0, 0, M{}, M{}, "Tie"},
        {"a negative allowance refuses even an empty move", -1, 0, M{}, M{},
         "(Team2_wins Too_many_chomplets)"},
        {"a step", 1, 1, M{piece(1, "a")}, M{}, "continue"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        // Deciding a turn changes scores, state and allowances, so each row needs a game of its
        // own.
        g = Server::create(initial);
        Server::login(g, Team1, "a", r.allowance1);
        Server::login(g, Team2, "b", r.allowance2);
        Server::submit_move(g, Team1, r.move1, 0);
        Server::submit_move(g, Team2, r.move2, 0);
        EXPECT_EQ(text_of(Server::decide_turn(g)), r.decision);
        // A tie has two sources here: both teams late, where the board is not stepped, and a step
        // that leaves nothing alive. Team 1's move tells them apart, as it is missing only in the
        // first.
        bool stepped = r.decision == "continue" || (r.decision == "Tie" && r.move1.has_value());
        EXPECT_EQ(g->state != initial || g->scores.team1.has_value(), stepped);
        // Pieces are paid for only when the turn is played: the last row goes from 1 to 0, while a
        // refused move leaves the allowance as it was. The size is read only for a stepped row,
        // where the move is present.
        EXPECT_EQ(*g->chomplets_left.team1,
                  r.allowance1 - (stepped ? static_cast<int64_t>(r.move1->size()) : 0));
    }
    // `g` is still the game of the last row, so these scores belong to "a step": one piece for
    // team 1 and an empty move for team 2.
    EXPECT_EQ(*g->scores.team1, 1);
    EXPECT_EQ(*g->scores.team2, 0);
}

// A game nobody will join is freed with its turn loop, which waits on the game's moves.
TEST_F(Referee, AnAbandonedGameGoesWithItsTurnLoop) {
    // A weak pointer does not keep the game alive, so it expires only when the last owner has let
    // go, the waiting turn loop included.
    std::weak_ptr<Server::Game_state::t> left;
    {
        Server::game doomed = Server::create(initial);
        Deferred::dont_wait_for(Server::compute_next_solution(doomed, plinth::Span::zero));
        // Lets the loop run up to its wait on the moves, the point from which abandon has to
        // release it.
        drain();
        left = doomed;
        Server::abandon(doomed);
    }
    drain();
    EXPECT_TRUE(left.expired());
}

TEST_F(Referee, ScoresAndResults) {
    // The slots are kept between the checks and one side changes at a time: 2-2 is a tie, 2-3 goes
    // to team 2 and 4-3 to team 1.
    Team_slots::t<int64_t> s;
    Team_slots::set(s, Team1, int64_t{2});
    Team_slots::set(s, Team2, int64_t{2});
    EXPECT_EQ(Server::Result::of_scores(s), Server::Result::t(Server::Result::Tie{}));
    Team_slots::set(s, Team2, int64_t{3});
    EXPECT_EQ(machine_text(Server::Result::sexp_of_t(Server::Result::of_scores(s))),
              "(Team2_wins Normal_victory)");
    Team_slots::set(s, Team1, int64_t{4});
    EXPECT_EQ(machine_text(Server::Result::sexp_of_t(Server::Result::of_scores(s))),
              "(Team1_wins Normal_victory)");
}

TEST_F(Referee, FirstAcceptedConnectionIsTeam1) {
    Fake_channel first, second;
    connect(first);
    connect(second);
    Server::compute_next_solution(g, 0);
    // The second connection logs in first and still becomes team 2: the place is given on
    // connecting, not on logging in. It then waits, since no state goes out until both names are
    // known.
    second.feed_line("beta");
    drain();
    EXPECT_TRUE(second.sent.empty());
    first.feed_line("alpha");
    drain();
    // A team's channel opens when its login is in.
    EXPECT_EQ(opened, (std::vector<Team::t>{Team2, Team1}));
    EXPECT_EQ(g->names.team1, "alpha");
    EXPECT_EQ(g->names.team2, "beta");
    EXPECT_EQ(first.sent, std::vector<std::string>{initial_line()});
    EXPECT_EQ(second.sent, std::vector<std::string>{initial_line()});
    finish(first, second);
}

TEST_F(Referee, GameToItsNormalEnd) {
    Fake_channel one, two;
    auto done1 = connect(one);
    auto done2 = connect(two);
    auto loop = Server::compute_next_solution(g, 0);
    one.feed_line("a");
    two.feed_line("b");
    drain();
    std::string first_piece =
        machine_text(Communication::Client_to_server::Move::sexp_of_t({piece(1, "a")}));
    one.feed_line(first_piece);
    two.feed_line("()");
    drain();
    // Starts at 1 because the first moves have been sent above. The limit of 10 ends the loop if
    // the game does not finish.
    int turns = 1;
    while (!g->result.has_value() && turns < 10) {
        one.feed_line("()");
        two.feed_line("()");
        drain();
        ++turns;
    }
    EXPECT_EQ(turns, 4);
    // Five lines for four turns: the initial state, the states after the first three turns, and
    // the result in place of a fourth state.
    ASSERT_EQ(one.sent.size(), 5u);
    EXPECT_EQ(one.sent, two.sent);
    EXPECT_EQ(one.sent[0], initial_line());
    EXPECT_NE(one.sent[1].find("(time 1))"), std::string::npos);
    EXPECT_EQ(one.sent.back(), "(Team1_wins Normal_victory)");
    EXPECT_TRUE(Deferred::is_determined(loop));
    EXPECT_TRUE(Deferred::is_determined(done1));
    EXPECT_TRUE(Deferred::is_determined(done2));
    // Team 1 ends with 3, as many as the board has nodes, and has used one piece of its allowance
    // of 3. Empty moves cost nothing.
    EXPECT_EQ(*g->scores.team1, 3);
    EXPECT_EQ(*g->chomplets_left.team1, 2);
    // Asked for after the end, the next solution is there at once and is the final state, so
    // nobody waits for a turn that will not come.
    EXPECT_EQ(*Deferred::peek(Server::next_solution(g)), g->state);
}

TEST_F(Referee, DelayIsNotChargedToTheTeams) {
    Fake_channel one, two;
    connect(one);
    connect(two);
    Server::compute_next_solution(g, 5.0);
    one.feed_line("a");
    two.feed_line("b");
    drain();
    // Both teams think for 2 s, and the delay of 5 s starts when their moves are in. At 4.9 s more
    // only the initial state has been sent; the last 0.1 s releases the next one. Team 1 has then
    // paid 2 s of its 120, leaving 118, and nothing for the delay.
    advance(2.0);
    one.feed_line("()");
    // A piece on the board keeps the game going; two empty moves would tie it in the first turn.
    two.feed_line(machine_text(Communication::Client_to_server::Move::sexp_of_t({piece(3, "b")})));
    drain();
    advance(4.9);
    EXPECT_EQ(one.sent.size(), 1u);
    advance(0.1);
    drain();
    EXPECT_EQ(one.sent.size(), 2u);
    EXPECT_EQ(plinth::Span::to_sec(*g->time_remaining.team1), 118.0);
    finish(one, two, 5.0);
}

// Each case: what each team does in its first turn, and the lines each team ends up with
// after the initial state.
TEST_F(Referee, PlayersBreakingTheRules) {
    struct row {
        const char* name;
        std::optional<Line_channel::received> line1;  // none: silent
        std::optional<Line_channel::received> line2;
        bool writes_fail2;
        std::vector<std::string> after1;
        std::vector<std::string> after2;
    };
    using L = Line_channel::Line;
    const std::vector<std::string> t2_wins{"(Team2_wins Time_violation)"};
    const std::vector<std::string> t1_wins{"(Team1_wins Time_violation)"};
    std::string wrong =
        machine_text(Communication::Client_to_server::Move::sexp_of_t({piece(1, "b")}));
    // Four pieces against the allowance of 3 that connect() gives by default.
    std::string too_many = machine_text(Communication::Client_to_server::Move::sexp_of_t(
        {piece(1, "a"), piece(2, "a"), piece(3, "a"), piece(1, "a")}));
    // Node 9 is not on the board, but the name and the count are right, so no rule is broken. The
    // piece is lost in the step, nothing is alive and the game is a tie.
    std::string off_board = machine_text(Communication::Client_to_server::Move::sexp_of_t(
        {Chomplet::t{Graph::Node::create(9, 30, 30), Up, {Up}, "a"}}));
    std::vector<row> rows{
        {"garbage", L{"garbage here"}, L{"()"}, false, t2_wins, t2_wins},
        {"a name where a move is due", L{"a"}, L{"()"}, false, t2_wins, t2_wins},
        {"carriage return", L{"()\r"}, L{"()"}, false, t2_wins, t2_wins},
        {"too long", Line_channel::Too_long{}, L{"()"}, false, t2_wins, t2_wins},
        {"disconnect", Line_channel::Eof{}, L{"()"}, false, t2_wins, t2_wins},
        {"both time out", std::nullopt, std::nullopt, false, {"Tie"}, {"Tie"}},
        {"team 1 times out", std::nullopt, L{"()"}, false, t2_wins, t2_wins},
        {"team 2 cannot be written to", L{"()"}, std::nullopt, true, t1_wins, {}},
        {"wrong team name",
         L{wrong},
         L{"()"},
         false,
         {"(Team2_wins Incorrect_team_name_on_chomplets)"},
         {"(Team2_wins Incorrect_team_name_on_chomplets)"}},
        {"too many pieces",
         L{too_many},
         L{"()"},
         false,
         {"(Team2_wins Too_many_chomplets)"},
         {"(Team2_wins Too_many_chomplets)"}},
        {"a piece off the board dies at once", L{off_board}, L{"()"}, false, {"Tie"}, {"Tie"}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        // The framework calls SetUp once per test, so the rows call it themselves to start each
        // with a fresh kernel, untouched by the time the row before it used up.
        SetUp();
        g = Server::create(initial);
        Fake_channel one, two;
        auto done1 = connect(one);
        auto done2 = connect(two);
        Server::compute_next_solution(g, 0);
        // Set before the logins, so that even the initial state fails to reach team 2 and its list
        // of lines stays empty.
        two.writes_fail = r.writes_fail2;
        one.feed_line("a");
        two.feed_line("b");
        drain();
        if (r.line1) {
            one.feed(*r.line1);
        }
        if (r.line2) {
            two.feed(*r.line2);
        }
        // Lines that were fed are read before the clock moves, so those moves cost no time. The
        // 120 s that follow use up the whole clock of a team that stayed silent.
        drain();
        advance(120.0);
        drain();
        // Stops here on an empty list, as begin() + 1 below needs at least the initial state.
        ASSERT_FALSE(one.sent.empty());
        EXPECT_EQ(std::vector<std::string>(one.sent.begin() + 1, one.sent.end()), r.after1);
        if (r.writes_fail2) {
            EXPECT_TRUE(two.sent.empty());
        } else {
            EXPECT_EQ(std::vector<std::string>(two.sent.begin() + 1, two.sent.end()), r.after2);
        }
        EXPECT_TRUE(g->result.has_value());
        // Both connections must end whatever the fault was, even the one that could not be written
        // to.
        EXPECT_TRUE(Deferred::is_determined(done1));
        EXPECT_TRUE(Deferred::is_determined(done2));
    }
}

// A bad login frees the place and leaves the team's channel (and its log) unopened.
TEST_F(Referee, BadLoginsFreeThePlaceAndLateConnectionsGetNone) {
    struct row {
        const char* name;
        std::optional<Line_channel::received> line;  // none: silent past the deadline
    };
    std::vector<row> rows{{"a list", Line_channel::Line{"(a b)"}},
                          {"garbage", Line_channel::Line{"a b"}},
                          {"carriage return", Line_channel::Line{"a\r"}},
                          {"too long", Line_channel::Too_long{}},
                          {"a name over 64 bytes", Line_channel::Line{std::string(65, 'n')}},
                          {"disconnect", Line_channel::Eof{}},
                          {"silent", std::nullopt}};
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        SetUp();
        g = Server::create(initial);
        // SetUp does not empty this list, which would otherwise carry the teams of the row before.
        opened.clear();
        Fake_channel bad, one, two, late;
        Server::compute_next_solution(g, 0);
        // The bad player connects first and so holds team 1's place. That `one` is later opened as
        // Team1 shows the place was given back.
        auto gone = connect(bad);
        if (r.line.has_value()) {
            bad.feed(*r.line);
        }
        drain();
        // A bad line or an end of stream closes the connection before any time passes; only the
        // silent player lasts until the login deadline.
        EXPECT_EQ(Deferred::is_determined(gone), r.line.has_value());
        advance(login_timeout);
        drain();
        EXPECT_TRUE(Deferred::is_determined(gone));
        EXPECT_TRUE(bad.sent.empty());
        connect(one);
        connect(two);
        one.feed_line("a");
        two.feed_line("b");
        drain();
        // With both places taken the connection is refused within the call, with no drain needed,
        // and without a read or a line sent.
        auto refused = connect(late);
        EXPECT_TRUE(Deferred::is_determined(refused));
        EXPECT_EQ(opened, (std::vector<Team::t>{Team1, Team2}));
        EXPECT_EQ(g->names.team1, "a");
        EXPECT_EQ(late.reads, 0);
        EXPECT_TRUE(late.sent.empty());
        finish(one, two);
    }
}

// A team channel that cannot be opened fails the connection and frees its place.
TEST_F(Referee, AChannelThatCannotBeOpenedFreesThePlace) {
    Fake_channel bad, one, two;
    Server::compute_next_solution(g, 0);
    // The monitor turns an exception raised while the connection is handled into an error value,
    // which the test can then look at.
    auto failed = nimbic::Monitor::try_with([this, &bad] {
        return Server::handle_connection(g, 3, login_timeout, bad.channel(),
                                         [](Team::t) -> Deferred::t<Line_channel::t> {
                                             throw parenlib::Failure("cannot open");
                                         });
    });
    // The name itself is valid, so the failure can come only from opening the team's channel.
    bad.feed_line("a");
    drain();
    ASSERT_TRUE(Deferred::is_determined(failed));
    EXPECT_THAT(Deferred::peek(failed), testing::Optional(IsError()));
    connect(one);
    connect(two);
    one.feed_line("a");
    two.feed_line("b");
    drain();
    // The failing callback records nothing, so the list holds just the two good logins, with Team1
    // given out again.
    EXPECT_EQ(opened, (std::vector<Team::t>{Team1, Team2}));
    finish(one, two);
}

}  // namespace
}  // namespace varadezoz_aro
