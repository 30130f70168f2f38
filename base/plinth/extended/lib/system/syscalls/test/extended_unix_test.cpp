/*
 * Checks password-entry parsing, file-system statistics with their text and binary forms, load
 * averages, thread ids and changes of user and group ids. Raising forms are compared by the exact
 * text of the exception, optional ones by the absence of a value. Statistics of mounted file
 * systems are also sent through both forms and must come back equal. The id test gives up
 * privileges for good, so it runs in a child process.
 */
#include "base/plinth/extended/lib/system/syscalls/extended_unix.hpp"

#include <cmath>
#include <cstdint>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include "base/plinth/extended/lib/system/syscalls/extended_unix_bin.hpp"
#include "base/plinth/extended/lib/system/syscalls/test/extended_unix_test_support.hpp"
#include "base/plinth/lib/core/test/bin_test_util.hpp"
#include "base/plinth/lib/core/test/test_util.hpp"
#include "base/plinth/lib/os/io/out_channel.hpp"
#include "base/sexp/core/reader.hpp"

namespace plinth_extended {
namespace {

namespace Eu = Extended_unix;
using plinth::test::mach;
using plinth::test::raised;

TEST(ExtendedUnixPasswd, Lines) {
    struct Case {
        std::string line;
        std::string expected;  // the entry's machine form, or what is raised
    };
    // A line needs exactly seven fields. The trailing colon in the third case adds an empty
    // eighth, and the fourth case has only six, so both fail before any number is read. An empty
    // gecos field is accepted.
    const Case cases[] = {
        {"root:x:0:0:root:/root:/bin/bash",
         "((name root)(passwd x)(uid 0)(gid 0)(gecos root)(dir /root)(shell /bin/bash))"},
        {"nobody:*:65534:65533::/nonexistent:/usr/sbin/nologin",
         "((name nobody)(passwd *)(uid 65534)(gid 65533)(gecos\"\")(dir /nonexistent)"
         "(shell /usr/sbin/nologin))"},
        {"a:x:1:2:g:/h:/bin/sh:",
         "(Failure\"of_passwd_line: failed to parse: a:x:1:2:g:/h:/bin/sh:\")"},
        {"a:x:1:2:g:/h", "(Failure\"of_passwd_line: failed to parse: a:x:1:2:g:/h\")"},
        {"a:x:one:2:g:/h:/bin/sh", "(Failure\"Int.of_string: \\\"one\\\"\")"},
        // The gid is read first.
        {"a:x:one:two:g:/h:/bin/sh", "(Failure\"Int.of_string: \\\"two\\\"\")"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        std::optional<Eu::passwd> entry = Eu::of_passwd_line(c.line);
        // The prefix of the expected text decides which way a case goes: for a failure the raising
        // form must throw that text and the optional form must be empty; otherwise both must give
        // the same entry.
        if (c.expected.starts_with("(Failure")) {
            EXPECT_EQ(raised([&] { Eu::of_passwd_line_exn(c.line); }), c.expected);
            EXPECT_FALSE(entry.has_value());
        } else {
            ASSERT_TRUE(entry.has_value());
            EXPECT_EQ(mach(plinth::Plinth_unix::Passwd::sexp_of_t(*entry)), c.expected);
            EXPECT_EQ(Eu::of_passwd_line_exn(c.line), *entry);
        }
    }
}

// One bad line rejects the whole file, even after two good ones. The optional form also gives
// nothing for a file that does not exist, so its caller cannot tell the two apart.
TEST(ExtendedUnixPasswd, FileWithABadLastLineGivesNothing) {
    test::Temp_tree scratch;
    const std::string good = scratch.path("good");
    const std::string bad = scratch.path("bad");
    const std::string lines = "root:x:0:0:root:/root:/bin/bash\nd:x:1:1::/:/bin/sh\n";
    plinth::Out_channel::write_all(good, lines);
    plinth::Out_channel::write_all(bad, lines + "broken:x:1\n");

    std::optional<std::vector<Eu::passwd>> entries = Eu::of_passwd_file(good);
    ASSERT_TRUE(entries.has_value());
    ASSERT_EQ(entries->size(), 2u);
    EXPECT_EQ((*entries)[1].name, "d");
    EXPECT_EQ((*entries)[1].gecos, "");

    EXPECT_FALSE(Eu::of_passwd_file(bad).has_value());
    EXPECT_EQ(raised([&] { Eu::of_passwd_file_exn(bad); }),
              "(Failure\"of_passwd_line: failed to parse: broken:x:1\")");
    EXPECT_FALSE(Eu::of_passwd_file(scratch.path("missing")).has_value());
}

TEST(ExtendedUnixStatvfs, RootAndAMissingPath) {
    const Eu::statvfs_t root = Eu::statvfs("/");
    EXPECT_GT(root.bsize, 0);
    EXPECT_GT(root.namemax, 0);
    EXPECT_LE(root.bfree, root.blocks);
    // Blocks available to ordinary users leave out those reserved for the superuser, so they
    // cannot exceed the free ones.
    EXPECT_LE(root.bavail, root.bfree);

    test::Temp_tree scratch;
    const std::string missing = scratch.path("missing");
    EXPECT_EQ(raised([&] { Eu::statvfs(missing); }),
              "(Unix.Unix_error\"No such file or directory\"statvfs " + missing + ")");
}

TEST(ExtendedUnixStatvfs, SexpAndBinaryForms) {
    // The fields all hold different values, so two swapped fields would show in either form.
    const Eu::statvfs_t v{4096, 1, 2, 3, 4, 5, 6, 7, 8, 9, 255};
    const std::string form =
        "((bsize 4096)(frsize 1)(blocks 2)(bfree 3)(bavail 4)(files 5)(ffree 6)(favail 7)"
        "(fsid 8)(flag 9)(namemax 255))";
    EXPECT_EQ(mach(Eu::sexp_of_statvfs(v)), form);
    EXPECT_EQ(Eu::statvfs_of_sexp(parenlib::Sexp::of_string(form)), v);
    // The error lists all ten absent fields in declaration order, not just the first one.
    EXPECT_EQ(
        raised([] { Eu::statvfs_of_sexp(parenlib::Sexp::of_string("((bsize 1))")); }),
        "(Parenlib.Conv.Of_sexp_error(Failure\"extended_unix.statvfs_of_sexp: the following record "
        "elements were "
        "undefined: frsize blocks bfree bavail files ffree favail fsid flag namemax\")((bsize "
        "1)))");

    // Small numbers take one byte each. 4096 and 255 take the marker 0xfe and two bytes, low byte
    // first: 00 10 is 0x1000, ff 00 is 0x00ff. That makes 3 + 9 + 3 = 15 bytes, which the size
    // function must report as well.
    const bin_test::Bytes bytes{0xfe, 0x00, 0x10, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0xfe, 0xff, 0x00};
    EXPECT_EQ(bin_test::dump<Eu::Statvfs_bin_io>(v), bytes);
    EXPECT_EQ(Eu::Statvfs_bin_io::bin_size_t(v), static_cast<int64_t>(bytes.size()));
    EXPECT_EQ(bin_test::load<Eu::Statvfs_bin_io>(bytes), v);
}

TEST(ExtendedUnixStatvfs, WhatItHandsOutReadsBack) {
    // File-system ids often use all 64 bits (those of /dev and the root commonly do).
    for (const std::string path : {"/", "/dev", "/dev/shm", "/proc", "/sys"}) {
        struct ::statvfs b {};
        // Not every system has all these paths, so one that cannot be queried is skipped.
        if (::statvfs(path.c_str(), &b) != 0) {
            continue;
        }
        SCOPED_TRACE(path);
        const Eu::statvfs_t v = Eu::statvfs(path);
        // The id must fit a signed 63-bit range, from -2^62 to 2^62 - 1, so only its low 62 bits
        // are compared with the system's value. For an id with all 64 bits set, -1 would pass: its
        // low 62 bits are all ones and it lies in the range.
        EXPECT_EQ(v.fsid & ((int64_t{1} << 62) - 1),
                  static_cast<int64_t>(b.f_fsid & ((uint64_t{1} << 62) - 1)));
        EXPECT_GE(v.fsid, -(int64_t{1} << 62));
        EXPECT_LT(v.fsid, int64_t{1} << 62);
        EXPECT_EQ(Eu::statvfs_of_sexp(Eu::sexp_of_statvfs(v)), v);
        EXPECT_EQ(bin_test::load<Eu::Statvfs_bin_io>(bin_test::dump<Eu::Statvfs_bin_io>(v)), v);
    }
}

TEST(ExtendedUnixLoad, AveragesAreFiniteAndNonNegative) {
    const auto [l1, l5, l15] = Eu::getloadavg();
    for (double l : {l1, l5, l15}) {
        EXPECT_TRUE(std::isfinite(l));
        EXPECT_GE(l, 0.0);
    }
}

TEST(ExtendedUnixThreads, ThreadIdsDiffer) {
    const int64_t main_tid = Eu::gettid();
    EXPECT_EQ(main_tid, Eu::gettid());
    int64_t other_tid = 0;
    // The join ends the thread before other_tid is read, so the plain variable needs no lock.
    std::thread([&other_tid] { other_tid = Eu::gettid(); }).join();
    EXPECT_GT(other_tid, 0);
    EXPECT_NE(other_tid, main_tid);
}

TEST(ExtendedUnixIds, EffectiveIdsChangeAndFailuresNameTheCall) {
    // Run in a child: the ids are the process's.
    EXPECT_TRUE(test::holds_in_child([] {
        // Without root privileges the switches below cannot be made, so only the refusal to become
        // root is checked.
        if (::geteuid() != 0) {
            return raised([] { Eu::seteuid(0); }) ==
                   "(Unix.Unix_error\"Operation not permitted\"seteuid\"\")";
        }
        // The group goes first: once the effective user is no longer root, the process may not
        // switch to another group.
        Eu::setegid(65534);
        Eu::seteuid(65534);
        // Only the effective ids have moved. The real user id is still 0, which is what allows the
        // return to root on the next line.
        const bool changed = ::geteuid() == 65534 && ::getegid() == 65534 && ::getuid() == 0;
        Eu::seteuid(0);
        // Called as root, setgid replaces the real, effective and saved group ids together,
        // leaving no group 0 to go back to. It has to precede setreuid, which takes away the right
        // to do this.
        if (::setgid(65534) != 0) {
            return false;
        }
        // Setting the real user id also replaces the saved one, so root cannot be regained and
        // each later attempt must fail with an error naming its own call.
        Eu::setreuid(65534, 65534);
        return changed && ::getuid() == 65534 && ::geteuid() == 65534 &&
               raised([] { Eu::setreuid(0, 0); }) ==
                   "(Unix.Unix_error\"Operation not permitted\"setreuid\"\")" &&
               raised([] { Eu::seteuid(0); }) ==
                   "(Unix.Unix_error\"Operation not permitted\"seteuid\"\")" &&
               raised([] { Eu::setegid(0); }) ==
                   "(Unix.Unix_error\"Operation not permitted\"setegid\"\")";
    }));
}

}  // namespace
}  // namespace plinth_extended
