/*
 * Checks that replacing a file swaps in complete content with the right permission, or leaves the
 * old file as it was. Tests prepare a target in a scratch directory, call write or install, then
 * read back text, mode bits and the directory listing, where a leftover temporary file would show.
 * write takes a callback that fills a channel, and install takes a finished file. The umask is
 * process-wide state, so the fixture sets it before each test and restores it afterwards.
 */
#include "base/plinth/extended/lib/core/file_replace.hpp"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/plinth/extended/lib/core/test/raised_exception.hpp"
#include "base/plinth/extended/lib/core/test/scratch_dir.hpp"
#include "base/plinth/lib/os/io/out_channel.hpp"
#include "base/sexp/core/exception.hpp"

namespace plinth_extended::File_replace {
namespace {

namespace fs = std::filesystem;
namespace Oc = plinth::Out_channel;

std::string replace_read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Sets the mode with chmod because creation is subject to the umask and an existing file keeps its
// old mode. The unnamed stream is destroyed at the end of its statement, so the file is closed
// before chmod runs.
void replace_write(const std::string& path, const std::string& text, mode_t perm) {
    std::ofstream(path, std::ios::binary) << text;
    ASSERT_EQ(::chmod(path.c_str(), perm), 0);
}

struct stat replace_status(const std::string& path) {
    struct stat st {};
    // ASSERT_EQ needs a void function, so a failed stat is recorded and the zeroed struct
    // returned.
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st;
}

[[noreturn]] void refusing_rename(const std::string&, const std::string&) {
    throw parenlib::Failure("no rename");
}

class FileReplace : public test::Scratch_dir {
protected:
    void SetUp() override {
        Scratch_dir::SetUp();
        target_ = path("target");
        mask_ = ::umask(022);
    }
    void TearDown() override { ::umask(mask_); }
    // The names in the directory.
    std::vector<std::string> names() const {
        std::vector<std::string> found;
        for (const fs::directory_entry& e : fs::directory_iterator(dir())) {
            found.push_back(e.path().filename().string());
        }
        return found;
    }
    std::string target_;

private:
    mode_t mask_ = 0;
};

TEST_F(FileReplace, WriteGivesTheNewFileThePermissionItShouldHave) {
    struct Case {
        const char* name;
        // None: no target.
        std::optional<mode_t> old_perm;
        std::optional<plinth::Plinth_unix::file_perm> perm;
        mode_t mask;
        mode_t expected;
    };
    // A mode taken from the old target or given by the caller is applied in full, whatever the
    // mask: 0640 under 077 stays 0640. With neither, the mask decides: 022 gives 0644 and 077
    // gives 0600, as 0666 with those bits cleared.
    const std::vector<Case> cases = {
        {"private target", 0600, std::nullopt, 022, 0600},
        {"group-readable target", 0640, std::nullopt, 077, 0640},
        {"new target", std::nullopt, std::nullopt, 022, 0644},
        {"new target, strict mask", std::nullopt, std::nullopt, 077, 0600},
        {"given over the target's", 0600, 0644, 022, 0644},
        {"given for a new target", std::nullopt, 0640, 077, 0640},
    };
    for (const Case& c : cases) {
        // Clears the previous case's result, so a case without old_perm really starts with no
        // target.
        fs::remove(target_);
        if (c.old_perm) {
            replace_write(target_, "old", *c.old_perm);
        }
        ::umask(c.mask);
        // The callback's return value is passed through as write's own.
        const int r = write(target_,
                            [](const Oc::t& ch) {
                                Oc::output_string(ch, "new");
                                return 5;
                            },
                            {.perm = c.perm});
        EXPECT_EQ(r, 5) << c.name;
        EXPECT_EQ(replace_read(target_), "new") << c.name;
        EXPECT_EQ(replace_status(target_).st_mode & 07777, c.expected) << c.name;
        EXPECT_EQ(names(), std::vector<std::string>{"target"}) << c.name;
    }
}

TEST_F(FileReplace, WriteFailuresRemoveTheTemporaryFileAndKeepTheTarget) {
    struct Case {
        const char* name;
        bool raises_in_f;
        void (*rename)(const std::string&, const std::string&);
    };
    // One case fails while the content is being written, the other after it is complete, at the
    // step that would put it in place.
    const std::vector<Case> cases = {
        {"writer raises", true, plinth::Plinth_unix::rename},
        {"rename refused", false, refusing_rename},
    };
    for (const Case& c : cases) {
        replace_write(target_, "old", 0600);
        const std::exception_ptr raised = test::raised_exception([&] {
            write(target_,
                  [&](const Oc::t& ch) {
                      Oc::output_string(ch, "half");
                      // Pushes the partial text out before the throw, so an unchanged target shows
                      // that the writing went elsewhere.
                      Oc::flush(ch);
                      if (c.raises_in_f) {
                          throw parenlib::Failure("boom");
                      }
                  },
                  {.rename = c.rename});
        });
        EXPECT_NE(raised, nullptr) << c.name;
        EXPECT_EQ(replace_read(target_), "old") << c.name;
        EXPECT_EQ(replace_status(target_).st_mode & 07777, 0600u) << c.name;
        EXPECT_EQ(names(), std::vector<std::string>{"target"}) << c.name;
    }
}

TEST_F(FileReplace, WriteKeepsAnUnchangedTargetWhenAsked) {
    replace_write(target_, "same", 0640);
    // Text and mode could look the same after a replacement, so the inode number is compared: a
    // new file renamed into place would bring another one.
    const ino_t before = replace_status(target_).st_ino;
    write(target_, [](const Oc::t& ch) { Oc::output_string(ch, "same"); },
          {.unless_unchanged = true});
    EXPECT_EQ(replace_status(target_).st_ino, before);
    EXPECT_EQ(names(), std::vector<std::string>{"target"});
}

TEST_F(FileReplace, InstallTakesTheTargetsPermissionAndOwnerForRoot) {
    // Giving a file away needs root, so ownership is set and checked under root alone; the user
    // and group ids differ so that a swap would show.
    const bool root = ::geteuid() == 0;
    replace_write(target_, "old", 0600);
    if (root) {
        ASSERT_EQ(::chown(target_.c_str(), 4242, 4243), 0);
    }
    const std::string file = path("edited");
    // The file's 0644 differs from the target's 0600, so the mode check tells which one won.
    replace_write(file, "edited", 0644);
    install(file, target_);
    EXPECT_EQ(replace_read(target_), "edited");
    const struct stat st = replace_status(target_);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    if (root) {
        EXPECT_EQ(st.st_uid, 4242u);
        EXPECT_EQ(st.st_gid, 4243u);
    }
    EXPECT_EQ(names(), std::vector<std::string>{"target"});
}

TEST_F(FileReplace, InstallOfANewTargetKeepsTheFilesPermission) {
    const std::string file = path("edited");
    replace_write(file, "edited", 0640);
    install(file, target_);
    EXPECT_EQ(replace_read(target_), "edited");
    EXPECT_EQ(replace_status(target_).st_mode & 07777, 0640u);
    EXPECT_EQ(names(), std::vector<std::string>{"target"});
}

TEST_F(FileReplace, AFailedInstallLeavesTheFile) {
    // A plain file cannot replace a directory, which forces the failure.
    fs::create_directory(target_);
    fs::create_directory(target_ + "/inside");
    const std::string file = path("edited");
    replace_write(file, "edited", 0644);
    EXPECT_THROW(install(file, target_), parenlib::Unix::Unix_error);
    EXPECT_TRUE(fs::is_directory(target_));
    EXPECT_EQ(replace_read(file), "edited");
}

}  // namespace
}  // namespace plinth_extended::File_replace
