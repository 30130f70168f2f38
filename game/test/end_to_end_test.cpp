// The program end to end: the server under a terminal multiplexer on a free loopback port, two
// random clients, then their transcripts, the protocol logs and the screen.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <thread>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "base/sexp/printer.hpp"
#include "base/sexp/reader.hpp"
#include "game/communication.hpp"
#include "game/solution.hpp"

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

// A port that nothing listens on just now.
int64_t free_port() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(fd);
    return ntohs(a.sin_port);
}

bool listening(int64_t port) {
    char hex[8];
    std::snprintf(hex, sizeof hex, ":%04X", static_cast<unsigned>(port));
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

TEST(EndToEnd, ServerAndTwoClientsPlayOneGame) {
    ASSERT_EQ(std::system("command -v tmux >/dev/null"), 0) << "tmux is missing: make deps";
    const std::string dir = testing::TempDir() + "end_to_end." + std::to_string(::getpid()) + "/";
    ASSERT_EQ(std::system(("mkdir -p " + dir).c_str()), 0);
    char* board = ::realpath("../../data/boards/lake.csv", nullptr);
    ASSERT_NE(board, nullptr);
    const int64_t port = free_port();
    const std::string exe = CHOMPLET_EXECUTABLE;
    const std::string tmux = "tmux -S " + dir + "tmux.sock ";
    const std::string server = exe + " server -data-file " + board + " -port " +
                               std::to_string(port) + " -num-chomplets 3 -time-delay 0" +
                               " -protocol-log-file-team-1 " + dir + "log1" +
                               " -protocol-log-file-team-2 " + dir + "log2 2>" + dir + "server.err";
    std::free(board);
    ASSERT_EQ(std::system((tmux + "new-session -d -x 110 -y 40 '" + server + "'").c_str()), 0);
    for (int i = 0; i < 500 && !listening(port); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(listening(port)) << file_lines(dir + "server.err").size();

    auto client = [&](const std::string& team) {
        return spawn({exe, "client", "-team-name", team, "-port", std::to_string(port),
                      "-num-chomplets", "3"},
                     dir + team + ".out", dir + team + ".err");
    };
    pid_t red = client("red");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    pid_t green = client("green");
    EXPECT_EQ(wait_for(red, std::chrono::seconds(60)), 0);
    EXPECT_EQ(wait_for(green, std::chrono::seconds(60)), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    std::string screen = output_of(tmux + "capture-pane -p");
    std::system((tmux + "kill-server").c_str());

    // Each team was sent the same lines: one state per turn from time 0, then the result.
    Lines log1 = file_lines(dir + "log1");
    EXPECT_EQ(file_lines(dir + "log2"), log1);
    ASSERT_GE(log1.size(), 2u);
    const size_t turns = log1.size() - 1;
    for (size_t i = 0; i < turns; ++i) {
        Solution::t s = Solution::t_of_sexp(parenlib::Sexp::of_string(log1[i]));
        EXPECT_EQ(s.time, static_cast<int64_t>(i));
    }
    Communication::Result::t result =
        Communication::Result::t_of_sexp(parenlib::Sexp::of_string(log1.back()));
    EXPECT_EQ(parenlib::Sexp::to_string_mach(Communication::Result::sexp_of_t(result)),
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
    EXPECT_NE(screen.find("\n" + log1.back()), std::string::npos) << screen;
}

}  // namespace
}  // namespace varadezoz_aro
