// The program end to end: the server under a terminal multiplexer on a free loopback port, two
// random clients, then their transcripts, the protocol logs, the screen and what Ctrl-C leaves
// on the terminal.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "base/sexp/core/format.hpp"
#include "base/sexp/core/printer.hpp"
#include "base/sexp/core/reader.hpp"
#include "game/communication.hpp"
#include "game/solution.hpp"
#include "game/test/free_port.hpp"
#include "game/test/test_util.hpp"

extern char** environ;

namespace varadezoz_aro {
namespace {

using Lines = std::vector<std::string>;

Lines file_lines(const std::string& path) {
    std::ifstream in(path);
    Lines lines;
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

bool listening(int64_t port) {
    const std::string hex = parenlib::format(":%04X", port);
    for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        for (const std::string& line : file_lines(table)) {
            std::istringstream in(line);
            std::string slot, local, remote, state;
            in >> slot >> local >> remote >> state;
            if (state == "0A" && local.size() >= 5 && local.substr(local.size() - 5) == hex) {
                return true;
            }
        }
    }
    return false;
}

// Runs `argv` with its standard output and error in files; the process id.
pid_t spawn(const Lines& argv, const std::string& out, const std::string& err) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<char*> args;
    for (const std::string& a : argv) {
        args.push_back(const_cast<char*>(a.c_str()));
    }
    args.push_back(nullptr);
    pid_t pid = 0;
    EXPECT_EQ(posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ), 0) << argv[0];
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// The exit status, or -1 when the process has not ended within the limit (it is then killed).
int wait_for(pid_t pid, std::chrono::seconds limit) {
    auto end = std::chrono::steady_clock::now() + limit;
    int status = 0;
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > end) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string output_of(const std::string& command) {
    std::string out;
    FILE* p = ::popen(command.c_str(), "r");
    char buf[4096];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) {
        out.append(buf, n);
    }
    ::pclose(p);
    return out;
}

// Whether `holds()` becomes true, asked every 20 ms, for at most a minute, which only ends a
// hung test.
bool eventually(const std::function<bool()>& holds) {
    for (int i = 0; i < 3000; ++i) {
        if (holds()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// The server in the pane of a terminal multiplexer of its own, on a free port, with its files
// in a fresh folder. The pane stays once the server has ended, so what it left can be read.
class Server_in_pane {
public:
    // `log1` is team 1's protocol log (by default `log1` in the folder); `prefix`, ending in a
    // command that runs the server in the pane's process, replaces its "exec ".
    Server_in_pane(const std::string& name, const std::string& board, int cols, int rows,
                   const std::string& log1 = "", const std::string& prefix = "")
        : dir_(testing::TempDir() + "end_to_end." + std::to_string(::getpid()) + "." + name + "/"),
          tmux_("tmux -S " + dir_ + "tmux.sock "), port_(test::free_port()) {
        EXPECT_EQ(std::system(("mkdir -p " + dir_).c_str()), 0);
        char* path = ::realpath(("../../data/boards/" + board).c_str(), nullptr);
        EXPECT_NE(path, nullptr) << board;
        // The pane's process is the server itself, so that Ctrl-C reaches it alone.
        const std::string server =
            (prefix.empty() ? "exec " : prefix) + std::string(CHOMPLET_EXECUTABLE) +
            " server -data-file " + (path ? path : board) + " -port " + std::to_string(port_) +
            " -num-chomplets 3 -time-delay 0" + " -protocol-log-file-team-1 " +
            (log1.empty() ? dir_ + "log1" : log1) + " -protocol-log-file-team-2 " + dir_ +
            "log2 2>" + dir_ + "server.err";
        std::free(path);
        EXPECT_EQ(std::system((tmux_ + "new-session -d -x " + std::to_string(cols) + " -y " +
                               std::to_string(rows) + " '" + server +
                               "' \\; set-option remain-on-exit on")
                                  .c_str()),
                  0);
    }
    ~Server_in_pane() { std::system((tmux_ + "kill-server").c_str()); }

    const std::string& dir() const { return dir_; }
    bool listening() const { return varadezoz_aro::listening(port_); }
    std::string screen() const { return output_of(tmux_ + "capture-pane -p"); }
    // The lines scrolled off the top of the pane, then the screen.
    std::string scrollback_and_screen() const { return output_of(tmux_ + "capture-pane -p -S -"); }
    bool shows(const std::string& part) const {
        return eventually([&] { return screen().find(part) != std::string::npos; });
    }
    void press(const std::string& key) const {
        EXPECT_EQ(std::system((tmux_ + "send-keys " + key).c_str()), 0);
    }
    // Whether the server has ended.
    bool ended() const {
        return eventually(
            [&] { return output_of(tmux_ + "display-message -p '#{pane_dead}'") == "1\n"; });
    }
    // Two random clients, "red" (team 1) and "green", each with 3 pieces; their exit statuses.
    // `red_prefix` goes before red's command line (a program that runs it under a limit).
    std::pair<int, int> play(const Lines& red_prefix = {}) const {
        auto client = [&](const Lines& prefix, const std::string& team) {
            Lines argv = prefix;
            argv.insert(argv.end(), {CHOMPLET_EXECUTABLE, "client", "-team-name", team, "-port",
                                     std::to_string(port_), "-num-chomplets", "3"});
            return spawn(argv, dir_ + team + ".out", dir_ + team + ".err");
        };
        pid_t red = client(red_prefix, "red");
        // The first connection is team 1: green starts once red's row is on the screen.
        shows("\nred ");
        pid_t green = client({}, "green");
        const int red_status = wait_for(red, std::chrono::seconds(60));
        return {red_status, wait_for(green, std::chrono::seconds(60))};
    }
    // Whether both clients ended with status 0, having played the game.
    bool play_game() const { return play() == std::pair{0, 0}; }

private:
    std::string dir_;
    std::string tmux_;
    int64_t port_;
};

TEST(EndToEnd, ServerAndTwoClientsPlayOneGame) {
    ASSERT_EQ(std::system("command -v tmux >/dev/null"), 0) << "tmux is missing: make deps";
    Server_in_pane server("game", "lake.csv", 110, 40);
    ASSERT_TRUE(eventually([&] { return server.listening(); }))
        << file_lines(server.dir() + "server.err").size();
    EXPECT_TRUE(server.play_game());
    const std::string& dir = server.dir();

    // Each team was sent the same lines: one state per turn from time 0, then the result.
    Lines log1 = file_lines(dir + "log1");
    EXPECT_EQ(file_lines(dir + "log2"), log1);
    ASSERT_GE(log1.size(), 2u);
    EXPECT_TRUE(server.shows("\n" + log1.back())) << server.screen();
    std::string screen = server.screen();
    const size_t turns = log1.size() - 1;
    for (size_t i = 0; i < turns; ++i) {
        Solution::t s = Solution::t_of_sexp(parenlib::Sexp::of_string(log1[i]));
        EXPECT_EQ(s.time, static_cast<int64_t>(i));
    }
    Communication::Result::t parsed =
        Communication::Result::t_of_sexp(parenlib::Sexp::of_string(log1.back()));
    EXPECT_EQ(parenlib::Sexp::to_string_mach(Communication::Result::sexp_of_t(parsed)),
              log1.back());

    // Each transcript is the name line and one move per turn.
    for (const std::string team : {"red", "green"}) {
        Lines t = file_lines(dir + team + ".out");
        ASSERT_EQ(t.size(), turns + 1) << team;
        EXPECT_EQ(t[0], team);
        int64_t pieces = 0;
        for (size_t i = 1; i < t.size(); ++i) {
            pieces += static_cast<int64_t>(
                Communication::Client_to_server::Move::t_of_sexp(parenlib::Sexp::of_string(t[i]))
                    .size());
        }
        EXPECT_EQ(pieces, std::min<int64_t>(3, static_cast<int64_t>(turns)));
        EXPECT_EQ(file_lines(dir + team + ".err"), Lines{});
    }

    // The screen: the board, the table with its titles and the teams, and the result.
    for (const char* part : {" | ", "Team Name", "Color", "Score", "Time Remaining",
                             "Chomplets Left", "red", "green"}) {
        EXPECT_NE(screen.find(part), std::string::npos) << part << "\n" << screen;
    }
}

// A protocol log that cannot be written, from its first line or later in the game (past a file
// size limit), ends nothing: the game is played to its result, the other team's log is whole,
// and the display says which log was dropped and why.
TEST(EndToEnd, ALogThatFailsIsDroppedAndTheGameGoesOn) {
    ASSERT_EQ(std::system("command -v tmux prlimit >/dev/null"), 0) << "tmux or prlimit is missing";
    char* path = ::realpath("../../data/boards/lake.csv", nullptr);
    ASSERT_NE(path, nullptr);
    const std::string first_state = Communication::Server_to_client::state_line(
                                        Solution::create(Graph::of_lines(file_lines(path)))) +
                                    "\n";
    std::free(path);
    struct row {
        const char* name;
        bool limited;  // team 1's log is a file that may hold the first state and a bit more
        std::string why;
    };
    for (const row& r : {row{"full_device", false, "No space left on device"},
                         row{"size_limit", true, "File too large"}}) {
        SCOPED_TRACE(r.name);
        const std::string limit = std::to_string(first_state.size() + first_state.size() / 2);
        // SIGXFSZ is left at its default: past the limit a write fails with EFBIG all the same.
        const std::string prefix = r.limited ? "exec prlimit --fsize=" + limit + " -- " : "";
        const std::string dir_name = std::string("log_") + r.name;
        const std::string log1 = r.limited
                                     ? testing::TempDir() + "end_to_end." +
                                           std::to_string(::getpid()) + "." + dir_name + "/log1"
                                     : "/dev/full";
        Server_in_pane server(dir_name, "lake.csv", 220, 40, log1, prefix);
        ASSERT_TRUE(eventually([&] { return server.listening(); }));
        // A client ends with status 0 once it has the result.
        EXPECT_TRUE(server.play_game());
        EXPECT_TRUE(server.shows("the protocol log file " + log1 +
                                 " of team 1 cannot be written (" + r.why +
                                 "): the game goes on without it"))
            << server.screen();
        Lines log2 = file_lines(server.dir() + "log2");
        ASSERT_GE(log2.size(), 2u);
        if (r.limited) {
            // The limit holds for team 2's log too: each keeps its first state.
            for (const Lines& log : {file_lines(log1), log2}) {
                ASSERT_FALSE(log.empty());
                EXPECT_EQ(log[0] + "\n", first_state);
            }
        } else {
            EXPECT_TRUE(server.shows("\n" + log2.back())) << server.screen();
        }
    }
}

// A transcript that reaches a file size limit (SIGXFSZ at its default) ends its client with
// one line and status 1; the other client plays the game to its result.
TEST(EndToEnd, ATranscriptPastAFileSizeLimitEndsItsClientWithOneLine) {
    ASSERT_EQ(std::system("command -v tmux prlimit >/dev/null"), 0) << "tmux or prlimit is missing";
    Server_in_pane server("transcript_limit", "lake.csv", 110, 40);
    ASSERT_TRUE(eventually([&] { return server.listening(); }));
    // The limit holds for standard error too: its one line fits, while the transcript passes
    // the limit within the first moves.
    const std::string line =
        "chomplet client: cannot write the transcript on standard output: File too large";
    const size_t limit = 120;
    ASSERT_LT(line.size(), limit);
    EXPECT_EQ(server.play({"prlimit", "--fsize=" + std::to_string(limit), "--"}), std::pair(1, 0));
    const std::string& dir = server.dir();
    EXPECT_EQ(file_lines(dir + "red.err"), Lines{line});
    const Lines transcript = file_lines(dir + "red.out");
    ASSERT_FALSE(transcript.empty());
    EXPECT_EQ(transcript[0], "red");
    EXPECT_EQ(std::filesystem::file_size(dir + "red.out"), limit);
    Lines log2 = file_lines(dir + "log2");
    ASSERT_GE(log2.size(), 2u);
    EXPECT_TRUE(server.shows("\n" + log2.back())) << server.screen();
}

// On a terminal too small for the board, the table and the result stay in view; Ctrl-C ends
// the server and leaves them on the terminal, as the display showed them.
TEST(EndToEnd, CtrlCLeavesTheTableAndTheResultOnTheTerminal) {
    ASSERT_EQ(std::system("command -v tmux >/dev/null"), 0) << "tmux is missing: make deps";
    const std::string header = "Team Name    Color    Score    Time Remaining    Chomplets Left";
    const std::string hint = "enlarge the terminal to 100 x 35 to see the whole board";
    struct row {
        const char* name;
        bool play;
    };
    for (const row& r : {row{"after_the_game", true}, row{"before_any_login", false}}) {
        SCOPED_TRACE(r.name);
        Server_in_pane server(r.name, "grid-20x10.csv", 80, 24);
        ASSERT_TRUE(eventually([&] { return server.listening(); }));
        // Each line, whole or (a team's row, whose numbers depend on the game) its start.
        const std::string placeholder = "?????                 0        0.0               0";
        std::vector<std::pair<std::string, bool>> expected{
            {header, true}, {placeholder, true}, {placeholder, true}};
        if (r.play) {
            ASSERT_TRUE(server.play_game());
            Lines log = file_lines(server.dir() + "log1");
            ASSERT_FALSE(log.empty());
            expected = {
                {header, true}, {"red ", false}, {"green ", false}, {"", true}, {log.back(), true}};
        }
        EXPECT_TRUE(server.shows(hint)) << server.screen();
        EXPECT_TRUE(server.shows(expected.back().first)) << server.screen();
        server.press("C-c");
        EXPECT_TRUE(server.ended());

        // The display is gone; what stays is the table and, after the game, the result.
        // The multiplexer's notice of the end may scroll the first line off the pane.
        std::string left = server.scrollback_and_screen();
        EXPECT_EQ(left.find(hint), std::string::npos) << left;
        // Under the address sanitizer, scheduler objects left behind at the exit are reported here.
        EXPECT_EQ(left.find("LeakSanitizer"), std::string::npos) << left;
        Lines lines;
        std::istringstream in(left);
        for (std::string line; std::getline(in, line);) {
            lines.push_back(test::without_trailing_blanks(line));
        }
        auto at = std::find(lines.begin(), lines.end(), header);
        ASSERT_NE(at, lines.end()) << left;
        ASSERT_GE(lines.end() - at, static_cast<std::ptrdiff_t>(expected.size())) << left;
        for (size_t i = 0; i < expected.size(); ++i) {
            const auto& [text, whole] = expected[i];
            EXPECT_EQ(whole ? at[i] : at[i].substr(0, text.size()), text) << left;
        }
    }
}

}  // namespace
}  // namespace varadezoz_aro
