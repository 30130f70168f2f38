/*
 * Checks the RAM limit parser and its flag, the signal-mask wrapper, the exit functions run on a
 * terminating signal, and the walk up the parent processes. Tests that alter process-wide state,
 * such as resource limits, masks and handlers, do it inside `run_in_child` and report by exit
 * status or printed output, so the test process keeps its own state. The parent chain is checked
 * twice: against the live system, and against a scratch tree laid out like the proc directory.
 */
#include "base/plinth/extended/lib/system/process/unix_utils.hpp"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <variant>

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "base/plinth/extended/lib/core/test/scratch_dir.hpp"
#include "base/plinth/extended/lib/system/process/at_exit.hpp"
#include "base/plinth/extended/lib/system/syscalls/test/exit_child_support.hpp"
#include "base/plinth/lib/core/test/test_util.hpp"
#include "base/plinth/lib/os/process/unix_process.hpp"
#include "base/plinth/lib/os/process/unix_rlimit.hpp"

namespace plinth_extended::Unix_utils {
namespace {

namespace RLimit = plinth::Plinth_unix::RLimit;
using test::exited_with;
using test::run_in_child;

TEST(UnixUtils, RamLimitTexts) {
    struct row {
        const char* text;
        ram_usage_limit expected;
    };
    // "0" and "-5" settle in the integer branch. "0.0" fails as an integer and reaches Unlimited
    // through the fraction branch instead, and "1.0" is the fraction's inclusive upper bound, not
    // one byte.
    const row parsed[] = {
        {"0", Unlimited{}},     {"-5", Unlimited{}},    {"1000000", Absolute{1000000}},
        {"0.5", Relative{0.5}}, {"1.0", Relative{1.0}}, {"0.0", Unlimited{}},
    };
    for (const row& r : parsed) {
        EXPECT_EQ(string_to_ram_usage_limit(r.text), r.expected) << r.text;
    }
    struct refused_row {
        const char* text;
        const char* raised;
    };
    // A negative integer means no limit, but a negative fraction is refused. "abc" fails both
    // parsers, and the error seen is the float parser's, because the integer parser's Failure is
    // swallowed.
    const refused_row refused[] = {
        {"1.5",
         "(Arg.Bad\"RAM limit should be either an integer or a float between 0 and 1, not 1.5\")"},
        {"-0.1",
         "(Arg.Bad\"RAM limit should be either an integer or a float between 0 and 1, not -0.1\")"},
        {"abc", "(Invalid_argument\"Float.of_string abc\")"},
    };
    for (const refused_row& r : refused) {
        EXPECT_EQ(plinth::test::raised([&] { string_to_ram_usage_limit(r.text); }), r.raised)
            << r.text;
    }
}

TEST(UnixUtils, RamLimitFlagSetsTheAddressSpaceLimitInAChild) {
    const plinth::Plinth_arg::entry& spec = ram_limit_spec();
    EXPECT_EQ(spec.key, "-ram_limit");
    EXPECT_EQ(spec.doc,
              "num Limit RAM consumption either as an absolute number of bytes or as a fraction of "
              "the total RAM, 0 - no limit");
    struct row {
        const char* argument;
        RLimit::limit expected;
    };
    // Repeats the conversion in `apply_ram_usage_limit`, so that both sides truncate alike and can
    // be compared exactly.
    const int64_t half = static_cast<int64_t>(static_cast<double>(physical_ram()) * 0.5);
    const row rows[] = {{"1000000000", RLimit::Limit{1000000000}},
                        {"0.5", RLimit::Limit{half}},
                        {"0", RLimit::Infinity{}}};
    for (const row& r : rows) {
        // The limit holds for the whole process, so each row gets its own child; set here, it
        // would also bind the later rows and tests.
        const test::child_outcome o = run_in_child([&] {
            int64_t current = 0;
            plinth::Plinth_arg::parse_argv(
                current, {"prog", "-ram_limit", r.argument}, {ram_limit_spec()},
                [](const std::string&) {}, "");
            // Only the soft limit may move; the hard one must still be infinite. For "0" nothing
            // is set at all, so that row expects the inherited soft limit to be infinite already.
            const RLimit::t got = RLimit::get(RLimit::resource::Virtual_memory);
            ::_exit(got.cur == r.expected && got.max == RLimit::limit(RLimit::Infinity{}) ? 0 : 1);
        });
        EXPECT_TRUE(exited_with(o, 0)) << r.argument << o.output;
    }
}

TEST(UnixUtils, WrapBlockSignalsRestoresTheMaskInAChild) {
    using plinth::Signal::sigprocmask;
    using plinth::Signal::sigprocmask_command;
    const test::child_outcome o = run_in_child([] {
        // Gives the child a mask of SIGUSR1 alone, a value distinct from both the empty mask and
        // the wrapper's, so a wrong restore shows. `before` must turn out empty.
        const std::vector<plinth::Signal::t> before =
            sigprocmask(sigprocmask_command::Set, {plinth::Signal::sigusr1});
        // Everything but SIGKILL and SIGSTOP, which the system never blocks.
        const size_t inside =
            wrap_block_signals([] { return sigprocmask(sigprocmask_command::Block, {}).size(); });
        // Blocking an empty list adds nothing and so merely reads the mask: 21 listed signals less
        // those two leaves 19.
        bool ok = inside == blocked_signals().size() - 2;
        // The exception must come out of the wrapper; reaching the assignment after the call means
        // that it was swallowed.
        try {
            wrap_block_signals([]() -> int { throw parenlib::Failure("inside"); });
            ok = false;
        } catch (const parenlib::Failure&) {
        }
        // Holds only if the mask was restored after both the normal and the throwing call.
        ok = ok && sigprocmask(sigprocmask_command::Block, {}) ==
                       std::vector<plinth::Signal::t>{plinth::Signal::sigusr1};
        ::_exit(ok && before.empty() ? 0 : 1);
    });
    EXPECT_TRUE(exited_with(o, 0)) << o.output;
    // Pins the list itself: the count inside the child is derived from the same list and would not
    // notice a dropped entry.
    EXPECT_EQ(blocked_signals().size(), 21U);
}

// The exit functions run on the signal-delivery thread.
TEST(UnixUtilsSignalThreads, TerminatingSignalRunsTheExitFunctionsThenKillsInAChild) {
    // Each signal ends the process that receives it, so each needs a fresh child.
    for (int s : {SIGHUP, SIGQUIT, SIGTERM}) {
        const test::child_outcome o = run_in_child([s] {
            At_exit::add([] { std::fputs("exit functions ran\n", stdout); });
            // Must come before the signal is sent, or the default action would end the child with
            // no exit function run.
            ensure_at_exit();
            ::kill(::getpid(), s);
            // The work happens on another thread, so this one has to stay alive until the signal
            // kills the process. `pause` returns after a handler has run, hence the loop.
            for (;;) {
                ::pause();
            }
        });
        // Stops here on failure, since WTERMSIG means something only for a process that a signal
        // ended.
        ASSERT_TRUE(WIFSIGNALED(o.status)) << s << o.output;
        EXPECT_EQ(WTERMSIG(o.status), s);
        EXPECT_EQ(o.output, "exit functions ran\n") << s;
    }
}

// Reads one byte, retrying when a signal interrupts the read; false at the end of the pipe.
bool unix_utils_read_byte(int fd) {
    char byte = 0;
    ssize_t n = 0;
    while ((n = ::read(fd, &byte, 1)) < 0 && errno == EINTR) {
    }
    return n == 1;
}

// A forked child used to send the signal on to the process id its parent read: the parent
// died of it, and the child ran on.
TEST(UnixUtils, TerminatingSignalInAForkedChildEndsThatChildOnly) {
    const test::child_outcome o = run_in_child([] {
        // Tells in the output which process ran the exit function: after the fork each process has
        // its own copy of the variable.
        static const char* who = "parent";
        At_exit::add([] { std::printf("exit functions ran in the %s\n", who); });
        ensure_at_exit();
        // `idle` reports that the delivery thread has run a function, `ready` that the child has
        // its handler in place, and `hold` keeps the child blocked while the parent lives.
        int idle[2];
        int ready[2];
        int hold[2];
        if (::pipe(idle) != 0 || ::pipe(ready) != 0 || ::pipe(hold) != 0) {
            ::_exit(2);
        }
        // Forks only once the delivery thread has run a function and gone idle: the
        // sanitizers' allocator is not fork-safe while another thread is inside it.
        plinth::Signal::handle(plinth::Signal::sigusr1, [w = idle[1]](plinth::Signal::t) {
            [[maybe_unused]] ssize_t n = ::write(w, "i", 1);
        });
        ::kill(::getpid(), SIGUSR1);
        unix_utils_read_byte(idle[0]);
        // Empties the buffers before the fork; text left in them would be copied into the child
        // and could be printed twice.
        std::fflush(nullptr);
        const pid_t child = ::fork();
        if (child == 0) {
            // Changes the child's copy only. Closing the child's own write end of `hold` below
            // matters too: while it stayed open, the parent's death would not end the read.
            who = "child";
            ::close(ready[0]);
            ::close(hold[1]);
            // `fork` copies only the calling thread, so the parent's delivery thread does not
            // exist here. A handler is installed anew before the child reports that it is ready.
            plinth::Signal::handle(plinth::Signal::sigusr2, [](plinth::Signal::t) {});
            [[maybe_unused]] ssize_t n = ::write(ready[1], "r", 1);
            // Waits for the signal; ends should the parent die first.
            unix_utils_read_byte(hold[0]);
            ::_exit(3);
        }
        ::close(ready[1]);
        ::close(hold[0]);
        // Holds SIGTERM back until the child is set up. The parent has closed its own write end,
        // so a child that dies early ends this read instead of hanging it.
        unix_utils_read_byte(ready[0]);
        ::kill(child, SIGTERM);
        int status = 0;
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
        // Printed only after the child is reaped, which fixes the order of the expected lines.
        std::printf("the child %s\n", WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM
                                          ? "died of SIGTERM"
                                          : "ended otherwise");
        std::printf("the parent lives\n");
    });
    EXPECT_TRUE(exited_with(o, 0)) << o.status;
    // No line may name the parent as having run the exit function.
    EXPECT_EQ(o.output,
              "exit functions ran in the child\nthe child died of SIGTERM\nthe parent lives\n");
}

TEST(UnixUtils, ParentChain) {
    const plinth::Pid::t self = plinth::Plinth_unix::getpid();
    const std::optional<std::vector<plinth::Pid::t>> mine = get_ppids(self);
    ASSERT_TRUE(mine.has_value());
    ASSERT_FALSE(mine->empty());
    EXPECT_EQ(mine->front(), ::getppid());
    EXPECT_EQ(mine->back(), 1);
    // The walk stops at process 1 before reading anything, so the answer is an empty chain, not a
    // failure.
    EXPECT_EQ(get_ppids(1), std::vector<plinth::Pid::t>{});

    test::Temp_tree root;
    // Lines around the PPid line make the reader search for it by its prefix.
    const auto status = [&](int pid, const std::string& ppid_line) {
        std::filesystem::create_directory(root.path(std::to_string(pid)));
        std::ofstream(root.path(std::to_string(pid) + "/status")) << "Name:\tx\n"
                                                                  << ppid_line << "\nUid:\t0\n";
    };
    status(10, "PPid:\t5");
    status(5, "PPid:\t1");
    // A space in place of the tab: the split gives one piece instead of two, which counts as a bad
    // line.
    status(7, "PPid: 1");
    status(8, "PPid:\t3");
    // Goes 10, 5, 1 and stops there; the tree needs no directory for process 1.
    EXPECT_EQ(detail::get_ppids(root.dir(), 10), (std::vector<plinth::Pid::t>{5, 1}));
    EXPECT_EQ(detail::get_ppids(root.dir(), 5), std::vector<plinth::Pid::t>{1});
    EXPECT_EQ(detail::get_ppids(root.dir(), 7), std::nullopt);
    // Its parent has no status file.
    EXPECT_EQ(detail::get_ppids(root.dir(), 8), std::nullopt);
    // Called directly, the single step shows the error that `get_ppids` turns into an absent
    // result.
    EXPECT_EQ(plinth::test::raised([&] { detail::getppid_exn(root.dir(), 7); }),
              "(Failure\"couldn't parse ppid from " + root.dir() + "/7/status\")");
}

}  // namespace
}  // namespace plinth_extended::Unix_utils
