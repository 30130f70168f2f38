// The random player: the pieces it places and its side of a game.

#include "game/client.hpp"

#include <algorithm>
#include <cstdio>
#include <thread>

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "base/plinth/lib/core/plinth_printf.hpp"
#include "base/plinth/lib/lists/plinth_random.hpp"
#include "base/sexp/core/conv.hpp"
#include "base/sexp/core/printer.hpp"
#include "concurrency/kernel/core/monitor.hpp"
#include "concurrency/kernel/core/test/kernel_test_util.hpp"
#include "concurrency/unix/scheduler/nimbic_scheduler.hpp"
#include "game/client_play.hpp"
#include "game/test/fake_channel.hpp"

namespace varadezoz_aro {
namespace {

namespace Deferred = nimbic::Deferred;

// Three nodes in a row and no edges. The tests need only free and eaten nodes, so nothing here has
// to be able to move.
const Graph::t client_board{
    {Graph::Node::create(1, 0, 0), Graph::Node::create(2, 1, 0), Graph::Node::create(3, 2, 0)}, {}};

TEST(Client, PiecesToAdd) {
    plinth::Plinth_random::init(7);
    Solution::t s = Solution::create(client_board);
    // Eating both ends leaves the middle node as the only free one, so the place of a new piece is
    // known although the choice is random.
    s.eaten_nodes = {{client_board.nodes[0], "x"}, {client_board.nodes[2], "y"}};
    EXPECT_TRUE(Client::chomplets_to_add(s, 0, "me").empty());
    // The order of directions is drawn at random, so the properties are checked over twenty draws
    // instead of against one fixed piece.
    for (int i = 0; i < 20; ++i) {
        std::vector<Chomplet::t> added = Client::chomplets_to_add(s, 1, "me");
        ASSERT_EQ(added.size(), 1u);
        const Chomplet::t& c = added[0];
        EXPECT_EQ(c.current_node, client_board.nodes[1]);
        EXPECT_EQ(c.player, "me");
        EXPECT_EQ(c.last_direction, c.precedence.back());
        // Sorting a copy and comparing it with the full list shows that each direction occurs
        // exactly once. This relies on Direction::all() being in ascending order.
        std::vector<Direction::t> sorted = c.precedence;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(sorted, Direction::all());
    }
    // Five pieces are asked for but one node is free: the free nodes cap the count.
    EXPECT_EQ(Client::chomplets_to_add(s, 5, "me").size(), 1u);
    s.eaten_nodes.push_back({client_board.nodes[1], "me"});
    EXPECT_TRUE(Client::chomplets_to_add(s, 1, "me").empty());
}

class Client_play : public nimbic::test::kernel {};

TEST_F(Client_play, PlaysUntilTheResult) {
    test::Fake_channel server;
    std::string state =
        parenlib::Sexp::to_string_mach(Solution::sexp_of_t(Solution::create(client_board)));
    // One piece to place and 2 seconds for each move. The state fed next is buffered for the
    // client, whose first line out is its team name.
    auto played = Client::play_on(server.channel(), "me", 1, 2.0);
    server.feed_line(state);
    drain();
    EXPECT_EQ(server.sent, std::vector<std::string>{"me"});
    // 1.9 seconds is just short of the move time, so only the name has gone out; the further 0.1
    // reaches 2.0 and releases the move.
    advance(1.9);
    EXPECT_EQ(server.sent.size(), 1u);
    advance(0.1);
    drain();
    ASSERT_EQ(server.sent.size(), 2u);
    // Only the first 17 characters are fixed. The node and the precedence that follow are random.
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

TEST_F(Client_play, KeepMovingFromAStateOrTheResult) {
    using Communication::Client_to_server::server_line_of_text;
    test::Fake_channel server;
    // The line passed in is already a result, so the game is over before any move: nothing is sent
    // although one piece is still to be placed.
    auto over = Client::keep_moving(server.channel(), "me", 0, server_line_of_text("Tie"), 1);
    drain();
    ASSERT_TRUE(Deferred::is_determined(over));
    EXPECT_TRUE(server.sent.empty());

    // With no pieces left to place, a state is still answered, by the empty move.
    auto played = Client::keep_moving(server.channel(), "me", 0, Solution::create(client_board), 0);
    drain();
    advance(0);
    drain();
    EXPECT_EQ(server.sent, std::vector<std::string>{"()"});
    server.feed_line("(Team1_wins Normal_victory)");
    drain();
    ASSERT_TRUE(Deferred::is_determined(played));
    EXPECT_EQ(
        parenlib::Sexp::to_string_mach(Communication::Result::sexp_of_t(*Deferred::peek(played))),
        "(Team1_wins Normal_victory)");
}

// A server whose first state, on a board of 30,000 nodes, is longer than the bound on the
// lines the server reads; after the client's move it sends the result. The port it listens on.
int64_t serve_one_long_state() {
    int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(listener, 1);
    // The port was left at 0 in the address, so the system picked a free one at bind; getsockname
    // reads it back.
    socklen_t len = sizeof a;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len);
    Graph::t board;
    // Nodes fill rows of 20: node 41 lies at (1, 2), and 30,000 nodes make 1,500 rows.
    for (int64_t i = 0; i < 30'000; ++i) {
        board.nodes.push_back(Graph::Node::create(i, i % 20, i / 20));
    }
    std::string state = Communication::Server_to_client::state_line(Solution::create(board));
    // Guards the premise of the test: if the state fitted within the bound, a successful read
    // would prove nothing.
    EXPECT_GT(static_cast<int64_t>(state.size()), Communication::max_line_length);
    // The socket listens before the thread starts, so a client may connect before accept is
    // reached. The captures are copies because this function returns while the thread runs on.
    std::thread([listener, state] {
        int c = ::accept(listener, nullptr, nullptr);
        auto skip_line = [c] {
            // Reading one byte at a time consumes nothing past the newline. The end of the stream
            // or an error ends the loop too.
            for (char ch = 0; ch != '\n' && ::read(c, &ch, 1) == 1;) {
            }
        };
        auto send_all = [c](const std::string& text) {
            // A write may take only part of a long text, so the rest is sent from where it
            // stopped.
            for (size_t done = 0; done < text.size();) {
                ssize_t n = ::write(c, text.data() + done, text.size() - done);
                if (n <= 0) {
                    return;
                }
                done += static_cast<size_t>(n);
            }
        };
        // The order follows the client's side of the protocol: its name, a state to it, its move,
        // the result to it. The thread then pauses, which keeps the connection open.
        skip_line();
        send_all(state + "\n");
        skip_line();
        send_all("Tie\n");
        ::pause();
    }).detach();
    return ntohs(a.sin_port);
}

// The client reads whatever its server sends: states grow with the board.
TEST(Client_over_tcp, AStateLongerThanTheServersBoundIsRead) {
    // The threadsafe style runs the test binary anew for the child, so the server thread and the
    // scheduler both start inside the child process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            int64_t port = serve_one_long_state();
            nimbic::Nimbic_scheduler::go_main([port] {
                Deferred::upon(
                    nimbic::Monitor::try_with([port] { return Client::play("me", port, 1, 0); }),
                    [](const auto& played) {
                        std::string seen =
                            played.is_ok()
                                ? "played"
                                : parenlib::Sexp::to_string_mach(parenlib::Conv::sexp_of_exn(
                                      nimbic::Monitor::extract_exn(played.error_value())));
                        if (seen != "played") {
                            plinth::Plinth_printf::eprintf("%.200s\n", seen);
                            std::fflush(stderr);
                        }
                        // _Exit ends the process at once, with the server thread still paused, and
                        // does not flush stdio; hence the fflush above.
                        std::_Exit(seen == "played" ? 0 : 1);
                    });
            });
        },
        testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace varadezoz_aro
