// Players that break the protocol, over real sockets: the server answers each with the exact
// result line, keeps the game's logs and its descriptors, and goes on running. Logins have 2 s
// and lines to a player may wait unsent for half a second. Each case runs the server in a child
// process with a scheduler of its own; the players are plain sockets on another thread.

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include "base/plinth/lib/core/plinth_printf.hpp"
#include "base/plinth/lib/lists/plinth_random.hpp"
#include "base/sexp/core/printer.hpp"
#include "concurrency/extra/tcp/tcp.hpp"
#include "concurrency/unix/scheduler/unix_scheduler.hpp"
#include "game/communication.hpp"
#include "game/serve.hpp"
#include "game/test/raw_player.hpp"

namespace varadezoz_aro {
namespace {

using Direction::t::Down;
using Direction::t::Left;
using Direction::t::Right;
using Direction::t::Up;
using test::Raw_player;

const Graph::t three_node_board{
    {Graph::Node::create(1, 0, 0), Graph::Node::create(2, 1, 0), Graph::Node::create(3, 2, 0)},
    {Graph::Edge::create(1, 2), Graph::Edge::create(2, 3)}};

std::string move_line(const std::vector<Chomplet::t>& pieces) {
    return parenlib::Sexp::to_string_mach(
               Communication::Client_to_server::Move::sexp_of_t(pieces)) +
           "\n";
}
Chomplet::t piece(Graph::Node::t node, const Player::t& player,
                  std::vector<Direction::t> precedence = {Up, Left, Down, Right}) {
    return Chomplet::t{node, precedence.empty() ? Up : precedence.back(), precedence, player};
}

std::string log_path(int team) {
    return testing::TempDir() + "hostile-team-" + std::to_string(team) + "." +
           std::to_string(::getpid()) + ".log";
}
int64_t lines_in(const std::string& path) {
    std::ifstream in(path);
    int64_t n = 0;
    for (std::string line; std::getline(in, line);) {
        ++n;
    }
    return n;
}
// The server writes its logs in the background: the lines a player has read reach the log a
// little later, so wait (up to a minute, which only ends a hung test) for the count to come.
int64_t lines_in_once_written(const std::string& path, int64_t expected) {
    int64_t n = lines_in(path);
    for (int i = 0; i < 6000 && n < expected; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        n = lines_in(path);
    }
    return n;
}

// 2 MiB of one byte, then a newline.
// `n` copies of `c`, then a newline.
std::string line_of(size_t n, char c) {
    std::string line(n, c);
    line.push_back('\n');
    return line;
}

std::string two_mib_line(char c) {
    return line_of(2 << 20, c);
}

std::string got(Raw_player& p) {
    return p.read_line().value_or("EOF");
}

// A move: the bytes to send, or silence, or hanging up.
struct Move {
    enum { Bytes, Silent, Hang_up } kind = Bytes;
    std::string bytes;
};
const Move silent{Move::Silent, ""};
const Move hang_up{Move::Hang_up, ""};
Move bytes(std::string b) {
    return Move{Move::Bytes, std::move(b)};
}

// Players "a" and "b" log in, in that order, and make their first move each; after that they
// answer every state with an empty move. Then a late player connects. Tells the last line each
// read, whether the protocol logs hold as many lines as each was sent, and what the late
// player read.
std::string duel(int64_t port, const Move& m1, const Move& m2) {
    Raw_player a(port);
    a.send("a\n");
    Raw_player b(port);
    b.send("b\n");
    struct side {
        Raw_player* p;
        const Move* first;
        int64_t lines = 0;
        std::string last = "gone";
    };
    side sides[] = {{&a, &m1}, {&b, &m2}};
    std::thread bulk;
    for (side& s : sides) {
        if (got(*s.p).rfind("((graph", 0) != 0) {
            return "no first state";
        }
        s.lines = 1;
    }
    for (side& s : sides) {
        if (s.first->kind == Move::Hang_up) {
            s.p->close();
        } else if (s.first->kind == Move::Bytes && s.first->bytes.size() > 65536) {
            // The server stops reading this line half-way: its sender blocks until the end.
            bulk = std::thread([p = s.p, m = s.first] { p->send(m->bytes); });
        } else if (s.first->kind == Move::Bytes) {
            s.p->send(s.first->bytes);
        }
    }
    for (bool more = true; more;) {
        more = false;
        for (side& s : sides) {
            if (s.first->kind == Move::Hang_up ||
                (s.last.rfind("((graph", 0) != 0 && s.lines > 1)) {
                continue;
            }
            s.last = got(*s.p);
            ++s.lines;
            if (s.last.rfind("((graph", 0) == 0) {
                s.p->send("()\n");
                more = true;
            }
        }
    }
    a.close();
    b.close();
    if (bulk.joinable()) {
        bulk.join();
    }
    Raw_player late(port);
    std::string l = got(late);
    int64_t in_log[] = {
        lines_in_once_written(log_path(1), sides[0].lines + (m1.kind == Move::Hang_up)),
        lines_in_once_written(log_path(2), sides[1].lines + (m2.kind == Move::Hang_up))};
    bool logs_whole = in_log[0] == sides[0].lines + (m1.kind == Move::Hang_up) &&
                      in_log[1] == sides[1].lines + (m2.kind == Move::Hang_up);
    return "a:" + sides[0].last + " b:" + sides[1].last + " late:" + l +
           (logs_whole ? " logs:whole"
                       : " logs:" + std::to_string(in_log[0]) + "," + std::to_string(in_log[1]));
}

// Logs in so: sends the bytes, says nothing or shuts its sending side.
void log_in(Raw_player& p, const Move& login) {
    if (login.kind == Move::Bytes) {
        p.send(login.bytes);
    } else if (login.kind == Move::Hang_up) {
        p.stop_sending();
    }
}

// A player that connects first, logs in so and reads what it gets, then a game where both
// players send an empty move.
std::string bad_login(int64_t port, const Move& login) {
    Raw_player bad(port);
    log_in(bad, login);
    std::string b = got(bad);
    return "bad:" + b + " " + duel(port, bytes("()\n"), bytes("()\n"));
}

int64_t open_descriptors() {
    int64_t n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) {
        ++n;
    }
    return n;
}

// 2,000 failed logins, then a game. Tells whether the logs kept what they held until the game,
// what the game gave, and whether the process (server and players) ends up with as many
// descriptors as it had before the first login; the server closes its side in the background,
// so wait (up to a minute, which only ends a hung test) for the count to come back.
std::string failed_logins_then_a_game(int64_t port) {
    for (int team : {1, 2}) {
        std::ofstream(log_path(team)) << "kept\n";
    }
    const Move logins[] = {bytes("(a b)\n"), bytes(line_of(65, 'n')), hang_up};
    int64_t before = open_descriptors();
    for (int i = 0; i < 2000; ++i) {
        Raw_player p(port);
        log_in(p, logins[i % 3]);
        if (std::string line = got(p); line != "EOF") {
            return "login " + std::to_string(i) + " got " + line;
        }
    }
    bool kept = lines_in(log_path(1)) == 1 && lines_in(log_path(2)) == 1;
    std::string game = duel(port, bytes("()\n"), bytes("()\n"));
    int64_t after = open_descriptors();
    for (int i = 0; i < 6000 && after != before; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        after = open_descriptors();
    }
    return std::string(kept ? "kept " : "truncated ") + game +
           (after == before ? " fds:flat"
                            : " fds:" + std::to_string(before) + "->" + std::to_string(after));
}

const Graph::t& small_board() {
    return three_node_board;
}

// A board with so many nodes that a state line is megabytes, more than the system buffers
// of a connection hold.
const Graph::t& big_board() {
    static const Graph::t big = [] {
        Graph::t g;
        for (int64_t id = 1; id <= 160'000; ++id) {
            g.nodes.push_back(Graph::Node::create(id, 0, 0));
        }
        return g;
    }();
    return big;
}

// Team 1 logs in and sends its first move, but never reads what the server sends it; team 2
// plays. Tells what team 2 ends with and what a late player reads.
std::string team1_never_reads(int64_t port) {
    Raw_player a(port, 1);
    a.send("a\n()\n");
    Raw_player b(port);
    b.send("b\n");
    if (got(b).rfind("((graph", 0) != 0) {
        return "no first state";
    }
    b.send("()\n");
    std::string last = got(b);
    Raw_player late(port);
    return "b:" + last + " late:" + got(late);
}

struct Hostile_case {
    const char* name;
    double budget;
    int64_t allowance;
    std::function<std::string(int64_t)> play;
    std::string expected;
    // Made in the child that plays on it: every child lists the cases.
    const Graph::t& (*on)() = small_board;
};

const std::string t2_late = "a:(Team2_wins Time_violation) b:(Team2_wins Time_violation) ";
const std::string closed_late = "late:EOF logs:whole";

const std::vector<Hostile_case>& cases() {
    static const std::vector<Hostile_case> all{
        {"garbage line", 120, 3,
         [](int64_t p) { return duel(p, bytes("garbage (\n"), bytes("()\n")); },
         t2_late + closed_late},
        {"carriage return before the newline", 120, 3,
         [](int64_t p) { return duel(p, bytes("()\r\n"), bytes("()\n")); }, t2_late + closed_late},
        {"2 MiB line", 120, 3,
         [](int64_t p) { return duel(p, bytes(two_mib_line('x')), bytes("()\n")); },
         t2_late + closed_late},
        {"disconnect mid-game", 120, 3, [](int64_t p) { return duel(p, hang_up, bytes("()\n")); },
         "a:gone b:(Team2_wins Time_violation) " + closed_late},
        {"team 1 times out", 2.0, 3, [](int64_t p) { return duel(p, silent, bytes("()\n")); },
         t2_late + closed_late},
        {"both teams time out", 0.3, 3, [](int64_t p) { return duel(p, silent, silent); },
         "a:Tie b:Tie " + closed_late},
        {"a piece with the wrong team name", 120, 3,
         [](int64_t p) {
             return duel(p, bytes("()\n"),
                         bytes(move_line({piece(three_node_board.nodes[0], "a")})));
         },
         "a:(Team1_wins Incorrect_team_name_on_chomplets) "
         "b:(Team1_wins Incorrect_team_name_on_chomplets) " +
             closed_late},
        {"too many pieces", 120, 1,
         [](int64_t p) {
             return duel(p,
                         bytes(move_line({piece(three_node_board.nodes[0], "a"),
                                          piece(three_node_board.nodes[1], "a")})),
                         bytes("()\n"));
         },
         "a:(Team2_wins Too_many_chomplets) b:(Team2_wins Too_many_chomplets) " + closed_late},
        {"a piece off the board", 120, 3,
         [](int64_t p) {
             return duel(p, bytes(move_line({piece(Graph::Node::create(9, 30, 30), "a")})),
                         bytes("()\n"));
         },
         "a:Tie b:Tie " + closed_late},
        {"a last direction outside the precedence", 120, 3,
         [](int64_t p) {
             Chomplet::t c = piece(three_node_board.nodes[0], "a", {Up, Left});
             c.last_direction = Right;
             return duel(p, bytes(move_line({c})), bytes("()\n"));
         },
         "a:Tie b:Tie " + closed_late},
        {"three pieces on one node", 120, 3,
         [](int64_t p) {
             Chomplet::t c = piece(three_node_board.nodes[2], "a");
             return duel(p, bytes(move_line({c, c, c})), bytes("()\n"));
         },
         "a:(Team1_wins Normal_victory) b:(Team1_wins Normal_victory) " + closed_late},
        {"a list as team name", 120, 3, [](int64_t p) { return bad_login(p, bytes("(a b)\n")); },
         "bad:EOF a:Tie b:Tie " + closed_late},
        {"a carriage return after the team name", 120, 3,
         [](int64_t p) { return bad_login(p, bytes("a\r\n")); },
         "bad:EOF a:Tie b:Tie " + closed_late},
        {"a 2 MiB team name", 120, 3,
         [](int64_t p) { return bad_login(p, bytes(two_mib_line('n'))); },
         "bad:EOF a:Tie b:Tie " + closed_late},
        {"a 1 MB team name", 120, 3,
         [](int64_t p) { return bad_login(p, bytes(line_of(1'000'000, 'n'))); },
         "bad:EOF a:Tie b:Tie " + closed_late},
        {"disconnect at login", 120, 3, [](int64_t p) { return bad_login(p, hang_up); },
         "bad:EOF a:Tie b:Tie " + closed_late},
        {"silent at login", 120, 3, [](int64_t p) { return bad_login(p, silent); },
         "bad:EOF a:Tie b:Tie " + closed_late},
        {"2,000 failed logins", 120, 3, failed_logins_then_a_game,
         "kept a:Tie b:Tie " + closed_late + " fds:flat"},
        {"a player that never reads", 120, 3, team1_never_reads,
         "b:(Team2_wins Time_violation) late:EOF", big_board},
    };
    return all;
}

[[noreturn]] void run_case(const Hostile_case& c) {
    Communication::Move_clock::set_budget(c.budget);
    plinth::Plinth_random::init(1);
    nimbic::Unix_scheduler::go_main([&c] {
        Server::Options o{c.allowance, log_path(1), log_path(2), 0.0, 2.0, 0.5};
        nimbic::Deferred::upon(Server::referee_on(nimbic::Tcp::on_any_port(), c.on(), o),
                               [&c](const std::pair<Server::game, int64_t>& started) {
                                   int64_t port = started.second;
                                   std::thread([&c, port] {
                                       std::string saw = c.play(port);
                                       if (saw != c.expected) {
                                           plinth::Plinth_printf::eprintf(
                                               "saw      %s\nexpected %s\n", saw, c.expected);
                                       }
                                       std::fflush(stderr);
                                       std::_Exit(saw == c.expected ? 0 : 1);
                                   }).detach();
                               });
    });
}

class Hostile_players : public testing::Test {
protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(Hostile_players, GetTheirResultAndTheServerRuns) {
    for (const Hostile_case& c : cases()) {
        EXPECT_EXIT(run_case(c), testing::ExitedWithCode(0), "") << c.name;
    }
}

}  // namespace
}  // namespace varadezoz_aro
