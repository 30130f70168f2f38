// Descriptors, file status, names and directories against a private scratch directory.

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <set>

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "base/plinth/lib/core/test/calendar_test_support.hpp"
#include "base/plinth/lib/core/test/result_matchers.hpp"
#include "base/plinth/lib/core/test/test_util.hpp"
#include "base/plinth/lib/os/files/unix_stubs.hpp"
#include "base/plinth/lib/os/io/test/unix_test_support.hpp"
#include "base/plinth/lib/os/plinth_unix.hpp"
#include "base/sexp/core/printer.hpp"
#include "base/sexp/core/reader.hpp"

namespace plinth::Plinth_unix {
namespace {

using testing_matchers::IsError;
using testing_matchers::IsOk;

using parenlib::Sexp::to_string_mach;

// Fixes the process umask at 022, because the tests assert exact permission bits that would
// otherwise depend on the mask the test run inherited. The umask belongs to the whole process, so
// each test has to put the old one back for whatever runs next.
class UnixFilesTest : public test::Scratch_dir {
protected:
    void SetUp() override {
        Scratch_dir::SetUp();
        old_mask_ = umask(022);
    }
    // Undoes SetUp in reverse order: the mask first, then the scratch directory of the base.
    void TearDown() override {
        umask(old_mask_);
        Scratch_dir::TearDown();
    }
    // Creates `name` holding `text`.
    void make(const std::string& name, std::string_view text) {
        // O_TRUNC makes a second call for the same name replace the old text, and with_file closes
        // the descriptor before make returns, so tests can open the file afresh. A name may hold a
        // folder, as in "d/old", but that folder must already exist.
        with_file(path(name), {open_flag::O_WRONLY_, open_flag::O_CREAT_, open_flag::O_TRUNC_},
                  [&](File_descr::t fd) { write(fd, text); });
    }
    // The mask that umask returned in SetUp, kept only for TearDown.
    file_perm old_mask_ = 0;
};

TEST(UnixFlagsTest, OpenFlagsAndPermissions) {
    // Only the case of the first letter is free when a tag is read: "o_APPEND" is accepted, while
    // "O_append" differs later in the word and is refused.
    EXPECT_EQ(parenlib::of_sexp<open_flag>(parenlib::Sexp::atom("o_APPEND")), open_flag::O_APPEND_);
    EXPECT_EQ(test::of_sexp_message(
                  [] { parenlib::of_sexp<open_flag>(parenlib::Sexp::atom("O_append")); }),
              "plinth_unix.open_flag_of_sexp: unexpected sum tag");
    // Permissions print in octal with at least three digits, so 07 is padded to 0o007 and 04755
    // takes four. Both directions are checked for each row.
    for (auto [perm, text] : std::initializer_list<std::pair<file_perm, const char*>>{
             {0644, "0o644"}, {07, "0o007"}, {04755, "0o4755"}}) {
        EXPECT_EQ(to_string_mach(sexp_of_file_perm(perm)), text);
        EXPECT_EQ(file_perm_of_sexp(parenlib::Sexp::atom(text)), perm);
    }
    // An atom without the 0o prefix is read as decimal: 420 = 6*64 + 4*8 + 4, which is 0644.
    EXPECT_EQ(file_perm_of_sexp(parenlib::Sexp::atom("420")), 0644);
}

TEST_F(UnixFilesTest, OpenfileNeedsAnAccessFlag) {
    // O_CREAT and O_TRUNC say nothing about reading or writing. On Linux O_RDONLY is zero, so the
    // system could not notice that an access flag is absent; the wrapper has to check the list
    // itself, and it names the list in its message.
    EXPECT_EQ(test::message_of<parenlib::Failure>([&] {
                  openfile(path("x"), {open_flag::O_CREAT_, open_flag::O_TRUNC_});
              }),
              "Unix.openfile: no read or write flag specified in mode: (O_CREAT O_TRUNC)");
    EXPECT_EQ(test::message_of<parenlib::Failure>([&] { openfile(path("x"), {}); }),
              "Unix.openfile: no read or write flag specified in mode: ()");
    // An empty list asks only whether the name exists. The error shows that neither refused call
    // created the file, although the first one carried O_CREAT.
    EXPECT_THAT(access(path("x"), {}), IsError());
}

TEST_F(UnixFilesTest, CreatedFilesAndDescriptorsAreCloseOnExec) {
    make("f", "abc");
    EXPECT_EQ(stat(path("f")).st_perm, 0644);
    File_descr::t fd = openfile(path("f"), {open_flag::O_RDONLY_});
    auto [r, w] = pipe();
    // The list is built before the loop closes anything, so fd is still open when it is
    // duplicated. A plain POSIX dup returns a copy without the close-on-exec flag, so the fourth
    // entry shows that the wrapper sets it.
    for (File_descr::t d : {fd, r, w, dup(fd)}) {
        EXPECT_EQ(::fcntl(File_descr::to_int(d), F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
        clear_close_on_exec(d);
        EXPECT_EQ(::fcntl(File_descr::to_int(d), F_GETFD) & FD_CLOEXEC, 0);
        close(d);
    }
}

TEST_F(UnixFilesTest, TransfersCheckTheirSlice) {
    make("f", "abcdef");
    with_file(path("f"), {open_flag::O_RDONLY_}, [](File_descr::t fd) {
        std::string buf(3, '.');
        // A position equal to the length is valid and leaves an empty slice, so the result is 0
        // and no byte of the file is used up.
        EXPECT_EQ(read(fd, buf, {.pos = 3}), 0);
        struct row {
            std::optional<int64_t> pos;
            std::optional<int64_t> len;
            const char* message;
        };
        // Each row breaks one rule for the three-byte buffer; the last asks for 2 + 2 = 4 bytes of
        // room where there are 3. The calls are refused before anything is read, so the file
        // offset stays at 0, which the read after the loop relies on.
        for (const row& r :
             std::initializer_list<row>{{4, std::nullopt, "Start position after the end: 4 > 3"},
                                        {std::nullopt, -1, "Negative length: -1"},
                                        {-1, std::nullopt, "Negative position: -1 < 0"},
                                        {2, 2, "pos + len past end: 2 + 2 > 3"}}) {
            EXPECT_EQ(test::message_of<parenlib::Invalid_argument>(
                          [&] { read(fd, buf, {.pos = r.pos, .len = r.len}); }),
                      r.message);
        }
        // With no length given, the slice runs to the end of the buffer: 3 - 1 = 2 bytes. They
        // land at positions 1 and 2, and the dot at 0 is left alone.
        EXPECT_EQ(read(fd, buf, {.pos = 1}), 2);
        EXPECT_EQ(buf, ".ab");
    });
}

TEST_F(UnixFilesTest, WriteGoesOnUntilDoneOrBlocked) {
    std::string big(40'000, 'z');
    with_file(path("big"), {open_flag::O_WRONLY_, open_flag::O_CREAT_},
              [&](File_descr::t fd) { EXPECT_EQ(write(fd, big), 40'000); });
    EXPECT_EQ(stat(path("big")).st_size, 40'000);
    auto [r, w] = pipe();
    // Nobody reads from this pipe, so a blocking write would hang the test as soon as the pipe is
    // full.
    set_nonblock(w);
    // 1 << 20 is 1,048,576 bytes, far above the default capacity of a Linux pipe. The write
    // therefore stops part of the way and returns the count so far; it raises only when no byte at
    // all could go in, as the next write shows.
    std::string huge(1 << 20, 'y');
    int64_t written = write(w, huge);
    EXPECT_GT(written, 0);
    EXPECT_LT(written, 1 << 20);
    // Full: nothing at all can go in now.
    EXPECT_EQ(test::unix_error_of([&] { write(w, "x"); }),
              "(Unix.Unix_error\"Resource temporarily unavailable\"write\"((fd " +
                  File_descr::to_string(w) + ") (pos 0) (len 1))\")");
    // An empty write returns 0 even on the full pipe, where one byte just raised an error.
    EXPECT_EQ(single_write(w, ""), 0);
    close(r);
    close(w);
}

TEST_F(UnixFilesTest, ScopedHelpersAlwaysClose) {
    make("f", "x");
    File_descr::t seen = File_descr::of_int(-1);
    EXPECT_THROW(with_file(path("f"), {open_flag::O_RDONLY_},
                           [&](File_descr::t fd) {
                               seen = fd;
                               throw parenlib::Not_found();
                           }),
                 parenlib::Not_found);
    // fcntl fails on a number that is no longer open, so -1 shows that with_file closed the
    // descriptor while the exception passed through it. No descriptor is opened in between that
    // could reuse the number.
    EXPECT_EQ(::fcntl(File_descr::to_int(seen), F_GETFD), -1);
    // The body closes the descriptor itself and then raises, so the helper's own close fails as
    // well. Neither error is lost: Finally holds the body's exception first and the one from
    // closing second.
    std::string both = test::raised<parenlib::Exception>([&] {
        with_file(path("f"), {open_flag::O_RDONLY_}, [&](File_descr::t fd) {
            seen = fd;
            close(fd);
            throw parenlib::Not_found();
        });
    });
    EXPECT_EQ(both,
              "(exn.Finally Not_found\n  (Unix.Unix_error \"Bad file descriptor\" close \"((fd " +
                  File_descr::to_string(seen) + "))\"))");
    File_descr::t fd = openfile(path("f"), {open_flag::O_RDONLY_});
    // Here the body succeeds and only the closing step fails, so the caller gets the close error
    // in place of the returned 1.
    EXPECT_EQ(test::unix_error_of([&] {
                  with_close(fd, [](File_descr::t d) {
                      close(d);
                      return 1;
                  });
              }),
              "(Unix.Unix_error\"Bad file descriptor\"close\"((fd " + File_descr::to_string(fd) +
                  "))\")");
}

// Device and inode numbers use all 64 bits (an overlay puts its layer in the top ones): each
// is handed out as the native int of its low 63 bits, which both record forms read back.
TEST(UnixFileStatus, DeviceAndInodeNumbersReadBack) {
    struct row {
        uint64_t raw;
        int64_t handed_out;
    };
    // Bit 62 is the sign bit of a 63-bit integer, so 1 << 62 turns into -(1 << 62), while one less
    // stays positive. Bit 63 is dropped, which leaves 5 in the third row. The low 63 bits of
    // UINT64_MAX are all ones, which reads as -1. The last row loses bit 63 and keeps bit 62 as
    // its sign, giving -(1 << 62) + 7.
    const row rows[] = {
        {uint64_t{1} << 62, -(int64_t{1} << 62)},
        {(uint64_t{1} << 62) - 1, (int64_t{1} << 62) - 1},
        {(uint64_t{1} << 63) | 5, 5},
        {UINT64_MAX, -1},
        {(uint64_t{1} << 63) | (uint64_t{1} << 62) | 7, -(int64_t{1} << 62) + 7},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.raw);
        // The platform record is filled by hand and passed straight to the conversion, since a
        // test cannot make a real file system hand out such numbers. The braces zero the other
        // fields.
        struct ::stat st {};
        st.st_ino = r.raw;
        st.st_dev = r.raw;
        st.st_rdev = r.raw;
        const stats s = Stubs::stats_of_platform(st);
        EXPECT_EQ(s.st_ino, r.handed_out);
        EXPECT_EQ(s.st_dev, r.handed_out);
        EXPECT_EQ(s.st_rdev, r.handed_out);
        EXPECT_EQ(stats_of_sexp(sexp_of_stats(s)), s);
        EXPECT_EQ(Native_file::stats_of_sexp(Native_file::sexp_of_stats(s)), s);
    }
}

TEST_F(UnixFilesTest, StatusOfFilesLinksAndPipes) {
    make("f", "12345");
    chmod(path("f"), 0640);
    mkdir(path("d"));
    symlink(path("d"), path("link"));
    stats f = stat(path("f"));
    EXPECT_EQ(f.st_kind, file_kind::S_REG);
    EXPECT_EQ(f.st_perm, 0640);
    EXPECT_EQ(f.st_size, 5);
    // The modification time is in whole seconds, so cutting off a fraction changes nothing.
    EXPECT_EQ(f.st_mtime_, std::trunc(f.st_mtime_));
    // stat follows the link and describes the directory; lstat describes the link itself, whose
    // size is the length of the path text it holds.
    EXPECT_EQ(stat(path("link")).st_kind, file_kind::S_DIR);
    EXPECT_EQ(lstat(path("link")).st_kind, file_kind::S_LNK);
    EXPECT_EQ(lstat(path("link")).st_size, static_cast<int64_t>(path("d").size()));
    EXPECT_EQ(readlink(path("link")), path("d"));
    EXPECT_EQ(stats_of_sexp(sexp_of_stats(f)), f);
    std::string printed = to_string_mach(sexp_of_stats(f));
    EXPECT_NE(printed.find("(st_kind S_REG)(st_perm 0o640)"), std::string::npos);
    // st_ctime is the last field of the printed record. Cutting the text just before it and
    // closing the parenthesis again gives a well-formed record that lacks exactly that one field.
    auto without_ctime =
        parenlib::Sexp::of_string(printed.substr(0, printed.find("(st_ctime")) + ")");
    EXPECT_EQ(test::of_sexp_message([&] { stats_of_sexp(without_ctime); }),
              "plinth_unix.stats_of_sexp: the following record elements were undefined: "
              "st_ctime");
    EXPECT_EQ(Native_file::stats_of_sexp(Native_file::sexp_of_stats(f)), f);
    EXPECT_EQ(test::of_sexp_message([&] { Native_file::stats_of_sexp(without_ctime); }),
              "Native_file.stats_of_sexp: the following record elements were undefined: "
              "st_ctime");
    EXPECT_EQ(parenlib::of_sexp<file_kind>(parenlib::Sexp::atom("s_FIFO")), file_kind::S_FIFO);
    // O_RDWR is needed because ftruncate works only on a descriptor open for writing. The seek to
    // the end returns the size, 5, and the truncation to 0 does not depend on the offset of 1 set
    // before it.
    with_file(path("f"), {open_flag::O_RDWR_}, [](File_descr::t fd) {
        EXPECT_EQ(lseek(fd, 0, seek_command::SEEK_END_), 5);
        EXPECT_EQ(Native_file::lseek(fd, 1, seek_command::SEEK_SET_), 1);
        ftruncate(fd, 0);
        EXPECT_EQ(fstat(fd).st_size, 0);
        EXPECT_FALSE(isatty(fd));
    });
    // Truncation can also lengthen: the file is empty by now and grows to 100 bytes.
    truncate(path("f"), 100);
    EXPECT_EQ(Native_file::stat(path("f")).st_size, 100);
    mkfifo(path("fifo"), 0600);
    EXPECT_EQ(lstat(path("fifo")).st_kind, file_kind::S_FIFO);
}

TEST_F(UnixFilesTest, NamesLinksAndAccess) {
    make("a", "A");
    make("b", "B");
    // "b" already exists, so a plain link would fail; replace_existing makes the name point to the
    // inode of "a" instead.
    link(path("a"), path("b"), {.replace_existing = true});
    EXPECT_EQ(stat(path("b")).st_ino, stat(path("a")).st_ino);
    // With nothing to replace, the option does no harm. The inode now has three names: a, b and c.
    link(path("a"), path("c"), {.replace_existing = true});
    EXPECT_EQ(stat(path("c")).st_nlink, 3);
    rename(path("c"), path("d"));
    unlink(path("d"));
    EXPECT_THAT(access(path("a"), {access_test::Read}), IsOk());
    // access hands its failure back as a value and does not raise. The value holds an exception
    // pointer, which is rethrown below to compare its text.
    auto missing = access(path("no"), {access_test::Read, access_test::Exec});
    ASSERT_THAT(missing, IsError());
    EXPECT_EQ(test::unix_error_of([&] { std::rethrow_exception(missing.error_value()); }),
              "(Unix.Unix_error\"No such file or directory\"access\"((filename " + path("no") +
                  ") (perm (R_OK X_OK)))\")");
    // Each call returns the mask it replaces: first the 022 from SetUp, then the 077 set here. The
    // second call also puts 022 back.
    file_perm before = umask(077);
    EXPECT_EQ(before, 022);
    EXPECT_EQ(umask(before), 077);
}

// Replacing a name of a file by a link to that same file, however spelt, leaves the file: the
// unlink of the first step would have removed its only name.
TEST_F(UnixFilesTest, LinkReplacingANameByItselfKeepsTheFile) {
    const std::string text(10000, 'x');
    make("a", text);
    mkdir(path("sub"));
    // A second real name for the inode, so the link count is 2 and must still be 2 after each row.
    link(path("a"), path("hard"));
    const int64_t ino = stat(path("a")).st_ino;
    // The first five rows spell one directory entry in different ways, so comparing the strings
    // would not reveal them all. "sub/../a" resolves only because sub was created above. In the
    // last two rows the names are different entries of the same inode.
    const std::vector<std::pair<std::string, std::string>> rows = {
        {"a", "a"},
        {"a", "./a"},
        {"./a", "a"},
        {"a", "sub/../a"},
        {dir() + "/a", dir() + "/./a"},
        {"a", "hard"},
        {"hard", "a"},
    };
    // The relative rows need the scratch directory as working directory. That setting is shared by
    // the whole process, so the old one is kept and restored at the end.
    const std::filesystem::path cwd = std::filesystem::current_path();
    std::filesystem::current_path(dir());
    for (const auto& [target, link_name] : rows) {
        SCOPED_TRACE(target + " as " + link_name);
        EXPECT_EQ(
            plinth::test::raised([&] { link(target, link_name, {.replace_existing = true}); }),
            "no exception");
        EXPECT_EQ(stat(path("a")).st_ino, ino);
        EXPECT_EQ(stat(path("a")).st_nlink, 2);
        // Compared as a whole, so that a failure does not print ten thousand bytes.
        EXPECT_TRUE(with_file(path("a"), {open_flag::O_RDONLY_}, [&](File_descr::t fd) {
                        // The buffer is larger than the text, so surplus bytes in the file would
                        // show up; resize then cuts it to the count that read returned.
                        std::string buf(20000, '\0');
                        buf.resize(read(fd, buf));
                        return buf;
                    }) == text);
    }
    std::filesystem::current_path(cwd);
}

// A replacing link whose link step fails leaves the old name and its file, and no other name
// in the folder.
TEST_F(UnixFilesTest, FailedReplacingLinkKeepsTheOldName) {
    mkdir(path("d"));
    make("d/old", "kept");
    mkdir(path("d/sub"));
    const File_descr::t fd = openfile(path("d/old"), {open_flag::O_RDONLY_});
    // This path lies in the proc file system, so a hard link from it into the scratch directory
    // crosses file systems. The descriptor must stay open until the loop is over, or the path
    // would name nothing.
    const std::string proc_fd = "/proc/self/fd/" + std::to_string(File_descr::to_int(fd));
    // Three different reasons for the link step to fail: no target, a target that is a directory,
    // and a target on another file system. In each case the name to be replaced exists.
    const std::vector<std::pair<std::string, std::string>> rows = {
        {path("d/missing"), "No such file or directory"},
        {path("d/sub"), "Operation not permitted"},
        {proc_fd, "Invalid cross-device link"},
    };
    for (const auto& [target, error] : rows) {
        SCOPED_TRACE(target);
        EXPECT_EQ(
            test::unix_error_of([&] { link(target, path("d/old"), {.replace_existing = true}); }),
            "(Unix.Unix_error\"" + error + "\"link\"((target " + target + ") (link_name " +
                path("d/old") + "))\")");
        EXPECT_EQ(with_file(path("d/old"), {open_flag::O_RDONLY_},
                            [&](File_descr::t f) {
                                std::string buf(16, '\0');
                                buf.resize(read(f, buf));
                                return buf;
                            }),
                  "kept");
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(path("d"))) {
            names.push_back(e.path().filename());
        }
        // Directory order is unspecified, so the names are sorted before comparing. The iterator
        // leaves out "." and "..", hence exactly these two names; a temporary name left behind
        // would appear as a third.
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string>{"old", "sub"}));
    }
    close(fd);
}

TEST_F(UnixFilesTest, Directories) {
    mkdir_p(path("x/y/z"));
    // A second call over an existing path must succeed, and so must the empty path below.
    mkdir_p(path("x/y/z"));
    EXPECT_EQ(stat(path("x/y/z")).st_kind, file_kind::S_DIR);
    mkdir_p("");
    make("x/f", "");
    dir_handle h = opendir(path("x"));
    std::set<std::string> names;
    // readdir reports the end of the directory by raising End_of_file, so that exception is the
    // normal way out of the loop. Others are not caught and fail the test.
    for (;;) {
        try {
            names.insert(readdir(h));
        } catch (const parenlib::End_of_file&) {
            break;
        }
    }
    // Unlike the standard directory iterator, readdir passes on "." and "..". Only direct children
    // appear, so z is absent.
    EXPECT_EQ(names, (std::set<std::string>{".", "..", "y", "f"}));
    // The handle has reached its end; after rewinding it can be read again. Which entry comes
    // first is unspecified, so only its membership in the set is checked.
    rewinddir(h);
    auto [first, ino] = readdir_ino(h);
    EXPECT_TRUE(names.count(first));
    EXPECT_GT(ino, 0);
    closedir(h);
    rmdir(path("x/y/z"));
    auto [name, fd] = mkstemp(path("job."));
    // The given text is a prefix to which six characters are added. The modes of the file and the
    // directory, 0600 and 0700, grant nothing to group or others, so the 022 mask takes nothing
    // from them.
    EXPECT_EQ(name.size(), path("job.").size() + 6);
    EXPECT_EQ(fstat(fd).st_perm, 0600);
    close(fd);
    std::string d = mkdtemp(path("dir."));
    EXPECT_EQ(stat(d).st_perm, 0700);
    EXPECT_EQ(test::message_of<parenlib::Invalid_argument>([] { mkdtemp(std::string(4090, 'a')); }),
              "mkdtemp");
    EXPECT_EQ(getcwd().front(), '/');
}

}  // namespace
}  // namespace plinth::Plinth_unix
