/*
 * Checks that an edit step working on a copy of a file ends in the file being replaced, left
 * alone, or reported as changed by someone else. Each test writes "old" to a master file in its
 * own temporary directory, runs `atomic_edit` with a step that gets the copy's path, and then
 * looks at the outcome and at what is left on disk. The name `master` + ".update" is the lock:
 * tests either plant it beforehand or check that it is gone afterwards.
 */
#include "base/plinth/extended/lib/system/files/atomic_edit.hpp"

#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "base/plinth/extended/lib/core/test/scratch_dir.hpp"
#include "base/plinth/extended/lib/system/files/test/file_child_support.hpp"
#include "base/plinth/lib/os/io/unix_error.hpp"

namespace {

namespace A = plinth_extended::Atomic_edit;
namespace fs = std::filesystem;
using plinth_extended::test::Temp_tree;

using plinth_extended::test::file_contents;
using plinth_extended::test::write_file;

// The names in `dir` other than `master`.
std::vector<std::string> atomic_edit_others(const std::string& dir, const std::string& master) {
    // Directory order is unspecified, so callers look only at how many names there are.
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) {
        if (e.path().filename() != master) {
            names.push_back(e.path().filename());
        }
    }
    return names;
}

TEST(AtomicEditTest, CommitReplacesTheFileWithTheCopy) {
    Temp_tree d;
    const std::string master = d.path("conf");
    write_file(master, "old");
    ::chmod(master.c_str(), 0640);
    std::string seen;
    const A::outcome o = A::atomic_edit(
        [&](const std::string& copy) {
            seen = file_contents(copy);
            // The copy lies beside the master, and its last extension is the process id: process
            // 123 works on a name ending in ".123".
            EXPECT_EQ(fs::path(copy).parent_path(), fs::path(d.dir()));
            EXPECT_EQ(fs::path(copy).extension(), "." + std::to_string(::getpid()));
            write_file(copy, "new");
            return A::verdict::Commit;
        },
        master);
    EXPECT_EQ(o, A::outcome(A::Replaced{}));
    EXPECT_EQ(seen, "old");
    EXPECT_EQ(file_contents(master), "new");
    struct stat st {};
    ::stat(master.c_str(), &st);
    // The mask drops the file type bits. The new text came in through the copy, so this shows that
    // the master's 0640 was carried over.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_TRUE(atomic_edit_others(d.dir(), "conf").empty());
}

TEST(AtomicEditTest, AbortLeavesTheFileAndTheCopy) {
    Temp_tree d;
    const std::string master = d.path("conf");
    write_file(master, "old");
    std::string copy_path;
    const A::outcome o = A::atomic_edit(
        [&](const std::string& copy) {
            copy_path = copy;
            write_file(copy, "new");
            return A::verdict::Abort;
        },
        master);
    EXPECT_EQ(o, A::outcome(A::Aborted{}));
    EXPECT_EQ(file_contents(master), "old");
    EXPECT_EQ(file_contents(copy_path), "new");
}

TEST(AtomicEditTest, LeftoverLockFileFailsEveryCommit) {
    Temp_tree d;
    const std::string master = d.path("conf");
    write_file(master, "old");
    write_file(master + ".update", "");
    // The second round matters: if the first refused commit removed a lock it had not made, the
    // next one would go through.
    for (int i = 0; i < 2; ++i) {
        try {
            A::atomic_edit([](const std::string&) { return A::verdict::Commit; }, master);
            // Reached only when nothing was thrown; without it a commit that ignores the lock
            // would pass unnoticed.
            ADD_FAILURE() << "committed under a lock";
        } catch (const plinth::Plinth_unix::Unix_error& e) {
            EXPECT_EQ(plinth::Plinth_unix::error_of(e).name(), std::string("EEXIST"));
        }
    }
    EXPECT_EQ(file_contents(master), "old");
    EXPECT_TRUE(fs::exists(master + ".update"));
}

TEST(AtomicEditTest, AFailedCommitRemovesTheLock) {
    Temp_tree d;
    const std::string master = d.path("conf");
    write_file(master, "old", 0600);
    // Deleting the copy and still answering Commit makes the commit itself fail, after the step
    // has ended normally.
    const auto commit_without_copy = [](const std::string& copy) {
        fs::remove(copy);
        return A::verdict::Commit;
    };
    EXPECT_THROW(A::atomic_edit(commit_without_copy, master), plinth::Plinth_unix::Unix_error);
    EXPECT_FALSE(fs::exists(master + ".update"));
    EXPECT_EQ(file_contents(master), "old");
    // A later commit is not refused by a lock left behind.
    EXPECT_EQ(A::atomic_edit(
                  [](const std::string& copy) {
                      write_file(copy, "new");
                      return A::verdict::Commit;
                  },
                  master),
              A::outcome(A::Replaced{}));
    EXPECT_EQ(file_contents(master), "new");
}

TEST(AtomicEditTest, ChangeMeanwhileWithinOneSecond) {
    struct Case {
        std::string name;
        std::function<void(const std::string& master)> change;
        std::string master_after;
    };
    // Neither case waits, so a modification time in whole seconds may not differ. The first
    // changes the size from 3 to 6 bytes; the second keeps 3 bytes but puts another file under the
    // name.
    const std::vector<Case> cases = {
        {"size changed", [](const std::string& m) { write_file(m, "longer"); }, "longer"},
        {"replaced by a file of the same size",
         [](const std::string& m) {
             // Written while the old file still exists, so the two cannot share an inode number.
             write_file(m + ".other", "OLD");
             fs::rename(m + ".other", m);
         },
         "OLD"},
    };
    for (const Case& c : cases) {
        Temp_tree d;
        const std::string master = d.path("conf");
        write_file(master, "old");
        const A::outcome o = A::atomic_edit(
            [&](const std::string& copy) {
                write_file(copy, "mine");
                // Runs after the copy was made and before the verdict, which is the window the
                // commit has to notice.
                c.change(master);
                return A::verdict::Commit;
            },
            master);
        const auto* changed = std::get_if<A::Changed_meanwhile>(&o);
        // Stops the test here, as the lines below dereference `changed`.
        ASSERT_NE(changed, nullptr) << c.name;
        EXPECT_EQ(changed->message, master + " changed while you were editing " + changed->copy)
            << c.name;
        EXPECT_EQ(file_contents(changed->copy), "mine") << c.name;
        EXPECT_EQ(file_contents(master), c.master_after) << c.name;
        EXPECT_FALSE(fs::exists(master + ".update")) << c.name;
    }
}

TEST(AtomicEditTest, StepFailureLeavesTheCopy) {
    Temp_tree d;
    const std::string master = d.path("conf");
    write_file(master, "old");
    // The return type is spelled out because a body that only throws would be deduced as void.
    EXPECT_THROW(
        A::atomic_edit([](const std::string&) -> A::verdict { throw std::runtime_error("step"); },
                       master),
        std::runtime_error);
    // Exactly one other name, the copy: a lock left behind would make it two.
    EXPECT_EQ(atomic_edit_others(d.dir(), "conf").size(), 1u);
    EXPECT_EQ(file_contents(master), "old");
}

}  // namespace
