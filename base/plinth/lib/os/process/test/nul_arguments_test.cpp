// Programs, arguments, environment entries, user and group names and patterns holding a NUL
// byte are refused whole, before anything runs, where cut at the NUL they would name another.

#include <cerrno>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "base/plinth/lib/os/io/test/unix_test_support.hpp"
#include "base/plinth/lib/os/io/unix_channels.hpp"
#include "base/plinth/lib/os/io/unix_descriptors.hpp"
#include "base/plinth/lib/os/process/unix_create_process.hpp"
#include "base/plinth/lib/os/process/unix_identity.hpp"
#include "base/plinth/lib/os/process/unix_process.hpp"
#include "base/plinth/lib/os/process/unix_process_channels.hpp"
#include "base/plinth/lib/os/process/unix_system_info.hpp"
#include "base/plinth/lib/os/process/unix_users.hpp"
#include "base/plinth/lib/os/process/unix_wait.hpp"
#include "base/sexp/core/exception.hpp"
#include "base/sexp/core/printer.hpp"

namespace plinth::Plinth_unix {
namespace {

using namespace std::string_literals;
using Strings = std::vector<std::string>;

// The number of children of this process not yet reaped.
int children_left() {
    // Each pass reaps one child that has ended. The loop stops at 0, when children exist but none
    // has ended, or at -1, when there are no children.
    int n = 0;
    while (::waitpid(-1, nullptr, WNOHANG) > 0) {
        ++n;
    }
    return n;
}

// The reported call differs by row because each entry point prepares its own exec form: a program
// run without a path search reports `execv`, one with its own environment `execve`, the default
// `execvp`.
TEST(NulArgumentsTest, ProgramsArgumentsAndEnvironmentsAreRefusedBeforeTheFork) {
    struct row {
        const char* what;
        std::function<void()> f;
        int error;
        const char* call;
    };
    // Were anything cut, a child would run: its status is reaped and the row fails.
    const row rows[] = {
        {"fork_exec program",
         [] { waitpid(fork_exec("/bin/false\0-evil"s, {"false"}, {.use_path = false})); }, ENOENT,
         "execv"},
        {"fork_exec argument",
         [] {
             // The `s` suffix matters: it builds the string from the literal's full length, so all
             // three bytes reach the call. A plain literal would already end at the NUL.
             waitpid(fork_exec("/bin/true", {"true", "a\0b"s}));
         },
         EINVAL, "execvp"},
        {"fork_exec environment",
         [] {
             // Cut at the NUL, this entry would read `A=1` and `/bin/true` would run without
             // complaint.
             waitpid(fork_exec("/bin/true", {"true"}, {.use_path = false, .env = {{"A=1\0B=2"s}}}));
         },
         EINVAL, "execve"},
        {"system", [] { system("true\0; false"s); }, EINVAL, "execv"},
        {"open_process_in", [] { close_process_in(open_process_in("echo a\0b"s)); }, EINVAL,
         "execv"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        try {
            r.f();
            // Reached only when the call returned normally, which means a child ran on a shortened
            // string.
            ADD_FAILURE() << "no error";
        } catch (const Unix_error& e) {
            EXPECT_EQ(e.error(), r.error);
            EXPECT_EQ(e.function(), r.call);
            // The error text prints the NUL as a backslash and three zeros. Finding that escape
            // shows that the argument was reported past the NUL.
            EXPECT_NE(e.argument().find("\\000"), std::string::npos) << e.argument();
        }
        // Runs after each row, so a child left behind by one row is not blamed on the next.
        EXPECT_EQ(children_left(), 0);
    }
}

TEST(NulArgumentsTest, ExecOfAProgramHoldingANulReturnsItsError) {
    // A successful exec would replace the test program, so the call is made in a child. The
    // expected backslashes are doubled because the argument, itself holding a quoted string, is
    // printed inside another quoted string.
    EXPECT_EQ(test::unix_error_in_child(
                  [] { exec("/bin/false\0-evil"s, {"false"}, {.use_path = false}); }),
              "(Unix.Unix_error\"No such file or directory\"execv\"((prog "
              "\\\"/bin/false\\\\000-evil\\\") (args (false)))\")");
}

TEST(NulArgumentsTest, ASpawnedChildReportsANulInsideItsWorkingDirectory) {
    // Cut at the NUL, the directory would be `/`, which exists, and `true` would exit with 0
    // instead of 254.
    const Process_info::t p =
        create_process_env("true", {}, Env::Extend{}, {.working_dir = "/\0x"s});
    close(p.stdin_);
    const In_channel::t err = in_channel_of_fd(p.stderr_);
    // Reads to the end of the stream, which comes once the child's end of the pipe is closed, so
    // the whole message is there to compare.
    EXPECT_EQ(In_channel::input_all(err),
              "chdir failed in child process (No such file or directory)\n");
    In_channel::close(err);
    close(p.stdout_);
    EXPECT_EQ(parenlib::Sexp::to_string(Exit_or_signal::sexp_of_t(waitpid(p.pid))),
              "(Error(Exit_non_zero 254))");
}

TEST(NulArgumentsTest, UserAndGroupNamesHoldingANulNameNoOne) {
    // Cut at the NUL, each name would be `root` and the look-ups would find an entry.
    EXPECT_EQ(Passwd::getbyname("root\0x"s), std::nullopt);
    EXPECT_THROW(Passwd::getbyname_exn("root\0x"s), Passwd::Getbyname);
    EXPECT_EQ(Group::getbyname("root\0x"s), std::nullopt);
    EXPECT_THROW(Group::getbyname_exn("root\0x"s), Group::Getbyname);
    // Taken before the calls so that the last check can show that `initgroups` left the process's
    // groups alone.
    const std::vector<int64_t> groups = getgroups();
    for (const auto& [call, f] :
         std::initializer_list<std::pair<const char*, std::function<void()>>>{
             {"getgrouplist", [] { getgrouplist("root\0x"s, 0); }},
             {"initgroups", [] { initgroups("root\0x"s, 0); }}}) {
        SCOPED_TRACE(call);
        try {
            f();
            ADD_FAILURE() << "no error";
        } catch (const Unix_error& e) {
            // A shortened name would not give EINVAL: as root `initgroups` would succeed, and
            // without privilege it would fail with EPERM.
            EXPECT_EQ(e.error(), EINVAL);
            EXPECT_EQ(e.function(), call);
            EXPECT_EQ(e.argument(), "root\0x"s);
        }
    }
    EXPECT_EQ(getgroups(), groups);
}

TEST(NulArgumentsTest, PatternsAndWordsHoldingANulAreRefused) {
    struct row {
        std::function<void()> f;
        const char* failure;
    };
    // Each string would be acceptable if cut: `abc` matches `a*`, the pattern `abc` matches `abc`,
    // and `a` is an ordinary word.
    const row rows[] = {
        {[] { fnmatch("a*", "abc\0def"s, {}); }, "fnmatch"},
        {[] { fnmatch("abc\0*"s, "abc", {}); }, "fnmatch"},
        {[] { wordexp("a\0 b"s, {}); }, "wordexp: bad char"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.failure);
        try {
            r.f();
            ADD_FAILURE() << "no error";
        } catch (const parenlib::Failure& e) {
            EXPECT_EQ(e.message(), r.failure);
        }
    }
}

}  // namespace
}  // namespace plinth::Plinth_unix
