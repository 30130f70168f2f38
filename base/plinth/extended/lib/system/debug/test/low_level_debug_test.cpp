/*
 * Checks the stop functions in forked children, since a stop would otherwise halt the test binary
 * itself. A child's standard error goes into a pipe; the test waits for SIGSTOP to stop it,
 * compares what it wrote, then continues or kills it and looks at its status. The output is read
 * only after a wait has shown the child stopped or ended. The canary's arguments are judged inside
 * children too, which answer by exit code.
 */
#include "base/plinth/extended/lib/system/debug/low_level_debug.hpp"

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "base/plinth/extended/lib/system/syscalls/test/exit_child_support.hpp"
#include "base/plinth/lib/core/test/test_util.hpp"

namespace plinth_extended::Low_level_debug {
namespace {

using test::exited_with;
using test::run_in_child;

// A child whose standard error the test reads while the child is stopped.
class low_level_debug_child {
public:
    explicit low_level_debug_child(const std::function<void()>& body) {
        int fds[2];
        EXPECT_EQ(::pipe(fds), 0);
        pid_ = ::fork();
        if (pid_ == 0) {
            test::in_forked_child = true;
            ::close(fds[0]);
            ::dup2(fds[1], STDERR_FILENO);
            // A body that returns ends in `_exit`, so the child runs neither the rest of the
            // parent's tests nor its exit functions.
            body();
            ::_exit(0);
        }
        ::close(fds[1]);
        fd_ = fds[0];
    }
    ~low_level_debug_child() { ::close(fd_); }
    pid_t pid() const { return pid_; }
    // Waits until the child stops; true when SIGSTOP stopped it.
    bool wait_stopped() {
        int status = 0;
        // WUNTRACED makes waitpid return for a stop too; without it the call would wait for the
        // child's end, which a stopped child does not reach.
        return ::waitpid(pid_, &status, WUNTRACED) == pid_ && WIFSTOPPED(status) &&
               WSTOPSIG(status) == SIGSTOP;
    }
    // What the child wrote so far (it is stopped, so nothing more is on the way).
    std::string written() {
        ::fcntl(fd_, F_SETFL, O_NONBLOCK);
        // Each call drains the pipe, so a later one returns only what came since. The reads must
        // not block: a stopped child still holds the write end, and a blocking read would hang
        // once the pipe is empty.
        std::string out;
        char buf[512];
        for (ssize_t n; (n = ::read(fd_, buf, sizeof buf)) > 0;) {
            out.append(buf, static_cast<size_t>(n));
        }
        return out;
    }
    // Continues the child and returns its exit status as waitpid reports it.
    int resume_and_wait() {
        ::kill(pid_, SIGCONT);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        return status;
    }

private:
    pid_t pid_ = -1;
    int fd_ = -1;
};

std::string low_level_debug_pid_line(pid_t pid, const std::string& rest) {
    return "stopping process " + std::to_string(pid) + rest;
}

TEST(LowLevelDebug, SigpipeStopsTheProcessUntilContinued) {
    low_level_debug_child child([] {
        stop_upon_sigpipe();
        int p[2];
        if (::pipe(p) != 0) {
            ::_exit(2);
        }
        ::close(p[0]);
        // With the read end closed this write raises SIGPIPE, so the child stops before the result
        // can be looked at.
        const ssize_t n = ::write(p[1], "x", 1);
        // After SIGCONT the handler returns and the write fails instead of killing.
        const char* line = n == -1 && errno == EPIPE ? "resumed\n" : "wrong\n";
        [[maybe_unused]] ssize_t w = ::write(STDERR_FILENO, line, std::strlen(line));
    });
    ASSERT_TRUE(child.wait_stopped());
    EXPECT_EQ(child.written(),
              low_level_debug_pid_line(child.pid(), " after signal 13 (" +
                                                        std::string(::strsignal(SIGPIPE)) + ")\n"));
    const int status = child.resume_and_wait();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(child.written(), "resumed\n");
}

TEST(LowLevelDebug, StopsAtExitAndOnRequest) {
    low_level_debug_child at_exit([] {
        stop_upon_exit();
        // `std::exit` runs the exit functions, unlike `_exit`; the code 4 shows that the exit goes
        // on as asked after the stop.
        std::exit(4);
    });
    ASSERT_TRUE(at_exit.wait_stopped());
    EXPECT_EQ(at_exit.written(), low_level_debug_pid_line(at_exit.pid(), " at exit\n"));
    const int status = at_exit.resume_and_wait();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 4);

    // Once continued, this call does not return, so the test ends the child with SIGKILL, which
    // also works on a stopped process.
    low_level_debug_child now([] { stop_me_now(); });
    ASSERT_TRUE(now.wait_stopped());
    EXPECT_EQ(now.written(), low_level_debug_pid_line(now.pid(), " now\n"));
    ::kill(now.pid(), SIGKILL);
    int killed = 0;
    ::waitpid(now.pid(), &killed, 0);
    EXPECT_TRUE(WIFSIGNALED(killed));
}

// An accepted call starts the canary's two threads.
TEST(LowLevelDebugCanaryThreads, ArgumentsInAChild) {
    struct row {
        double interval;
        const char* raised;
    };
    // The range runs from 1 us up to but not including 1 s: 1.0 is refused, 1e-7 is below the
    // lower bound, and 0.999999 is accepted.
    const row rows[] = {
        {1.0, "(Invalid_argument\"check_interval must be < 1s\")"},
        {0.0, "(Invalid_argument\"check_interval must be >= 1us\")"},
        {-0.5, "(Invalid_argument\"check_interval must be >= 1us\")"},
        {1e-7, "(Invalid_argument\"check_interval must be >= 1us\")"},
        {0.999999, "no exception"},
    };
    for (const row& r : rows) {
        // A start is allowed once per process, so each row needs a child of its own.
        const test::child_outcome o = run_in_child([&] {
            const std::string first =
                plinth::test::raised([&] { start_canary_thread(10.0, r.interval); });
            // Allowed once, even after a refused call.
            const std::string second = plinth::test::raised([] { start_canary_thread(10.0, 0.5); });
            ::_exit(first == r.raised &&
                            second == "(Failure\"canary thread already started, one allowed per "
                                      "process\")"
                        ? 0
                        : 1);
        });
        EXPECT_TRUE(exited_with(o, 0)) << r.interval;
    }
}

}  // namespace
}  // namespace plinth_extended::Low_level_debug
