/*
 * Checks writing one binary value to a file and reading it back, whole or from a byte range, and
 * the text form that holds a value on a single line. The file tests share a fixture that makes a
 * new directory and works inside it, so relative targets resolve there and a forgotten temporary
 * file shows up in a listing. The working directory and the file mode mask belong to the whole
 * process, so the fixture saves both and puts them back. The line tests work in memory and need no
 * fixture.
 */
#include "base/plinth/extended/lib/core/bin_io_utils.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "base/plinth/lib/core/test/test_util.hpp"
#include "base/plinth/lib/os/files/plinth_filename.hpp"
#include "base/plinth/lib/os/files/plinth_sys.hpp"
#include "base/plinth/lib/os/io/in_channel.hpp"
#include "base/plinth/lib/os/io/out_channel.hpp"
#include "base/plinth/lib/os/plinth_unix.hpp"
#include "base/sexp/core/format.hpp"

namespace plinth_extended {
namespace {

namespace Bio = Bin_io_utils;
namespace Unix = plinth::Plinth_unix;
using wirepack::Common::buf;

// A reader that takes every byte of the range and answers how many there were.
int64_t bin_io_range_length(const buf& b, int64_t& pos) {
    // Moving `pos` to the end counts the range as fully read; a reader that stops short makes the
    // load fail with "garbage after data".
    pos = b.length();
    return b.length();
}

// The test's own directory (also the working directory while the test runs), removed with
// what the test left in it, one level of subdirectories included.
class BinIoUtilsFiles : public ::testing::Test {
protected:
    void SetUp() override {
        // The resolved path keeps `dir_` usable after the change of directory below, and lets
        // tests build absolute targets from it.
        dir_ = plinth::Plinth_filename::realpath(plinth::Plinth_filename::temp_dir(
            "bin_io_utils", "", {.in_dir = ::testing::TempDir()}));
        old_cwd_ = plinth::Plinth_sys::getcwd();
        // A known mask makes the modes of new files the same whatever the caller's environment.
        old_mask_ = Unix::umask(022);
        plinth::Plinth_sys::chdir(dir_);
    }
    void TearDown() override {
        // Leaves the directory before emptying and removing it, and restores the state that later
        // tests in this process would otherwise inherit.
        plinth::Plinth_sys::chdir(old_cwd_);
        Unix::umask(old_mask_);
        for (const std::string& name : plinth::Plinth_sys::ls_dir(dir_)) {
            const std::string p = dir_ + "/" + name;
            if (plinth::Plinth_sys::is_directory_exn(p)) {
                for (const std::string& inner : plinth::Plinth_sys::ls_dir(p)) {
                    Unix::unlink(p + "/" + inner);
                }
                Unix::rmdir(p);
            } else {
                Unix::unlink(p);
            }
        }
        Unix::rmdir(dir_);
    }
    // Sorted, since a directory listing has no promised order and the tests compare with fixed
    // lists.
    static std::vector<std::string> entries(const std::string& d) {
        std::vector<std::string> names = plinth::Plinth_sys::ls_dir(d);
        std::sort(names.begin(), names.end());
        return names;
    }
    std::string dir_;

private:
    std::string old_cwd_;
    Unix::file_perm old_mask_ = 0;
};

TEST_F(BinIoUtilsFiles, RoundTripsWithAndWithoutTheHeader) {
    const std::string v = "a value\n";
    Bio::save("plain.bin", wirepack::Type_class::bin_writer_string, v);
    // With no header the file is the bare encoding: one length byte and the 8 bytes of text, 9 in
    // all.
    EXPECT_EQ(Unix::stat("plain.bin").st_size, wirepack::Type_class::bin_writer_string.size(v));
    EXPECT_EQ(Bio::load("plain.bin", wirepack::Type_class::bin_reader_string.read), v);

    Bio::save("framed.bin", wirepack::Type_class::bin_writer_string, v, {.header = true});
    const std::string bytes = plinth::In_channel::read_all("framed.bin");
    // 8 header bytes, 1 length byte and 8 text bytes make 17. The header holds the size of what
    // follows, 9, lowest byte first.
    ASSERT_EQ(bytes.size(), 8 + v.size() + 1);
    EXPECT_EQ(bytes.substr(0, 8), std::string("\x09\0\0\0\0\0\0\0", 8));
    // The load does not step over the header by itself; the caller starts it at byte 8.
    EXPECT_EQ(Bio::load("framed.bin", wirepack::Type_class::bin_reader_string.read, {.pos = 8}), v);
}

TEST_F(BinIoUtilsFiles, LoadRanges) {
    // The length byte 3 and its three letters: four bytes to count, and also one complete encoded
    // string for the checks after the table.
    plinth::Out_channel::write_all("four.bin", "\003abc");
    constexpr int64_t max = std::numeric_limits<int64_t>::max();
    struct range_case {
        std::optional<int64_t> pos, len;
        std::string expected;  // the length the reader got, or the failure
    };
    const std::string prefix = "Plinth_extended.Bin_io_utils.load: ";
    // An empty range at the very end (4, 0) is allowed. Position 5 is reported as "pos > file
    // size" without a length, but through the sum when a length is given. The rows with `max`
    // would overflow if `pos + len` were simply added, and must still give the ordinary message.
    const range_case cases[] = {
        {std::nullopt, std::nullopt, "4"},
        {1, std::nullopt, "3"},
        {4, std::nullopt, "0"},
        {0, 4, "4"},
        {1, 2, "2"},
        {4, 0, "0"},
        {-1, std::nullopt, prefix + "pos < 0"},
        {-1, 1, prefix + "pos < 0"},
        {5, std::nullopt, prefix + "pos > file size"},
        {0, -1, prefix + "len < 0"},
        {0, 5, prefix + "pos + len > file size"},
        {5, 0, prefix + "pos + len > file size"},
        {1, max, prefix + "pos + len > file size"},
        {max, 1, prefix + "pos + len > file size"},
    };
    for (const range_case& c : cases) {
        std::string got;
        // Results and failure texts end up in the same string, so one table covers both outcomes.
        try {
            got = std::to_string(
                Bio::load("four.bin", &bin_io_range_length, {.pos = c.pos, .len = c.len}));
        } catch (const parenlib::Failure& e) {
            got = e.message();
        }
        // In the failure message -99 stands for an absent position or length.
        EXPECT_EQ(got, c.expected) << c.pos.value_or(-99) << " " << c.len.value_or(-99);
    }
    // The string reader stops after 1 + 3 = 4 bytes, which is the whole of this file. In the
    // five-byte file the `d` is left over, and the load refuses it.
    EXPECT_EQ(Bio::load("four.bin", wirepack::Type_class::bin_reader_string.read), "abc");
    plinth::Out_channel::write_all("five.bin", "\003abcd");
    EXPECT_EQ(plinth::test::message_of<parenlib::Failure>(
                  [] { Bio::load("five.bin", wirepack::Type_class::bin_reader_string.read); }),
              prefix + "garbage after data");
    // A file that cannot be opened raises the system error, not the Failure used for bad ranges
    // and leftover bytes.
    EXPECT_THROW(Bio::load("missing.bin", wirepack::Type_class::bin_reader_string.read),
                 parenlib::Sys_error);
}

TEST_F(BinIoUtilsFiles, SavesBesideTheTargetAndLeavesNoTemporaryFile) {
    Unix::mkdir("sub");
    const std::string absolute = dir_ + "/sub/abs.bin";
    // A bare name, a relative path, one with a leading dot and an absolute one: the directory part
    // of the target differs in each.
    for (const std::string& target : {std::string("here.bin"), std::string("sub/there.bin"),
                                      std::string("./sub/dot.bin"), absolute}) {
        Bio::save(target, wirepack::Type_class::bin_writer_int, int64_t{42});
        EXPECT_EQ(Bio::load(target, wirepack::Type_class::bin_reader_int.read), 42) << target;
    }
    // Saving onto an existing file replaces its value.
    Bio::save("here.bin", wirepack::Type_class::bin_writer_int, int64_t{7});
    EXPECT_EQ(Bio::load("here.bin", wirepack::Type_class::bin_reader_int.read), 7);
    // A name beyond these would be a temporary file that a save left behind.
    EXPECT_EQ(entries(dir_), (std::vector<std::string>{"here.bin", "sub"}));
    EXPECT_EQ(entries(dir_ + "/sub"),
              (std::vector<std::string>{"abs.bin", "dot.bin", "there.bin"}));
}

TEST_F(BinIoUtilsFiles, SavesOntoAnotherFileSystem) {
    // A rename cannot cross file systems, so a temporary file made in the working directory
    // instead of beside the target would make this save fail.
    const int64_t here = Unix::stat(".").st_dev;
    std::optional<std::string> other;
    for (const char* candidate : {"/dev/shm", "/tmp", "/var/tmp", "/run/lock"}) {
        // A candidate that does not exist makes `stat` raise; the loop then goes on to the next
        // one.
        try {
            if (Unix::stat(candidate).st_dev != here && ::access(candidate, W_OK) == 0) {
                other = candidate;
                break;
            }
        } catch (const Unix::Unix_error&) {
        }
    }
    if (!other) {
        GTEST_SKIP() << "no writable directory on another file system";
    }
    const std::string d =
        plinth::Plinth_filename::temp_dir("bin_io_utils_other", "", {.in_dir = *other});
    const std::string target = d + "/value.bin";
    // Listed right after the save but compared after the clean-up, so the outside directory is
    // removed even when the save throws. In that case the list stays empty and the last check
    // fails too.
    std::vector<std::string> left;
    try {
        Bio::save(target, wirepack::Type_class::bin_writer_string, std::string("far"));
        EXPECT_EQ(Bio::load(target, wirepack::Type_class::bin_reader_string.read), "far");
        left = entries(d);
    } catch (...) {
        ADD_FAILURE() << "the save failed";
    }
    for (const std::string& name : plinth::Plinth_sys::ls_dir(d)) {
        Unix::unlink(d + "/" + name);
    }
    Unix::rmdir(d);
    EXPECT_EQ(left, std::vector<std::string>{"value.bin"});
}

TEST_F(BinIoUtilsFiles, AFailedRenameLeavesNoTemporaryFile) {
    // Renaming a regular file onto a directory fails, which makes the save raise. The listing then
    // shows that the temporary file is gone and the directory still stands.
    Unix::mkdir("taken");
    EXPECT_THROW(Bio::save("taken", wirepack::Type_class::bin_writer_int, int64_t{1}),
                 parenlib::Sys_error);
    EXPECT_EQ(entries(dir_), std::vector<std::string>{"taken"});
    EXPECT_TRUE(plinth::Plinth_sys::is_directory_exn("taken"));
}

TEST_F(BinIoUtilsFiles, ModesFollowTheMaskOrThePermission) {
    struct mode_case {
        Unix::file_perm mask;
        std::optional<Unix::file_perm> perm;
        Unix::file_perm expected;
    };
    // With no permission given the mode is 0666 less the mask: 022 gives 0644 and 077 gives 0600.
    // A given permission is taken exactly: 0640 under mask 077 stays 0640, where masking would
    // have made it 0600.
    const mode_case cases[] = {
        {022, std::nullopt, 0644}, {077, std::nullopt, 0600}, {022, 0600, 0600},
        {077, 0640, 0640},         {0, std::nullopt, 0666},
    };
    for (const mode_case& c : cases) {
        Unix::umask(c.mask);
        const std::string name = parenlib::format("mode_%o.bin", c.mask);
        Bio::save(name, wirepack::Type_class::bin_writer_int, int64_t{1}, {.perm = c.perm});
        EXPECT_EQ(Unix::stat(name).st_perm, c.expected) << name;
        // The mask is process-wide, so a save must leave it as it was.
        EXPECT_EQ(Unix::current_umask(), c.mask);
        Unix::unlink(name);
    }
}

TEST(BinIoUtilsLines, EscapesNewlineAndBackslash) {
    constexpr auto triple = wirepack::Type_class::bin_triple<wirepack::Type_class::bin_int,
                                                             wirepack::Type_class::bin_int,
                                                             wirepack::Type_class::bin_int>();
    // A newline, a backslash and the letter A, each small enough to be encoded as one byte. The
    // first two are escaped to two characters each, the third stands as it is, and a newline ends
    // the line.
    const std::tuple<int64_t, int64_t, int64_t> v{0x0A, 0x5C, 0x41};
    const plinth::Bigstring::t line = Bio::to_line(triple, v);
    const std::string text = parenlib::Bigstring::sub_string(line, 0, line.length());
    EXPECT_EQ(text, "\\n\\\\A\n");
    EXPECT_EQ(Bio::of_line(text, triple), v);
    // The closing newline may be missing when a line is read back.
    EXPECT_EQ(Bio::of_line(std::string_view(text).substr(0, text.size() - 1), triple), v);

    // Covers each byte value once; the sole raw newline in the result must be the one that ends
    // it.
    std::string all;
    for (int c = 0; c < 256; ++c) {
        all.push_back(static_cast<char>(c));
    }
    const plinth::Bigstring::t all_line = Bio::to_line(wirepack::Type_class::bin_string, all);
    const std::string all_text = parenlib::Bigstring::sub_string(all_line, 0, all_line.length());
    EXPECT_EQ(all_text.find('\n'), all_text.size() - 1);
    EXPECT_EQ(Bio::of_line(all_text, wirepack::Type_class::bin_string), all);
}

TEST(BinIoUtilsLines, BadEscapes) {
    // Length 1, then a backslash followed by a letter that forms no known escape.
    EXPECT_EQ(plinth::test::message_of<parenlib::Failure>(
                  [] { Bio::of_line("\x01\\x", wirepack::Type_class::bin_string); }),
              "bug in write_robust or read_robust");
    // The line ends inside the escape: nothing past it is read.
    const std::string held = "\x01\\n";
    // The byte `n` does lie just behind the view, so a reader that ran past the end would find a
    // valid escape and raise nothing.
    EXPECT_EQ(plinth::test::message_of<parenlib::Invalid_argument>([&] {
                  Bio::of_line(std::string_view(held).substr(0, 2),
                               wirepack::Type_class::bin_string);
              }),
              "index out of bounds");
}

}  // namespace
}  // namespace plinth_extended
