/*
 * Starts real programs through fork_exec and compares one text per case: what arrived on each pipe
 * and the exit code, or the exception raised on the way. Each spawn runs inside in_child, which
 * keeps changes to descriptors, environment variables and user ids out of the test process and
 * brings back a string. spawn_observed sets up the pipes, starts the program, drains its output
 * and reaps it. The last test makes its own pipes instead, since it must look at the program while
 * that is still running.
 */
#include "base/plinth/extended/lib/system/process/extended_unix_spawn.hpp"

#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "base/plinth/extended/lib/system/process/test/child_test_support.hpp"
#include "base/plinth/lib/os/files/plinth_sys.hpp"
#include "base/sexp/core/format.hpp"

// POSIX leaves this declaration to the program; a test below points it at an environment of its
// own.
extern char** environ;

namespace {

namespace Eu = plinth_extended::Extended_unix;
namespace Unix = plinth::Plinth_unix;
using plinth_extended::test::in_child;
using plinth_extended::test::read_to_end;

// Runs in the test child: its descriptors 1 and 2 become two pipes, the program starts with
// the options, and the answer is what arrived on each pipe and how the program ended.
std::string spawn_observed(const std::string& prog, const std::vector<std::string>& args,
                           const Eu::fork_exec_options& o) {
    int out[2];
    int err[2];
    if (::pipe(out) == -1 || ::pipe(err) == -1 || ::dup2(out[1], 1) == -1 ||
        ::dup2(err[1], 2) == -1) {
        return "test set-up failed";
    }
    ::close(out[1]);
    ::close(err[1]);
    // Descriptors 1 and 2 are the pipes' write ends at this point, and the program gets them
    // unless the options name others. If the start throws, they are closed before the exception
    // goes on to the caller.
    const plinth::Pid::t pid = [&] {
        try {
            return Eu::fork_exec(prog, args, o);
        } catch (...) {
            ::close(1);
            ::close(2);
            throw;
        }
    }();
    ::close(1);
    ::close(2);
    // This process has closed its write ends by now; with one still open, the read would never
    // meet the end of the file. The pipes are drained one after the other, so a program used here
    // must not write more to its standard error than a pipe holds: it would block there with its
    // standard output still open.
    const std::string out_text = read_to_end(out[0]);
    const std::string err_text = read_to_end(err[0]);
    // Reaping comes after draining, because a program blocked on a full pipe would not exit.
    int status = 0;
    ::waitpid(static_cast<pid_t>(pid), &status, 0);
    // %S quotes and escapes the text, so a newline shows as \n in the expected strings. An exit of
    // -1 means that the program was ended by a signal.
    return parenlib::format("out=%S err=%S exit=%d", out_text, err_text,
                            WIFEXITED(status) ? WEXITSTATUS(status) : -1);
}

struct Spawn_case {
    const char* name;
    std::string prog;
    std::vector<std::string> args;
    Eu::fork_exec_options options;
    // Either the whole text from spawn_observed or, after the word raised, the exception as
    // in_child reports it.
    std::string expected;
};

TEST(ExtendedUnixSpawn, ForkExecCases) {
    using Unix::File_descr::of_int;
    // In the swap case both redirections must start from the original descriptors: putting 2 onto
    // 1 and then the new 1 onto 2 would send both texts into one pipe. The names and values with a
    // NUL byte are built with an explicit length, since a plain literal would be cut at that byte.
    // The Replace case gives B twice and expects B=3 after A=1, so the pairs are sorted by name
    // and the later value wins.
    const std::vector<Spawn_case> cases = {
        {"argv[0] is the name as given, though the search found a path",
         "sh",
         {"-c", "echo $0"},
         {},
         R"(out="sh\n" err="" exit=0)"},
        {"argv[0] of a path", "/bin/sh", {"-c", "echo $0"}, {}, R"(out="/bin/sh\n" err="" exit=0)"},
        {"the exit code reaches the parent", "false", {}, {}, R"(out="" err="" exit=1)"},
        {"without the search, a missing program fails in the child",
         "no-such-program-spawn-test",
         {},
         {.path_lookup = false},
         "raised Unix_error ENOENT extended_ml_spawn::forked_side"},
        {"with the search, a missing program fails before any fork",
         "no-such-program-spawn-test",
         {},
         {},
         "raised Failure: fork_exec: Process not found no-such-program-spawn-test"},
        {"a path that is not executable",
         "/etc/passwd",
         {},
         {},
         "raised Failure: fork_exec: Process not found /etc/passwd"},
        {"a missing working directory fails in the child",
         "true",
         {},
         {.working_dir = "/no/such/dir/spawn-test"},
         "raised Unix_error ENOENT extended_ml_spawn::forked_side"},
        {"the working directory", "pwd", {}, {.working_dir = "/"}, R"(out="/\n" err="" exit=0)"},
        {"stdout and stderr swapped",
         "sh",
         {"-c", "echo to-out; echo to-err >&2"},
         {.stdout_ = of_int(2), .stderr_ = of_int(1)},
         R"(out="to-err\n" err="to-out\n" exit=0)"},
        {"a standard descriptor that is not open",
         "cat",
         {},
         {.stdin_ = of_int(1000)},
         "raised Unix_error EBADF extended_ml_spawn::forked_side"},
        {"Replace with nothing: an empty environment",
         "/usr/bin/env",
         {},
         {.env = Unix::Env::Replace{}},
         R"(out="" err="" exit=0)"},
        {"Replace: the pairs alone, in name order, a later pair winning",
         "/usr/bin/env",
         {},
         {.env = Unix::Env::Replace{{{"B", "2"}, {"A", "1"}, {"B", "3"}}}},
         R"(out="A=1\nB=3\n" err="" exit=0)"},
        {"Extend: added and replaced over the inherited ones",
         "sh",
         {"-c", "echo $SPAWN_TEST_KEPT $SPAWN_TEST_REPLACED $SPAWN_TEST_ADDED"},
         {.env = Unix::Env::Extend{{{"SPAWN_TEST_REPLACED", "new"}, {"SPAWN_TEST_ADDED", "1"}}}},
         R"(out="kept new 1\n" err="" exit=0)"},
        {"a name with an equal sign",
         "true",
         {},
         {.env = Unix::Env::Extend{{{"A=B", "x"}}}},
         R"(raised Failure: extended_unix.Env.add:variable to export in the environment "A=B" contains an equal sign)"},
        {"a name with a NUL byte",
         "true",
         {},
         {.env = Unix::Env::Replace{{{std::string("A\0B", 3), "x"}}}},
         R"(raised Failure: extended_unix.Env.add:variable to export in the environment "A\000B" contains an null character)"},
        {"a value with a NUL byte",
         "true",
         {},
         {.env = Unix::Env::Replace{{{"NAME", std::string("v\0w", 3)}}}},
         R"(raised Failure: extended_unix.Env.add:value ("v\000w") to export in the environment for "NAME" contains an null character)"},
    };
    for (const Spawn_case& c : cases) {
        // The variables are set in the child just before the spawn: the first must pass through
        // Extend untouched, while the old value of the second must give way to the pair in the
        // options.
        EXPECT_EQ(in_child([&] {
                      ::setenv("SPAWN_TEST_KEPT", "kept", 1);
                      ::setenv("SPAWN_TEST_REPLACED", "old", 1);
                      return spawn_observed(c.prog, c.args, c.options);
                  }),
                  c.expected)
            << c.name;
    }
}

TEST(ExtendedUnixSpawn, EnvironmentEntryWithoutEqualSign) {
    EXPECT_EQ(
        in_child([] {
            // The array and its entry are static because environ still points at them after this
            // lambda has returned, and writable because environ is a char**.
            static char entry[] = "NO_EQUAL_SIGN";
            static char* env[] = {entry, nullptr};
            environ = env;
            // Extend without pairs still has to read the inherited environment, and that is where
            // the malformed entry is met.
            return spawn_observed("/usr/bin/env", {}, {.env = Unix::Env::Extend{}});
        }),
        R"(raised Failure: extended_unix.Env.get "NO_EQUAL_SIGN" is not in the form of key=value)");
}

TEST(ExtendedUnixSpawn, EnvMap) {
    // An equal sign is accepted in a value, unlike in a name. This value is replaced by 3 further
    // down.
    Eu::Env::t env = Eu::Env::add({}, "B", "2=two");
    env = Eu::Env::add(std::move(env), "", "");
    env = Eu::Env::add(std::move(env), "A", "1");
    env = Eu::Env::add(std::move(env), "B", "3");
    // The strings come out in name order, not in the order of the calls, so the empty name stands
    // first as a bare equal sign.
    EXPECT_EQ(Eu::Env::to_string_array(env), (std::vector<std::string>{"=", "A=1", "B=3"}));
}

// Ids of the child, as root: run only where the tests run as root.
TEST(ExtendedUnixSpawn, UserAndGroupOfTheChild) {
    if (::getuid() != 0) {
        GTEST_SKIP() << "needs the real user id 0";
    }
    // The Groups line shows the supplementary groups, which id -u and id -g leave out. The
    // unquoted substitution makes the shell split the text into words, so the tab after the colon
    // becomes a single space.
    const std::vector<std::string> ids = {
        "-c", "echo $(id -u) $(id -g) $(grep '^Groups:' /proc/self/status)"};
    EXPECT_EQ(
        in_child([&] { return spawn_observed("sh", ids, {.setuid = 65534, .setgid = 65533}); }),
        R"(out="65534 65533 Groups: 65533\n" err="" exit=0)")
        << "user and group: the requested group alone";
    EXPECT_EQ(in_child([&] { return spawn_observed("sh", ids, {.setuid = 65534}); }),
              R"(out="65534 0 Groups:\n" err="" exit=0)")
        << "a user alone: no supplementary group";
    // This command does not print the supplementary groups, so the case settles just the user and
    // group ids.
    EXPECT_EQ(in_child([&] {
                  return spawn_observed("sh", {"-c", "echo $(id -u) $(id -g)"}, {.setgid = 65533});
              }),
              R"(out="0 65533\n" err="" exit=0)")
        << "a group alone";
}

TEST(ExtendedUnixSpawn, IdsRequestedByACallerThatIsNotRoot) {
    EXPECT_EQ(in_child([] {
                  // The group has to change first: once the user id is no longer 0, the process
                  // may not switch its group.
                  if (::getuid() == 0 && (::setgid(65534) == -1 || ::setuid(65534) == -1)) {
                      return std::string("could not leave root");
                  }
                  // When the tests run as root, the requested id is the one the caller has just
                  // taken, and the start is still refused with EPERM.
                  return spawn_observed("true", {}, {.setuid = 65534});
              }),
              "raised Unix_error EPERM extended_ml_spawn::forked_side");
}

// The spawn's own descriptors never reach the program: it holds 0, 1 and 2 alone.
TEST(ExtendedUnixSpawn, ChildHoldsOnlyItsStandardDescriptors) {
    EXPECT_EQ(in_child([] {
                  // Descriptors the test binary inherited are not the spawn's concern.
                  for (int fd = 3; fd < 1024; ++fd) {
                      ::fcntl(fd, F_SETFD, FD_CLOEXEC);
                  }
                  // All four ends are close-on-exec, so cat receives the two it needs through the
                  // options, as its descriptors 0 and 1, and must not hold the others.
                  int in[2];
                  int out[2];
                  if (::pipe2(in, O_CLOEXEC) == -1 || ::pipe2(out, O_CLOEXEC) == -1) {
                      return std::string("pipe failed");
                  }
                  const plinth::Pid::t pid =
                      Eu::fork_exec("cat", {},
                                    {.stdin_ = Unix::File_descr::of_int(in[0]),
                                     .stdout_ = Unix::File_descr::of_int(out[1])});
                  // Once the byte comes back, the program runs its own code, past the loader.
                  char byte = 'x';
                  if (::write(in[1], &byte, 1) != 1 || ::read(out[0], &byte, 1) != 1) {
                      return std::string("no echo");
                  }
                  // The listing is taken while in[1] is still open: cat waits for more input, so
                  // its /proc entry is there to read.
                  std::string fds;
                  for (const std::string& fd :
                       plinth::Plinth_sys::readdir(parenlib::format("/proc/%d/fd", pid))) {
                      // Names are joined in listing order with a space after each, hence the
                      // trailing space in the expected text.
                      fds += fd + " ";
                  }
                  // Closing in[1] gives cat its end of file; without that, the waitpid below would
                  // wait for a program that never ends.
                  for (int fd : {in[0], in[1], out[0], out[1]}) {
                      ::close(fd);
                  }
                  ::waitpid(static_cast<pid_t>(pid), nullptr, 0);
                  return fds;
              }),
              "0 1 2 ");
}

}  // namespace
