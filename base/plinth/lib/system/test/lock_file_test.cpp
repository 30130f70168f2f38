/*
 * Checks that a lock file shuts out other processes and the holder itself, and that a refused
 * attempt leaves the holder's text alone. Since a lock's effect shows only across processes,
 * Holder forks a child that keeps the lock until finish, and record_locked_elsewhere forks another
 * to probe from outside. The Nfs variant is tested within one process, where the presence of a
 * companion .nfs_lock file marks the lock as held.
 */
#include "base/plinth/lib/system/lock_file.hpp"

#include <string>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "base/plinth/lib/core/test/test_util.hpp"
#include "base/plinth/lib/os/files/unix_file_locks.hpp"
#include "base/plinth/lib/os/files/unix_file_status.hpp"
#include "base/plinth/lib/os/io/test/unix_test_support.hpp"
#include "base/plinth/lib/os/io/unix_descriptors.hpp"
#include "base/plinth/lib/os/process/pid.hpp"

namespace plinth {
namespace {

namespace U = Plinth_unix;
using test::message_of;

// A single read of at most 4096 bytes, cut to the count returned; that is enough for the short
// texts used here.
std::string contents(const std::string& path) {
    std::string buf(4096, '\0');
    int64_t n = U::with_file(path, {U::open_flag::O_RDONLY_},
                             [&](U::File_descr::t fd) { return U::read(fd, buf); });
    return buf.substr(0, static_cast<size_t>(n));
}

bool exists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

// A child process that takes the lock, reports, and holds it until told to exit.
class Holder {
public:
    // The first pipe carries the child's one-byte report, the second the parent's release. The
    // constructor returns only after the report, so took() is settled by then. No byte is ever
    // sent on the second pipe: closing its write end is the signal.
    explicit Holder(const std::string& path, Lock_file::create_options o = {}) {
        auto [r1, w1] = U::pipe();
        auto [r2, w2] = U::pipe();
        pid_ = ::fork();
        if (pid_ == 0) {
            U::close(r1);
            // The child has to drop its own copy of the write end, or its read below would never
            // see end of file and finish would wait forever.
            U::close(w2);
            char ok = Lock_file::create(path, o) ? 'y' : 'n';
            (void)::write(U::File_descr::to_int(w1), &ok, 1);
            char c;
            (void)::read(U::File_descr::to_int(r2), &c, 1);
            // Unlike _exit, std::exit runs the registered exit handlers, so the child ends as an
            // ordinary program would, which matters for a holder created with unlink_on_exit.
            std::exit(0);
        }
        // With the parent's copy closed, a child that dies before reporting causes end of file and
        // not a hang. ok then stays 0 and the lock counts as not taken.
        U::close(w1);
        U::close(r2);
        char ok = 0;
        (void)::read(U::File_descr::to_int(r1), &ok, 1);
        U::close(r1);
        release_ = w2;
        took_ = ok == 'y';
    }
    bool took() const { return took_; }
    // Lets the child exit and waits for it.
    void finish() {
        // Call this once for each Holder, since it closes the descriptor that keeps the child
        // waiting.
        U::close(release_);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }

private:
    pid_t pid_;
    U::File_descr::t release_;
    bool took_ = false;
};

// Whether another process finds a record lock on the file.
bool record_locked_elsewhere(const std::string& path) {
    // A classic POSIX record lock does not conflict with requests from its own process, so the
    // question is put by a child, through a descriptor it opens itself.
    pid_t pid = ::fork();
    if (pid == 0) {
        auto fd = U::openfile(path, {U::open_flag::O_WRONLY_});
        bool free = true;
        try {
            U::lockf(fd, U::lock_command::F_TEST_, 0);
        } catch (const U::Unix_error&) {
            free = false;
        }
        ::_exit(free ? 0 : 1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WEXITSTATUS(status) == 1;
}

class LockFile : public test::Scratch_dir {};

TEST_F(LockFile, LocalLockExcludesOtherProcesses) {
    std::string p = path("lock");
    // Probing a missing file answers false and, as the next check shows, does not create it.
    EXPECT_FALSE(Lock_file::is_locked(p));
    EXPECT_FALSE(exists(p));
    // The child inherits this umask when Holder forks, so the expected mode 0644 does not depend
    // on the environment the tests run in.
    mode_t old = ::umask(022);
    Holder h(p);
    ::umask(old);
    ASSERT_TRUE(h.took());
    EXPECT_EQ(U::stat(p).st_perm, 0644);
    // Kept to show that the two failed attempts below do not overwrite the holder's text.
    std::string text = contents(p);
    EXPECT_TRUE(Lock_file::is_locked(p));
    EXPECT_FALSE(Lock_file::create(p));
    EXPECT_EQ(message_of<parenlib::Failure>([&] { Lock_file::create_exn(p); }),
              "Lock_file.create_exn '" + p + "' was unable to acquire the lock");
    EXPECT_EQ(contents(p), text);
    h.finish();
    // The lock ends with its process but the file stays, so a file's presence alone does not mean
    // that it is locked.
    EXPECT_FALSE(Lock_file::is_locked(p));
    EXPECT_TRUE(exists(p));
}

TEST_F(LockFile, HolderKeepsItsLockWhenProbing) {
    std::string p = path("mine");
    ASSERT_TRUE(Lock_file::create(p, {.message = "me"}));
    EXPECT_EQ(contents(p), "me\n");
    EXPECT_TRUE(record_locked_elsewhere(p));
    EXPECT_TRUE(Lock_file::is_locked(p));
    EXPECT_FALSE(Lock_file::create(p));
    // Both locks survive the holder's own probes.
    EXPECT_TRUE(record_locked_elsewhere(p));
    // This child is forked from the process that holds the lock, and is still refused.
    Holder other(p);
    EXPECT_FALSE(other.took());
    other.finish();
}

TEST_F(LockFile, UnlinkOnExitAndDefaultText) {
    std::string p = path("gone");
    Holder h(p, {.unlink_on_exit = true});
    ASSERT_TRUE(h.took());
    // Read while the child is alive, because the file is gone once it exits. The default text has
    // to begin with a positive number; stoll stops at the newline.
    std::string text = contents(p);
    EXPECT_EQ(text.back(), '\n');
    EXPECT_GT(std::stoll(text), 0);
    h.finish();
    EXPECT_FALSE(exists(p));
}

TEST_F(LockFile, NfsLocks) {
    std::string p = path("nfs");
    ASSERT_TRUE(Lock_file::Nfs::create(p, {.message = "alpha:4242"}));
    EXPECT_TRUE(exists(p + ".nfs_lock"));
    EXPECT_FALSE(Lock_file::Nfs::create(p, {.message = "beta:1"}));
    EXPECT_EQ(contents(p), "alpha:4242\n");
    EXPECT_EQ(Lock_file::Nfs::get_hostname_and_pid(p),
              std::pair(std::string("alpha"), int64_t{4242}));
    EXPECT_EQ(message_of<parenlib::Failure>([&] { Lock_file::Nfs::create_exn(p); }),
              "Lock_file.Nfs.lock_exn '" + p + "' was unable to acquire the lock");
    Lock_file::Nfs::detail::unlock(p);
    EXPECT_FALSE(exists(p + ".nfs_lock"));
    // A second unlock finds nothing to remove. Only the start of the message is compared, by way
    // of rfind at position 0, because the rest holds system error details.
    EXPECT_EQ(message_of<parenlib::Failure>([&] {
                  Lock_file::Nfs::detail::unlock(p);
              }).rfind("Lock_file.Nfs.unlock '" + p + "' failed: (Unix.Unix_error", 0),
              0u);
    // The exception reaches the caller, and the lock file is removed on the way out.
    EXPECT_THROW(Lock_file::Nfs::critical_section(p,
                                                  [&] {
                                                      EXPECT_TRUE(exists(p + ".nfs_lock"));
                                                      throw parenlib::Failure("inside");
                                                  }),
                 parenlib::Failure);
    EXPECT_FALSE(exists(p + ".nfs_lock"));
    // The text is split at its last colon, so "a:b:12" gives host "a:b" and pid 12. A missing
    // colon or a pid that is no number gives nullopt.
    for (auto [text, expected] :
         std::vector<std::pair<std::string, std::optional<std::pair<std::string, int64_t>>>>{
             {"a:b:12\n", std::pair(std::string("a:b"), int64_t{12})},
             {"nocolon\n", std::nullopt},
             {"host:pid\n", std::nullopt}}) {
        // Opened without O_CREAT, so this relies on p itself outliving the unlocks above; only the
        // companion file was removed.
        U::with_file(p, {U::open_flag::O_WRONLY_, U::open_flag::O_TRUNC_},
                     [&](U::File_descr::t fd) { U::write(fd, text); });
        EXPECT_EQ(Lock_file::Nfs::get_hostname_and_pid(p), expected) << text;
    }
}

}  // namespace
}  // namespace plinth
