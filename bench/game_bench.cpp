// Whole games on the full 20 x 10 board: the referee and two random players that answer at once,
// over loopback TCP, with no delay between turns and the protocol logs in files.
//
// Ours runs the referee and both players on the scheduler. The peer does the same work with
// plain threads: one referee thread and two player threads over blocking sockets with
// TCP_NODELAY, making the same print, parse, move, step and log calls. Each game, on both
// sides, sets up its own listening socket, connections and log files and closes them all; a
// game without pieces (one empty turn) measures that set-up. A byte ping-pong that moves a
// game's bytes per turn is kept for reference.
//
// A large board: loading a file of 100,000 nodes and 1,000,000 edges and the server's check that
// every edge names a node, against a loop of `std::from_chars` and an `std::unordered_set`. A
// long game: a client of 100,000 turns against a server thread sending a small state each turn;
// `heap_growth_per_turn` (allocator bytes in use after the game less before, per turn) stays
// near 0 when nothing is kept per turn. The peer is the blocking player of the whole games.
//
// The CPU column is the driving thread, which only waits: read the real time, or `cpu_us`, the
// processor time of every thread per turn (per game for the set-up). The programs run in
// alternating rounds and each ratio line is the median over the rounds.

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_set>
#include <utility>

#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <malloc.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include "base/sexp/core/printer.hpp"
#include "base/sexp/core/reader.hpp"
#include "bench/ratio_reporter.hpp"
#include "concurrency/extra/tcp/tcp.hpp"
#include "concurrency/unix/scheduler/thread_safe.hpp"
#include "game/board_file.hpp"
#include "game/client.hpp"
#include "game/init.hpp"
#include "game/serve.hpp"
#include "game/tcp_channel.hpp"

namespace {

using namespace varadezoz_aro;
namespace Deferred = nimbic::Deferred;
namespace Communication = varadezoz_aro::Communication;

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

std::string log_path(const char* side, int team) {
    return (std::filesystem::temp_directory_path() /
            ("game_bench." + std::to_string(::getpid()) + "." + side + ".team" +
             std::to_string(team) + ".log"))
        .string();
}

int64_t open_descriptors() {
    auto entries = std::filesystem::directory_iterator("/proc/self/fd");
    return std::distance(std::filesystem::begin(entries), std::filesystem::end(entries));
}

// What one game moved: its turns, and the bytes of the lines the first player received and
// sent (newlines included).
struct game_size {
    int64_t turns = 0;
    int64_t received = 0;
    int64_t sent = 0;
};

// ---- ours ----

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

// A player's whole game; its connection is closed once it has the result.
Deferred::t<plinth::unit> player(int64_t port, const std::string& team, int64_t count,
                                 std::shared_ptr<game_size> size) {
    return Deferred::bind(
        nimbic::Tcp::connect(nimbic::Tcp::to_host_and_port("127.0.0.1", port)),
        [team, count, size](const std::pair<nimbic::Reader::t, nimbic::Writer::t>& rw) {
            auto [r, w] = rw;
            Line_channel::t ch =
                Line_channel::of_connection(r, w, std::nullopt, Communication::max_line_length);
            return Deferred::bind(Client::play_on(size ? counted(ch, size) : ch, team, count, 0.0),
                                  [r, w](const Communication::Result::t&) {
                                      return Deferred::bind(nimbic::Writer::close(w),
                                                            [r](const plinth::unit&) {
                                                                return nimbic::Reader::close(r);
                                                            });
                                  });
        });
}

// One game with `count` pieces per team; determined once both players have their result and
// the server is closed.
Deferred::t<game_size> one_game(int64_t count, std::shared_ptr<game_size> size = nullptr) {
    Server::Options o{count, log_path("ours", 1), log_path("ours", 2), 0.0};
    return Deferred::bind(
        Server::referee_server(nimbic::Tcp::on_any_port(), full_board(), o),
        [count, size](const std::pair<Server::game, Server::server>& started) {
            auto [g, server] = started;
            int64_t port = nimbic::Tcp::Server::listening_on(server);
            auto red = player(port, "red", count, size);
            auto green = player(port, "green", count, nullptr);
            return Deferred::bind(Deferred::both(red, green), [g, server, size](const auto&) {
                return Deferred::map(nimbic::Tcp::Server::close(server),
                                     [g, size](const plinth::unit&) {
                                         game_size s = size ? *size : game_size{};
                                         s.turns = g->state.time;
                                         return s;
                                     });
            });
        });
}

game_size measured;

// Games of `count` pieces, each played by `play_one`, which gives its turns: turns per second,
// or games per second when there are no pieces (set-up alone), and the descriptors it left.
void run_games(benchmark::State& state, int64_t count,
               const std::function<int64_t(int64_t)>& play_one) {
    int64_t before = open_descriptors();
    int64_t turns = 0;
    bench::cpu_count cpu;
    for (auto _ : state) {
        turns += play_one(count);
    }
    const int64_t items = count > 0 ? turns : state.iterations();
    cpu.report(state, items);
    state.SetItemsProcessed(items);
    state.counters["fd_growth"] = static_cast<double>(open_descriptors() - before);
}

int64_t ours_one_game(int64_t count) {
    return nimbic::Thread_safe::block_on_nimbic_exn([count] { return one_game(count); }).turns;
}
void ours_game(benchmark::State& state) {
    run_games(state, pieces, ours_one_game);
}
void ours_setup(benchmark::State& state) {
    run_games(state, 0, ours_one_game);
}

// ---- the peer: threads over blocking sockets ----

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
void no_delay(int fd) {
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}
int connect_to(int64_t port) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    no_delay(fd);
    return fd;
}
int accept_from(int l) {
    int fd = ::accept(l, nullptr, nullptr);
    no_delay(fd);
    return fd;
}
void send_all(int fd, const std::string& s) {
    for (size_t done = 0; done < s.size();) {
        done += static_cast<size_t>(::send(fd, s.data() + done, s.size() - done, 0));
    }
}
void write_all(int fd, const std::string& s) {
    for (size_t done = 0; done < s.size();) {
        done += static_cast<size_t>(::write(fd, s.data() + done, s.size() - done));
    }
}
void recv_all(int fd, std::string& buf, size_t n) {
    buf.resize(n);
    for (size_t done = 0; done < n;) {
        done += static_cast<size_t>(::recv(fd, buf.data() + done, n - done, 0));
    }
}

// The lines of a socket, read in blocks.
struct line_reader {
    int fd;
    std::string buf;
    size_t start = 0;

    std::optional<std::string> next() {
        for (size_t scanned = start;;) {
            if (size_t nl = buf.find('\n', scanned); nl != std::string::npos) {
                std::string line = buf.substr(start, nl - start);
                start = nl + 1;
                return line;
            }
            buf.erase(0, start);
            start = 0;
            scanned = buf.size();
            char block[65536];
            ssize_t n = ::recv(fd, block, sizeof block, 0);
            if (n <= 0) {
                return std::nullopt;
            }
            buf.append(block, static_cast<size_t>(n));
        }
    }
};

// The game library draws from the one default random generator, which is not locked.
std::mutex random_generator;

void peer_player(int64_t port, const std::string& team, int64_t count) {
    int fd = connect_to(port);
    line_reader in{fd, {}};
    send_all(fd, parenlib::Sexp::to_string_mach(
                     Communication::Client_to_server::Team_name::sexp_of_t(team)) +
                     "\n");
    for (int64_t left = count;;) {
        std::optional<std::string> line = in.next();
        if (!line.has_value()) {
            break;
        }
        Communication::Client_to_server::Server_line next =
            Communication::Client_to_server::server_line_of_text(*line);
        const auto* state = std::get_if<Solution::t>(&next);
        if (state == nullptr) {
            break;  // the result
        }
        int64_t n = std::min<int64_t>(1, left);
        left -= n;
        std::vector<Chomplet::t> move;
        {
            std::lock_guard lock(random_generator);
            move = Client::chomplets_to_add(*state, n, team);
        }
        send_all(fd, parenlib::Sexp::to_string_mach(
                         Communication::Client_to_server::Move::sexp_of_t(move)) +
                         "\n");
    }
    ::close(fd);
}

// One team's end at the referee: its connection, its log and what it has played so far.
struct peer_team {
    int fd = -1;
    line_reader in{-1, {}};
    int log = -1;
    std::string name;
    int64_t left = 0;
};

// Sends a line to the team, then copies it to the team's log.
void to_team(peer_team& t, const std::string& line) {
    send_all(t.fd, line);
    write_all(t.log, line);
}

// The referee's game: logins, then turns until no piece is left.
int64_t peer_referee(int l, int64_t count) {
    peer_team teams[2];
    for (int i = 0; i < 2; ++i) {
        teams[i].fd = accept_from(l);
        teams[i].in.fd = teams[i].fd;
    }
    for (int i = 0; i < 2; ++i) {
        teams[i].name = Communication::Client_to_server::Team_name::t_of_sexp(
            parenlib::Sexp::of_string(teams[i].in.next().value()));
        teams[i].left = count;
        teams[i].log =
            ::open(log_path("peer", i + 1).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    }
    Solution::t state = Solution::create(full_board());
    for (;;) {
        std::string line = Communication::Server_to_client::state_line(state) + "\n";
        Communication::Server_to_client::Move_outcome moves[2];
        for (peer_team& t : teams) {
            to_team(t, line);
        }
        for (int i = 0; i < 2; ++i) {
            moves[i] = Communication::Server_to_client::move_of_line(
                Line_channel::Line{teams[i].in.next().value()});
            bool legal = static_cast<int64_t>(moves[i].value().size()) <= teams[i].left;
            for (const Chomplet::t& c : *moves[i]) {
                legal = legal && Chomplet::validate(c, teams[i].name);
            }
            if (!legal) {
                std::abort();  // our players keep the rules
            }
            teams[i].left -= static_cast<int64_t>(moves[i]->size());
        }
        Solution::step_outcome stepped;
        {
            std::lock_guard lock(random_generator);
            stepped = Solution::time_step(state, *moves[0], *moves[1]);
        }
        bool over = std::holds_alternative<Solution::Game_over>(stepped);
        state = over ? std::get<Solution::Game_over>(stepped).state
                     : std::get<Solution::Continue>(stepped).state;
        int64_t s1 = Solution::score(state, teams[0].name);
        int64_t s2 = Solution::score(state, teams[1].name);
        if (over) {
            using Communication::Result::Reason::t::Normal_victory;
            Communication::Result::t result = Communication::Result::Tie{};
            if (s1 > s2) {
                result = Communication::Result::Team1_wins{Normal_victory};
            } else if (s2 > s1) {
                result = Communication::Result::Team2_wins{Normal_victory};
            }
            std::string last =
                parenlib::Sexp::to_string_mach(Communication::Result::sexp_of_t(result)) + "\n";
            for (peer_team& t : teams) {
                to_team(t, last);
            }
            break;
        }
    }
    for (peer_team& t : teams) {
        ::close(t.fd);
        ::close(t.log);
    }
    return state.time;
}

int64_t peer_one_game(int64_t count) {
    int64_t port = 0;
    int l = listener(&port);
    int64_t turns = 0;
    std::thread referee([&] { turns = peer_referee(l, count); });
    std::thread red(peer_player, port, "red", count);
    std::thread green(peer_player, port, "green", count);
    red.join();
    green.join();
    referee.join();
    ::close(l);
    return turns;
}

void peer_game(benchmark::State& state) {
    run_games(state, pieces, peer_one_game);
}
void peer_setup(benchmark::State& state) {
    run_games(state, 0, peer_one_game);
}

// A turn's bytes only: a state to each player, a move back from each; each player answers as
// it reads.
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
    bench::cpu_count cpu;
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
    cpu.report(state, done);
    for (int fd : {c1, c2, s1, s2, l}) {
        ::close(fd);
    }
    state.SetItemsProcessed(done);
}

// ---- a large board ----

constexpr int64_t large_nodes = 100'000;
constexpr int64_t large_edges = 1'000'000;

// The board file, written once: nodes on a 20-wide grid, each edge joining two of them.
const std::string& large_board_file() {
    static const std::string path = [] {
        std::string p = log_path("large_board", 0);
        std::ofstream out(p);
        out << "nodeid,xloc,yloc\n";
        for (int64_t i = 0; i < large_nodes; ++i) {
            out << i << ',' << i % 20 << ',' << i / 20 << '\n';
        }
        out << "nodeid1,nodeid2\n";
        for (int64_t i = 0; i < large_edges; ++i) {
            out << i % large_nodes << ',' << (i * 7919 + 1) % large_nodes << '\n';
        }
        return p;
    }();
    return path;
}

void ours_large_board(benchmark::State& state) {
    const std::string& file = large_board_file();
    for (auto _ : state) {
        Graph::t g = nimbic::Thread_safe::block_on_nimbic_exn(
            [file] { return Graph::load_from_file(file); });
        bool dangling = Graph::dangling_edge(g).has_value();
        benchmark::DoNotOptimize(dangling);
    }
    state.SetItemsProcessed(state.iterations() * (large_nodes + large_edges));
}

void peer_large_board(benchmark::State& state) {
    const std::string& file = large_board_file();
    auto int_of = [](std::string_view s) {
        int64_t v = 0;
        std::from_chars(s.data(), s.data() + s.size(), v);
        return v;
    };
    for (auto _ : state) {
        std::ifstream in(file);
        std::vector<std::array<int64_t, 3>> nodes;
        std::vector<std::pair<int64_t, int64_t>> edges;
        bool in_edges = false;
        std::string line;
        std::getline(in, line);
        while (std::getline(in, line)) {
            if (line == "nodeid1,nodeid2") {
                in_edges = true;
                continue;
            }
            std::string_view v = line;
            size_t c1 = v.find(',');
            if (in_edges) {
                edges.emplace_back(int_of(v.substr(0, c1)), int_of(v.substr(c1 + 1)));
            } else {
                size_t c2 = v.find(',', c1 + 1);
                nodes.push_back({int_of(v.substr(0, c1)), int_of(v.substr(c1 + 1, c2 - c1 - 1)),
                                 int_of(v.substr(c2 + 1))});
            }
        }
        std::unordered_set<int64_t> known;
        known.reserve(nodes.size());
        for (const auto& n : nodes) {
            known.insert(n[0]);
        }
        bool dangling = false;
        for (const auto& [a, b] : edges) {
            dangling = dangling || !known.contains(a) || !known.contains(b);
        }
        benchmark::DoNotOptimize(dangling);
    }
    state.SetItemsProcessed(state.iterations() * (large_nodes + large_edges));
}

// ---- a long game: one client, many turns ----

constexpr int64_t long_turns = 100'000;

// A server thread that sends a small state each turn, reads the move, and after `turns` turns
// the result; the port it listens on. The thread ends with the connection.
std::thread long_server(int64_t turns, int64_t* port) {
    int l = listener(port);
    return std::thread([l, turns] {
        int fd = accept_from(l);
        line_reader in{fd, {}};
        in.next();  // the name
        Graph::t g{{Graph::Node::create(1, 0, 0), Graph::Node::create(2, 1, 0)}, {}};
        const std::string line =
            Communication::Server_to_client::state_line(Solution::create(g)) + "\n";
        for (int64_t i = 0; i < turns; ++i) {
            send_all(fd, line);
            in.next();
        }
        send_all(fd, "Tie\n");
        in.next();  // the end of the stream
        ::close(fd);
        ::close(l);
    });
}

int64_t heap_in_use() {
    return static_cast<int64_t>(::mallinfo2().uordblks);
}

void long_client(benchmark::State& state, const std::function<void(int64_t)>& play) {
    int64_t growth = 0;
    for (auto _ : state) {
        int64_t port = 0;
        std::thread server = long_server(long_turns, &port);
        int64_t before = heap_in_use();
        play(port);
        growth += heap_in_use() - before;
        server.join();
    }
    state.SetItemsProcessed(state.iterations() * long_turns);
    state.counters["heap_growth_per_turn"] =
        static_cast<double>(growth) / static_cast<double>(state.iterations() * long_turns);
}

void ours_long_client(benchmark::State& state) {
    long_client(state, [](int64_t port) {
        nimbic::Thread_safe::block_on_nimbic_exn(
            [port] { return player(port, "red", long_turns, nullptr); });
    });
}

void peer_long_client(benchmark::State& state) {
    long_client(state, [](int64_t port) { peer_player(port, "red", long_turns); });
}

}  // namespace

int main(int argc, char** argv) {
    varadezoz_aro::init();
    measured = nimbic::Thread_safe::block_on_nimbic_exn(
        [] { return one_game(pieces, std::make_shared<game_size>()); });
    bench::register_rounds({{"ours_game", ours_game, benchmark::kMillisecond},
                            {"peer_game", peer_game, benchmark::kMillisecond},
                            {"ours_setup", ours_setup, benchmark::kMillisecond},
                            {"peer_setup", peer_setup, benchmark::kMillisecond},
                            {"peer_ping_pong", peer_ping_pong, benchmark::kMillisecond},
                            {"ours_large_board", ours_large_board, benchmark::kMillisecond},
                            {"peer_large_board", peer_large_board, benchmark::kMillisecond},
                            {"ours_long_client", ours_long_client, benchmark::kMillisecond},
                            {"peer_long_client", peer_long_client, benchmark::kMillisecond}});
    int status = bench::run_with_ratios(
        argc, argv,
        {{"game_turns", "ours_game/real_time", "peer_game/real_time"},
         {"game_setup", "ours_setup/real_time", "peer_setup/real_time"},
         {"game_turns_vs_byte_ping_pong", "ours_game/real_time", "peer_ping_pong/real_time"},
         {"game_turns_cpu", "ours_game/real_time:cpu", "peer_game/real_time:cpu"},
         {"game_setup_cpu", "ours_setup/real_time:cpu", "peer_setup/real_time:cpu"},
         {"large_board_load_and_check", "ours_large_board/real_time", "peer_large_board/real_time"},
         {"long_client_turns", "ours_long_client/real_time", "peer_long_client/real_time"}});
    for (const char* side : {"ours", "peer"}) {
        for (int team : {1, 2}) {
            std::filesystem::remove(log_path(side, team));
        }
    }
    std::filesystem::remove(log_path("large_board", 0));
    return status;
}
