/*
 * Checks how a turn of the game is settled on small boards. A turn moves the living pieces,
 * settles collisions, records the nodes reached, and only then places the new pieces, so most
 * cases here depend on that order. The helpers build boards and pieces whose first move is known,
 * and `state_of` unwraps a turn's outcome whether or not the game ended. Ties between new pieces
 * draw from the library's default random state, which has to be seeded or restored before the call
 * being checked. The last test compares the whole turn with its single steps over random games.
 */
#include "game/solution.hpp"

#include <gtest/gtest.h>

#include "base/plinth/lib/lists/plinth_list.hpp"
#include "base/plinth/lib/lists/plinth_random.hpp"
#include "base/sexp/core/printer.hpp"
#include "base/sexp/core/reader.hpp"
#include "game/test/test_util.hpp"

namespace varadezoz_aro {
namespace {

using D = Direction::t;
using Node = Graph::Node::t;
using Chomplet::t;
namespace Random = plinth::Plinth_random;
using test::raised;

// A 3-by-3 grid, node id y*3+x, joined to its horizontal and vertical neighbours.
Graph::t grid() {
    // Nodes are pushed in id order, so a node's index equals its id. Each pair of neighbours gets
    // one edge, written from the smaller id, and pieces still cross it both ways: the collision
    // test moves a piece left from id 5 to id 4.
    Graph::t g;
    for (int64_t y = 0; y < 3; ++y) {
        for (int64_t x = 0; x < 3; ++x) {
            g.nodes.push_back(Graph::Node::create(y * 3 + x, x, y));
            if (x > 0) {
                g.edges.push_back(Graph::Edge::create(y * 3 + x - 1, y * 3 + x));
            }
            if (y > 0) {
                g.edges.push_back(Graph::Edge::create((y - 1) * 3 + x, y * 3 + x));
            }
        }
    }
    return g;
}

// The id formula has to stay the same as in `grid()`, since tests compare these nodes with the
// ones pieces reach.
Node at(int64_t x, int64_t y) {
    return Graph::Node::create(y * 3 + x, x, y);
}

// A piece at (x, y) whose next move tries `first` before anything else.
t heading(int64_t x, int64_t y, D first, const std::string& team = "alpha") {
    // `create` takes the last entry of the precedence as the last direction, so the search begins
    // at the head. The remaining directions follow in the order of `Direction::all()`, without
    // repeating `first`.
    std::vector<D> precedence{first};
    for (D d : Direction::all()) {
        if (d != first) {
            precedence.push_back(d);
        }
    }
    return Chomplet::create(at(x, y), precedence, team);
}

// The pieces are put in directly, bypassing `add_chomplets`: their starting nodes are not eaten
// and score nothing, and pieces sharing a node are not settled.
Solution::t with_living(std::vector<t> living) {
    Solution::t s = Solution::create(grid());
    s.living_chomplets = std::move(living);
    return s;
}

// Both alternatives carry a `state`, so one generic visitor serves for a finished and a continuing
// game.
Solution::t state_of(const Solution::step_outcome& o) {
    return std::visit([](const auto& x) { return x.state; }, o);
}

TEST(Chomplet, SearchOrderRotatesPrecedence) {
    struct row {
        std::vector<D> precedence;
        D last;
        std::vector<D> expected;
    };
    // The search starts just after the last direction and wraps round: after Left, {Up, Left,
    // Down, Right} gives Down, Right, Up, Left, so the direction just used comes last. The result
    // is as long as the precedence, not always four. With Up listed twice it is no plain rotation
    // from the head: the two Ups end up at opposite ends.
    const row rows[] = {
        {{D::Up, D::Left, D::Down, D::Right}, D::Left, {D::Down, D::Right, D::Up, D::Left}},
        {{D::Up, D::Left, D::Down, D::Right}, D::Right, {D::Up, D::Left, D::Down, D::Right}},
        {{D::Up}, D::Up, {D::Up}},
        {{D::Up, D::Up, D::Left, D::Down, D::Right},
         D::Right,
         {D::Up, D::Left, D::Down, D::Right, D::Up}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.expected.size());
        EXPECT_EQ(Chomplet::next_four_directions(t{at(0, 0), r.last, r.precedence, "a"}),
                  r.expected);
    }
    // A last direction missing from the precedence gives the search no starting point, and the
    // call raises instead of choosing one.
    EXPECT_EQ(raised([] {
                  Chomplet::next_four_directions(t{at(0, 0), D::Up, {D::Left}, "a"});
              }),
              "\"Option.value_exn None\"");
}

// The last direction becomes the precedence's final entry, here Down, so that the wrap-round
// search begins with Left. An empty precedence has no head and raises. Team names are compared
// with regard to case.
TEST(Chomplet, CreateStartsTheSearchAtThePrecedenceHead) {
    t c = Chomplet::create(at(1, 1), {D::Left, D::Up, D::Right, D::Down}, "alpha");
    EXPECT_EQ(c.last_direction, D::Down);
    EXPECT_EQ(Chomplet::next_four_directions(c).front(), D::Left);
    EXPECT_EQ(raised([] { Chomplet::create(at(1, 1), {}, "alpha"); }), "(Failure hd)");
    EXPECT_TRUE(Chomplet::validate(c, "alpha"));
    EXPECT_FALSE(Chomplet::validate(c, "Alpha"));
}

TEST(Chomplet, TextFormIsTheRecordInFieldOrder) {
    const t c{Graph::Node::create(12, 3, 4), D::Down, {D::Left, D::Up, D::Right, D::Down}, "alpha"};
    const std::string text = "((current_node((id 12)(loc((x 3)(y 4)))))(last_direction Down)"
                             "(precedence(Left Up Right Down))(player alpha))";
    EXPECT_EQ(parenlib::Sexp::to_string_mach(Chomplet::sexp_of_t(c)), text);
    EXPECT_EQ(Chomplet::t_of_sexp(parenlib::Sexp::of_string(text)), c);
    // Reading accepts fields in any order, nested ones included, and direction names in lower
    // case, whereas writing has one fixed form.
    EXPECT_EQ(Chomplet::t_of_sexp(parenlib::Sexp::of_string(
                  "((player alpha)(precedence(left up right down))(last_direction down)"
                  "(current_node((loc((y 4)(x 3)))(id 12))))")),
              c);
}

TEST(Solution, TextFormRoundTrips) {
    Solution::t s = Solution::create(grid());
    s = Solution::add_chomplets(s, {heading(0, 0, D::Up)});
    s = state_of(Solution::time_step(s, {}, {}));
    const std::string text = parenlib::Sexp::to_string_mach(Solution::sexp_of_t(s));
    // The piece eats node 0 when placed, then moves up to node 3. Newly eaten nodes go to the
    // front of the list, so id 3 is written before id 0.
    EXPECT_NE(text.find("(eaten_nodes((((id 3)(loc((x 0)(y 1))))alpha)(((id 0)(loc((x 0)(y "
                        "0))))alpha)))(time 1))"),
              std::string::npos)
        << text;
    EXPECT_EQ(Solution::t_of_sexp(parenlib::Sexp::of_string(text)), s);
}

// The clock advances even on the turn that ends the game, hence time 1 and not 0.
TEST(Solution, FirstTurnWithoutPiecesEndsTheGame) {
    auto outcome = Solution::time_step(Solution::create(grid()), {}, {});
    ASSERT_TRUE(std::holds_alternative<Solution::Game_over>(outcome));
    EXPECT_EQ(Solution::time(state_of(outcome)), 1);
}

// New pieces are placed after the move step, so this one eats (1, 1) and stays there for its first
// turn. On the next turn it goes up, which means towards larger y, to (1, 2).
TEST(Solution, NewPiecesEatAndMoveFromTheNextStep) {
    Solution::t s =
        state_of(Solution::time_step(Solution::create(grid()), {heading(1, 1, D::Up)}, {}));
    ASSERT_EQ(s.living_chomplets.size(), 1u);
    EXPECT_EQ(s.living_chomplets[0].current_node, at(1, 1));
    EXPECT_EQ(Solution::eaten_nodes(s), std::vector{at(1, 1)});

    auto next = Solution::time_step(s, {}, {});
    ASSERT_TRUE(std::holds_alternative<Solution::Continue>(next));
    Solution::t s2 = state_of(next);
    EXPECT_EQ(s2.living_chomplets[0].current_node, at(1, 2));
    EXPECT_EQ(s2.living_chomplets[0].last_direction, D::Up);
    // Eaten nodes are listed latest first, while the uneaten ones below keep the board's own
    // order.
    EXPECT_EQ(Solution::eaten_nodes(s2), (std::vector{at(1, 2), at(1, 1)}));
    EXPECT_EQ(Solution::score(s2, "alpha"), 2);
    EXPECT_EQ(Solution::score(s2, "ALPHA"), 0);
    EXPECT_EQ(Solution::uneaten_nodes(s2),
              (std::vector{at(0, 0), at(1, 0), at(2, 0), at(0, 1), at(2, 1), at(0, 2), at(2, 2)}));
}

// Nodes 2 and 3 both lie to the left of node 1. The direction ignores distance, so the edge list
// decides: the edge 1-3 stands first and the piece jumps to x = 0, past the nearer node at x = 1.
TEST(Solution, PieceTakesTheFirstEdgeAmongEqualDirections) {
    Graph::t g{
        {Graph::Node::create(1, 2, 1), Graph::Node::create(2, 1, 1), Graph::Node::create(3, 0, 1)},
        {Graph::Edge::create(1, 3), Graph::Edge::create(1, 2)}};
    Solution::t s = Solution::create(g);
    t c = Chomplet::create(g.nodes[0], {D::Left, D::Up, D::Down, D::Right}, "a");
    auto moved = Solution::move_chomplet(s, c);
    ASSERT_TRUE(std::holds_alternative<Chomplet::Living>(moved));
    EXPECT_EQ(std::get<Chomplet::Living>(moved).chomplet.current_node, g.nodes[2]);
}

// Both neighbours of the corner are taken, so no direction is open. The dead piece is recorded
// just as it stood, with its node and last direction unchanged.
TEST(Solution, PieceWithEveryNeighbourEatenDies) {
    Solution::t s = with_living({heading(0, 0, D::Up)});
    s.eaten_nodes = {{at(1, 0), "beta"}, {at(0, 1), "beta"}};
    Solution::t after = state_of(Solution::time_step(s, {}, {}));
    EXPECT_TRUE(after.living_chomplets.empty());
    EXPECT_EQ(after.dead_chomplets, std::vector{heading(0, 0, D::Up)});
    EXPECT_EQ(Solution::score(after, "alpha"), 0);
}

// A piece arriving by Up survives wherever it stands in the list. Between Down and Right the list
// order decides instead, and the later piece wins, so reordering the living pieces can change the
// result of a turn.
TEST(Solution, CollisionsAreSettledByArrivalDirection) {
    // Every piece below moves onto the centre (1, 1).
    const t up = heading(1, 0, D::Up, "alpha");
    const t left = heading(2, 1, D::Left, "beta");
    const t down = heading(1, 2, D::Down, "alpha");
    const t right = heading(0, 1, D::Right, "beta");
    struct row {
        const char* name;
        std::vector<t> living;
        D survivor_arrived;
        const char* survivor_team;
    };
    const row rows[] = {
        {"up beats left", {up, left}, D::Up, "alpha"},
        {"up beats left in either order", {left, up}, D::Up, "alpha"},
        {"down and right: the later one wins", {down, right}, D::Right, "beta"},
        {"right and down: the later one wins", {right, down}, D::Down, "alpha"},
        {"three pieces: up first", {left, down, up}, D::Up, "alpha"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        Solution::t after = state_of(Solution::time_step(with_living(r.living), {}, {}));
        ASSERT_EQ(after.living_chomplets.size(), 1u);
        EXPECT_EQ(after.living_chomplets[0].last_direction, r.survivor_arrived);
        EXPECT_EQ(after.living_chomplets[0].current_node, at(1, 1));
        EXPECT_EQ(after.dead_chomplets.size(), r.living.size() - 1);
        // Collisions are settled before nodes are recorded, so the centre is eaten once, by the
        // survivor's team. The starting nodes are missing because `with_living` does not eat them.
        EXPECT_EQ(after.eaten_nodes,
                  (std::vector<std::pair<Node, Player::t>>{{at(1, 1), r.survivor_team}}));
    }
}

TEST(Solution, TwoNewPiecesOnOneNodeAreSettledByOneDraw) {
    const t a = heading(1, 1, D::Up, "alpha");
    const t b = heading(1, 1, D::Left, "beta");
    // The first member wins when the float draw is below 0.5, that is when the third step of
    // the seeded generator is below 2^29.
    const bool first_member_wins[16] = {false, false, false, true, true, false, false, false,
                                        false, false, true,  true, true, false, false, true};
    for (int64_t seed = 0; seed < 16; ++seed) {
        SCOPED_TRACE(seed);
        // The tie draws from the default random state, so the seed has to be set right before the
        // pieces are added.
        Random::init(seed);
        Solution::t s = Solution::add_chomplets(Solution::create(grid()), {a, b});
        // Members come latest first: b, then a.
        const t& winner = first_member_wins[seed] ? b : a;
        const t& loser = first_member_wins[seed] ? a : b;
        EXPECT_EQ(s.living_chomplets, std::vector{winner});
        EXPECT_EQ(s.dead_chomplets, std::vector{loser});
        EXPECT_EQ(Solution::score(s, winner.player), 1);
    }
}

TEST(Solution, ThreeNewPiecesOnOneNodeLeaveOneDrawnSurvivor) {
    const std::vector<t> pieces{heading(1, 1, D::Up, "a"), heading(1, 1, D::Left, "b"),
                                heading(1, 1, D::Down, "c")};
    // The members are the pieces in reverse, as each added piece goes to the front. Seed 0 draws
    // member 2, the piece of team "a"; c and then b are killed, which leaves the dead list as b,
    // c.
    const std::vector<t> members{pieces[2], pieces[1], pieces[0]};
    // The first step of the seeded generator modulo 3 (no step is discarded for bound 3).
    const std::size_t drawn_member[32] = {2, 1, 1, 0, 0, 0, 0, 0, 1, 1, 0, 1, 0, 0, 0, 2,
                                          2, 0, 2, 2, 0, 1, 2, 1, 1, 0, 0, 1, 1, 0, 0, 0};
    for (int64_t seed = 0; seed < 32; ++seed) {
        SCOPED_TRACE(seed);
        const std::size_t drawn = drawn_member[seed];
        Random::init(seed);
        Solution::t s = Solution::add_chomplets(Solution::create(grid()), pieces);
        EXPECT_EQ(s.living_chomplets, std::vector{members[drawn]});
        std::vector<t> killed;
        for (std::size_t i = 0; i < 3; ++i) {
            if (i != drawn) {
                killed.push_back(members[i]);
            }
        }
        // Killed in member order, each prepended to the dead pieces.
        EXPECT_EQ(s.dead_chomplets, (std::vector{killed[1], killed[0]}));
        EXPECT_EQ(s.eaten_nodes.size(), 1u);
    }
}

// The living piece reaches the centre and eats it before new pieces are placed. The late piece
// therefore lands on an eaten node and dies outright, with no draw between the two, and the node
// stays with "alpha".
TEST(Solution, NewPieceOnANodeJustReachedDies) {
    Solution::t s = with_living({heading(1, 0, D::Up, "alpha")});
    const t late = heading(1, 1, D::Left, "beta");
    Solution::t after = state_of(Solution::time_step(s, {}, {late}));
    EXPECT_EQ(after.dead_chomplets, std::vector{late});
    EXPECT_EQ(after.eaten_nodes, (std::vector<std::pair<Node, Player::t>>{{at(1, 1), "alpha"}}));
}

// Each piece is unable to move for a different reason: its node is not on the board, its last
// direction is not in its precedence, or its precedence is empty. The last two are built field by
// field, because `create` derives the last direction itself and raises on an empty list. Checking
// at placement keeps them from eating a node, and keeps the search from raising on a later turn.
TEST(Solution, PiecesThatCouldNeverMoveDieWhenPlaced) {
    const t off_board = Chomplet::create(Graph::Node::create(99, 15, 5), Direction::all(), "a");
    const t bad_last{at(0, 0), D::Right, {D::Up, D::Left}, "a"};
    const t no_precedence{at(2, 2), D::Up, {}, "a"};
    for (const t& c : {off_board, bad_last, no_precedence}) {
        SCOPED_TRACE(parenlib::Sexp::to_string_mach(Chomplet::sexp_of_t(c)));
        auto outcome = Solution::time_step(Solution::create(grid()), {c}, {});
        ASSERT_TRUE(std::holds_alternative<Solution::Game_over>(outcome));
        Solution::t s = state_of(outcome);
        EXPECT_EQ(s.dead_chomplets, std::vector{c});
        EXPECT_TRUE(s.eaten_nodes.empty());
        EXPECT_EQ(Solution::score(s, "a"), 0);
    }
}

// Pieces have no identity beyond their field values. Replacing one changes both equal copies, and
// killing one removes both but adds a single entry to the dead.
TEST(Solution, EqualPiecesAreOnePiece) {
    const t c = heading(0, 0, D::Up);
    const t moved = heading(0, 1, D::Up);
    Solution::t s = with_living({c, heading(2, 2, D::Up), c});
    EXPECT_EQ(Solution::replace_living_chomplet(s, c, moved).living_chomplets,
              (std::vector{moved, heading(2, 2, D::Up), moved}));
    Solution::t killed = Solution::kill_chomplet(s, c);
    EXPECT_EQ(killed.living_chomplets, std::vector{heading(2, 2, D::Up)});
    EXPECT_EQ(killed.dead_chomplets, std::vector{c});
}

// The time step against its steps made one after another, over random games on boards with
// repeated edges, self-loops, repeated ids and pieces off the board or on eaten nodes.
TEST(Solution, TimeStepIsItsStepsInOrder) {
    // The expected turn is spelt out step by step. Nodes are recorded before the new pieces are
    // added, so that arrivals own them first, and the time goes up before the check for living
    // pieces, so a finished game carries the new time too.
    auto by_steps = [](const Solution::t& s, const std::vector<t>& team1,
                       const std::vector<t>& team2) -> Solution::step_outcome {
        Solution::t next =
            Solution::record_eaten_nodes(Solution::resolve_collisions(Solution::move_chomplets(s)));
        next = Solution::add_chomplets(next, plinth::List::append(team1, team2));
        next.time += 1;
        if (next.living_chomplets.empty()) {
            return Solution::Game_over{next};
        }
        return Solution::Continue{next};
    };
    // Ids 1 and 2 each occur twice, id 2 at two different places. The pair 2-3 is joined in both
    // directions, node 3 is joined to itself, and 1-3 runs past node 2 in the same direction as
    // 1-2.
    Graph::t odd{{Graph::Node::create(1, 0, 0), Graph::Node::create(2, 1, 0),
                  Graph::Node::create(2, 1, 1), Graph::Node::create(3, 2, 0),
                  Graph::Node::create(1, 0, 0)},
                 {Graph::Edge::create(1, 2), Graph::Edge::create(2, 3), Graph::Edge::create(3, 2),
                  Graph::Edge::create(3, 3), Graph::Edge::create(1, 3)}};
    for (const Graph::t& board : {grid(), odd}) {
        // Boards and pieces draw from a generator of their own with a fixed seed. The games are
        // thus the same on each run, and building pieces does not disturb the default state that
        // the turns draw from.
        Random::State::t draws = Random::State::make({7});
        auto pieces = [&](const std::string& team) {
            std::vector<t> out;
            for (int64_t n = Random::State::int_(draws, 4); n > 0; --n) {
                // A team gets zero to three pieces a turn, and about one in ten stands on node 99,
                // which neither board has.
                Node node = Random::State::int_(draws, 10) == 0
                                ? Graph::Node::create(99, 9, 9)
                                : board.nodes[static_cast<size_t>(Random::State::int_(
                                      draws, static_cast<int64_t>(board.nodes.size())))];
                out.push_back(
                    Chomplet::create(node, plinth::List::permute(Direction::all(), draws), team));
            }
            return out;
        };
        for (int game = 0; game < 20; ++game) {
            Solution::t s = Solution::create(board);
            for (bool over = false; !over && s.time < 40;) {
                std::vector<t> team1 = pieces("alpha");
                // In odd-numbered games both teams use the same name, so pieces from the two sides
                // can be equal.
                std::vector<t> team2 = pieces(game % 2 == 0 ? "beta" : "alpha");
                // Both computations may draw for ties, and the first one advances the default
                // state. Restoring the copy before the second gives it the same numbers; without
                // it the two would differ by chance.
                Random::State::t before = Random::State::copy(Random::State::default_());
                Solution::step_outcome expected = by_steps(s, team1, team2);
                Random::set_state(before);
                Solution::step_outcome got = Solution::time_step(s, team1, team2);
                // The index tells a finished game from a continuing one, which comparing the
                // states alone would not.
                ASSERT_EQ(got.index(), expected.index()) << "turn " << s.time;
                ASSERT_EQ(state_of(got), state_of(expected)) << "turn " << s.time;
                over = got.index() == 1;
                s = state_of(got);
            }
        }
    }
}

}  // namespace
}  // namespace varadezoz_aro
