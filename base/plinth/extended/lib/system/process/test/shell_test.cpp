/*
 * Tests running programs directly and through a shell: how output is collected, how an exit code
 * becomes a result or a `Failed`, and how commands are written as text, quoted and wrapped for
 * ssh. Tests that start programs do so inside `in_child` and compare the one string it brings
 * back, so a lambda turns its result into text first. An exception that leaves the lambda comes
 * back as text starting with "raised". Tests that only build command values run in the test
 * process itself.
 */
#include "base/plinth/extended/lib/system/process/shell.hpp"

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "base/plinth/extended/lib/system/process/test/child_test_support.hpp"
#include "base/sexp/core/printer.hpp"

namespace {

namespace Sh = plinth_extended::Shell;
using plinth_extended::test::in_child;

// The text of a `Failed` as its printer writes it, else what happened.
template <typename F>
std::string shell_failure(F f) {
    try {
        // Only `Failed` is turned into text here; another exception passes through to `in_child`.
        f();
    } catch (const Sh::Process::Failed& e) {
        return Sh::Process::format_failed(parenlib::Exn_magic::magic_field<1>(e));
    }
    return "no failure";
}

TEST(Shell, ManyLinesThroughAPipeline) {
    EXPECT_EQ(in_child([] {
                  // `yes` never stops by itself: it ends when `head` closes the pipe. The shell
                  // takes the pipeline's status from `head`, so that broken pipe is no failure.
                  // The 200000 lines of 4 bytes make 800000 bytes, far more than a pipe usually
                  // holds, so the output has to be read while the program runs.
                  const std::vector<std::string> lines =
                      Sh::sh_lines("yes yes | head -n %d", 200000);
                  const bool all_yes = std::all_of(lines.begin(), lines.end(),
                                                   [](const std::string& l) { return l == "yes"; });
                  return std::to_string(lines.size()) + (all_yes ? " all yes" : " not all yes");
              }),
              "200000 all yes");
}

TEST(Shell, Collectors) {
    struct Collector_case {
        const char* name;
        std::function<std::string()> run;
        std::string expected;
    };
    // The printed form shows quotes and escapes, so a newline kept inside an item is visible.
    const auto quoted = [](const std::vector<std::string>& lines) {
        return ::testing::PrintToString(lines);
    };
    // With a comma as terminator, "a,b\n,c" gives "a", "b\n" and "c": the newline is ordinary data
    // then, and the last piece counts without a comma after it. The `run_one` case uses a program
    // that would print for ever, so it also shows that reading one line ends the program.
    const std::vector<Collector_case> cases = {
        {"run of a reader of stdin with a time-out: the empty input ends it",
         [] {
             // Ten seconds only bounds a hang. If the program's input were left open, `cat` would
             // wait until then and the case would not give "done".
             Sh::run("cat", {}, {.timeout = std::optional<plinth::Span::t>(10.0)});
             return std::string("done");
         },
         "done"},
        {"run_one stops the program after the first line, without Failed",
         [] { return Sh::run_one("yes", {"first"}).value_or("none"); }, "first"},
        {"run_one of no output", [] { return Sh::run_one("true", {}).value_or("none"); }, "none"},
        {"run_one_exn of no output", [] { return Sh::run_one_exn("true", {}); },
         "raised shell.Process.Empty_head"},
        {"an unterminated last line counts", [] { return Sh::run_one_exn("printf", {"x"}); }, "x"},
        {"run_lines with another terminator",
         [&] { return quoted(Sh::run_lines("printf", {"a,b\n,c"}, {.eol = ','})); },
         R"({ "a", "b\n", "c" })"},
        {"run_full", [] { return Sh::run_full("printf", {"a\nb"}); }, "a\nb"},
        {"the input reaches the program", [] { return Sh::run_full("cat", {}, {.input = "in"}); },
         "in"},
        {"sh_one", [] { return Sh::sh_one("echo %s; echo two", "one").value_or("none"); }, "one"},
        {"an expected code other than 0",
         [] {
             // The set replaces the default, and 3 is in it, so no `Failed` is raised.
             Sh::sh({.expect = {3}}, "exit %d", 3);
             return std::string("accepted");
         },
         "accepted"},
        {"run_fold stops where the fold says",
         [] {
             return std::to_string(
                 Sh::run_fold<int>("seq", {"1", "100000"}, 0, [](int acc, const std::string& line) {
                     const int sum = acc + std::stoi(line);
                     // The sum that comes with Stop is kept: 1 + 2 + 3 + 4 = 10. The lines after
                     // "4" are not added, and ending `seq` early is not an error.
                     return std::pair{sum, line == "4" ? Sh::step::Stop : Sh::step::Continue};
                 }));
         },
         "10"},
    };
    for (const Collector_case& c : cases) {
        EXPECT_EQ(in_child(c.run), c.expected) << c.name;
    }
}

TEST(Shell, TestCodes) {
    EXPECT_EQ(in_child([] {
                  // Exit code 0 means true and 1 means false unless the sets are given; with {4}
                  // and {5}, code 5 means false.
                  return std::string(Sh::test("true", {}) ? "true" : "false") + " " +
                         (Sh::test("false", {}) ? "true" : "false") + " " +
                         (Sh::sh_test({.true_v = {4}, .false_v = {5}}, "exit 5") ? "true"
                                                                                 : "false");
              }),
              "true false false");
    // Code 2 is in neither default set, so it is a failure and not an answer. In the text, only
    // the argument with a space is put in quotes.
    EXPECT_EQ(in_child([] { return shell_failure([] {
                                Sh::test("sh", {"-c", "exit 2"});
                            }); }),
              "Command failed: sh -c \"exit 2\" Exit status: exited with code 2 stderr: ");
}

TEST(Shell, FailedText) {
    // The format is filled in first, and the finished line goes to bash as a single argument after
    // -c.
    EXPECT_EQ(in_child([] { return shell_failure([] { Sh::sh("exit %d", 3); }); }),
              "Command failed: /bin/bash -c \"exit 3\" Exit status: exited with code 3 stderr: ");
    EXPECT_EQ(in_child([] {
                  return shell_failure([] {
                             Sh::sh({.timeout = std::optional<plinth::Span::t>(0.2)},
                                    "echo late >&2; sleep 600");
                         })
                      .substr(0, 60);
              }),
              "Command failed: /bin/bash -c \"echo late >&2; sleep 600\" Exit");
    // The exception carries both streams with their newlines, as well as the command and the
    // status.
    EXPECT_EQ(
        in_child([] {
            try {
                Sh::sh("echo out; echo err >&2; exit 1");
            } catch (const Sh::Process::Failed& e) {
                return parenlib::Sexp::to_string_mach(parenlib::Conv::sexp_of_exn(e));
            }
            return std::string("no failure");
        }),
        R"((shell.Process.Failed((command((program /bin/bash)(arguments(-c"echo out; echo err >&2; exit 1"))))(status(Exited 1))(stdout"out\n")(stderr"err\n"))))");
}

// Echo prints the command on standard output, verbose copies both streams to standard error;
// neither is a terminal here, so no attribute is written.
TEST(Shell, EchoAndVerbose) {
    EXPECT_EQ(in_child([] {
                  int fds[2];
                  // Both streams go to one pipe, so the text read back also shows the order in
                  // which the echo line and the copies were written.
                  if (::pipe(fds) == -1 || ::dup2(fds[1], 1) == -1 || ::dup2(fds[1], 2) == -1) {
                      return std::string("test set-up failed");
                  }
                  ::close(fds[1]);
                  const std::string full = Sh::run_full("sh", {"-c", "printf out; printf err >&2"},
                                                        {.verbose = true, .echo = true});
                  // Buffered text has to reach the pipe before the descriptors are closed. Closing
                  // 1 and 2 then drops the last write ends held here, without which the read to
                  // the end would never finish.
                  std::fflush(stdout);
                  std::fflush(stderr);
                  ::close(1);
                  ::close(2);
                  // `full` is still only "out": copying the streams does not mix standard error
                  // into the result.
                  return plinth_extended::test::read_to_end(fds[0]) + " / " + full;
              }),
              "Shell: sh -c \"printf out; printf err >&2\"\nouterr / out");
}

TEST(Shell, CommandTexts) {
    EXPECT_EQ(Sh::Process::to_string(Sh::Process::cmd("ls", {"a b", "c", "d\"e"})),
              R"(ls "a b" c "d\"e")");
    const Sh::Process::t command = Sh::Process::cmd("echo", {"it's", "x"});
    // Unquoted words are left for the remote shell to interpret.
    EXPECT_EQ(Sh::Process::remote("host", command, {.quote_args = false}).arguments,
              (std::vector<std::string>{"-o", "BatchMode yes", "host", "echo", "it's", "x"}));
    // By default each word is quoted, the program too, because ssh joins the words with spaces and
    // the remote shell splits them again. A single quote inside a word closes the quoting, adds an
    // escaped quote and opens it again, so it's becomes 'it'\''s'.
    EXPECT_EQ(Sh::Process::remote("host", command, {.user = "me"}).arguments,
              (std::vector<std::string>{"-o", "BatchMode yes", "me@host", "'echo'", "'it'\\''s'",
                                        "'x'"}));
    // The whole line stays one quoted word, so the remote bash gets it as the single argument of
    // -c.
    EXPECT_EQ(Sh::detail::remote_shell({.host = "h"}, "ls -l"),
              Sh::Process::cmd("/usr/bin/ssh",
                               {"-o", "BatchMode yes", "h", "'/bin/bash'", "'-c'", "'ls -l'"}));
}

// What ssh would read as an option, or no name at all, refused before any command is made.
const std::vector<std::string>& hostile_logins() {
    static const std::vector<std::string> names = {"", "-oProxyCommand=touch /tmp/owned", "-l"};
    return names;
}

TEST(Shell, RemoteRefusesHostsAndUsersTakenForOptions) {
    const Sh::Process::t command = Sh::Process::cmd("ls", {});
    // Gives the three ways of building an ssh command one signature, so that the same names go
    // through each.
    struct Maker {
        const char* name;
        std::function<Sh::Process::t(const std::string&, std::optional<std::string>)> make;
    };
    const std::vector<Maker> makers = {
        {"remote",
         [&](const std::string& host, std::optional<std::string> user) {
             return Sh::Process::remote(host, command, {.user = std::move(user)});
         }},
        {"remote unquoted",
         [&](const std::string& host, std::optional<std::string> user) {
             return Sh::Process::remote(host, command,
                                        {.quote_args = false, .user = std::move(user)});
         }},
        {"ssh family",
         [](const std::string& host, std::optional<std::string> user) {
             return Sh::detail::remote_shell({.host = host, .user = std::move(user)}, "ls");
         }},
    };
    for (const Maker& m : makers) {
        for (const std::string& bad : hostile_logins()) {
            SCOPED_TRACE(std::string(m.name) + ", " + ::testing::PrintToString(bad));
            EXPECT_THROW(m.make(bad, std::nullopt), parenlib::Invalid_argument);
            // Joined as "me@-l" the word would no longer start with a dash, yet the host is still
            // refused: it is checked by itself, not as part of the joined text.
            EXPECT_THROW(m.make(bad, "me"), parenlib::Invalid_argument);
            // An empty user is refused as well; it does not mean that no user was given, which is
            // what nullopt stands for.
            EXPECT_THROW(m.make("host", bad), parenlib::Invalid_argument);
        }
        // A "-" further in is part of the name.
        const std::vector<std::string> args = m.make("db-1", "u-2").arguments;
        // Only the first three arguments are compared, because the command that follows differs
        // between the makers.
        EXPECT_EQ(std::vector<std::string>(args.begin(), args.begin() + 3),
                  (std::vector<std::string>{"-o", "BatchMode yes", "u-2@db-1"}))
            << m.name;
    }
}

TEST(Shell, QuotedWordsReachTheProgramUnchanged) {
    struct Case {
        std::string word;
        std::string quoted;
    };
    // Each quote inside a word turns into '\'' between the outer quotes, so a word of two quotes
    // gives ''\'''\'''.
    const std::vector<Case> cases = {
        {"", "''"},
        {"plain", "'plain'"},
        {"it's", R"('it'\''s')"},
        {"''", R"(''\'''\''')"},
        {"a b\tc", "'a b\tc'"},
        {"$HOME `id` $(id)", "'$HOME `id` $(id)'"},
        {R"(back\slash\)", R"('back\slash\')"},
        {R"("double" ; & | * ?)", R"('"double" ; & | * ?')"},
        {"line\nbreak", "'line\nbreak'"},
    };
    // printf repeats its format for each argument, so every word is followed by a bar. The first
    // two words give "|plain|", where the empty word still shows; a word that was dropped or split
    // would change the bars.
    std::string line = "printf '%s|'";
    std::string expected;
    for (const Case& c : cases) {
        EXPECT_EQ(Sh::quote(c.word), c.quoted);
        line += " " + Sh::quote(c.word);
        expected += c.word + "|";
    }
    // bash parses the built line itself, so a word that was not fully quoted would be expanded or
    // split before printf saw it.
    EXPECT_EQ(in_child([&] { return Sh::run_full("/bin/bash", {"-c", line}); }), expected);
}

}  // namespace
