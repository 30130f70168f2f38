/*
 * Runs the Linux calls against the real kernel: pipes and scratch files carry bytes for splice,
 * tee and vmsplice, mounted file systems supply statistics, and user ids are changed in a forked
 * child. A call is first unwrapped from its availability value with `ok_exn`; its results, or the
 * text of the error it raises, are then compared. The amounts written fit in a pipe's buffer, so
 * one thread can fill a pipe and read it afterwards without blocking.
 */
#include "base/plinth/extended/lib/system/syscalls/extended_linux.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "base/plinth/extended/lib/system/syscalls/extended_linux_bin.hpp"
#include "base/plinth/extended/lib/system/syscalls/test/extended_unix_test_support.hpp"
#include "base/plinth/lib/core/test/bin_test_util.hpp"
#include "base/plinth/lib/core/test/test_util.hpp"
#include "base/plinth/lib/os/io/in_channel.hpp"
#include "base/plinth/lib/os/io/unix_descriptors.hpp"
#include "base/plinth/lib/text/string.hpp"
#include "base/sexp/core/reader.hpp"

namespace plinth_extended {
namespace {

namespace El = Extended_linux;
namespace Sp = Extended_linux::Splice;
namespace U = plinth::Plinth_unix;
using plinth::test::mach;
using plinth::test::message_of;
using plinth::test::raised;

// Both ends of a pipe, closed at the end of the scope.
struct Linux_pipe {
    // Opened by the member initializer, so declaring the object is enough. It must be used in
    // place: a copy would close the same two descriptors a second time.
    std::pair<U::File_descr::t, U::File_descr::t> ends = U::pipe();
    U::File_descr::t r() const { return ends.first; }
    U::File_descr::t w() const { return ends.second; }
    ~Linux_pipe() {
        U::close(ends.first);
        U::close(ends.second);
    }
};

// Makes a single read and cuts the buffer to what arrived, so asking for 100 returns just the
// bytes waiting. On an empty pipe whose write end is open it would block, so something must have
// been written first.
std::string linux_read(U::File_descr::t fd, int64_t n) {
    std::string buf(static_cast<size_t>(n), '\0');
    buf.resize(static_cast<size_t>(U::read(fd, buf)));
    return buf;
}

TEST(ExtendedLinuxSplice, FlagsAndTheirForms) {
    struct Case {
        std::vector<Sp::flag> flags;
        int32_t bits;
    };
    // The bits are 1, 2, 4 and 8 in declaration order. MORE with MOVE gives 4 | 1 = 5, and GIFT
    // given twice stays 8 because the bits are ORed, not added.
    const Case cases[] = {
        {{Sp::flag::MORE, Sp::flag::MOVE}, 5},
        {{Sp::flag::GIFT, Sp::flag::GIFT}, 8},
        {{}, 0},
        {{Sp::flag::NONBLOCK}, 2},
        {{Sp::flag::MOVE, Sp::flag::NONBLOCK, Sp::flag::MORE, Sp::flag::GIFT}, 15},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Sp::make_flags(c.flags).to_int(), c.bits);
    }
    EXPECT_EQ(mach(Sp::sexp_of_flag(Sp::flag::NONBLOCK)), "NONBLOCK");
    EXPECT_EQ(Sp::flag_of_sexp(parenlib::Sexp::atom("GIFT")), Sp::flag::GIFT);
    // The reader also accepts a name whose first letter is in lower case.
    EXPECT_EQ(Sp::flag_of_sexp(parenlib::Sexp::atom("gIFT")), Sp::flag::GIFT);
    // The binary form is the position in the enumeration, not the kernel's bit: GIFT is written as
    // 3 although its bit is 8.
    EXPECT_EQ(bin_test::dump<Sp::Flag_bin_io>(Sp::flag::GIFT), bin_test::Bytes{3});
    EXPECT_EQ(bin_test::load<Sp::Flag_bin_io>({1}), Sp::flag::NONBLOCK);
}

TEST(ExtendedLinuxSplice, SpliceMovesBytesAndReturnsTheOffsets) {
    auto splice = plinth::Or_error::ok_exn(Sp::splice());
    test::Temp_tree scratch;
    const std::string in_path = scratch.path("in");
    const std::string out_path = scratch.path("out");
    test::append_bytes(in_path, "hello world");
    const Sp::flags none = Sp::make_flags({});
    U::with_file(in_path, {U::open_flag::O_RDONLY_}, [&](U::File_descr::t in) {
        Linux_pipe p;
        // An offset given is read from and returned moved; the descriptor's own stays.
        EXPECT_EQ(splice(in, p.w(), 5, none, {.off_in = 6}), std::tuple(5, 11, -1));
        EXPECT_EQ(linux_read(p.r(), 100), "world");
        // Without an offset the descriptor's own position is used. The call before left that at 0,
        // so the first five bytes come out, and both offsets return as -1.
        EXPECT_EQ(splice(in, p.w(), 5, Sp::make_flags({Sp::flag::MORE}), {}),
                  std::tuple(5, -1, -1));
        EXPECT_EQ(linux_read(p.r(), 100), "hello");
    });
    U::with_file(out_path, {U::open_flag::O_WRONLY_, U::open_flag::O_CREAT_},
                 [&](U::File_descr::t out) {
                     Linux_pipe p;
                     U::write(p.w(), "abc");
                     // Writing three bytes at offset 2 of a new, empty file leaves a two-byte gap
                     // that reads as zeros, and the returned offset is 2 + 3 = 5.
                     EXPECT_EQ(splice(p.r(), out, 3, none, {.off_out = 2}), std::tuple(3, -1, 5));
                 });
    // The explicit length keeps the leading zero bytes, at which a plain C string would end.
    EXPECT_EQ(plinth::In_channel::read_all(out_path), std::string("\0\0abc", 5));

    // Neither end a pipe.
    U::with_file(in_path, {U::open_flag::O_RDONLY_}, [&](U::File_descr::t in) {
        U::with_file(out_path, {U::open_flag::O_WRONLY_}, [&](U::File_descr::t out) {
            // These arguments pass the checks made before the call, so the refusal comes from the
            // kernel, which needs a pipe on at least one side.
            EXPECT_EQ(raised([&] { splice(in, out, 1, none, {}); }),
                      "(Unix.Unix_error\"Invalid argument\"splice\"\")");
        });
    });
}

TEST(ExtendedLinuxSplice, ArgumentsAreCheckedBeforeTheCall) {
    auto splice = plinth::Or_error::ok_exn(Sp::splice());
    auto tee = plinth::Or_error::ok_exn(Sp::tee());
    auto vmsplice = plinth::Or_error::ok_exn(Sp::vmsplice());
    const Sp::flags none = Sp::make_flags({});
    // A descriptor that is not open: only a call would notice.
    const U::File_descr::t bad = U::File_descr::of_int(-1);
    using parenlib::Invalid_argument;
    // Three calls mend one argument at a time, which pins the order of the checks: with all three
    // bad off_in is named, with off_in at 0 it is off_out, and with no offsets it is len. The
    // second call also shows that an offset of 0 is accepted.
    EXPECT_EQ(message_of<Invalid_argument>(
                  [&] { splice(bad, bad, -1, none, {.off_in = -1, .off_out = -1}); }),
              "Splice.splice: off_in < 0");
    EXPECT_EQ(message_of<Invalid_argument>(
                  [&] { splice(bad, bad, -1, none, {.off_in = 0, .off_out = -1}); }),
              "Splice.splice: off_out < 0");
    EXPECT_EQ(message_of<Invalid_argument>([&] { splice(bad, bad, -1, none, {}); }),
              "Splice.splice: len < 0");
    EXPECT_EQ(message_of<Invalid_argument>([&] { tee(bad, bad, -1, none); }),
              "Splice.tee: len < 0");
    const std::vector<Sp::bigstring_iovec> two{
        U::IOVec::of_bigstring(parenlib::Bigstring::of_string("ab")),
        U::IOVec::of_bigstring(parenlib::Bigstring::of_string("cd"))};
    // With two vectors, 3 is the first count too many and -1 the first too few.
    EXPECT_EQ(message_of<Invalid_argument>([&] { vmsplice(bad, two, none, {.count = 3}); }),
              "Splice.vmsplice: count > n_iovecs");
    EXPECT_EQ(message_of<Invalid_argument>([&] { vmsplice(bad, two, none, {.count = -1}); }),
              "Splice.vmsplice: count < 0");
    // A count equal to the number of vectors passes the check, so the call is made and the kernel
    // reports the bad descriptor. This shows that the rows above were stopped earlier.
    EXPECT_EQ(raised([&] { vmsplice(bad, two, none, {.count = 2}); }),
              "(Unix.Unix_error\"Bad file descriptor\"vmsplice\"\")");
    EXPECT_EQ(raised([&] { tee(bad, bad, 1, none); }),
              "(Unix.Unix_error\"Bad file descriptor\"tee\"\")");
}

TEST(ExtendedLinuxSplice, TeeAndVmspliceThroughPipes) {
    auto tee = plinth::Or_error::ok_exn(Sp::tee());
    auto vmsplice = plinth::Or_error::ok_exn(Sp::vmsplice());
    const Sp::flags none = Sp::make_flags({});
    {
        Linux_pipe a;
        Linux_pipe b;
        U::write(a.w(), "data");
        // Asks for 10 bytes while 4 are waiting, and gets 4. Unlike splice, tee leaves its source
        // untouched, so both pipes yield the same text afterwards.
        EXPECT_EQ(tee(a.r(), b.w(), 10, none), 4);
        EXPECT_EQ(linux_read(b.r(), 100), "data");
        EXPECT_EQ(linux_read(a.r(), 100), "data");
    }
    const parenlib::Bigstring::t buf = parenlib::Bigstring::of_string("abcdef");
    // Two slices of one buffer, "ab" from 0 and "def" from 3. The "c" between them must not
    // appear, which shows that positions and lengths are respected.
    const std::vector<Sp::bigstring_iovec> iovecs{
        U::IOVec::of_bigstring(buf, {.pos = 0, .len = 2}),
        U::IOVec::of_bigstring(buf, {.pos = 3, .len = 3})};
    struct Case {
        std::optional<int64_t> count;
        std::string moved;
    };
    // An absent count and a count of 2 both mean the whole list; a count of 1 stops after the
    // first slice.
    for (const Case& c : {Case{std::nullopt, "abdef"}, Case{2, "abdef"}, Case{1, "ab"}}) {
        Linux_pipe p;
        EXPECT_EQ(vmsplice(p.w(), iovecs, none, {.count = c.count}),
                  static_cast<int64_t>(c.moved.size()));
        EXPECT_EQ(linux_read(p.r(), 100), c.moved);
    }
    Linux_pipe p;
    // Zero lies inside the permitted range: nothing is moved and no error is raised.
    EXPECT_EQ(vmsplice(p.w(), iovecs, none, {.count = 0}), 0);
}

TEST(ExtendedLinuxSplice, VmspliceRefusesVectorsPastTheirBuffers) {
    auto vmsplice = plinth::Or_error::ok_exn(Sp::vmsplice());
    const Sp::flags none = Sp::make_flags({});
    const parenlib::Bigstring::t buf = parenlib::Bigstring::of_string("0123456789abcdef");
    // This vector is made by `of_bigstring`. The bad ones below are put together directly from
    // buffer, position and length, outside the lambda that is expected to raise, so it is vmsplice
    // itself that must reject their ranges.
    const Sp::bigstring_iovec good = U::IOVec::of_bigstring(buf, {.pos = 0, .len = 2});
    struct row {
        int64_t pos;
        int64_t len;
        std::string message;
    };
    // The buffer holds 16 bytes. 15 + 2 = 17 runs one past the end, and position 17 is outside
    // even with length 0. 1 + INT64_MAX does not fit in 64 bits, yet must be reported as too long
    // and not wrap to a negative sum that looks small.
    for (const row& r : std::vector<row>{
             {0, 4096, "IOVec.of_bigstring: pos + len > length buf"},
             {15, 2, "IOVec.of_bigstring: pos + len > length buf"},
             {17, 0, "IOVec.of_bigstring: pos + len > length buf"},
             {1, INT64_MAX, "IOVec.of_bigstring: pos + len > length buf"},
             {-1, 1, "IOVec.of_bigstring: pos < 0"},
             {0, -1, "IOVec.of_bigstring: len < 0"},
         }) {
        Linux_pipe p;
        // The good vector first: nothing at all is moved.
        const std::vector<Sp::bigstring_iovec> iovecs{good, {buf, r.pos, r.len}};
        EXPECT_EQ(
            message_of<parenlib::Invalid_argument>([&] { vmsplice(p.w(), iovecs, none, {}); }),
            r.message)
            << r.pos << " " << r.len;
        // Had the good vector been moved before the bad one was noticed, the read would give
        // "01end". Writing a marker also keeps the read from blocking on an empty pipe.
        U::write(p.w(), "end");
        EXPECT_EQ(linux_read(p.r(), 100), "end");
    }
    // A vector left out by the count is not handed over, so it is not checked.
    Linux_pipe p;
    EXPECT_EQ(vmsplice(p.w(), {good, {buf, 0, 4096}}, none, {.count = 1}), 2);
    EXPECT_EQ(linux_read(p.r(), 100), "01");
}

// A mount point of a tmpfs, if the system has one.
std::optional<std::string> linux_tmpfs_mount() {
    for (const std::string& line : plinth::In_channel::read_lines("/proc/mounts")) {
        // The second field of a mounts line is the mount point and the third the file-system type.
        // A space inside a path is written there as an escape, so the split stays right; access
        // then fails on that spelling and the line is passed over.
        std::vector<std::string> f = plinth::String::split(line, ' ');
        if (f.size() > 2 && f[2] == "tmpfs" && ::access(f[1].c_str(), R_OK) == 0) {
            return f[1];
        }
    }
    return std::nullopt;
}

TEST(ExtendedLinuxStatfs, KindsOfFileSystems) {
    auto statfs = plinth::Or_error::ok_exn(El::statfs());
    using El::Statfs::known_kind;
    using El::Statfs::UNKNOWN_SUPER_MAGIC;
    const El::Statfs::t proc = statfs("/proc");
    // The number of /proc is not among the named kinds, so it must come back unchanged inside the
    // unknown case.
    EXPECT_EQ(proc.f_type, El::Statfs::kind(UNKNOWN_SUPER_MAGIC{0x9FA0}));
    EXPECT_GT(proc.f_namelen, 0);
    // On a system without a readable tmpfs this part is left out and the test still passes.
    if (std::optional<std::string> tmpfs = linux_tmpfs_mount()) {
        const El::Statfs::t t = statfs(*tmpfs);
        EXPECT_EQ(t.f_type, El::Statfs::kind(UNKNOWN_SUPER_MAGIC{0x01021994}));
        EXPECT_GT(t.f_bsize, 0);
        EXPECT_LE(t.f_bfree, t.f_blocks);
    }
    // The argument text stays empty even though a path was given, unlike `Extended_unix::statvfs`,
    // which reports the path.
    EXPECT_EQ(raised([&] { statfs("/no/such/path"); }),
              "(Unix.Unix_error\"No such file or directory\"statfs\"\")");

    struct Case {
        uint32_t magic;
        El::Statfs::kind kind;
    };
    // ext2, ext3 and ext4 share 0xEF53, so EXT2_SUPER_MAGIC is the answer for all of them. The
    // numbers are unsigned here and cast to signed below: 0xFF534D42 becomes -11317950 and must
    // still be recognised, and 0xFFFFFFFF becomes -1.
    const Case cases[] = {
        {0xEF53, known_kind::EXT2_SUPER_MAGIC},  {0xADF5, known_kind::ADFS_SUPER_MAGIC},
        {0x5346544E, known_kind::NTFS_SB_MAGIC}, {0xFF534D42, known_kind::CIFS_MAGIC_NUMBER},
        {0x6969, known_kind::NFS_SUPER_MAGIC},   {0x58465342, UNKNOWN_SUPER_MAGIC{0x58465342}},
        {0xFFFFFFFF, UNKNOWN_SUPER_MAGIC{-1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.magic);
        // The seven counts all differ, so two fields exchanged in the conversion would show up in
        // the comparison.
        const El::Statfs::t s =
            El::Statfs::of_rawstatfs({static_cast<int32_t>(c.magic), 1, 2, 3, 4, 5, 6, 7});
        EXPECT_EQ(s, (El::Statfs::t{c.kind, 1, 2, 3, 4, 5, 6, 7}));
    }
}

TEST(ExtendedLinuxUids, FormsAndChangesInAChild) {
    const El::uids u{0, 1000, 65534};
    EXPECT_EQ(mach(El::sexp_of_uids(u)), "((ruid 0)(euid 1000)(suid 65534))");
    EXPECT_EQ(El::uids_of_sexp(parenlib::Sexp::of_string("((ruid 0)(euid 1000)(suid 65534))")), u);
    // One byte sequence is used in both directions, so writer and reader are held to the same
    // form.
    const bin_test::Bytes bytes{0, 0xfe, 0xe8, 0x03, 0xfd, 0xfe, 0xff, 0, 0};
    EXPECT_EQ(bin_test::dump<El::Uids_bin_io>(u), bytes);
    EXPECT_EQ(bin_test::load<El::Uids_bin_io>(bytes), u);

    // The ids are the process's: changed in a child only.
    EXPECT_TRUE(test::holds_in_child([] {
        auto setresuid = plinth::Or_error::ok_exn(El::setresuid());
        auto getresuid = plinth::Or_error::ok_exn(El::getresuid());
        const El::uids start = getresuid();
        // Without root the test is reduced to a refusal: an unprivileged process may take only ids
        // it already holds, and 0 is expected not to be one of them.
        if (start.euid != 0) {
            return raised([&] { setresuid({.euid = 0}); }) ==
                   "(Unix.Unix_error\"Operation not permitted\"setresuid\"\")";
        }
        // Only the effective id given: the others stay.
        setresuid({.euid = 65534});
        const bool dropped = getresuid() == El::uids{start.ruid, 65534, start.suid};
        // The effective id is no longer 0 here, but real and saved ids may still be set to one the
        // process holds, and 65534 is now its effective id. After this step no id is 0, so the way
        // back to root is closed and the last call must fail.
        setresuid({.ruid = 65534, .suid = 65534});
        return dropped && getresuid() == El::uids{65534, 65534, 65534} &&
               raised([&] { setresuid({.euid = 0}); }) ==
                   "(Unix.Unix_error\"Operation not permitted\"setresuid\"\")";
    }));
}

}  // namespace
}  // namespace plinth_extended
