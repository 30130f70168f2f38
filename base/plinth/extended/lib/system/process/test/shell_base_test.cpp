/*
 * Tests the search for executables through `PATH` and a process-wide list of extra directories,
 * the lookup of the current user's name, and reads of the extra list while another thread replaces
 * it. The fixture lays out four directories that each hold something called `prog`, and a test
 * picks the expected match by the order in which it puts them in `PATH` or the extra list. Each
 * fixture test sets that process state itself, since SetUp leaves the extra list empty. The user
 * test changes ids in a child, so the test process keeps its own.
 */
#include "base/plinth/extended/lib/system/process/shell_base.hpp"

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "base/plinth/extended/lib/core/test/scratch_dir.hpp"
#include "base/plinth/extended/lib/system/syscalls/test/exit_child_support.hpp"
#include "base/plinth/lib/core/test/test_util.hpp"
#include "base/plinth/lib/os/files/plinth_sys.hpp"
#include "base/plinth/lib/os/process/unix_users.hpp"
#include "base/sexp/core/exception.hpp"

namespace plinth_extended::Shell_base {
namespace {

namespace fs = std::filesystem;

// A tree of search directories under the test temporary directory; `PATH` and the extra
// directories are the test's own while it runs and are put back afterwards.
class ShellBaseTest : public test::Scratch_dir {
protected:
    void SetUp() override {
        Scratch_dir::SetUp();
        // Parents are created too, so "/d1/prog" makes both d1 and a directory called prog inside
        // it.
        for (const char* d : {"/d1/prog", "/d2", "/d3", "/d4"}) {
            fs::create_directories(dir() + d);
        }
        // d1: a directory named like the program; d2: a file without execute bits; d3: the
        // program; d4: the program, found only when d3 is not searched.
        make_file("/d2/prog", fs::perms::owner_read | fs::perms::owner_write);
        make_file("/d3/prog", fs::perms::owner_all | fs::perms::group_exec);
        // Only the class of others has an execute bit here, so finding this file shows that a bit
        // outside the owner's class is enough.
        make_file("/d4/prog", fs::perms::others_exec | fs::perms::owner_read);
        // Copied at once, because a later setenv may invalidate the pointer. When `PATH` is unset
        // the optional stays empty, which TearDown needs to tell unset from empty.
        if (const char* p = std::getenv("PATH")) {
            saved_path_ = p;
        }
        saved_extra_ = extra_path();
        set_extra_path({});
    }
    void TearDown() override {
        if (saved_path_) {
            ::setenv("PATH", saved_path_->c_str(), 1);
        } else {
            ::unsetenv("PATH");
        }
        set_extra_path(saved_extra_);
        Scratch_dir::TearDown();
    }
    void make_file(const std::string& name, fs::perms perms) const {
        // The temporary stream closes at the end of this statement, so the file is complete before
        // its mode changes. In the other order there would be no file yet to change.
        std::ofstream(dir() + name) << "#!/bin/sh\n";
        fs::permissions(dir() + name, perms);
    }
    using Scratch_dir::dir;
    std::string dir(const char* d) const { return dir() + d; }

private:
    std::optional<std::string> saved_path_;
    std::vector<std::string> saved_extra_;
};

TEST_F(ShellBaseTest, GetPathDropsEmptyEntriesAndDuplicates) {
    set_extra_path({"/bin", "/usr/bin", "/usr/local/bin"});
    ::setenv("PATH", "/usr/bin::/bin:", 1);
    // `PATH` order comes first, then the extra directories not yet listed: /bin and /usr/bin are
    // already there, so only /usr/local/bin is added.
    EXPECT_EQ(get_path(), (std::vector<std::string>{"/usr/bin", "/bin", "/usr/local/bin"}));
    EXPECT_EQ(get_path({.use_extra_path = false}), (std::vector<std::string>{"/usr/bin", "/bin"}));
    ::setenv("PATH", ":/a:/b:/a::", 1);
    // The first of two equal entries keeps its place, so the second /a goes and /a stays ahead of
    // /b.
    EXPECT_EQ(get_path({.use_extra_path = false}), (std::vector<std::string>{"/a", "/b"}));
    ::unsetenv("PATH");
    EXPECT_EQ(get_path(), (std::vector<std::string>{"/bin", "/usr/bin", "/usr/local/bin"}));
    EXPECT_TRUE(get_path({.use_extra_path = false}).empty());
}

TEST_F(ShellBaseTest, LookupSkipsDirectoriesAndFilesWithoutExecuteBits) {
    ::setenv("PATH", (dir("/d1") + "::" + dir("/d2") + ":" + dir("/d3") + ":").c_str(), 1);
    EXPECT_EQ(path_lookup("prog"), dir("/d3/prog"));
    EXPECT_EQ(which("prog"), dir("/d3/prog"));
    EXPECT_EQ(path_expand("prog"), dir("/d3/prog"));
    EXPECT_EQ(path_lookup("missing"), std::nullopt);
    ::setenv("PATH", (dir("/d4") + ":" + dir("/d3")).c_str(), 1);
    // Both directories hold a match now, and the earlier one wins.
    EXPECT_EQ(path_lookup("prog"), dir("/d4/prog"));
}

TEST_F(ShellBaseTest, ExtraDirectoriesServeWhenPathIsUnset) {
    ::unsetenv("PATH");
    set_extra_path({dir("/d1"), dir("/d2/"), dir("/d3")});
    EXPECT_EQ(path_lookup("prog"), dir("/d3/prog"));
    EXPECT_EQ(path_lookup("prog", {.use_extra_path = false}), std::nullopt);
    // The message lists the extra directories although this search left them out, and it keeps the
    // slash after d2 as it was given.
    EXPECT_EQ(plinth::test::raised<parenlib::Failure>(
                  [] { path_expand("prog", {.use_extra_path = false}); }),
              "executable prog not found in $PATH (" + dir("/d1") + ":" + dir("/d2/") + ":" +
                  dir("/d3") + ")");
}

TEST_F(ShellBaseTest, NamesWithASlashAreNotSearched) {
    ::setenv("PATH", dir("/d3").c_str(), 1);
    const std::string cwd = plinth::Plinth_sys::getcwd();
    const std::string relative = fs::relative(dir("/d2/prog"), cwd).string();
    // Were the working directory d2 itself, the relative name would be plain "prog" and would be
    // searched for; this guards the premise of the test.
    ASSERT_NE(relative.find('/'), std::string::npos);
    EXPECT_EQ(which(relative), std::nullopt);
    // Expansion only puts the working directory in front: it neither tidies the path nor asks for
    // execute bits, which d2's file lacks.
    EXPECT_EQ(path_expand(relative), cwd + "/" + relative);
    EXPECT_EQ(which(dir("/d3/prog")), dir("/d3/prog"));
    EXPECT_EQ(which(dir("/d3/none")), std::nullopt);
    // A path that runs through a regular file gives no result rather than an exception.
    EXPECT_EQ(which(dir("/d2/prog/under_a_file")), std::nullopt);
    EXPECT_EQ(path_expand("/no/such/prog"), "/no/such/prog");
    EXPECT_FALSE(is_executable(dir("/d1/prog")));
    EXPECT_TRUE(is_executable(dir("/d4/prog")));
}

// The first user id at or above `from` with (or without) a password entry.
int64_t shell_base_uid(int64_t from, bool with_entry) {
    for (int64_t uid = from;; ++uid) {
        if (plinth::Plinth_unix::Passwd::getbyuid(uid).has_value() == with_entry) {
            return uid;
        }
    }
}

TEST(ShellBaseWhoami, EffectiveAndRealUserInAChild) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "changing the effective user id needs privilege";
    }
    // Starting at 1 skips root, so the child really switches to a different user.
    const int64_t other = shell_base_uid(1, true);
    const std::string other_name = plinth::Plinth_unix::Passwd::getbyuid_exn(other).name;
    const std::string real_name = plinth::Plinth_unix::Passwd::getbyuid_exn(::getuid()).name;
    const int64_t nobody = shell_base_uid(54321, false);
    EXPECT_TRUE(test::holds_in_child([&] {
        // The steps depend on their order, and && stops at the first that fails. The effective id
        // must return to 0 before the second switch, because an unprivileged process cannot take
        // an arbitrary id. The real id stays put throughout, so `real_name` holds to the end.
        return whoami() == real_name && ::seteuid(static_cast<uid_t>(other)) == 0 &&
               whoami() == other_name && whoami({.real = true}) == real_name && ::seteuid(0) == 0 &&
               ::seteuid(static_cast<uid_t>(nobody)) == 0 &&
               plinth::test::raised<parenlib::Failure>([] { whoami(); }) ==
                   "unable to determine username" &&
               whoami({.real = true}) == real_name;
    }));
}

TEST(ShellBaseExtraPathThreads, SearchesSeeWholeLists) {
    const std::vector<std::string> saved = extra_path();
    // The two lists differ in length and in every entry, so a mixture of them equals neither.
    const std::vector<std::string> one = {"/one/a", "/one/b"};
    const std::vector<std::string> two = {"/two/a", "/two/b", "/two/c"};
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        for (int i = 0; !stop; ++i) {
            set_extra_path(i % 2 == 0 ? one : two);
        }
    });
    bool whole = true;
    for (int i = 0; i < 2000; ++i) {
        const std::vector<std::string> seen = extra_path();
        // The saved list counts as whole too, since the first reads may come before the writer's
        // first store.
        whole = whole && (seen == one || seen == two || seen == saved);
    }
    stop = true;
    // The writer must have ended before the list is restored, or its last store could replace the
    // saved one.
    writer.join();
    set_extra_path(saved);
    EXPECT_TRUE(whole);
}

}  // namespace
}  // namespace plinth_extended::Shell_base
