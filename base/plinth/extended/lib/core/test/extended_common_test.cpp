/*
 * Checks two things: writing a file through a callback in one of four modes, and running a main
 * function that ends the process with a status and an error report. The write tests look at
 * content, inode number, modification time, permission and owner to tell a replaced file from one
 * left alone, and list the directory for leftover temporary files. What happens at a kill or at
 * process exit cannot be seen from inside, so those tests fork a child and watch it from the
 * parent.
 */
#include "base/plinth/extended/lib/core/extended_common.hpp"

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "base/plinth/extended/lib/core/test/raised_exception.hpp"
#include "base/plinth/extended/lib/core/test/scratch_dir.hpp"
#include "base/plinth/lib/os/files/unix_names.hpp"
#include "base/plinth/lib/os/io/out_channel.hpp"
#include "base/sexp/core/exception.hpp"

namespace plinth_extended::Extended_common {
namespace {

namespace fs = std::filesystem;
namespace Oc = plinth::Out_channel;

// Binary mode keeps the bytes as they are. A file that cannot be opened reads as an empty string.
std::string common_read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Opening truncates an existing file in place, so its inode and permission stay.
void common_write(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// A file rewritten in place keeps its inode number, while one renamed over the name brings its
// own. That tells the two apart even when the content is equal.
ino_t common_inode(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st.st_ino;
}

// A writer of the given text.
auto common_writes(std::string text) {
    // The closure owns the text, so it stays valid after the caller's string is gone.
    return [text = std::move(text)](const Oc::t& c) { Oc::output_string(c, text); };
}

class ExtendedCommonWriteWrap : public test::Scratch_dir {
protected:
    void SetUp() override {
        // The base class goes first, because the target's path lies in the directory it sets up.
        Scratch_dir::SetUp();
        target_ = path("target-file");
    }
    // The names in the directory other than the target.
    std::vector<std::string> others() const {
        std::vector<std::string> names;
        for (const fs::directory_entry& e : fs::directory_iterator(dir())) {
            // Compares whole path strings, so the target has to be spelled with the same directory
            // prefix as the listing.
            if (e.path().string() != target_) {
                names.push_back(e.path().filename().string());
            }
        }
        return names;
    }
    std::string target_;
};

TEST_F(ExtendedCommonWriteWrap, ReplacesOnlyChangedContentByteForByte) {
    struct Case {
        const char* name;
        std::string old_content;
        std::string new_content;
        bool replaced;
    };
    // The rows with moved or exchanged blanks have equal lengths and differ in white space alone,
    // so a comparison that ignores blanks would wrongly keep the old file.
    const std::vector<Case> cases = {
        {"equal", "a b\n", "a b\n", false},
        {"other bytes", "abc\n", "abd\n", true},
        {"blanks moved", "a b\n", "ab \n", true},
        {"carriage return against blank", "a\r\n", "a \n", true},
        {"longer", "a", "ab", true},
        {"empty to empty", "", "", false},
    };
    for (const Case& c : cases) {
        common_write(target_, c.old_content);
        const ino_t before = common_inode(target_);
        const fs::file_time_type mtime = fs::last_write_time(target_);
        write_wrap(common_writes(c.new_content), target_,
                   {.mode = write_mode::Atomic_replace_if_changed});
        EXPECT_EQ(common_read(target_), c.new_content) << c.name;
        EXPECT_EQ(common_inode(target_) != before, c.replaced) << c.name;
        if (!c.replaced) {
            // The time must not move either, so an unchanged file has not even been rewritten in
            // place.
            EXPECT_EQ(fs::last_write_time(target_), mtime) << c.name;
        }
        EXPECT_TRUE(others().empty()) << c.name;
    }
}

TEST_F(ExtendedCommonWriteWrap, AtomicReplaceAlwaysGivesANewFile) {
    common_write(target_, "same");
    const ino_t before = common_inode(target_);
    write_wrap(common_writes("same"), target_, {.mode = write_mode::Atomic_replace});
    // The new file exists beside the old one until the rename, so the two cannot have the same
    // inode number.
    EXPECT_NE(common_inode(target_), before);
    EXPECT_EQ(common_read(target_), "same");
    EXPECT_TRUE(others().empty());
}

TEST_F(ExtendedCommonWriteWrap, ModesCreateAMissingTargetWithTheUsualPermission) {
    // The mask can be read only by setting it, so it is put back at once.
    const mode_t mask = ::umask(022);
    ::umask(mask);
    for (write_mode mode : {write_mode::Overwrite, write_mode::Append, write_mode::Atomic_replace,
                            write_mode::Atomic_replace_if_changed}) {
        // Each mode starts without a target, since the round before has created one.
        fs::remove(target_);
        // The callback's result comes back through the call.
        EXPECT_EQ(write_wrap(
                      [](const Oc::t& c) {
                          Oc::output_string(c, "new");
                          return 7;
                      },
                      target_, {.mode = mode}),
                  7);
        EXPECT_EQ(common_read(target_), "new");
        struct stat st {};
        ASSERT_EQ(::stat(target_.c_str(), &st), 0);
        // The usual 0666 less the mask; with mask 022 that is 0644. A temporary file's private
        // mode must not be left on the target.
        EXPECT_EQ(st.st_mode & 07777, 0666 & ~mask);
        EXPECT_TRUE(others().empty());
    }
}

TEST_F(ExtendedCommonWriteWrap, AtomicModesKeepTheTargetsPermissionAndOwner) {
    // Giving a file to another user takes root, so the owner is checked only then.
    const bool root = ::geteuid() == 0;
    for (write_mode mode : {write_mode::Atomic_replace, write_mode::Atomic_replace_if_changed}) {
        for (mode_t perm : {0600, 0640, 0604}) {
            common_write(target_, "old");
            // Set explicitly, because the mask does not affect `chmod` and the target may remain
            // from the round before.
            ASSERT_EQ(::chmod(target_.c_str(), perm), 0);
            if (root) {
                // User and group get different numbers, so mixing them up would show.
                ASSERT_EQ(::chown(target_.c_str(), 4242, 4243), 0);
            }
            write_wrap(common_writes("new"), target_, {.mode = mode});
            EXPECT_EQ(common_read(target_), "new");
            struct stat st {};
            ASSERT_EQ(::stat(target_.c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 07777, perm);
            if (root) {
                EXPECT_EQ(st.st_uid, 4242u);
                EXPECT_EQ(st.st_gid, 4243u);
            }
            EXPECT_TRUE(others().empty());
        }
    }
}

TEST_F(ExtendedCommonWriteWrap, AppendAddsAndOverwriteTruncates) {
    common_write(target_, "old\n");
    write_wrap(common_writes("more\n"), target_, {.mode = write_mode::Append});
    EXPECT_EQ(common_read(target_), "old\nmore\n");
    // With no options given the old content is dropped.
    write_wrap(common_writes("x"), target_);
    EXPECT_EQ(common_read(target_), "x");
}

TEST_F(ExtendedCommonWriteWrap, FailureKeepsTheTargetAndLeavesNoTemporaryFile) {
    for (write_mode mode : {write_mode::Atomic_replace, write_mode::Atomic_replace_if_changed}) {
        common_write(target_, "old");
        // Made beforehand, so that the check below can ask for the very same exception object and
        // not just an equal message.
        const std::exception_ptr boom = std::make_exception_ptr(parenlib::Failure("boom"));
        const std::exception_ptr raised = test::raised_exception([&] {
            write_wrap(
                [&](const Oc::t& c) {
                    Oc::output_string(c, "half written");
                    // Pushes the partial text out of the buffer, so that the failure comes when
                    // something has really been written.
                    Oc::flush(c);
                    std::rethrow_exception(boom);
                },
                target_, {.mode = mode});
        });
        EXPECT_EQ(raised, boom);
        EXPECT_EQ(common_read(target_), "old");
        EXPECT_TRUE(others().empty());
    }
}

TEST_F(ExtendedCommonWriteWrap, ReplacingOverADirectoryFailsAndRemovesTheTemporaryFile) {
    fs::create_directory(target_);
    // The entry keeps the directory from being empty, so neither a rename nor a plain directory
    // removal can clear it away.
    fs::create_directory(target_ + "/inside");
    EXPECT_NE(test::raised_exception([&] {
                  write_wrap(common_writes("x"), target_, {.mode = write_mode::Atomic_replace});
              }),
              nullptr);
    EXPECT_TRUE(fs::is_directory(target_));
    EXPECT_TRUE(others().empty());
}

TEST_F(ExtendedCommonWriteWrap, TargetNeverMissingWhileAKilledChildReplacesIt) {
    // Different letters and lengths, so a mixed or cut-off file would match neither.
    const std::string a(5000, 'a');
    const std::string b(7000, 'b');
    common_write(target_, a);
    // Pending output would be copied into the child and could be printed twice.
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t child = ::fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        try {
            // Runs until it is killed. It begins with the `b` text, so the first replacement
            // changes what the parent reads.
            for (int i = 0;; ++i) {
                write_wrap(common_writes(i % 2 == 0 ? b : a), target_,
                           {.mode = write_mode::Atomic_replace});
            }
        } catch (...) {
            // The child must never return into the test program.
            ::_exit(3);
        }
    }
    // Wait for the first replacement, then watch the name while replacements go on.
    int status = 0;
    // The wait call returns 0 while the child runs, so the loop also ends if the child dies early.
    while (common_read(target_) == a && ::waitpid(child, &status, WNOHANG) == 0) {
    }
    // If the loop has already collected the child, this call returns -1 instead of 0, and the
    // check fails as it should.
    ASSERT_EQ(::waitpid(child, &status, WNOHANG), 0) << "the child ended by itself";
    bool always_there = true;
    for (int i = 0; i < 20000; ++i) {
        struct stat st {};
        // One flag gathers the 20000 looks at the name; once false it stays false.
        always_there = always_there && ::lstat(target_.c_str(), &st) == 0;
    }
    // The signal cannot be caught and may land in the middle of a replacement. A temporary file
    // may then remain, so the directory is not checked here.
    ASSERT_EQ(::kill(child, SIGKILL), 0);
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status));
    EXPECT_TRUE(always_there);
    // Whatever moment the kill hit, the target holds one of the two texts whole.
    const std::string last = common_read(target_);
    EXPECT_TRUE(last == a || last == b) << last.size();
}

// Runs `run_main(f)` in a child; its exit status, standard output and standard error.
struct Common_outcome {
    // -1 when the child did not exit normally, for example when a signal ended it.
    int status;
    std::string out;
    std::string err;
};
Common_outcome common_run_main(const std::function<void()>& f) {
    // The process id keeps test programs that run side by side from sharing files.
    const std::string base =
        ::testing::TempDir() + "extended_common_run_main_" + std::to_string(::getpid());
    const std::string out_path = base + ".out";
    const std::string err_path = base + ".err";
    // Reopening a stream in the child flushes it first, so text still pending here would be
    // printed a second time.
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t child = ::fork();
    if (child == 0) {
        std::freopen(out_path.c_str(), "w", stdout);
        std::freopen(err_path.c_str(), "w", stderr);
        // Must not return: the child would otherwise go on into the parent's code below.
        run_main(f);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    Common_outcome r{WIFEXITED(status) ? WEXITSTATUS(status) : -1, common_read(out_path),
                     common_read(err_path)};
    fs::remove(out_path);
    fs::remove(err_path);
    return r;
}

TEST(ExtendedCommonRunMain, StatusAndReport) {
    struct Case {
        const char* name;
        std::function<void()> f;
        int status;
        std::string out;
        std::string err;
    };
    // Normal return gives status 0 and an uncaught exception 1, with the report on standard error.
    // The `hello` row does not flush by itself, so its output arrives only if the ending does
    // that.
    const std::vector<Case> cases = {
        {"returns", [] {}, 0, "", ""},
        {"output is flushed at exit", [] { std::fputs("hello", stdout); }, 0, "hello", ""},
        {"failure", [] { throw parenlib::Failure("boom"); }, 1, "",
         "Uncaught exception:\nFailure: boom\n"},
        {"other exception", [] { throw parenlib::Not_found(); }, 1, "",
         "Uncaught exception:\nNot_found\n"},
    };
    for (const Case& c : cases) {
        const Common_outcome r = common_run_main(c.f);
        EXPECT_EQ(r.status, c.status) << c.name;
        EXPECT_EQ(r.out, c.out) << c.name;
        EXPECT_EQ(r.err, c.err) << c.name;
    }
}

TEST(ExtendedCommonRunMain, RecordedBacktraceFollowsTheReport) {
    const Common_outcome r = common_run_main([] {
        // Set inside the child, so recording stays off in the test program itself.
        parenlib::set_record_backtraces(true);
        throw parenlib::Failure("boom");
    });
    const std::string header = "Uncaught exception:\nFailure: boom\n";
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.substr(0, header.size()), header);
    // The trace's text depends on the build, so the test asks only that something follows the
    // report.
    EXPECT_GT(r.err.size(), header.size());
}

}  // namespace
}  // namespace plinth_extended::Extended_common
