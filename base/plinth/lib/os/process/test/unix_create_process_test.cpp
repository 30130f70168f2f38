/*
 * Starts real programs with create_process and create_process_env and checks what comes back over
 * the child's pipes and in its wait status. The tests that run programs pass the started process
 * to finish, which feeds and closes its input, drains both outputs and reaps it, so they can
 * compare plain strings. Environments, working directories, failed starts and the limit on
 * arguments are covered this way. The last test starts nothing and checks the S-expression forms.
 */
#include "base/plinth/lib/os/process/unix_create_process.hpp"

#include <gtest/gtest.h>

#include "base/plinth/lib/core/test/test_util.hpp"
#include "base/plinth/lib/os/io/unix_channels.hpp"
#include "base/plinth/lib/os/io/unix_descriptors.hpp"
#include "base/plinth/lib/os/process/unix_wait.hpp"
#include "base/sexp/core/printer.hpp"
#include "base/sexp/core/reader.hpp"

namespace plinth::Plinth_unix {
namespace {

using parenlib::Sexp::of_string;
using parenlib::Sexp::to_string;
using Strings = std::vector<std::string>;

// Returns only at end of file, that is, once no process holds the write end of the pipe any more.
std::string drain(File_descr::t fd) {
    const In_channel::t c = in_channel_of_fd(fd);
    std::string all = In_channel::input_all(c);
    In_channel::close(c);
    return all;
}

struct outcome {
    std::string out;
    std::string err;
    std::string status;
};

// Feeds `input` to the child, then reads its output and errors and reaps it.
outcome finish(const Process_info::t& p, const std::string& input = "") {
    write(p.stdin_, input);
    // A child such as cat ends only when its input does, so without this close the drain below
    // would wait forever.
    close(p.stdin_);
    // Braced initializers run left to right: stdout is read to its end before stderr, so a child
    // must not fill the stderr pipe while its stdout is still open.
    outcome o{drain(p.stdout_), drain(p.stderr_), ""};
    o.status = to_string(Exit_or_signal::sexp_of_t(waitpid(p.pid)));
    return o;
}

TEST(CreateProcessTest, ThePipesReachTheChild) {
    const outcome echoed = finish(create_process("cat", {}), "hello\n");
    EXPECT_EQ(echoed.out, "hello\n");
    EXPECT_EQ(echoed.status, "(Ok())");
    const outcome argv =
        finish(create_process("sh", {"-c", "tr '\\0' ' ' < /proc/$$/cmdline; echo oops >&2"}));
    // The kernel ends each argument with a NUL, which tr turns into a space, hence the trailing
    // one. The leading "sh" is the program name, which create_process puts before the given
    // arguments.
    EXPECT_EQ(argv.out, "sh -c tr '\\0' ' ' < /proc/$$/cmdline; echo oops >&2 ");
    EXPECT_EQ(argv.err, "oops\n");
}

TEST(CreateProcessTest, FailuresInTheChildArriveAsAReportAnd254) {
    struct row {
        std::string prog;
        std::optional<std::string> dir;
        std::string report;
    };
    // The first row fails at the exec. In the second the program exists, so the failure comes from
    // the change of directory that precedes the exec.
    const std::vector<row> rows = {
        {"nosuch-program", std::nullopt,
         "execvp/execv failed in child process (No such file or directory)\n"},
        {"true", "/nonexistent-dir", "chdir failed in child process (No such file or directory)\n"},
    };
    for (const row& r : rows) {
        const outcome o =
            finish(create_process_env(r.prog, {}, Env::Extend{}, {.working_dir = r.dir}));
        EXPECT_EQ(o.err, r.report);
        // Starting the process does not raise in the parent here: the failure shows only as text
        // on the child's stderr and this exit code.
        EXPECT_EQ(o.status, "(Error(Exit_non_zero 254))");
    }
    EXPECT_EQ(finish(create_process_env("pwd", {}, Env::Extend{}, {.working_dir = "/"})).out,
              "/\n");
}

TEST(CreateProcessTest, EnvironmentsAreReplacedOrExtended) {
    EXPECT_EQ(finish(create_process_env("env", {}, Env::Replace{})).out, "");
    // The pairs go in as B, A and come out as A, B, so the result is ordered by name.
    EXPECT_EQ(finish(create_process_env("env", {}, Env::Replace{{{"B", "2"}, {"A", "1"}}})).out,
              "A=1\nB=2\n");
    // The added newline lets the search for "\nA=2\n" match even if A is the first variable
    // printed.
    const std::string extended =
        "\n" + finish(create_process_env("env", {}, Env::Extend{{{"A", "1"}, {"A", "2"}}})).out;
    EXPECT_NE(extended.find("\nA=2\n"), std::string::npos);
    // Of two pairs with the same name the later one wins, and the earlier one is not passed on.
    EXPECT_EQ(extended.find("A=1"), std::string::npos);
    EXPECT_NE(extended.find("PATH="), std::string::npos);
}

TEST(CreateProcessTest, ArgumentCountIsBounded) {
    // With the program name, 4095 arguments make 4096 entries, the most that is accepted; one more
    // raises in the parent.
    EXPECT_EQ(finish(create_process("true", Strings(4095, "x"))).status, "(Ok())");
    EXPECT_EQ(test::raised<parenlib::Failure>([] { create_process("true", Strings(4096, "x")); }),
              "too many arguments for Unix.create_process");
}

TEST(CreateProcessTest, Forms) {
    EXPECT_EQ(to_string(sexp_of_env(Env::Extend{{{"PATH", "/bin"}}})), "(Extend((PATH /bin)))");
    EXPECT_EQ(env_of_sexp(of_string("(Replace((A 1)(B 2)))")),
              env(Env::Replace{{{"A", "1"}, {"B", "2"}}}));
    EXPECT_EQ(test::of_sexp_message([] { env_of_sexp(of_string("(Replace((A 1 2)))")); }),
              "plinth_unix.env_of_sexp: tuple of size 2 expected");
    EXPECT_EQ(test::of_sexp_message([] { env_of_sexp(of_string("(replace())")); }),
              "plinth_unix.env_of_sexp: unexpected sum tag");
    // The descriptors are bare numbers that are only printed and read back, so none of them needs
    // to be open.
    const Process_info::t p{4711, File_descr::of_int(5), File_descr::of_int(6),
                            File_descr::of_int(8)};
    const auto s = Process_info::sexp_of_t(p);
    EXPECT_EQ(to_string(s), "((pid 4711)(stdin 5)(stdout 6)(stderr 8))");
    EXPECT_EQ(Process_info::t_of_sexp(s), p);
}

}  // namespace
}  // namespace plinth::Plinth_unix
