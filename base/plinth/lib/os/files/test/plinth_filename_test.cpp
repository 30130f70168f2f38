/*
 * Checks how path names are joined, split and quoted, and how temporary files and directories are
 * made. The string functions run over tables of inputs with exact results, so each row fixes one
 * rule about slashes, dots or empty names, and refusals are checked by their message. The
 * temporary names need real entries, so those tests work in a scratch directory and read back
 * kinds, permissions and contents.
 */
#include "base/plinth/lib/os/files/plinth_filename.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "base/plinth/lib/core/test/calendar_test_support.hpp"
#include "base/plinth/lib/core/test/test_util.hpp"
#include "base/plinth/lib/os/files/unix_file_status.hpp"
#include "base/plinth/lib/os/io/in_channel.hpp"
#include "base/plinth/lib/os/io/test/unix_test_support.hpp"

namespace plinth {
namespace {

namespace F = Plinth_filename;
using strings = std::vector<std::string>;

// Slashes at the joint shrink to one, so "a//" and "/b" give "a/b". A "/." at the end of the first
// part and a "./" at the start of the second drop out, but a part that is only "." stays: "." and
// "b" give "./b". ".." is kept and not resolved.
TEST(FilenameTest, Concat) {
    struct row {
        const char* a;
        const char* b;
        const char* joined;
    };
    for (const row& r : std::initializer_list<row>{{"a", "b", "a/b"},
                                                   {"a/", "b", "a/b"},
                                                   {"a//", "/b", "a/b"},
                                                   {"/", "b", "/b"},
                                                   {"//", "b", "/b"},
                                                   {"/a/.", "b", "/a/b"},
                                                   {".", "b", "./b"},
                                                   {"a", "./b", "a/b"},
                                                   {"a", ".", "a/."},
                                                   {"a/..", "b", "a/../b"},
                                                   {"a", "", "a/"}}) {
        EXPECT_EQ(F::concat(r.a, r.b), r.joined) << r.a << " " << r.b;
    }
    // An empty first part is refused with a message that names the second, whereas an empty second
    // part is accepted above and gives "a/".
    EXPECT_EQ(test::message_of<parenlib::Failure>([] { F::concat("", "b"); }),
              "Filename.concat called with an empty string as its first argument (second "
              "argument: b)");
}

// split gives the directory and the last component. A path without a directory gets ".", the root
// is both its own directory and its own base, and trailing slashes do not count: "/a/b/" gives
// "/a" and "b".
TEST(FilenameTest, SplitAndParts) {
    using pair = std::pair<std::string, std::string>;
    struct row {
        const char* path;
        pair split;
    };
    for (const row& r : std::initializer_list<row>{{"", {".", "."}},
                                                   {"/", {"/", "/"}},
                                                   {"///", {"/", "/"}},
                                                   {"a", {".", "a"}},
                                                   {"a//", {".", "a"}},
                                                   {"/a", {"/", "a"}},
                                                   {"//a", {"/", "a"}},
                                                   {"a//b", {"a", "b"}},
                                                   {"/a/b/", {"/a", "b"}},
                                                   {"a/..", {"a", ".."}},
                                                   {"/.", {"/", "."}}}) {
        EXPECT_EQ(F::split(r.path), r.split) << r.path;
    }
    struct parts_row {
        const char* path;
        strings parts;
    };
    // The list begins with "/" or "." as the start of the path, and a leading "./" is not counted
    // twice: "./foo/" gives the same two parts as "foo". A later "." stays, and so does "..", even
    // when it comes first.
    for (const parts_row& r :
         std::initializer_list<parts_row>{{"/tmp/foo/bar/baz", {"/", "tmp", "foo", "bar", "baz"}},
                                          {"/tmp/foo/bar/baz/", {"/", "tmp", "foo", "bar", "baz"}},
                                          {"", {"."}},
                                          {".", {"."}},
                                          {"./", {"."}},
                                          {"/", {"/"}},
                                          {"foo", {".", "foo"}},
                                          {"./foo/", {".", "foo"}},
                                          {"./foo/.", {".", "foo", "."}},
                                          {"../a", {".", "..", "a"}}}) {
        EXPECT_EQ(F::parts(r.path), r.parts) << r.path;
    }
}

// The split is at the last dot of the last component, and the dot goes to neither side.
// "/a.b/my_file" has no extension, as its dot is in a directory name. nullopt means there is no
// dot; an empty extension means nothing follows it, as in "file.". A leading dot counts too, so
// ".bashrc" has the extension "bashrc".
TEST(FilenameTest, ExtensionsAndComponents) {
    using result = std::pair<std::string, std::optional<std::string>>;
    struct row {
        const char* path;
        result split;
    };
    for (const row& r :
         std::initializer_list<row>{{"/foo/my_file", {"/foo/my_file", std::nullopt}},
                                    {"/foo/my_file.1.txt", {"/foo/my_file.1", "txt"}},
                                    {"my_file.txt", {"my_file", "txt"}},
                                    {"/my_file.txt", {"/my_file", "txt"}},
                                    {"/a.b/my_file", {"/a.b/my_file", std::nullopt}},
                                    {"/a/.bashrc", {"/a/", "bashrc"}},
                                    {"file.", {"file", ""}},
                                    {"", {"", std::nullopt}}}) {
        EXPECT_EQ(F::split_extension(r.path), r.split) << r.path;
    }
    EXPECT_TRUE(F::is_posix_pathname_component("a"));
    // 255 bytes is the longest component accepted; the row with 256 below is refused.
    EXPECT_TRUE(F::is_posix_pathname_component(std::string(255, 'x')));
    // The last entry gives its length of 3, since a string made from the plain literal would end
    // at the NUL and be the valid name "a".
    for (const std::string& bad :
         strings{"", ".", "..", "a/b", std::string(256, 'x'), std::string("a\0b", 3)}) {
        EXPECT_FALSE(F::is_posix_pathname_component(bad)) << bad;
    }
    // Nothing can be escaped within single quotes in a shell, so the quoted text is closed, an
    // escaped quote is added and a new quoted text is opened.
    EXPECT_EQ(F::quote("it's"), "'it'\\''s'");
    EXPECT_EQ(F::chop_extension("a.b/c.d"), "a.b/c");
    // The only dot is in the directory, so there is no extension to chop and the call raises where
    // split_extension would answer nullopt.
    EXPECT_EQ(test::message_of<parenlib::Invalid_argument>([] { F::chop_extension("a.b/c"); }),
              "Filename.chop_extension");
    // The suffix is longer than the name, so it cannot be its end.
    EXPECT_EQ(test::message_of<parenlib::Invalid_argument>([] { F::chop_suffix("a", "abc"); }),
              "Filename.chop_suffix");
    EXPECT_TRUE(F::is_implicit("a/b"));
    EXPECT_FALSE(F::is_implicit("./a"));
    EXPECT_TRUE(F::is_relative(""));
}

class FilenameTempTest : public test::Scratch_dir {
protected:
    // The mask can be read with umask only by setting it, so it is put to 0 and restored at once.
    // In between, the whole process has no mask, and a file made by another thread would get wider
    // permissions.
    static int64_t test_umask() {
        const mode_t m = ::umask(0);
        ::umask(m);
        return m;
    }
};

TEST_F(FilenameTempTest, TemporaryNames) {
    std::string file = F::temp_file("my-prefix", ".txt", {.in_dir = dir()});
    // The dash in "my-prefix" comes out as an underscore in the name.
    std::string stem = dir() + "/my_prefix";
    // Six hexadecimal digits and the four characters of ".txt" follow the stem. This is an ASSERT
    // because the slices below count on that length.
    ASSERT_EQ(file.size(), stem.size() + 6 + 4);
    EXPECT_EQ(file.substr(0, stem.size()), stem);
    EXPECT_EQ(file.substr(stem.size() + 6), ".txt");
    EXPECT_EQ(file.substr(stem.size(), 6).find_first_not_of("0123456789abcdef"), std::string::npos);
    std::string d = F::temp_dir("d", "", {.perm = 0750, .in_dir = dir()});
    EXPECT_EQ(Plinth_unix::stat(d).st_kind, Plinth_unix::file_kind::S_DIR);
    // Both sides are resolved, as the scratch directory's own path may hold links; the "/./" must
    // leave no trace.
    EXPECT_EQ(F::realpath(dir() + "/./" + F::basename(d)), F::realpath(d));
    // Every one of the 1001 attempts fails; the last failure escapes.
    try {
        F::temp_dir("x", "", {.in_dir = path("no")});
        ADD_FAILURE() << "created in a missing directory";
    } catch (const Plinth_unix::Unix_error& e) {
        EXPECT_EQ(e.error(), ENOENT);
        EXPECT_EQ(e.function(), "mkdir");
        // Only the start is compared, because the generated digits after it differ from run to
        // run.
        EXPECT_EQ(e.argument().substr(0, path("no/x").size()), path("no/x"));
    }
    // The empty directory reaches concat, which refuses it. The rest of its message holds the
    // generated name, so only the first 15 characters are compared.
    EXPECT_EQ(test::message_of<parenlib::Failure>([] {
                  F::temp_dir("x", "", {.in_dir = ""});
              }).substr(0, 15),
              "Filename.concat");
    EXPECT_EQ(test::unix_error_of([&] { F::realpath(path("no")); }),
              "(Unix.Unix_error\"No such file or directory\"realpath " + path("no") + ")");
}

TEST_F(FilenameTempTest, OpenTemporaryFilesAreNewAndWritable) {
    auto [name, out] = F::open_temp_file("t", ".log", {.perm = 0640, .in_dir = dir()});
    Out_channel::output_string(out, "kept");
    Out_channel::close(out);
    EXPECT_EQ(In_channel::read_all(name), "kept");
    // The system takes the mask's bits away from the permissions asked for: 0640 stays 0640 under
    // a mask of 022 and becomes 0600 under 077.
    EXPECT_EQ(Plinth_unix::stat(name).st_perm & 0777, 0640 & ~test_umask());
    // The first file still exists, so the same prefix and suffix must lead to another name.
    EXPECT_NE(F::open_temp_file("t", ".log", {.in_dir = dir()}).first, name);
    // Here the failure is a Sys_error, where temp_dir raises a Unix_error, and its message begins
    // with the path that was tried.
    EXPECT_EQ(test::message_of<parenlib::Sys_error>([&] {
                  F::open_temp_file("t", "", {.in_dir = path("no")});
              }).substr(0, path("no/t").size()),
              path("no/t"));
}

}  // namespace
}  // namespace plinth
