// The executable started the wrong way by hand: each mistake ends it with one line on standard
// error that names the file or port and what is wrong, and status 1. The server runs on a
// pseudo-terminal where it needs one.

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "game/test/free_port.hpp"

// Spawns the real executable with faulty arguments, files, ports or terminals and compares its
// whole standard error and exit status with the expected ones. The single test first prepares what
// the cases need: a folder of malformed boards, a port held by Busy_port and a port to be refused
// on. It then walks a table of cases and hands each to run_mistake, which sets up descriptors and
// environment, waits for the end and returns a Mistake_run. The cases run one after another and
// share one error file, so each result is read before the next run truncates it.
extern char** environ;

namespace varadezoz_aro {
namespace {

struct Mistake_run {
    int status = -1;  // -1 when the process did not end by itself within the limit
    // Everything the process wrote on standard error, not just its first line, so a stray extra
    // line shows up in the comparison.
    std::string err;
};

// Where standard input and output go.
enum class terminal { both, none, input_only };

// Runs the executable with `args`, standard error in a file, standard input and output on a
// fresh pseudo-terminal or on /dev/null (output alone on /dev/null for `input_only`).
// TERM is `term`, unset when empty.
Mistake_run run_mistake(const std::vector<std::string>& args, terminal on,
                        const std::string& err_file, const std::string& term) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    int master = -1;
    std::string in = "/dev/null";
    if (on != terminal::none) {
        // O_NOCTTY keeps the pseudo-terminal from becoming the test's own controlling terminal.
        // The parent holds the master side until the child has ended; closing it earlier would
        // hang up the child's terminal.
        master = ::posix_openpt(O_RDWR | O_NOCTTY);
        EXPECT_GE(master, 0);
        EXPECT_EQ(::grantpt(master), 0);
        EXPECT_EQ(::unlockpt(master), 0);
        in = ::ptsname(master);
        // Without this the child would inherit the master side of its own terminal.
        posix_spawn_file_actions_addclose(&actions, master);
    }
    posix_spawn_file_actions_addopen(&actions, 0, in.c_str(), O_RDWR, 0);
    // For `input_only` descriptor 0 is a terminal and descriptor 1 is not, which lets a case tell
    // the two checks apart. For `none` both are /dev/null, since `in` kept its initial value.
    const std::string out = on == terminal::input_only ? "/dev/null" : in;
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_RDWR, 0);
    // O_TRUNC clears the text of the previous run, as the callers pass the same file for each
    // case.
    posix_spawn_file_actions_addopen(&actions, 2, err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    std::vector<std::string> argv{CHOMPLET_EXECUTABLE};
    argv.insert(argv.end(), args.begin(), args.end());
    // The pointers lead into the strings of `argv`, so they are taken only once that vector is
    // complete; growing it afterwards could move the strings. The same order holds for `env` and
    // `c_env` below.
    std::vector<char*> c_argv;
    for (std::string& a : argv) {
        c_argv.push_back(a.data());
    }
    // posix_spawn finds the end of the argument list, and of the environment, by a null pointer.
    c_argv.push_back(nullptr);
    // Under the address sanitizer the leak checker runs at the exit: a scheduler object left
    // behind would add its report to the line.
    std::vector<std::string> env;
    if (!term.empty()) {
        env.push_back("TERM=" + term);
    }
    // The inherited TERM is dropped even when `term` is empty, so the child then has none at all.
    // The match is at position 0 only: "COLORTERM=x" contains "TERM=" but is kept.
    for (char** e = environ; *e != nullptr; ++e) {
        std::string var = *e;
        if (var.rfind("TERM=", 0) != 0) {
            env.push_back(var);
        }
    }
    std::vector<char*> c_env;
    for (std::string& e : env) {
        c_env.push_back(e.data());
    }
    c_env.push_back(nullptr);
    pid_t pid = 0;
    EXPECT_EQ(::posix_spawn(&pid, c_argv[0], &actions, nullptr, c_argv.data(), c_env.data()), 0);
    posix_spawn_file_actions_destroy(&actions);

    // A server that missed its mistake would run for good: it is killed past a minute, which
    // only ends a hung test.
    Mistake_run run;
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    int status = 0;
    // WNOHANG makes waitpid return 0 while the child still runs, so the loop can look at the
    // deadline between naps of 20 ms. Once it returns the pid, the child is reaped and `status`
    // holds its wait status.
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > end) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            // Replaces the wait status of the kill, so the check below leaves `run.status` at -1.
            status = -1;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // A child ended by a signal has no exit code and also keeps -1, which no case expects.
    if (status != -1 && WIFEXITED(status)) {
        run.status = WEXITSTATUS(status);
    }
    if (master >= 0) {
        ::close(master);
    }
    // Read only after the child has been reaped, so the text is complete.
    std::ifstream err(err_file);
    std::stringstream text;
    text << err.rdbuf();
    run.err = text.str();
    return run;
}

// A listening socket on all interfaces, held for the test; its port.
struct Busy_port {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    int64_t port = 0;
    Busy_port() {
        // Zeroed, so the port asked for is 0 and the kernel picks a free one; getsockname then
        // tells which.
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_ANY);
        EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        EXPECT_EQ(::listen(fd, 1), 0);
        socklen_t len = sizeof a;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
        port = ntohs(a.sin_port);
    }
    // The port stays taken until here, so the object has to outlive every run that counts on it.
    ~Busy_port() { ::close(fd); }
};

TEST(UserMistakes, EachEndsWithOneLineAndStatusOne) {
    const std::string dir = testing::TempDir() + "user_mistakes." + std::to_string(::getpid());
    ASSERT_EQ(std::system(("mkdir -p " + dir).c_str()), 0);
    // Relative to the working directory, so the test has to be started two levels below the folder
    // that holds `data`. realpath allocates its result, which is copied into `board` and then
    // freed.
    char* real_board = ::realpath("../../data/boards/lake.csv", nullptr);
    ASSERT_NE(real_board, nullptr);
    const std::string board = real_board;
    std::free(real_board);
    auto write_board = [&](const std::string& name, const std::string& text) {
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before its path is handed out.
        std::ofstream(dir + "/" + name) << text;
        return dir + "/" + name;
    };
    // Each of these boards has one defect: no edge header here, then "a" as an xloc, a node line
    // of two fields instead of three, no node section, and an edge to node 7 where only node 0
    // exists.
    const std::string no_edges = write_board("no_edges.csv", "nodeid,xloc,yloc\n0,0,0\n");
    const std::string letters =
        write_board("letters.csv", "nodeid,xloc,yloc\n0,a,0\nnodeid1,nodeid2\n");
    const std::string short_line =
        write_board("short.csv", "nodeid,xloc,yloc\n0,0\nnodeid1,nodeid2\n");
    const std::string no_nodes = write_board("no_nodes.csv", "nodeid1,nodeid2\n0,1\n");
    const std::string dangling =
        write_board("dangling.csv", "nodeid,xloc,yloc\n0,0,0\nnodeid1,nodeid2\n0,7\n");
    const Busy_port busy;
    // Nothing may listen on this port while the client cases run, or they would not see
    // "Connection refused".
    const std::string refusing = std::to_string(test::free_port());

    // The value of -time-delay has to stay the last argument, because with_delay overwrites the
    // last one.
    auto server = [](const std::string& port, const std::string& file) {
        return std::vector<std::string>{
            "server", "-port", port, "-data-file", file, "-num-chomplets", "3", "-time-delay", "0"};
    };
    auto with_log = [](std::vector<std::string> args, const std::string& log) {
        args.insert(args.end(), {"-protocol-log-file-team-2", log});
        return args;
    };
    auto client = [](const std::string& port) {
        return std::vector<std::string>{"client", "-port",          port, "-team-name",
                                        "x",      "-num-chomplets", "3"};
    };
    auto with_delay = [](std::vector<std::string> args, const std::string& delay) {
        // Turns the closing "-time-delay", "0" into, say, "-time-delay", "nan". It works on its
        // own copy, and only on a list to which nothing has been appended yet.
        args.back() = delay;
        return args;
    };
    auto with_move_time = [](std::vector<std::string> args, const std::string& seconds) {
        args.insert(args.end(), {"-move-time", seconds});
        return args;
    };
    const std::string busy_text = std::to_string(busy.port);
    struct Case {
        std::string name;
        std::vector<std::string> args;
        terminal on;
        // The expected text without its newline, which the comparison adds.
        std::string line;
        int status;
        // Cases that leave this out run with a TERM the server can use; an empty string runs the
        // server with TERM unset.
        std::string term = "xterm";
    };
    // Some rows also fix which mistake is reported first. Port 70000 without a terminal gives the
    // port's line, so the range is checked before the terminal. The rows on terminals use the busy
    // port and still expect the terminal's line, so that one wins over "Address already in use".
    const std::vector<Case> cases{
        {"server port beyond the range", server("70000", board), terminal::both,
         "chomplet server: port 70000 is out of range (1-65535)", 1},
        {"server port beyond the range, no terminal", server("70000", board), terminal::none,
         "chomplet server: port 70000 is out of range (1-65535)", 1},
        {"server port 0", server("0", board), terminal::both,
         "chomplet server: port 0 is out of range (1-65535)", 1},
        {"protocol log file in a missing folder", with_log(server("7000", board), "/nonexist/log"),
         terminal::both,
         "chomplet server: cannot write the protocol log file /nonexist/log: No such file or "
         "directory",
         1},
        {"missing board file", server("7000", "/nonexist.csv"), terminal::both,
         "chomplet server: cannot read the board file /nonexist.csv: No such file or directory", 1},
        {"board file that is a directory", server("7000", dir), terminal::both,
         "chomplet server: cannot read the board file " + dir + ": Is a directory", 1},
        {"board without an edge header", server("7000", no_edges), terminal::both,
         "chomplet server: the board file " + no_edges +
             " does not parse: it has no line \"nodeid1,nodeid2\" before its edges",
         1},
        {"board with a letter for a number", server("7000", letters), terminal::both,
         "chomplet server: the board file " + letters +
             " does not parse: a field is not an integer",
         1},
        {"board with a short node line", server("7000", short_line), terminal::both,
         "chomplet server: the board file " + short_line +
             " does not parse: a line has the wrong number of comma-separated fields",
         1},
        {"board with no node lines", server("7000", no_nodes), terminal::both,
         "chomplet server: the board file " + no_nodes +
             " does not parse: it has no node lines before \"nodeid1,nodeid2\"",
         1},
        {"board with an edge to no node", server("7000", dangling), terminal::both,
         "chomplet server: the board file " + dangling +
             ": the edge 0,7 names node 7, which no node of the board has",
         1},
        {"server without a terminal", server(busy_text, board), terminal::none,
         "chomplet server: standard input is not a terminal (the server shows the game in its "
         "terminal)",
         1},
        {"server with its output redirected", server(busy_text, board), terminal::input_only,
         "chomplet server: standard output is not a terminal (the server shows the game in its "
         "terminal)",
         1},
        {"server on a port in use", server(busy_text, board), terminal::both,
         "chomplet server: cannot listen on port " + busy_text + ": Address already in use", 1},
        {"server time delay not a number", with_delay(server("7000", board), "nan"), terminal::both,
         "chomplet server: -time-delay nan is not a number of seconds (0 or more)", 1},
        {"server time delay infinite", with_delay(server("7000", board), "inf"), terminal::both,
         "chomplet server: -time-delay inf is not a number of seconds (0 or more)", 1},
        {"server time delay negative", with_delay(server("7000", board), "-0.5"), terminal::both,
         "chomplet server: -time-delay -0.5 is not a number of seconds (0 or more)", 1},
        {"server on a terminal of too few colours", server(busy_text, board), terminal::both,
         "chomplet server: the terminal of type \"dumb\" (TERM) cannot show the game: it has "
         "fewer than 8 colours or 64 colour pairs",
         1, "dumb"},
        {"server on a terminal of unknown type", server(busy_text, board), terminal::both,
         "chomplet server: cannot open the terminal: its type \"no-such-terminal\" (TERM) is "
         "unknown",
         1, "no-such-terminal"},
        {"server without TERM", server(busy_text, board), terminal::both,
         "chomplet server: cannot open the terminal: TERM is not set", 1, ""},
        {"client move time not a number", with_move_time(client(refusing), "nan"), terminal::none,
         "chomplet client: -move-time nan is not a number of seconds (0 or more)", 1},
        {"client move time minus infinity", with_move_time(client(refusing), "-inf"),
         terminal::none, "chomplet client: -move-time -inf is not a number of seconds (0 or more)",
         1},
        {"client port beyond the range", client("70000"), terminal::none,
         "chomplet client: port 70000 is out of range (1-65535)", 1},
        {"client with no server", client(refusing), terminal::none,
         "chomplet client: cannot connect to 127.0.0.1 port " + refusing + ": Connection refused",
         1},
    };
    for (const Case& c : cases) {
        // Adds the case's name to a failure message; the EXPECT checks do not stop the loop, so
        // one run shows every failing case.
        SCOPED_TRACE(c.name);
        Mistake_run run = run_mistake(c.args, c.on, dir + "/err", c.term);
        // Compares the whole output, so a missing newline, a second line or a leak report fails
        // the case too.
        EXPECT_EQ(run.err, c.line + "\n");
        EXPECT_EQ(run.status, c.status);
    }
}

}  // namespace
}  // namespace varadezoz_aro
