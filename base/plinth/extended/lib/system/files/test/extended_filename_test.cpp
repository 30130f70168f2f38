/*
 * Checks path arithmetic on strings, the expansion of "~", and temporary files and directories
 * that must be gone after use. The string functions are run through tables of cases, with some
 * expectations built from the current directory or the password entry of the running user. The
 * temporary-file tests share a fixture with two directories: one that holds the temporary entries
 * and must end up empty, and one outside it that links point to and that must stay whole. Tests
 * that lower a process limit or give up rights do so in a child process.
 */
#include "base/plinth/extended/lib/system/files/extended_filename.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include "base/plinth/extended/lib/core/test/raised_exception.hpp"
#include "base/plinth/extended/lib/core/test/scratch_dir.hpp"
#include "base/plinth/extended/lib/system/files/test/file_child_support.hpp"
#include "base/plinth/lib/core/test/test_util.hpp"
#include "base/plinth/lib/os/files/plinth_sys.hpp"
#include "base/plinth/lib/os/io/in_channel.hpp"
#include "base/plinth/lib/os/io/unix_error.hpp"
#include "base/plinth/lib/os/process/unix_identity.hpp"
#include "base/plinth/lib/os/process/unix_users.hpp"
#include "base/sexp/core/exception.hpp"

namespace plinth_extended::Extended_filename {
namespace {

namespace fs = std::filesystem;

// Gives the message of the Failure that `f` raises, so one comparison covers both the type and the
// text.
std::string filename_failure(const std::function<void()>& f) {
    return plinth::test::raised<parenlib::Failure>(f);
}

TEST(ExtendedFilenameTest, ExplodeAndImplode) {
    struct Case {
        std::string path;
        std::vector<std::string> parts;
        std::string imploded;
    };
    // Going there and back is not the identity. Repeated and trailing slashes vanish, leading
    // slashes become a single "/" part, and a "." is dropped at the front but kept inside. An
    // empty list of parts gives ".".
    const std::vector<Case> cases = {
        {"", {}, "."},
        {".", {}, "."},
        {"/", {"/"}, "/"},
        {"//", {"/"}, "/"},
        {"a/b/", {"a", "b"}, "a/b"},
        {"/a//b", {"/", "a", "b"}, "/a/b"},
        {"./a", {"a"}, "a"},
        {"a/./b", {"a", ".", "b"}, "a/./b"},
        {"../a", {"..", "a"}, "../a"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(explode(c.path), c.parts) << c.path;
        EXPECT_EQ(implode(c.parts), c.imploded) << c.path;
    }
}

TEST(ExtendedFilenameTest, NormalizeAndParent) {
    struct Case {
        // A plain function pointer lets one table serve both `normalize` and `parent`.
        std::string (*op)(std::string_view);
        std::string path;
        std::string expected;
    };
    // Climbing stops at the root, so "/mnt/local/../../.." is "/". In "../a/../../b" the "a" is
    // cancelled by the ".." after it, while the ".." parts with nothing to cancel stay in front:
    // "../../b". `parent` answers for the normalized path: "/mnt/local/../../global" is "/global",
    // whose parent is "/".
    const std::vector<Case> cases = {
        {normalize, "/mnt/local", "/mnt/local"},
        {normalize, "/mnt/./../local", "/local"},
        {normalize, "/mnt/local/../global/foo", "/mnt/global/foo"},
        {normalize, "/mnt/local/../../..", "/"},
        {normalize, "../a/../../b", "../../b"},
        {normalize, "", "."},
        {normalize, ".", "."},
        {normalize, "a/..", "."},
        {normalize, "a/b/", "a/b"},
        {normalize, "./a", "a"},
        {parent, "/mnt/local", "/mnt"},
        {parent, "/mnt/local/../global/foo", "/mnt/global"},
        {parent, "/mnt/local/../../global", "/"},
        {parent, "/", "/"},
        {parent, "a", "."},
        {parent, ".", ".."},
        {parent, "..", "../.."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.op(c.path), c.expected) << c.path;
    }
    // Unlike `normalize`, which turns "" into ".", `parent` refuses an empty path; the message
    // shows that it joins ".." to its argument.
    EXPECT_EQ(filename_failure([] { parent(""); }),
              "Filename.concat called with an empty string as its first argument (second "
              "argument: ..)");
}

TEST(ExtendedFilenameTest, MakeRelative) {
    const std::string mixed = ": cannot work on an absolute path and a relative one";
    const std::string above = ": negative lookahead (ie goes \"above\" the current directory)";
    struct Case {
        std::optional<std::string> to;
        std::string path;
        std::string result;
        // When this is empty the case must succeed with `result`; otherwise the call must raise
        // exactly this text.
        std::string failure;
    };
    // Shared leading parts are dropped, then each part left in `to` costs one "..": from "/a/b" to
    // "/a/c/d" the "/a" is shared, "b" gives "..", and the result is "../c/d". Seen from "..", the
    // path "a" would need the name of the current directory, which the strings do not hold, so it
    // fails. Without `to` a relative path comes back as it was, not even normalized.
    const std::vector<Case> cases = {
        {"..", "a", "", "make_relative ~to_:.. a" + above},
        {"..", "../a", "a", ""},
        {"c", "a/b", "../a/b", ""},
        {"/", "a/b", "", "make_relative ~to_:/ a/b" + mixed},
        {"a", "/a", "", "make_relative ~to_:a /a" + mixed},
        {"/a/b", "/a/c/d", "../c/d", ""},
        {"/a", "/a", ".", ""},
        {"a/b", "a", "..", ""},
        {"../x", "../y", "../y", ""},
        {"../..", "../a", "", "make_relative ~to_:../.. ../a" + above},
        {std::nullopt, "a/../b", "a/../b", ""},
    };
    for (const Case& c : cases) {
        if (c.failure.empty()) {
            EXPECT_EQ(make_relative(c.path, {.to_ = c.to}), c.result) << c.path;
        } else {
            EXPECT_EQ(filename_failure([&] { make_relative(c.path, {.to_ = c.to}); }), c.failure);
        }
    }
    const std::string cwd = plinth::Plinth_sys::getcwd();
    // Without `to` an absolute path is taken relative to the current directory.
    EXPECT_EQ(make_relative(cwd + "/x/y"), "x/y");
    EXPECT_EQ(make_absolute("x"), cwd + "/x");
    // A path that is already absolute is returned untouched, with its "..".
    EXPECT_EQ(make_absolute("/x/../y"), "/x/../y");
}

TEST(ExtendedFilenameTest, IsParent) {
    struct Case {
        std::string a;
        std::string b;
        bool holds;
    };
    // A path counts as its own parent. Whole parts are compared, not characters, so "/a" is no
    // parent of "/ab". Both sides are normalized first: "/a/./b/.." is "/a", and "a/../.." is
    // "..", which lies outside "a". The root is a parent even of a relative path, but "." is not
    // one of "/a".
    const std::vector<Case> cases = {
        {"/", "a", true},        {"/a", "/a", true},     {"a", "a/b", true},
        {".", "a", true},        {"..", "a", true},      {"../..", "..", true},
        {"/a", "/ab", false},    {"a/b", "a", false},    {".", "/a", false},
        {".", "..", false},      {"..", "../..", false}, {"/a/./b/..", "/a/c", true},
        {"a", "a/../..", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(is_parent(c.a, c.b), c.holds) << c.a << " " << c.b;
    }
}

TEST(ExtendedFilenameTest, CompareGroupsExtensionsInNaturalOrder) {
    struct Case {
        std::string a;
        std::string b;
        int sign;
    };
    // Digits compare by value, so "a2" comes before "a10". The name decides before the extension:
    // "d/a10.c" follows "d/a9.h" although ".h" sorts before ".c". For one name the order is ".d",
    // ".h", ".c", and ".mli" comes before ".ml".
    const std::vector<Case> cases = {
        {"foo.h", "foo.c", -1}, {"foo.mli", "foo.ml", -1}, {"a2", "a10", -1},
        {"a", "a/b", -1},       {"foo", "foo.c", -1},      {"foo.c", "foo.d", 1},
        {"foo.d", "foo.h", -1}, {"x.tar.gz", "x.tar", 1},  {"d/a10.c", "d/a9.h", 1},
        {"a/b", "a/b", 0},      {".profile", "a", -1},
    };
    for (const Case& c : cases) {
        const int64_t r = compare(c.a, c.b);
        // Only the sign of the result is relied on; this brings it to -1, 0 or 1, so -5 gives 0 -
        // 1 = -1.
        EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " " << c.b;
        // Swapped arguments must give the opposite sign, or sorting with `compare` would be
        // undefined.
        const int64_t back = compare(c.b, c.a);
        EXPECT_EQ((back > 0) - (back < 0), -c.sign) << c.b << " " << c.a;
    }
}

// Sets an environment variable for the life of the object, then puts back what was there.
class Filename_scoped_env {
public:
    Filename_scoped_env(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) {
            // Copied into a string at once, because the `setenv` below may invalidate the pointer
            // from `getenv`.
            old_ = old;
        }
        ::setenv(name, value, 1);
    }
    ~Filename_scoped_env() {
        // A variable that was unset is removed again, while one that was set to an empty string
        // gets the empty string back.
        if (old_) {
            ::setenv(name_.c_str(), old_->c_str(), 1);
        } else {
            ::unsetenv(name_.c_str());
        }
    }
    // A copy would restore the variable a second time, at the end of its own life.
    Filename_scoped_env(const Filename_scoped_env&) = delete;
    Filename_scoped_env& operator=(const Filename_scoped_env&) = delete;

private:
    std::string name_;
    std::optional<std::string> old_;
};

TEST(ExtendedFilenameTest, ExpandReadsThePasswordDatabase) {
    const plinth::Plinth_unix::Passwd::t me =
        plinth::Plinth_unix::Passwd::getbyuid_exn(plinth::Plinth_unix::geteuid());
    // HOME points to a wrong place on purpose: an expansion that used it instead of the password
    // entry would fail the checks below.
    const Filename_scoped_env home("HOME", "/elsewhere/entirely");
    EXPECT_EQ(expand("~"), normalize(me.dir));
    EXPECT_EQ(expand("~/x/../y"), normalize(me.dir + "/y"));
    EXPECT_EQ(expand("~" + me.name + "/z"), normalize(me.dir + "/z"));
    EXPECT_EQ(filename_failure([] { expand("~no_such_user_zq7/x"); }),
              "user \"no_such_user_zq7\" not found");
    // `from` goes in front of relative paths only, and the result is normalized.
    EXPECT_EQ(expand("y/../z", {.from = "/x"}), "/x/z");
    EXPECT_EQ(expand("/a/./b"), "/a/b");
    EXPECT_EQ(expand("/a/b", {.from = "/x"}), "/a/b");
    const std::string cwd = plinth::Plinth_sys::getcwd();
    // A relative `from` is itself taken from the current directory. "sub" need not exist, as
    // "sub/.." is cancelled in the text.
    EXPECT_EQ(expand("q", {.from = "sub/.."}), normalize(cwd + "/q"));
    // "~" has a meaning only at the start of a path.
    EXPECT_EQ(expand("a~b"), normalize(cwd + "/a~b"));
}

// A fresh directory for one test, removed with its contents afterwards.
class ExtendedFilenameTemp : public test::Scratch_dir {
protected:
    void SetUp() override {
        Scratch_dir::SetUp();
        // A quote and a blank in the directory that holds the temporary ones.
        in_dir_ = path("it's here");
        outside_ = path("outside");
        fs::create_directories(in_dir_);
        fs::create_directories(outside_);
        // The text that `expect_outside_untouched` looks for: a removal that went through a link
        // would delete this file.
        std::ofstream(outside_ + "/keep") << "kept";
    }
    // Fills `dir` with files, nested directories and links to the outside.
    void fill(const std::string& dir) const {
        // Fifty levels, with a link to the outside directory at the top and another at the bottom,
        // so that following links at either depth would be noticed.
        std::string deep = dir;
        for (int i = 0; i < 50; ++i) {
            deep += "/d";
        }
        fs::create_directories(deep);
        std::ofstream(deep + "/f") << "x";
        std::ofstream(dir + "/top") << "x";
        fs::create_directory_symlink(outside_, dir + "/link_to_outside");
        fs::create_directory_symlink(outside_, deep + "/deep_link");
        fs::create_symlink(outside_ + "/keep", dir + "/link_to_file");
    }
    void expect_outside_untouched() const {
        EXPECT_TRUE(fs::is_directory(outside_));
        EXPECT_EQ(plinth::In_channel::read_all(outside_ + "/keep"), "kept");
    }
    size_t entries_in_dir() const {
        size_t n = 0;
        // Counts direct entries only: a leftover directory is one, whatever it holds.
        for ([[maybe_unused]] const fs::directory_entry& e : fs::directory_iterator(in_dir_)) {
            ++n;
        }
        return n;
    }
    std::string in_dir_;
    std::string outside_;
};

TEST_F(ExtendedFilenameTemp, TempDirIsRemovedWithoutFollowingLinks) {
    std::string made;
    // The quotes in prefix, suffix and parent directory would break a removal that pasted the path
    // into a shell command. The function's result must come through as the result of the call.
    const int r = with_temp_dir("pre'fix", "su'ffix",
                                [&](const std::string& dir) {
                                    made = dir;
                                    EXPECT_TRUE(fs::is_directory(dir));
                                    fill(dir);
                                    return 5;
                                },
                                {.in_dir = in_dir_});
    EXPECT_EQ(r, 5);
    EXPECT_EQ(fs::path(made).parent_path().string(), in_dir_);
    // The status of the name itself is asked for, so even a dangling link left there would count
    // as existing.
    EXPECT_FALSE(fs::exists(fs::symlink_status(made)));
    EXPECT_EQ(entries_in_dir(), 0u);
    expect_outside_untouched();
}

TEST_F(ExtendedFilenameTemp, TempDirIsRemovedWhenTheFunctionRaises) {
    std::string made;
    // Equal exception pointers mean the same exception object, so the comparison below shows that
    // the original is passed on and not a new one with the same text.
    const std::exception_ptr boom = std::make_exception_ptr(parenlib::Failure("boom"));
    EXPECT_EQ(test::raised_exception([&] {
                  with_temp_dir("p", "",
                                [&](const std::string& dir) {
                                    made = dir;
                                    fill(dir);
                                    std::rethrow_exception(boom);
                                },
                                {.in_dir = in_dir_});
              }),
              boom);
    EXPECT_FALSE(fs::exists(fs::symlink_status(made)));
    expect_outside_untouched();
}

TEST_F(ExtendedFilenameTemp, TempDirReplacedByALinkLosesOnlyTheLink) {
    with_temp_dir("p", "",
                  [&](const std::string& dir) {
                      // Works because the directory is still empty. From here on the temporary
                      // name is a link to `outside_`, and the removal must take away the link
                      // alone.
                      fs::remove(dir);
                      fs::create_directory_symlink(outside_, dir);
                  },
                  {.in_dir = in_dir_});
    EXPECT_EQ(entries_in_dir(), 0u);
    expect_outside_untouched();
}

// The removal used to hold a descriptor per level and to skip, silently, every level past the
// limit of open files. The child's limit leaves 16 descriptors free.
TEST_F(ExtendedFilenameTemp, TempDirDeeperThanTheOpenFileLimitIsRemoved) {
    const test::child_outcome o = test::run_in_child([&] {
        // `dup` returns the lowest free number, which is given back at once. The limit is one
        // above the highest number allowed: if 3 is free, 3 + 16 = 19 permits 3 to 18, which is 16
        // descriptors against 300 levels.
        const int lowest_free = ::dup(0);
        ::close(lowest_free);
        rlimit limit{};
        ::getrlimit(RLIMIT_NOFILE, &limit);
        // Lowers the soft limit, and only for the child, so the other tests keep theirs.
        limit.rlim_cur = static_cast<rlim_t>(lowest_free + 16);
        ::setrlimit(RLIMIT_NOFILE, &limit);
        with_temp_dir("deep", "",
                      [](const std::string& dir) {
                          std::string deep = dir;
                          for (int i = 0; i < 300; ++i) {
                              deep += "/d";
                          }
                          fs::create_directories(deep);
                          std::ofstream(deep + "/f") << "x";
                      },
                      {.in_dir = in_dir_});
    });
    EXPECT_TRUE(test::exited_with(o, 0)) << o.output;
    EXPECT_EQ(entries_in_dir(), 0u);
}

// What cannot be removed stays and makes the removal raise its first failure; the rest goes.
// The child runs without the rights that would let it remove anything anyway.
TEST_F(ExtendedFilenameTemp, TempDirThatStaysRaisesTheFirstFailure) {
    // The child may run as another user: it needs to pass through the outer directory and to
    // create entries in `in_dir_`.
    fs::permissions(dir(), fs::perms::others_exec, fs::perm_options::add);
    fs::permissions(in_dir_, fs::perms::all);
    const test::child_outcome o = test::run_in_child([&] {
        // The superuser is not held back by permission bits, so the rights have to go. The order
        // counts: the groups and the group id can no longer be changed once the user id is given
        // up.
        if (::geteuid() == 0 &&
            (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)) {
            // The child then makes no directory, so the check for one remaining entry fails and
            // shows this text.
            std::printf("cannot leave the superuser");
            return;
        }
        try {
            with_temp_dir("p", "",
                          [](const std::string& dir) {
                              fs::create_directories(dir + "/a/b");
                              fs::create_directories(dir + "/locked");
                              std::ofstream(dir + "/free") << "x";
                              std::ofstream(dir + "/locked/file") << "x";
                              // Set last, after the file is in place. Without write permission the
                              // directory can still be listed, but nothing in it can be unlinked.
                              fs::permissions(dir + "/locked",
                                              fs::perms::owner_read | fs::perms::owner_exec);
                          },
                          {.in_dir = in_dir_});
            // Printed only when nothing was raised, which makes the comparison of the output fail.
            std::printf("removed");
        } catch (const plinth::Plinth_unix::Unix_error& e) {
            std::printf("%d %s %s", e.error(), e.function().c_str(), e.argument().c_str());
        }
    });
    EXPECT_TRUE(test::exited_with(o, 0)) << o.output;
    // Stops the test otherwise, as the next line dereferences the first entry.
    ASSERT_EQ(entries_in_dir(), 1u) << o.output;
    const std::string made = fs::directory_iterator(in_dir_)->path().string();
    // The error reported is the one for the file, not the later one for "locked", which cannot go
    // while it still holds something.
    EXPECT_EQ(o.output, std::to_string(EACCES) + " unlinkat " + made + "/locked/file");
    // Gives write permission back, so that the tree can be cleared away after the test.
    fs::permissions(made + "/locked", fs::perms::owner_all);
    std::vector<std::string> left;
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(made)) {
        left.push_back(fs::relative(e.path(), made).string());
    }
    std::sort(left.begin(), left.end());
    // "a/b" and "free" are gone: the failure in "locked" did not stop the removal of its
    // neighbours.
    EXPECT_EQ(left, (std::vector<std::string>{"locked", "locked/file"}));
}

TEST_F(ExtendedFilenameTemp, TempFileIsWrittenThenRemoved) {
    std::string made;
    // `write` fills the file before the function gets its name, and the text must have reached the
    // file by then, since the function reads it back through the path.
    const std::string seen = with_open_temp_file(
        [&](const std::string& file) {
            made = file;
            return plinth::In_channel::read_all(file);
        },
        "pre", ".txt", {.in_dir = in_dir_, .write = [](const plinth::Out_channel::t& c) {
                            plinth::Out_channel::output_string(c, "first");
                        }});
    EXPECT_EQ(seen, "first");
    // Prefix and suffix frame the generated part of the name.
    EXPECT_TRUE(made.starts_with(in_dir_ + "/pre"));
    EXPECT_TRUE(made.ends_with(".txt"));
    EXPECT_EQ(entries_in_dir(), 0u);
}

TEST_F(ExtendedFilenameTemp, TempFileIsRemovedWhenWriteOrFunctionRaises) {
    // Shows that a failing `write` keeps the function from running. In both halves the file must
    // be removed and the original failure passed on.
    bool f_ran = false;
    EXPECT_EQ(filename_failure([&] {
                  with_open_temp_file(
                      [&](const std::string&) { f_ran = true; }, "p", "",
                      {.in_dir = in_dir_, .write = [](const plinth::Out_channel::t&) {
                           throw parenlib::Failure("write failed");
                       }});
              }),
              "write failed");
    EXPECT_FALSE(f_ran);
    EXPECT_EQ(filename_failure([&] {
                  with_open_temp_file(
                      [](const std::string&) { throw parenlib::Failure("f failed"); }, "p", "",
                      {.in_dir = in_dir_});
              }),
              "f failed");
    // Counted once at the end, so it covers the files of both calls.
    EXPECT_EQ(entries_in_dir(), 0u);
}

}  // namespace
}  // namespace plinth_extended::Extended_filename
