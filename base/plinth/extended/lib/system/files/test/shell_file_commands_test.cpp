/*
 * Runs the file commands against scratch directories and checks the resulting files, modes and
 * links. Commands such as mkdir, rm and ln report failure as a failed process, while cp raises a
 * system error, or a plain failure when source and target are one file. For scp, a script of that
 * name records its arguments or the fact that it ran, and a child process has its PATH pointed at
 * it. The umask and working directory belong to the whole process, so tests that change them put
 * them back.
 */
#include "base/plinth/extended/lib/system/files/shell_file_commands.hpp"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "base/plinth/extended/lib/core/test/scratch_dir.hpp"
#include "base/plinth/extended/lib/system/files/test/file_child_support.hpp"
#include "base/plinth/extended/lib/system/process/shell.hpp"
#include "base/plinth/extended/lib/system/process/test/child_test_support.hpp"
#include "base/plinth/lib/core/test/test_util.hpp"
#include "base/plinth/lib/os/io/unix_error.hpp"

namespace {

namespace Shell = plinth_extended::Shell;
namespace fs = std::filesystem;
using plinth_extended::test::Temp_tree;

using plinth_extended::test::file_contents;
using plinth_extended::test::write_file;

// Returns the permission bits with set-id and sticky bits, or -1, which no real mode equals, when
// stat fails. stat follows links, so a link reports its target's mode.
int shell_files_mode(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
}

TEST(ShellFileCommandsTest, ToolCommandsOnATree) {
    Temp_tree d;
    // Fixes the mask so the expected modes do not depend on the caller's: 0750 has no bit in
    // common with 022 and comes through whole.
    const mode_t old_mask = ::umask(022);
    Shell::mkdir(d.path("a/b"), {.p = true, .perm = 0750});
    EXPECT_EQ(shell_files_mode(d.path("a/b")), 0750);
    // With p an existing directory is accepted; the same call without it fails.
    Shell::mkdir(d.path("a/b"), {.p = true});
    EXPECT_THROW(Shell::mkdir(d.path("a/b")), Shell::Process::Failed);
    ::umask(old_mask);

    write_file(d.path("-x"), "x");
    Shell::rm(d.path("-x"));
    EXPECT_FALSE(fs::exists(d.path("-x")));
    // Relative to the working directory, the name itself starts with "-".
    const fs::path cwd = fs::current_path();
    // Needed to give the commands a bare name with a leading dash; a path built from the scratch
    // directory would not start with one.
    fs::current_path(d.dir());
    write_file("-y", "y");
    Shell::rm("-y");
    EXPECT_FALSE(fs::exists(d.path("-y")));
    write_file("-m", "m");
    Shell::mv("-m", "-n");
    fs::current_path(cwd);
    EXPECT_EQ(file_contents(d.path("-n")), "m");

    // The target does not exist: a symbolic link only stores the text, and read_symlink returns
    // that text.
    Shell::ln("target", d.path("link"), {.s = true});
    EXPECT_EQ(fs::read_symlink(d.path("link")), "target");
    EXPECT_THROW(Shell::ln("other", d.path("link"), {.s = true}), Shell::Process::Failed);
    // The call before this one fails because the link exists; f replaces it.
    Shell::ln("other", d.path("link"), {.s = true, .f = true});
    EXPECT_EQ(fs::read_symlink(d.path("link")), "other");

    Shell::rm(d.path("a"), {.r = true});
    EXPECT_FALSE(fs::exists(d.path("a")));
    // f makes a missing file acceptable, while the plain call after it fails.
    Shell::rm(d.path("missing"), {.f = true});
    EXPECT_THROW(Shell::rm(d.path("missing")), Shell::Process::Failed);
}

TEST(ShellFileCommandsTest, Copy) {
    Temp_tree d;
    const mode_t old_mask = ::umask(022);
    write_file(d.path("src"), std::string(10000, 'z'));
    ::chmod(d.path("src").c_str(), 0640);
    // With no mode given the copy takes the source's, and 0640 passes the 022 mask unchanged.
    Shell::cp(d.path("src"), d.path("dst"));
    EXPECT_EQ(file_contents(d.path("dst")), std::string(10000, 'z'));
    EXPECT_EQ(shell_files_mode(d.path("dst")), 0640);

    fs::create_directory(d.path("dir"));
    // A directory as destination receives the file under the source's own name, and an explicit
    // mode wins over the source's 0640.
    Shell::cp(d.path("src"), d.path("dir"), {.perm = 0600});
    EXPECT_EQ(file_contents(d.path("dir/src")), std::string(10000, 'z'));
    EXPECT_EQ(shell_files_mode(d.path("dir/src")), 0600);

    write_file(d.path("kept"), "kept");
    try {
        Shell::cp(d.path("src"), d.path("kept"), {.overwrite = false});
        ADD_FAILURE() << "copied over an existing file";
    } catch (const plinth::Plinth_unix::Unix_error& e) {
        EXPECT_EQ(plinth::Plinth_unix::error_of(e).name(), std::string("EEXIST"));
    }
    EXPECT_EQ(file_contents(d.path("kept")), "kept");
    // Overwriting is the default, so the four old bytes give way to 10000.
    Shell::cp(d.path("src"), d.path("kept"));
    EXPECT_EQ(file_contents(d.path("kept")).size(), 10000u);

    // With nothing to write, the destination still has to be created.
    write_file(d.path("empty"), "");
    Shell::cp(d.path("empty"), d.path("empty_copy"));
    EXPECT_TRUE(fs::exists(d.path("empty_copy")));
    EXPECT_EQ(file_contents(d.path("empty_copy")), "");

    // A link's copy takes the mode of the file it copies, not the link's own 0777.
    fs::create_symlink(d.path("src"), d.path("src_link"));
    Shell::cp(d.path("src_link"), d.path("from_link"));
    EXPECT_EQ(file_contents(d.path("from_link")), std::string(10000, 'z'));
    EXPECT_EQ(shell_files_mode(d.path("from_link")), 0640);
    ::umask(old_mask);

    // A missing source surfaces as a system error, not as a failed process.
    EXPECT_THROW(Shell::cp(d.path("missing"), d.path("x")), plinth::Plinth_unix::Unix_error);
}

TEST(ShellFileCommandsTest, ScpArguments) {
    Temp_tree d;
    const std::string script = d.path("scp");
    // The script writes each argument followed by a bar to a file beside itself, so the order and
    // the boundaries of the arguments can be compared.
    write_file(script, "#!/bin/sh\nfor a in \"$@\"; do printf '%s|' \"$a\"; done > \"$0.args\"\n");
    ::chmod(script.c_str(), 0755);
    struct Case {
        Shell::scp_options o;
        std::string expected;
    };
    // The "--" ends the options, so "-src" reaches scp as a file name. A user is put before the
    // host as "me@host".
    const std::vector<Case> cases = {
        {{}, "--|-src|host:/dst|"},
        {{.compress = true, .recurse = true, .user = "me"}, "-C|-r|--|-src|me@host:/dst|"},
    };
    for (const Case& c : cases) {
        // PATH is changed in a child, leaving the test process as it was, and names just the
        // scratch directory, so the script is the scp that gets found.
        const plinth_extended::test::child_outcome o = plinth_extended::test::run_in_child([&] {
            ::setenv("PATH", d.dir().c_str(), 1);
            Shell::scp("host", "-src", "/dst", c.o);
        });
        EXPECT_TRUE(plinth_extended::test::exited_with(o, 0)) << o.output;
        EXPECT_EQ(file_contents(script + ".args"), c.expected);
    }
}

TEST(ShellFileCommandsTest, ScpRefusesHostsAndUsersTakenForOptions) {
    Temp_tree d;
    const std::string script = d.path("scp");
    // The script leaves a marker file when it runs, so a missing marker shows that scp was never
    // started.
    write_file(script, "#!/bin/sh\n: > \"$0.ran\"\n", 0755);
    struct Case {
        std::string host;
        std::optional<std::string> user;
    };
    // Either part is refused when it is empty or starts with a dash. The pair "-l" and "me" shows
    // that a valid user does not excuse the host.
    const std::vector<Case> cases = {
        {"", std::nullopt},   {"-oProxyCommand=touch /tmp/owned", std::nullopt},
        {"-l", std::nullopt}, {"-l", "me"},
        {"host", ""},         {"host", "-oProxyCommand=touch /tmp/owned"},
        {"host", "-l"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host + " / " + c.user.value_or("no user"));
        EXPECT_EQ(plinth_extended::test::in_child([&] {
                      ::setenv("PATH", d.dir().c_str(), 1);
                      try {
                          Shell::scp(c.host, "src", "/dst", {.user = c.user});
                      } catch (const parenlib::Invalid_argument&) {
                          return std::string("refused");
                      }
                      return std::string("copied");
                  }),
                  "refused");
        EXPECT_FALSE(fs::exists(script + ".ran"));
    }
}

// Every name for the source's own file as the destination: the copy is refused before the
// target is truncated, and the file keeps its bytes. Without overwriting, the target exists.
TEST(ShellFileCommandsTest, CopyOntoItsOwnSourceLeavesItWhole) {
    Temp_tree d;
    std::string bytes(10000, '\0');
    // Letters repeat every 23 bytes, from "a" to "w", so data put back at the wrong offset shows:
    // a shift of 4096 moves the pattern by 4096 % 23 = 2.
    for (size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<char>('a' + i % 23);
    }
    write_file(d.path("a"), bytes);
    fs::create_directory(d.path("sub"));
    fs::create_hard_link(d.path("a"), d.path("hard"));
    // The link text is relative and resolves beside the link, so "soft" leads to "a" in the same
    // directory.
    fs::create_symlink("a", d.path("soft"));
    const std::string dir = d.dir();
    // Compared as a whole, so that a failure does not print ten thousand bytes.
    auto whole = [&] { return file_contents(d.path("a")) == bytes; };
    struct row {
        std::string src;
        std::string dst;
        // The target that the copy resolves `dst` to.
        std::string target;
    };
    // The target differs from `dst` only where `dst` is a directory: "." becomes "./a", and the
    // scratch directory gets "/a" appended.
    const std::vector<row> rows = {
        {"a", "a", "a"},
        {"a", "./a", "./a"},
        {"./a", "a", "a"},
        {"a", "sub/../a", "sub/../a"},
        {dir + "/a", dir + "/./a", dir + "/./a"},
        {"a", "hard", "hard"},
        {"hard", "a", "a"},
        {"a", "soft", "soft"},
        {"soft", "a", "a"},
        {"a", ".", "./a"},
        {dir + "/a", dir, dir + "/a"},
    };
    const fs::path cwd = fs::current_path();
    // The relative names in the rows resolve against the scratch directory.
    fs::current_path(dir);
    for (const row& r : rows) {
        SCOPED_TRACE(r.src + " onto " + r.dst);
        EXPECT_EQ(plinth::test::raised<parenlib::Failure>([&] { Shell::cp(r.src, r.dst); }),
                  "Same file: source " + r.src + " and target " + r.target + " are one file");
        EXPECT_TRUE(whole());
        try {
            // Without overwriting, the existing target is reported first, so the error is EEXIST
            // and not the same-file failure.
            Shell::cp(r.src, r.dst, {.overwrite = false});
            ADD_FAILURE() << "copied over an existing file";
        } catch (const plinth::Plinth_unix::Unix_error& e) {
            EXPECT_EQ(plinth::Plinth_unix::error_of(e).name(), std::string("EEXIST"));
        }
        EXPECT_TRUE(whole());
    }
    fs::current_path(cwd);
    // Another file still gets a whole copy over its old, longer content.
    write_file(d.path("longer"), std::string(20000, 'q'));
    // The old content is twice as long, so a target that was not truncated would keep a tail of
    // "q".
    Shell::cp(d.path("a"), d.path("longer"));
    EXPECT_TRUE(file_contents(d.path("longer")) == bytes);
}

}  // namespace
