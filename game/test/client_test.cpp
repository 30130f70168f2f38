// The random player: the pieces it places and its side of a game.

#include "game/client.hpp"

#include <algorithm>

#include <gtest/gtest.h>

#include "base/plinth/lib/lists/plinth_random.hpp"
#include "base/sexp/printer.hpp"
#include "concurrency/kernel/test/kernel_test_util.hpp"
#include "game/test/fake_channel.hpp"

namespace varadezoz_aro {
namespace {

namespace Deferred = nimbic::Deferred;

const Graph::t client_board{
    {Graph::Node::create(1, 0, 0), Graph::Node::create(2, 1, 0), Graph::Node::create(3, 2, 0)}, {}};

TEST(Client, PiecesToAdd) {
    plinth::Plinth_random::init(7);
    Solution::t s = Solution::create(client_board);
    s.eaten_nodes = {{client_board.nodes[0], "x"}, {client_board.nodes[2], "y"}};
    EXPECT_TRUE(Client::chomplets_to_add(s, 0, "me").empty());
    for (int i = 0; i < 20; ++i) {
        std::vector<Chomplet::t> added = Client::chomplets_to_add(s, 1, "me");
        ASSERT_EQ(added.size(), 1u);
        const Chomplet::t& c = added[0];
        EXPECT_EQ(c.current_node, client_board.nodes[1]);
        EXPECT_EQ(c.player, "me");
        EXPECT_EQ(c.last_direction, c.precedence.back());
        std::vector<Direction::t> sorted = c.precedence;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(sorted, Direction::all());
    }
    EXPECT_EQ(Client::chomplets_to_add(s, 5, "me").size(), 1u);
    s.eaten_nodes.push_back({client_board.nodes[1], "me"});
    EXPECT_TRUE(Client::chomplets_to_add(s, 1, "me").empty());
}

class Client_play : public nimbic::test::kernel {};

TEST_F(Client_play, PlaysUntilTheResult) {
    test::Fake_channel server;
    std::string state =
        parenlib::Sexp::to_string_mach(Solution::sexp_of_t(Solution::create(client_board)));
    auto played = Client::play_on(server.channel(), "me", 1, 2.0);
    server.feed_line(state);
    drain();
    EXPECT_EQ(server.sent, std::vector<std::string>{"me"});
    advance(1.9);
    EXPECT_EQ(server.sent.size(), 1u);
    advance(0.1);
    drain();
    ASSERT_EQ(server.sent.size(), 2u);
    EXPECT_EQ(server.sent[1].substr(0, 17), "(((current_node((");
    server.feed_line(state);
    drain();
    advance(2.0);
    drain();
    ASSERT_EQ(server.sent.size(), 3u);
    // Its one piece is placed: an empty move, though a node is free.
    EXPECT_EQ(server.sent[2], "()");
    server.feed_line("(Team2_wins Normal_victory)");
    drain();
    ASSERT_TRUE(Deferred::is_determined(played));
    EXPECT_EQ(
        parenlib::Sexp::to_string_mach(Communication::Result::sexp_of_t(*Deferred::peek(played))),
        "(Team2_wins Normal_victory)");
    EXPECT_EQ(server.sent.size(), 3u);
}

}  // namespace
}  // namespace varadezoz_aro
