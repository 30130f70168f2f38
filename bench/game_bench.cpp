// Turns per second of a whole game on the full 20 x 10 board: the referee and two random players
// that answer at once, over loopback TCP, with no delay between turns. The peer is a loopback
// ping-pong of plain blocking sockets that moves the same bytes per turn: a state line to each
// of two players and a move line back from each.

#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <utility>

#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include "bench/ratio_reporter.hpp"
#include "concurrency/extra/tcp.hpp"
#include "concurrency/unix/thread_safe.hpp"
#include "game/client.hpp"
#include "game/init.hpp"
#include "game/serve.hpp"
#include "game/tcp_channel.hpp"

namespace {

using namespace varadezoz_aro;
namespace Deferred = nimbic::Deferred;

constexpr int64_t pieces = 20;

Graph::t full_board() {
    Graph::t g;
    for (int64_t y = 0; y < 10; ++y) {
        for (int64_t x = 0; x < 20; ++x) {
            g.nodes.push_back(Graph::Node::create(y * 20 + x, x, y));
            if (x > 0) {
                g.edges.push_back(Graph::Edge::create(y * 20 + x - 1, y * 20 + x));
            }
            if (y > 0) {
                g.edges.push_back(Graph::Edge::create((y - 1) * 20 + x, y * 20 + x));
            }
        }
    }
    return g;
}

// What one game moved: its turns, and the bytes of the lines the first player received and
// sent (newlines included).
struct game_size {
    int64_t turns = 0;
    int64_t received = 0;
    int64_t sent = 0;
};

// A player's channel that counts the bytes of its lines.
Line_channel::t counted(Line_channel::t ch, std::shared_ptr<game_size> size) {
    return {[ch, size](const std::string& line) {
                size->sent += static_cast<int64_t>(line.size()) + 1;
                return ch.send(line);
            },
            [ch, size] {
                return Deferred::map(ch.receive(), [size](const Line_channel::received& r) {
                    if (const auto* l = std::get_if<Line_channel::Line>(&r)) {
                        size->received += static_cast<int64_t>(l->text.size()) + 1;
                    }
                    return r;
                });
            }};
}

Deferred::t<Communication::Result::t> player(int64_t port, const std::string& team,
                                             std::shared_ptr<game_size> size) {
    return Deferred::bind(
        nimbic::Tcp::connect(nimbic::Tcp::to_host_and_port("127.0.0.1", port)),
        [team, size](const std::pair<nimbic::Reader::t, nimbic::Writer::t>& rw) {
            Line_channel::t ch =
                Line_channel::of_connection(rw.first, rw.second, std::nullopt, std::nullopt);
            return Client::play_on(size ? counted(ch, size) : ch, team, pieces, 0.0);
        });
}

Deferred::t<game_size> one_game() {
    Server::Options o{pieces, "/dev/null", "/dev/null", 0.0};
    return Deferred::bind(Server::referee_on(nimbic::Tcp::on_any_port(), full_board(), o),
                          [](const std::pair<Server::game, int64_t>& started) {
                              auto [g, port] = started;
                              auto size = std::make_shared<game_size>();
                              auto red = player(port, "red", size);
                              auto green = player(port, "green", nullptr);
                              return Deferred::map(Deferred::both(red, green),
                                                   [g, size](const auto&) {
                                                       size->turns = g->state.time;
                                                       return *size;
                                                   });
                          });
}

game_size measured;

void ours_game(benchmark::State& state) {
    int64_t turns = 0;
    for (auto _ : state) {
        turns += nimbic::Thread_safe::block_on_nimbic_exn(one_game).turns;
    }
    state.SetItemsProcessed(turns);
}

// Blocking loopback sockets: a listening socket on a port the system chose.
int listener(int64_t* port) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(fd, 4);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    *port = ntohs(a.sin_port);
    return fd;
}
int connect_to(int64_t port) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return fd;
}
void send_all(int fd, const std::string& s) {
    for (size_t done = 0; done < s.size();) {
        done += static_cast<size_t>(::send(fd, s.data() + done, s.size() - done, 0));
    }
}
void recv_all(int fd, std::string& buf, size_t n) {
    buf.resize(n);
    for (size_t done = 0; done < n;) {
        done += static_cast<size_t>(::recv(fd, buf.data() + done, n - done, 0));
    }
}

// One turn: a state to each player, a move back from each; each player answers as it reads.
void peer_ping_pong(benchmark::State& state) {
    const size_t per_turn_state = static_cast<size_t>(measured.received / (measured.turns + 1));
    const size_t per_turn_move = static_cast<size_t>(measured.sent / (measured.turns + 1));
    int64_t port = 0;
    int l = listener(&port);
    const int64_t turns = measured.turns;
    auto play = [&](int fd) {
        std::string buf;
        std::string move(per_turn_move, 'm');
        for (;;) {
            recv_all(fd, buf, per_turn_state);
            if (buf[0] == 'q') {
                return;
            }
            send_all(fd, move);
        }
    };
    int c1 = connect_to(port);
    int s1 = ::accept(l, nullptr, nullptr);
    int c2 = connect_to(port);
    int s2 = ::accept(l, nullptr, nullptr);
    std::thread p1(play, c1);
    std::thread p2(play, c2);
    std::string line(per_turn_state, 's');
    std::string buf;
    int64_t done = 0;
    for (auto _ : state) {
        for (int64_t i = 0; i < turns; ++i) {
            send_all(s1, line);
            send_all(s2, line);
            recv_all(s1, buf, per_turn_move);
            recv_all(s2, buf, per_turn_move);
        }
        done += turns;
    }
    std::string quit(per_turn_state, 'q');
    send_all(s1, quit);
    send_all(s2, quit);
    p1.join();
    p2.join();
    for (int fd : {c1, c2, s1, s2, l}) {
        ::close(fd);
    }
    state.SetItemsProcessed(done);
}

}  // namespace

int main(int argc, char** argv) {
    varadezoz_aro::init();
    measured = nimbic::Thread_safe::block_on_nimbic_exn(one_game);
    benchmark::RegisterBenchmark("ours_game", ours_game)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("peer_ping_pong", peer_ping_pong)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    return bench::run_with_ratios(
        argc, argv, {{"game_turns", "ours_game/real_time", "peer_ping_pong/real_time"}});
}
