/*
 * Exercises the system module against a real scratch directory, real environment variables and
 * real shell commands. The first fixture covers lookups, file tests, directory operations and
 * commands, each test building the files it needs; the second suite needs no files and checks
 * facts about the running program and its platform. Failures are compared as fully rendered text,
 * so a change of wording or of reported arguments breaks these tests.
 */
#include "base/plinth/lib/os/files/plinth_sys.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include "base/plinth/lib/core/test/calendar_test_support.hpp"
#include "base/plinth/lib/core/test/test_util.hpp"
#include "base/plinth/lib/os/files/unix_directories.hpp"
#include "base/plinth/lib/os/files/unix_names.hpp"
#include "base/plinth/lib/os/io/test/unix_test_support.hpp"
#include "base/plinth/lib/os/io/unix_descriptors.hpp"

namespace plinth {
namespace {

using Plinth_sys::answer;

class PlinthSysTest : public test::Scratch_dir {};

TEST_F(PlinthSysTest, Environment) {
    EXPECT_EQ(Plinth_sys::getenv("PLINTH_SYS_TEST_UNSET"), std::nullopt);
    EXPECT_EQ(test::message_of<parenlib::Failure>(
                  [] { Plinth_sys::getenv_exn("PLINTH_SYS_TEST_UNSET"); }),
              "Sys.getenv_exn: environment variable PLINTH_SYS_TEST_UNSET is not set");
    ::setenv("PLINTH_SYS_TEST_EMPTY", "", 1);
    // A variable set to nothing still counts as set: the result holds an empty string, unlike the
    // nullopt for the unset name above.
    EXPECT_EQ(Plinth_sys::getenv("PLINTH_SYS_TEST_EMPTY"), std::string());
}

TEST_F(PlinthSysTest, FileTests) {
    // Opened only to create the file; the descriptor is closed at once.
    Plinth_unix::close(Plinth_unix::openfile(
        path("f"), {Plinth_unix::open_flag::O_WRONLY_, Plinth_unix::open_flag::O_CREAT_}));
    Plinth_unix::mkdir(path("d"));
    Plinth_unix::symlink(path("d"), path("to_d"));
    Plinth_unix::symlink(path("none"), path("dangling"));
    Plinth_unix::mkdir(path("closed"));
    // Without search permission on the directory, looking up a name inside it is refused, so
    // whether that name exists cannot be told.
    Plinth_unix::chmod(path("closed"), 0);
    struct row {
        std::string path;
        bool follow;
        answer exists;
        answer directory;
        answer file;
    };
    // A name below the regular file f is a plain No, not Unknown. With follow off the link itself
    // is examined: to_d exists but is neither a directory nor a regular file, and dangling exists
    // although its target does not.
    const row rows[] = {
        {"/", true, answer::Yes, answer::Yes, answer::No},
        {path("f"), true, answer::Yes, answer::No, answer::Yes},
        {path("f/x"), true, answer::No, answer::No, answer::No},
        {path("to_d"), true, answer::Yes, answer::Yes, answer::No},
        {path("to_d"), false, answer::Yes, answer::No, answer::No},
        {path("dangling"), true, answer::No, answer::No, answer::No},
        {path("dangling"), false, answer::Yes, answer::No, answer::No},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.path);
        Plinth_sys::stat_options o{.follow_symlinks = r.follow};
        EXPECT_EQ(Plinth_sys::file_exists(r.path, o), r.exists);
        EXPECT_EQ(Plinth_sys::is_directory(r.path, o), r.directory);
        EXPECT_EQ(Plinth_sys::is_file(r.path, o), r.file);
    }
    // Root passes permission checks, so for it the lookup in closed would find that x is absent
    // instead of being refused.
    if (::geteuid() != 0) {
        EXPECT_EQ(Plinth_sys::file_exists(path("closed/x")), answer::Unknown);
        // The raising form has no Unknown to return, so the refusal comes out as the stat error.
        EXPECT_EQ(test::unix_error_of([&] { Plinth_sys::file_exists_exn(path("closed/x")); }),
                  "(Unix.Unix_error\"Permission denied\"stat " + path("closed/x") + ")");
    }
}

// The test's own errors reach the caller as they were raised, after one call of the test.
TEST_F(PlinthSysTest, TheTestsOwnErrorsPassThrough) {
    // A missing file and an interruption are outcomes a stat wrapper might turn into an answer or
    // a retry; raised by the test itself, they must come through unchanged.
    const std::pair<int, std::string> rows[] = {
        {ENOENT, "(Unix.Unix_error\"No such file or directory\"probe arg)"},
        {EINTR, "(Unix.Unix_error\"Interrupted system call\"probe arg)"},
        {EIO, "(Unix.Unix_error\"Input/output error\"probe arg)"},
    };
    for (const auto& [code, message] : rows) {
        SCOPED_TRACE(code);
        int calls = 0;
        auto probe = [&calls, code = code](const Plinth_unix::stats&) -> bool {
            ++calls;
            throw Plinth_unix::Unix_error(code, "probe", "arg");
        };
        // The root directory exists, so the stat succeeds and the probe is reached.
        EXPECT_EQ(test::unix_error_of([&] { Plinth_sys::stat_check_exn(probe, "/"); }), message);
        // A count of 2 or more would mean that the probe was run again, for instance after EINTR.
        EXPECT_EQ(calls, 1);
    }
}

TEST_F(PlinthSysTest, FilesAndDirectories) {
    // The listing of a fresh directory is empty, so the entries . and .. are left out.
    EXPECT_EQ(Plinth_sys::ls_dir(dir()), std::vector<std::string>{});
    Plinth_unix::mkdir(path("a"));
    Plinth_sys::rename(path("a"), path("b"));
    EXPECT_EQ(Plinth_sys::ls_dir(dir()), std::vector<std::string>{"b"});
    // With b as the single entry the result does not depend on directory order: ">" followed by
    // "b".
    EXPECT_EQ(Plinth_sys::fold_dir(dir(), std::string(">"),
                                   [](std::string acc, const std::string& n) { return acc + n; }),
              ">b");
    EXPECT_EQ(test::message_of<parenlib::Sys_error>([&] { Plinth_sys::remove(path("no")); }),
              path("no") + ": No such file or directory");
    EXPECT_EQ(test::message_of<parenlib::Sys_error>([&] { Plinth_sys::readdir(path("no")); }),
              path("no") + ": No such file or directory");
    // Unlike remove and readdir above, the message of a failed rename carries no path.
    EXPECT_EQ(
        test::message_of<parenlib::Sys_error>([&] { Plinth_sys::rename(path("no"), path("x")); }),
        "No such file or directory");
}

TEST_F(PlinthSysTest, Commands) {
    EXPECT_EQ(Plinth_sys::command("exit 3"), 3);
    // The shell kills itself with signal 9 and so has no exit code; such an ending is reported as
    // 255.
    EXPECT_EQ(Plinth_sys::command("kill -9 $$"), 255);
    EXPECT_EQ(test::raised<parenlib::Exception>([] { Plinth_sys::command_exn("exit 3"); }),
              "(plinth_sys.Command_failed_with_status 3 \"exit 3\")");
    // Passes by not raising.
    Plinth_sys::command_exn("true");
    EXPECT_EQ(Plinth_sys::execution_mode(), Plinth_sys::execution_mode_t::Native);
}

}  // namespace
}  // namespace plinth

namespace plinth {
namespace {

TEST(PlinthSysFactsTest, CommandLineAndProgram) {
    const std::vector<std::string>& words = Plinth_sys::argv();
    ASSERT_FALSE(words.empty());
    // The first word is whatever the program was started with, possibly a relative path, so just
    // its ending is checked; the executable name must be absolute as well.
    EXPECT_TRUE(words.front().ends_with("plinth_os_test")) << words.front();
    EXPECT_TRUE(Plinth_sys::executable_name().starts_with("/"));
    EXPECT_TRUE(Plinth_sys::executable_name().ends_with("/plinth_os_test"));
    EXPECT_EQ(test::raised([] { throw Plinth_sys::Break(); }), "Sys.Break");
}

TEST(PlinthSysFactsTest, PlatformValues) {
    EXPECT_FALSE(Plinth_sys::interactive);
    EXPECT_EQ(Plinth_sys::os_type, "Unix");
    // Holds on 64-bit platforms only.
    EXPECT_EQ(Plinth_sys::word_size(), 64);
    // The hash generation of the stable forms depends on this order.
    EXPECT_LT(Plinth_sys::runtime_version, "4");
}

}  // namespace
}  // namespace plinth
