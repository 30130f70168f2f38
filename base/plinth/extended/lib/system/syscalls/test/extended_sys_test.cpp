/*
 * Checks directory listing, link-aware file queries, user and group lookups and terminal flow
 * control against the running system. The file tests build their entries in the fixture's scratch
 * directory and compare the answers with direct system calls or exact error text. Size and time
 * queries go through a link unless told otherwise, while the kind query looks at the link itself.
 * The terminal test replaces descriptor 0, so its checks run in a child process.
 */
#include "base/plinth/extended/lib/system/syscalls/extended_sys.hpp"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <termios.h>
#include <unistd.h>

#include "base/plinth/extended/lib/core/test/scratch_dir.hpp"
#include "base/plinth/extended/lib/system/syscalls/test/exit_child_support.hpp"
#include "base/plinth/lib/core/test/test_util.hpp"
#include "base/plinth/lib/os/io/unix_error.hpp"
#include "base/plinth/lib/os/process/unix_identity.hpp"
#include "base/plinth/lib/os/process/unix_users.hpp"

namespace plinth_extended::Extended_sys {
namespace {

namespace fs = std::filesystem;
namespace Unix = plinth::Plinth_unix;

using ExtendedSysTest = test::Scratch_dir;

// Runs of digits compare as numbers: a2 comes before a10, where plain byte order would put a10
// first. The directory a3 sorts among the files, so the kind of an entry does not affect its
// place, and names come back without the directory in front.
TEST_F(ExtendedSysTest, LsInNaturalOrder) {
    for (const char* name : {"b", "a10", "a2", "a1b"}) {
        std::ofstream(path(name)) << "";
    }
    fs::create_directory(path("a3"));
    EXPECT_EQ(ls(dir()), (std::vector<std::string>{"a1b", "a2", "a3", "a10", "b"}));
    EXPECT_TRUE(ls(path("a3")).empty());
}

TEST_F(ExtendedSysTest, KindsSizesAndTimesOfLinks) {
    fs::create_directory(path("target"));
    std::ofstream(path("target/f")) << "12345";
    fs::create_directory_symlink(path("target"), path("link"));
    struct stat dir_stat {};
    // The size of a directory depends on the file system, so the expected value is asked of stat
    // instead of being written down.
    ASSERT_EQ(::stat(path("target").c_str(), &dir_stat), 0);

    EXPECT_EQ(file_kind(path("link")), Unix::file_kind::S_LNK);
    EXPECT_EQ(file_kind(path("target")), Unix::file_kind::S_DIR);
    EXPECT_EQ(file_kind(path("target/f")), Unix::file_kind::S_REG);
    EXPECT_EQ(file_size_exn(path("link")), dir_stat.st_size);
    // The size of a symbolic link is the length of the path stored in it, here the full path of
    // the target.
    EXPECT_EQ(file_size_exn(path("link"), {.follow_symlinks = false}),
              static_cast<int64_t>(path("target").size()));
    EXPECT_EQ(file_size(path("target/f")), 5);

    // Time stamps of the file itself and, through the link, of its target.
    // The link's own first: following the link reads it, which may touch its access time.
    const struct timeval times[2] = {{1000000000, 0}, {1200000000, 0}};
    // The first element sets the access time and the second the modification time. All four stamps
    // differ, so mixing up the two fields, or the link with its target, gives a wrong number
    // below.
    ASSERT_EQ(::utimes(path("target").c_str(), times), 0);
    const struct timeval link_times[2] = {{1300000000, 0}, {1400000000, 0}};
    ASSERT_EQ(::lutimes(path("link").c_str(), link_times), 0);
    EXPECT_EQ(accessed_at(path("link"), {.follow_symlinks = false}), 1300000000.0);
    EXPECT_EQ(modified_at(path("link"), {.follow_symlinks = false}), 1400000000.0);
    EXPECT_EQ(accessed_at_exn(path("link")), 1000000000.0);
    EXPECT_EQ(modified_at_exn(path("link")), 1200000000.0);
    // The change time cannot be set by these calls: the kernel stamps it from its own clock. Only
    // a lower bound is checked, one later than any stamp set above.
    EXPECT_GT(changed_at_exn(path("link")), 1400000000.0);
    EXPECT_TRUE(changed_at(path("link"), {.follow_symlinks = false}).has_value());
}

TEST_F(ExtendedSysTest, MissingFiles) {
    const std::string missing = path("missing");
    EXPECT_EQ(file_size(missing), std::nullopt);
    EXPECT_EQ(accessed_at(missing), std::nullopt);
    EXPECT_EQ(modified_at(missing, {.follow_symlinks = false}), std::nullopt);
    EXPECT_EQ(changed_at(missing), std::nullopt);
    // The error names the system call, which shows the path taken: stat when links are followed,
    // lstat when they are not, and lstat for file_kind without any option.
    const std::string stat_failure =
        "(Unix.Unix_error\"No such file or directory\"stat\"((filename " + missing + "))\")";
    const std::string lstat_failure =
        "(Unix.Unix_error\"No such file or directory\"lstat\"((filename " + missing + "))\")";
    EXPECT_EQ(plinth::test::raised([&] { file_size_exn(missing); }), stat_failure);
    EXPECT_EQ(plinth::test::raised([&] { modified_at_exn(missing); }), stat_failure);
    EXPECT_EQ(plinth::test::raised([&] { accessed_at_exn(missing, {.follow_symlinks = false}); }),
              lstat_failure);
    EXPECT_EQ(plinth::test::raised([&] { changed_at_exn(missing); }), stat_failure);
    EXPECT_EQ(plinth::test::raised([&] { file_kind(missing); }), lstat_failure);
}

TEST(ExtendedSysQueries, UserAndGroups) {
    // The expected home is that of the effective user id's password entry, which can differ from
    // the real user's.
    EXPECT_EQ(home(), Unix::Passwd::getbyuid_exn(Unix::geteuid()).dir);
    std::vector<std::string> expected;
    for (int64_t gid : Unix::getgroups()) {
        expected.push_back(Unix::Group::getbygid_exn(gid).name);
    }
    EXPECT_EQ(group_names(), expected);
    // Equal addresses mean both calls return a reference to the same stored list, not to a fresh
    // one.
    EXPECT_EQ(&group_names(), &group_names());
    EXPECT_FALSE(running_byte_code());
}

TEST(ExtendedSysQueries, ScrollLockOnAPseudoTerminal) {
    // O_NOCTTY keeps the terminal from becoming the controlling terminal of the test process. The
    // grant and unlock calls below must come before the other side is opened.
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_NE(master, -1);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    const std::string slave_name = ::ptsname(master);
    EXPECT_TRUE(test::holds_in_child([&] {
        // Standard input is first a file, then the terminal, in the child only.
        const int null = ::open("/dev/null", O_RDONLY);
        // /dev/null is no terminal, so reading its settings fails, and the error must name
        // descriptor 0.
        bool ok = null != -1 && ::dup2(null, 0) == 0 &&
                  plinth::test::raised([] { scroll_lock(true); }) ==
                      "(Unix.Unix_error\"Inappropriate ioctl for device\"tcgetattr\"((fd 0))\")";
        const int slave = ::open(slave_name.c_str(), O_RDWR | O_NOCTTY);
        ok = ok && slave != -1 && ::dup2(slave, 0) == 0;
        struct termios before {};
        // The settings are saved before the first change, as the final comparison needs them. The
        // flag itself is masked out there because a new terminal may start with it on or off.
        ok = ok && ::tcgetattr(0, &before) == 0;
        scroll_lock(false);
        struct termios off {};
        ok = ok && ::tcgetattr(0, &off) == 0 && (off.c_iflag & IXON) == 0;
        scroll_lock(true);
        struct termios on {};
        ok = ok && ::tcgetattr(0, &on) == 0 && (on.c_iflag & IXON) != 0;
        // Everything but the flag is as it was.
        return ok && (on.c_iflag & ~IXON) == (before.c_iflag & ~IXON) &&
               on.c_oflag == before.c_oflag && on.c_cflag == before.c_cflag &&
               on.c_lflag == before.c_lflag && (off.c_iflag | IXON) == (on.c_iflag | IXON);
    }));
    ::close(master);
}

}  // namespace
}  // namespace plinth_extended::Extended_sys
