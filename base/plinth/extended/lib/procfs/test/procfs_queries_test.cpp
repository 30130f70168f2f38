/*
 * Exercises process lookup and signalling, partly against the real /proc and partly against
 * fixture trees whose entries carry the pid of a real child. The tests that send signals run their
 * body through queries_in_child, which turns a string of failure lines into an exit code. Inside,
 * start_sleeper makes targets that hold SIGTERM pending, pkill signals them, and sigterm_pending
 * reads the outcome from the kernel. That reading has to come before reap, because a reaped
 * process has no status file left.
 */
#include "base/plinth/extended/lib/procfs/procfs_queries.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "base/plinth/extended/lib/procfs/test/procfs_test_util.hpp"
#include "base/plinth/lib/os/files/plinth_sys.hpp"

namespace procfs_queries_test {

namespace Procfs = plinth_extended::Procfs;
using plinth::Pid::t;

// Runs `body` in a forked child, so the children it starts and the signals it sends stay out
// of the test binary; the test passes when the body reports no failure.
void queries_in_child(const std::function<std::string()>& body) {
    // The body's text goes to stderr, so a failing run shows which checks failed; the empty
    // pattern accepts whatever was printed and leaves the verdict to the exit code. std::_Exit
    // skips the exit handlers and static destructors inherited from the test binary.
    EXPECT_EXIT(
        {
            const std::string failures = body();
            std::fputs(failures.c_str(), stderr);
            std::_Exit(failures.empty() ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

// A child that waits with SIGTERM blocked, so a SIGTERM sent to it stays pending where its
// status shows it. It is born with the signal blocked: one sent before it first ran would
// otherwise end it.
t start_sleeper() {
    sigset_t term;
    sigset_t old;
    sigemptyset(&term);
    sigaddset(&term, SIGTERM);
    ::pthread_sigmask(SIG_BLOCK, &term, &old);
    const pid_t pid = ::fork();
    if (pid == 0) {
        // The child must stay in this loop until it is killed. Leaving it would return into the
        // test body and run the rest of the test a second time in the child.
        for (;;) {
            ::pause();
        }
    }
    ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
    return pid;
}

// Whether a SIGTERM is pending for the whole process `pid`.
bool sigterm_pending(t pid) {
    const std::string status =
        plinth_extended::Procfs::detail::string_of_file("/proc/" + std::to_string(pid) + "/status");
    // ShdPnd is the mask of signals pending for the whole process, which is where kill() puts
    // them; signals aimed at one thread are listed under SigPnd instead.
    const std::size_t at = status.find("ShdPnd:");
    if (at == std::string::npos) {
        return false;
    }
    // The label is 7 characters long, and stoull skips the tab after it and stops at the end of
    // the hexadecimal digits.
    const unsigned long long mask = std::stoull(status.substr(at + 7), nullptr, 16);
    // Signal n is bit n - 1, so SIGTERM, 15, is bit 14: a mask of 0000000000004000 means it is
    // pending.
    return (mask >> (SIGTERM - 1)) & 1U;
}

// SIGKILL works here because it cannot be blocked, unlike the SIGTERM the sleeper holds back.
// Waiting afterwards removes the zombie and frees the pid, so nothing may look at the pid after
// this.
void reap(t pid) {
    ::kill(static_cast<pid_t>(pid), SIGKILL);
    ::waitpid(static_cast<pid_t>(pid), nullptr, 0);
}

// The count may include the descriptor used for the listing itself. That does not matter as long
// as two counts are compared with each other, since both are taken the same way.
int64_t open_descriptors() {
    return static_cast<int64_t>(plinth::Plinth_sys::readdir("/proc/self/fd").size());
}

// A passed check adds nothing, so joining several with + gives an empty string exactly when all of
// them passed, which is what queries_in_child takes as success.
std::string check(bool ok, const std::string& what) {
    return ok ? "" : what + "\n";
}

TEST(ProcfsQueries, MachineProcesses) {
    const std::vector<Procfs::Process::t> all = Procfs::get_all_procs();
    auto has = [&](t pid) {
        return std::any_of(all.begin(), all.end(),
                           [&](const Procfs::Process::t& p) { return p.pid == pid; });
    };
    // The list is a snapshot of a changing machine, so the test asks just for processes sure to
    // exist throughout: pid 1 and the test itself.
    EXPECT_TRUE(has(1));
    EXPECT_TRUE(has(::getpid()));
    const auto self = Procfs::with_pid(::getpid());
    ASSERT_TRUE(self.has_value());
    // This ties the test to the name of its binary; renaming the build target means changing the
    // string too.
    EXPECT_NE(self->cmdline.find("plinth_extended_procfs_test"), std::string::npos);
    // The number is 2^62 - 1, far above any pid Linux hands out, so the lookup has to come back
    // empty.
    EXPECT_EQ(Procfs::with_pid(4611686018427387903), std::nullopt);
    EXPECT_EQ(Procfs::with_username("no such user, surely"), std::nullopt);
    EXPECT_TRUE(Procfs::pgrep([](const Procfs::Process::t&) { return false; }).empty());
    const auto own_user = Procfs::with_uid(self->status.uid);
    EXPECT_TRUE(std::any_of(own_user.begin(), own_user.end(),
                            [](const Procfs::Process::t& p) { return p.pid == ::getpid(); }));
}

TEST(ProcfsQueries, PkillSignalsTheChosen) {
    queries_in_child([] {
        const t a = start_sleeper();
        const t b = start_sleeper();
        // This predicate runs against every process of the real machine, so matching on the two
        // exact pids is what keeps other processes from being signalled.
        auto chosen = [&](const Procfs::Process::t& p) { return p.pid == a || p.pid == b; };
        std::vector<t> walk;
        for (const Procfs::Process::t& p : Procfs::pgrep(chosen)) {
            walk.push_back(p.pid);
        }
        // The two counts enclose nothing but the pkill call, so a descriptor it left open shows up
        // as a difference.
        const int64_t before = open_descriptors();
        const auto pairs = Procfs::pkill(plinth::Signal::sigterm, chosen);
        const int64_t after = open_descriptors();
        std::vector<t> signalled;
        bool all_ok = true;
        for (const auto& [pid, result] : pairs) {
            signalled.push_back(pid);
            all_ok = all_ok && result.is_ok();
        }
        // pkill is expected to report its pairs in the opposite order to the one in which pgrep
        // lists them, so the recorded walk is turned round before the comparison.
        std::reverse(walk.begin(), walk.end());
        const bool a_signalled = sigterm_pending(a);
        const bool b_signalled = sigterm_pending(b);
        reap(a);
        reap(b);
        return check(walk.size() == 2, "both children found") +
               check(signalled == walk, "pairs in reverse walk order") + check(all_ok, "Ok") +
               check(before == after, "no descriptor kept") +
               check(a_signalled, "first child got SIGTERM") +
               check(b_signalled, "second child got SIGTERM") +
               check(Procfs::pkill(plinth::Signal::sigterm,
                                   [](const Procfs::Process::t&) { return false; })
                         .empty(),
                     "nothing matched, nothing sent");
    });
}

TEST(ProcfsQueries, PkillSparesAReusedPid) {
    queries_in_child([] {
        const t child = start_sleeper();
        const std::string root =
            testing::TempDir() + "procfs_queries_" + std::to_string(::getpid());
        std::filesystem::remove_all(root);
        const std::string dir = root + "/" + std::to_string(child);
        // The fixture directory is named after a live child, so a signal sent by mistake would
        // reach a real process and show in its pending mask.
        procfs_test::write_process(dir, child);
        // Between the walk and the signal, the pid comes to show another start time.
        std::vector<std::string> columns = procfs_test::stat_columns();
        // The columns start at the kernel's column 3, so index 19 is column 22, the start time.
        columns[19] = "99999";
        // The predicate receives a record already read from the fixture, so rewriting stat here
        // changes the file after the walk saw it and before the signal is sent.
        auto reused = [&](const Procfs::Process::t& p) {
            procfs_test::write_file(dir + "/stat", procfs_test::stat_line(columns));
            return p.pid == child;
        };
        const auto pairs = Procfs::detail::pkill(root, plinth::Signal::sigterm, reused);
        const bool spared = !sigterm_pending(child);
        reap(child);
        std::filesystem::remove_all(root);
        // The pair is Ok even though no signal went out, so the result alone cannot show that the
        // child was spared; the pending mask does.
        return check(pairs.size() == 1 && pairs[0].first == child && pairs[0].second.is_ok(),
                     "one Ok pair") +
               check(spared, "the process behind the reused pid is not signalled");
    });
}

// Counterpart of the reused pid case: the fixture's stat stays unchanged, so the start times agree
// and the signal must go out. Without it, a pkill that signalled nothing under a fixture root
// would still pass the previous test.
TEST(ProcfsQueries, PkillSignalsTheSameProcessOfAFixture) {
    queries_in_child([] {
        const t child = start_sleeper();
        const std::string root =
            testing::TempDir() + "procfs_queries_" + std::to_string(::getpid());
        std::filesystem::remove_all(root);
        procfs_test::write_process(root + "/" + std::to_string(child), child);
        const auto pairs =
            Procfs::detail::pkill(root, plinth::Signal::sigterm,
                                  [&](const Procfs::Process::t& p) { return p.pid == child; });
        // The fixture can go before the check because sigterm_pending reads the real /proc, not
        // this tree.
        std::filesystem::remove_all(root);
        const bool signalled = sigterm_pending(child);
        reap(child);
        return check(pairs.size() == 1 && pairs[0].second.is_ok(), "one Ok pair") +
               check(signalled, "the child got SIGTERM");
    });
}

}  // namespace procfs_queries_test
