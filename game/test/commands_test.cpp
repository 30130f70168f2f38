// The command line of the program: subcommands, flags, help and version texts.

#include "game/commands.hpp"

#include <gtest/gtest.h>

#include "base/plinth/lib/command/test/command_test_support.hpp"
#include "base/sexp/core/format.hpp"
#include "game/client_play.hpp"
#include "game/serve.hpp"

namespace plinth {
namespace {

using command_test::check_rows;

// The program's command tree, with bodies that record what they were given.
struct game {
    // One line for each body that ran. Rows that end in help, an error or completion expect this
    // to stay empty, which shows that no body was started.
    std::vector<std::string> calls;
    // The bodies capture this object by pointer, so the tree must not be run after the object is
    // gone.
    Command::t tree() {
        return varadezoz_aro::Commands::group(
            varadezoz_aro::Client::command_of(
                [this](const std::string& team, int64_t port, int64_t n, double t) {
                    // The order here is the one the expected rows use: team, port, number of
                    // pieces, move time. An omitted move time arrives as 0, so the row without it
                    // expects "client t 5 2 0".
                    calls.push_back(parenlib::format("client %s %d %d %g", team, port, n, t));
                }),
            varadezoz_aro::Server::command_of([this](const std::string& file, int64_t port,
                                                     int64_t n, const std::string& log1,
                                                     const std::string& log2, double d) {
                // Both log paths are printed even when their flags are left out; they then arrive
                // as /dev/null. With only the second log given, the row expects "server b 1 2
                // /dev/null x 1", which also shows that the two are not swapped.
                calls.push_back(
                    parenlib::format("server %s %d %d %s %s %g", file, port, n, log1, log2, d));
            }));
    }
};

// This text serves two purposes: it is the whole answer to a bare -help, and it precedes the
// message when the subcommand is missing, unknown or ambiguous. A new subcommand must be added
// here, in the "help subcommand" row, which spells the text out again, and in the list of the
// ambiguity message.
const char* const game_group_help =
    "Chomplet server & client\n"
    "\n"
    "  game_test SUBCOMMAND\n"
    "\n"
    "=== subcommands ===\n"
    "\n"
    "  client   Play random game -> all communication to server also gets written to\n"
    "           stdout\n"
    "  server   Chomplet Server\n"
    "  version  print version information\n"
    "  help     explain a given subcommand (perhaps recursively)\n"
    "\n";

// Required flags come first, in order of name, then the bracketed optional ones with -help last.
// The names also decide which prefixes are unique: -po can only be -port and -ti only -time-delay,
// while -p fits -port and both log flags. Adding a flag can therefore turn an accepted prefix in
// the rows below into an ambiguous one.
const char* const server_help =
    "Chomplet Server\n"
    "\n"
    "  game_test server \n"
    "\n"
    "=== flags ===\n"
    "\n"
    "  -data-file                   data file\n"
    "  -num-chomplets               number of chomplets to place\n"
    "  -port                        port\n"
    "  -time-delay                  time delay between moves (does not count towards\n"
    "                               timers)\n"
    "  [-protocol-log-file-team-1]  optional file to log all writing to team1\n"
    "  [-protocol-log-file-team-2]  optional file to log all writing to team2\n"
    "  [-help]                      print this help text and exit\n"
    "                               (alias: -?)\n"
    "\n";

// Three flags are required here. When all of them are missing, as in the row that gives only
// -move-time, the message names just -num-chomplets, the first by name.
const char* const client_help =
    "Play random game -> all communication to server also gets written to stdout\n"
    "\n"
    "  game_test client \n"
    "\n"
    "=== flags ===\n"
    "\n"
    "  -num-chomplets  number of chomplets to place\n"
    "  -port           port\n"
    "  -team-name      team name\n"
    "  [-move-time]    optional number of seconds for client to take to complete a\n"
    "                  move\n"
    "  [-help]         print this help text and exit\n"
    "                  (alias: -?)\n"
    "\n";

// Covers parsing, help, version and completion on one tree. COMP_CWORD switches to completion and
// counts words with the program itself as 0: for "server -p", 2 is the word "-p" and lists the
// three matching flags, while 3 is the value after it. A value that is not a number leaves the
// normal parse in force, and 0 drops the words, so the subcommand is reported as missing.
TEST(Commands, AnswersEachCommandLine) {
    // Each row gives a name, the words, the environment, two expected output texts, the exit code
    // and the recorded calls. No exit code means that the run returns to its caller, as it does
    // after a body or the help subcommand. Errors in flags put the help in the first text and the
    // message in the second; errors in the subcommand put both in the second.
    check_rows<game>({
        {"server runs with defaults",
         {"server", "-data-file", "b.txt", "-port", "9", "-num-chomplets", "3", "-time-delay",
          "0.5"},
         {},
         "",
         "",
         std::nullopt,
         {"server b.txt 9 3 /dev/null /dev/null 0.5"}},
        {"unique prefixes of subcommand and flags",
         {"s", "-d", "b", "-po", "1", "-n", "2", "-ti", "1", "-protocol-log-file-team-2", "x"},
         {},
         "",
         "",
         std::nullopt,
         {"server b 1 2 /dev/null x 1"}},
        {"client without move time",
         {"c", "-team-name", "t", "-port", "5", "-num-chomplets", "2"},
         {},
         "",
         "",
         std::nullopt,
         {"client t 5 2 0"}},
        {"missing required flag reports the first by name",
         {"client", "-move-time", "1"},
         {},
         client_help,
         "missing required flag: -num-chomplets\n",
         1,
         {}},
        {"unknown flag", {"server", "-x"}, {}, server_help, "unknown flag -x\n", 1, {}},
        {"ambiguous flag prefix",
         {"server", "-p", "1"},
         {},
         server_help,
         "flag -p is an ambiguous prefix: -port, -protocol-log-file-team-1, "
         "-protocol-log-file-team-2\n",
         1,
         {}},
        {"missing value names the full flag",
         {"server", "-ti"},
         {},
         server_help,
         "missing argument for flag -time-delay\n",
         1,
         {}},
        {"malformed int",
         {"server", "-port", "x"},
         {},
         server_help,
         "failed to parse -port value \"x\".\n(Failure \"Int.of_string: \\\"x\\\"\")\n",
         1,
         {}},
        {"flag given twice",
         {"client", "-port", "1", "-port", "2"},
         {},
         client_help,
         "flag -port passed more than once\n",
         1,
         {}},
        {"anonymous word",
         {"client", "extra"},
         {},
         client_help,
         "too many anonymous arguments\n",
         1,
         {}},
        {"negative number is a flag",
         {"client", "-1"},
         {},
         client_help,
         "unknown flag -1\n",
         1,
         {}},
        {"server help", {"server", "-help"}, {}, server_help, "", 0, {}},
        {"help alias", {"server", "-?"}, {}, server_help, "", 0, {}},
        {"help prefix", {"server", "-he"}, {}, server_help, "", 0, {}},
        {"-help before the subcommand", {"-help", "server"}, {}, server_help, "", 0, {}},
        {"group help", {"-help"}, {}, game_group_help, "", 0, {}},
        {"no subcommand",
         {},
         {},
         "",
         std::string(game_group_help) + "missing subcommand for command game_test\n",
         1,
         {}},
        {"-h is no subcommand",
         {"-h"},
         {},
         "",
         std::string(game_group_help) + "unknown subcommand -h\n",
         1,
         {}},
        {"empty subcommand is ambiguous",
         {""},
         {},
         "",
         std::string(game_group_help) +
             "subcommand  is an ambiguous prefix: client, help, server, version\n",
         1,
         {}},
        {"version subcommand",
         {"v"},
         {},
         "/repo/a_0123456789ab+\n/repo/b_ba9876543210+\n",
         "(no option given - printing version)\n",
         0,
         {}},
        {"version -build-info",
         {"version", "-version", "-b"},
         {},
         "((username u) (hostname h))\n",
         "",
         0,
         {}},
        {"help subcommand",
         {"h"},
         {},
         "Chomplet server & client\n\n  game_test SUBCOMMAND\n\n=== subcommands ===\n\n"
         "  client   Play random game -> all communication to server also gets written to\n"
         "           stdout\n"
         "  server   Chomplet Server\n"
         "  version  print version information\n"
         "  help     explain a given subcommand (perhaps recursively)\n\n",
         "",
         std::nullopt,
         {}},
        {"help of one subcommand", {"help", "server"}, {}, server_help, "", std::nullopt, {}},
        {"help of an unknown subcommand",
         {"help", "serv"},
         {},
         "",
         "unknown subcommand serv for command game_test\n",
         1,
         {}},
        {"completion of a subcommand", {"s"}, {{"COMP_CWORD", "1"}}, "server\n", "", 0, {}},
        {"completion of flag names",
         {"server", "-p"},
         {{"COMP_CWORD", "2"}},
         "-port\n-protocol-log-file-team-1\n-protocol-log-file-team-2\n",
         "",
         0,
         {}},
        {"completion of an int value", {"server", "-po"}, {{"COMP_CWORD", "3"}}, "", "", 0, {}},
        {"completion hides parse errors",
         {"server", "-x", "y"},
         {{"COMP_CWORD", "3"}},
         "",
         "",
         0,
         {}},
        {"completion after an unknown subcommand returns",
         {"zz", "y"},
         {{"COMP_CWORD", "2"}},
         "",
         "",
         std::nullopt,
         {}},
        {"COMP_CWORD not a number",
         {"server", "-p"},
         {{"COMP_CWORD", "x"}},
         server_help,
         "flag -p is an ambiguous prefix: -port, -protocol-log-file-team-1, "
         "-protocol-log-file-team-2\n",
         1,
         {}},
        {"COMP_CWORD 0 runs without words",
         {"server"},
         {{"COMP_CWORD", "0"}},
         "",
         std::string(game_group_help) + "missing subcommand for command game_test\n",
         1,
         {}},
    });
}

// The program's own subcommands run their bodies: each starts its work, which here meets a
// port out of range and ends the process through the scheduler.
TEST(Commands, SubcommandsStartTheirWork) {
    // Running a command here starts the scheduler and ends the process, so each row needs a child
    // of its own; the threadsafe style starts it from a fresh run of the binary.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // 70000 parses as an integer but lies above 65535, the highest port. The command line is thus
    // accepted and the body starts, and it is the work itself that refuses the port.
    const std::vector<std::string> common{"-port", "70000", "-num-chomplets", "1"};
    struct row {
        const char* name;
        // A function instead of a built command, so that the tree is made inside the statement the
        // child executes.
        Command::t (*command)();
        std::vector<std::string> flags;
        // A regular expression matched against the child's error output, which is why the
        // parentheses are escaped.
        const char* line;
    };
    const row rows[] = {
        {"client",
         varadezoz_aro::Client::command,
         {"-team-name", "t"},
         "chomplet client: port 70000 is out of range \\(1-65535\\)"},
        {"server",
         varadezoz_aro::Server::command,
         {"-data-file", "b", "-time-delay", "0"},
         "chomplet server: port 70000 is out of range \\(1-65535\\)"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        // The first word stands for the program name, and parsing starts after it. The client row
        // becomes: client -team-name t -port 70000 -num-chomplets 1. All required flags must be
        // there, or the run would end with a missing-flag message and never reach the port.
        std::vector<std::string> argv{r.name};
        argv.insert(argv.end(), r.flags.begin(), r.flags.end());
        argv.insert(argv.end(), common.begin(), common.end());
        EXPECT_EXIT(Command::run(r.command(), {.version = {}, .build_info = {}, .argv = argv}),
                    testing::ExitedWithCode(1), r.line);
    }
}

}  // namespace
}  // namespace plinth
