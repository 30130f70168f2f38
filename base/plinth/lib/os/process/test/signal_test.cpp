#include "base/plinth/lib/os/process/signal.hpp"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "base/plinth/lib/core/test/calendar_test_support.hpp"
#include "base/plinth/lib/core/test/test_util.hpp"
#include "base/plinth/lib/os/process/pid.hpp"
#include "base/plinth/lib/os/process/unix_process.hpp"
#include "base/sexp/core/exn_converter.hpp"
#include "base/sexp/core/printer.hpp"
#include "base/sexp/core/reader.hpp"

namespace plinth {
namespace {

std::string rendered(const std::function<void()>& f) {
    return test::raised<parenlib::Exception>(f);
}

// Once armed, raises `sigusr1` from its destructor and waits for the handler. Made before
// `main`, it is destroyed after every static made on first use, the signal unit's included.
struct raise_at_exit {
    std::atomic<bool> armed{false};
    std::shared_ptr<std::atomic<bool>> handled = std::make_shared<std::atomic<bool>>(false);
    ~raise_at_exit() {
        if (!armed) {
            return;
        }
        Signal::send_i(Signal::sigusr1, Signal::Pid_target{Plinth_unix::getpid()});
        // At most a minute, which only ends a stuck child: a dropped signal passes too.
        for (int i = 0; i < 30'000 && !*handled; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
};
raise_at_exit sigusr1_at_exit;

TEST(PidTest, OnlyPositiveIdsAreMade) {
    EXPECT_EQ(Pid::of_int(12), 12);
    EXPECT_EQ(Pid::of_string("12"), 12);
    EXPECT_EQ(rendered([] { Pid::of_int(0); }), "(pid.Pid_must_be_positive 0)");
    EXPECT_EQ(rendered([] { Pid::ensure(-1); }), "(pid.Pid_must_be_positive -1)");
    EXPECT_EQ(rendered([] { Pid::of_string("0"); }), "(pid.Pid_must_be_positive 0)");
    EXPECT_EQ(rendered([] { Pid::t_of_sexp(parenlib::Sexp::atom("0")); }),
              "(Parenlib.Conv.Of_sexp_error (pid.Pid_must_be_positive 0) 0)");
    EXPECT_EQ(Pid::init, 1);
    EXPECT_EQ(Plinth_unix::getpid(), ::getpid());
}

TEST(SignalTest, NamesAndNumbers) {
    struct row {
        int64_t portable;
        const char* name;
        int system;
    };
    for (const row& r : std::initializer_list<row>{{-6, "sigint", 2},
                                                   {0, "sigzero", 0},
                                                   {-21, "sigprof", 27},
                                                   {-14, "sigchld", 17},
                                                   {7, "<unknown signal 7>", 7},
                                                   {-22, "<unknown signal -22>", -22}}) {
        Signal::t s = Signal::of_runtime_int(r.portable);
        EXPECT_EQ(Signal::to_string(s), r.name);
        EXPECT_EQ(Signal::of_string(r.name), s);
        EXPECT_EQ(Signal::to_system_int(s), r.system);
        EXPECT_EQ(Signal::of_system_int(r.system), s);
    }
    EXPECT_EQ(Signal::of_string(" SIGINT \n"), Signal::sigint);
    EXPECT_EQ(Signal::of_string("<UNKNOWN SIGNAL 7>"), Signal::of_runtime_int(7));
    EXPECT_EQ(rendered([] { Signal::of_string("9"); }),
              "(signal.Invalid_signal_mnemonic_or_number 9)");
    EXPECT_EQ(rendered([] { Signal::of_string("<unknown signal >"); }),
              "(signal.Invalid_signal_mnemonic_or_number \"<unknown signal >\")");
    EXPECT_EQ(rendered([] { Signal::t_of_sexp(parenlib::Sexp::of_string("(sigint)")); }),
              "(signal.Expected_atom (sigint))");
    EXPECT_EQ(parenlib::Sexp::to_string(Signal::sexp_of_t(Signal::sigkill)), "sigkill");
}

TEST(SignalTest, DefaultBehaviours) {
    EXPECT_EQ(Signal::default_sys_behavior(Signal::sigchld), Signal::sys_behavior::Ignore);
    EXPECT_EQ(Signal::default_sys_behavior(Signal::sigzero), Signal::sys_behavior::Ignore);
    EXPECT_EQ(Signal::default_sys_behavior(Signal::sigquit), Signal::sys_behavior::Dump_vozu);
    EXPECT_EQ(rendered([] { Signal::default_sys_behavior(Signal::of_runtime_int(7)); }),
              "(Invalid_argument \"Signal.default_sys_behavior: unknown signal 7\")");
    EXPECT_EQ(Signal::sys_behavior_of_sexp(parenlib::Sexp::atom("Dump_vozu")),
              Signal::sys_behavior::Dump_vozu);
}

TEST(SignalTest, SendingToProcessesAndGroups) {
    EXPECT_EQ(Signal::pid_spec_to_int(Signal::Group{5}), -5);
    EXPECT_EQ(Signal::pid_spec_to_int(Signal::My_group{}), 0);
    EXPECT_EQ(Signal::send(Signal::sigzero, Signal::Pid_target{::getpid()}),
              Signal::send_result::Ok);
    // A pid above the kernel's limit belongs to no process.
    const Pid::t nobody = 1 << 30;
    EXPECT_EQ(Signal::send(Signal::sigzero, Signal::Pid_target{nobody}),
              Signal::send_result::No_such_process);
    EXPECT_EQ(test::message_of<parenlib::Failure>(
                  [&] { Signal::send_exn(Signal::sigzero, Signal::Pid_target{nobody}); }),
              "Signal.send_exn sigzero pid:1073741824");
    EXPECT_EQ(rendered([] { Signal::send(Signal::of_runtime_int(99), Signal::My_group{}); }),
              "(Unix.Unix_error \"Invalid argument\" kill \"\")");
}

TEST(SignalTest, InstallingBehaviours) {
    Signal::set(Signal::sigusr2, Signal::Ignore{});
    EXPECT_TRUE(
        std::holds_alternative<Signal::Ignore>(Signal::signal(Signal::sigusr2, Signal::Default{})));
    EXPECT_TRUE(std::holds_alternative<Signal::Default>(
        Signal::signal(Signal::sigusr2, Signal::Default{})));
    for (Signal::t s : {Signal::sigkill, Signal::sigstop}) {
        EXPECT_EQ(rendered([&] { Signal::ignore(s); }), "(Sys_error \"Invalid argument\")");
    }
    EXPECT_EQ(rendered([] { Signal::ignore(Signal::of_runtime_int(65)); }),
              "(Invalid_argument \"Sys.signal: unavailable signal\")");
}

TEST(SignalTest, HandlersRunOutsideTheDeliveryContext) {
    std::atomic<int> seen{0};
    std::atomic<int64_t> which{0};
    Signal::handle(Signal::sigusr1, [&](Signal::t s) {
        which = Signal::to_runtime_int(s);
        ++seen;
    });
    // The previous behaviour hands back the installed function.
    auto previous = Signal::signal(Signal::sigusr1, Signal::Handle{[&](Signal::t) { seen += 10; }});
    ASSERT_TRUE(std::holds_alternative<Signal::Handle>(previous));
    std::get<Signal::Handle>(previous).f(Signal::sigusr1);
    EXPECT_EQ(seen, 1);
    ASSERT_EQ(::kill(::getpid(), SIGUSR1), 0);
    // At most a minute, which only ends a stuck test.
    for (int i = 0; i < 30'000 && seen < 11; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(seen, 11);
    EXPECT_EQ(which, Signal::to_runtime_int(Signal::sigusr1));
    Signal::handle_default(Signal::sigusr1);
}

// The delivery thread outlives `main`: a handled signal arriving while static data is
// destroyed must leave the process ending with its exit status.
TEST(SignalTest, ASignalDuringStaticDestructionKeepsTheExitStatus) {
    constexpr int status = 3;
    // A fresh run of this binary, so its delivery thread exists.
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            // Capturing a shared pointer puts the function on the heap, where a destroyed
            // handler table would free it.
            Signal::handle(Signal::sigusr1,
                           [handled = sigusr1_at_exit.handled](Signal::t) { *handled = true; });
            sigusr1_at_exit.armed = true;
            std::exit(status);
        },
        // Nothing on standard error either: a sanitizer's report would be there.
        testing::ExitedWithCode(status), "^$");
    GTEST_FLAG_SET(death_test_style, style);
}

// The write end of the pipe that wakes the delivery thread: the only non-blocking write-only
// pipe end of this process. -1 when there is none.
int wake_write_end() {
    for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) {
        const int fd = std::stoi(e.path().filename().string());
        const int flags = ::fcntl(fd, F_GETFL);
        struct stat st {};
        if (flags != -1 && (flags & O_ACCMODE) == O_WRONLY && (flags & O_NONBLOCK) != 0 &&
            ::fstat(fd, &st) == 0 && S_ISFIFO(st.st_mode)) {
            return fd;
        }
    }
    return -1;
}

// In a child forked from the delivery thread (every signal blocked there): the child puts a
// pipe of its own under the number of the inherited wake write end. `seen` is the
// non-blocking read end the inherited sigusr2 function writes a byte to. Ends the child with
// 0, or with the number of the failed check.
[[noreturn]] void keep_a_file_under_the_inherited_wake_number(int wake, ino_t wake_pipe, int seen) {
    int mine[2];
    // The pipe may land on the number by itself once it is free; its read end, made first,
    // takes a lower one.
    if (::pipe2(mine, O_NONBLOCK) != 0 || mine[0] == wake) {
        ::_exit(2);
    }
    if (mine[1] != wake) {
        if (::dup2(mine[1], wake) == -1) {
            ::_exit(2);
        }
        ::close(mine[1]);
    }
    Signal::sigprocmask(Signal::sigprocmask_command::Unblock, {Signal::sigusr2});
    char byte = 0;
    std::raise(SIGUSR2);
    if (::read(mine[0], &byte, 1) != -1) {
        ::_exit(10);  // the arrival wrote into the child's pipe
    }
    if (::read(seen, &byte, 1) != -1) {
        ::_exit(11);  // an inherited function ran before the child changed anything
    }
    Signal::handle(Signal::sigusr1, [](Signal::t) {});
    if (::read(seen, &byte, 1) != 1 || ::read(seen, &byte, 1) != -1) {
        ::_exit(12);  // the arrival counted since the fork did not run exactly once
    }
    std::raise(SIGUSR2);
    // A minute at most, which only ends a deaf child.
    pollfd ready{.fd = seen, .events = POLLIN, .revents = 0};
    if (::poll(&ready, 1, 60'000) != 1 || ::read(seen, &byte, 1) != 1) {
        ::_exit(13);  // the child's own delivery thread did not run the function
    }
    struct stat under_wake {};
    struct stat own {};
    if (::fstat(wake, &under_wake) != 0 || ::fstat(mine[0], &own) != 0 ||
        under_wake.st_ino != own.st_ino || ::read(mine[0], &byte, 1) != -1) {
        ::_exit(14);  // the installation took the number over, or wrote into the pipe
    }
    for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) {
        struct stat st {};
        if (::fstat(std::stoi(e.path().filename().string()), &st) == 0 && S_ISFIFO(st.st_mode) &&
            st.st_ino == wake_pipe) {
            ::_exit(15);  // an end of the parent's wake pipe stayed open
        }
    }
    ::_exit(0);
}

// A child of fork that reuses the number of its parent's wake pipe keeps that file to itself:
// arrivals before its first installation write nothing into it, and the installation leaves
// it in place.
TEST(SignalTest, AForkedChildKeepsItsOwnFileUnderTheInheritedWakeNumber) {
    // A fresh run of this binary, so that its delivery thread has run nothing yet.
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            int seen[2];
            int done[2];
            if (::pipe(seen) != 0 || ::fcntl(seen[0], F_SETFL, O_NONBLOCK) != 0 ||
                ::pipe(done) != 0) {
                std::_Exit(2);
            }
            Signal::handle(Signal::sigusr2, [w = seen[1]](Signal::t) {
                [[maybe_unused]] ssize_t n = ::write(w, "s", 1);
            });
            const int wake = wake_write_end();
            struct stat wake_pipe {};
            if (wake < 0 || ::fstat(wake, &wake_pipe) != 0) {
                std::_Exit(3);
            }
            // Forks from the delivery thread while the main thread waits in `read`, so no
            // other thread is inside the allocator.
            Signal::handle(Signal::sigusr1, [&](Signal::t) {
                const pid_t child = ::fork();
                if (child == 0) {
                    keep_a_file_under_the_inherited_wake_number(wake, wake_pipe.st_ino, seen[0]);
                }
                int status = 0;
                while (::waitpid(child, &status, 0) == -1 && errno == EINTR) {
                }
                const char code = WIFEXITED(status) ? static_cast<char>(WEXITSTATUS(status)) : 4;
                [[maybe_unused]] ssize_t n = ::write(done[1], &code, 1);
            });
            ::kill(::getpid(), SIGUSR1);
            char code = 5;
            while (::read(done[0], &code, 1) == -1 && errno == EINTR) {
            }
            std::_Exit(code);
        },
        testing::ExitedWithCode(0), "");
    GTEST_FLAG_SET(death_test_style, style);
}

// Plain forked workers, one per signal, each sent a signal the process handles; ends with 0
// when each worker ran the inherited function itself, else with the failed worker's status.
// Forks from the delivery thread while the main thread waits in `read`, so no other thread is
// inside the allocator; a worker unblocks the signal that thread blocks.
[[noreturn]] void fork_workers_that_receive_handled_signals() {
    int ran_in[2];
    int done[2];
    if (::pipe(ran_in) != 0 || ::pipe(done) != 0) {
        std::_Exit(2);
    }
    const std::vector<Signal::t> signals = {Signal::sigterm, Signal::sigusr1};
    for (Signal::t s : signals) {
        Signal::handle(s, [w = ran_in[1]](Signal::t) {
            const pid_t self = ::getpid();
            [[maybe_unused]] ssize_t n = ::write(w, &self, sizeof self);
        });
    }
    Signal::handle(Signal::sigusr2, [&](Signal::t) {
        char code = 0;
        for (Signal::t s : signals) {
            const Plinth_unix::fork_result forked = Plinth_unix::fork();
            if (std::holds_alternative<Plinth_unix::In_the_child>(forked)) {
                Signal::sigprocmask(Signal::sigprocmask_command::Unblock, {s});
                // A minute at most, which only ends a deaf child. The arrival interrupts it.
                pollfd ready{.fd = ran_in[0], .events = POLLIN, .revents = 0};
                int polled = 0;
                while ((polled = ::poll(&ready, 1, 60'000)) == -1 && errno == EINTR) {
                }
                pid_t by = 0;
                const bool ran = polled == 1 && ::read(ran_in[0], &by, sizeof by) == sizeof by &&
                                 by == ::getpid();
                ::_exit(ran ? 0 : 10);
            }
            const auto child =
                static_cast<pid_t>(std::get<Plinth_unix::In_the_parent>(forked).child);
            ::kill(child, Signal::to_system_int(s));
            int status = 0;
            while (::waitpid(child, &status, 0) == -1 && errno == EINTR) {
            }
            if (code == 0 && (!WIFEXITED(status) || WEXITSTATUS(status) != 0)) {
                code = WIFEXITED(status) ? static_cast<char>(WEXITSTATUS(status)) : 3;
            }
        }
        [[maybe_unused]] ssize_t n = ::write(done[1], &code, 1);
    });
    ::kill(::getpid(), SIGUSR2);
    char code = 4;
    while (::read(done[0], &code, 1) == -1 && errno == EINTR) {
    }
    std::_Exit(code);
}

// A plain forked worker runs the function its parent installed for a signal it receives, on a
// delivery thread of its own, as the parent would.
TEST(SignalTest, AForkedChildRunsTheInheritedFunction) {
    // A fresh run of this binary, whose only other thread is the delivery thread.
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(fork_workers_that_receive_handled_signals(), testing::ExitedWithCode(0), "");
    GTEST_FLAG_SET(death_test_style, style);
}

// Deliveries that come faster than the delivery thread runs the function are each handled.
// Each sender sends to itself with the signal unblocked, so the system delivers every send
// before the call returns and merges none of them on its side.
TEST(SignalThreads, EachArrivalRunsTheFunctionOnce) {
    struct row {
        int senders;
        int sends_each;
    };
    auto calls = std::make_shared<std::atomic<int>>(0);
    Signal::handle(Signal::sigusr1, [calls](Signal::t) { ++*calls; });
    for (const row& r : {row{1, 200}, row{4, 100}}) {
        SCOPED_TRACE(testing::Message() << r.senders << " senders");
        *calls = 0;
        std::vector<std::thread> senders;
        for (int i = 0; i < r.senders; ++i) {
            senders.emplace_back([&r] {
                Signal::sigprocmask(Signal::sigprocmask_command::Unblock, {Signal::sigusr1});
                for (int k = 0; k < r.sends_each; ++k) {
                    ASSERT_EQ(::pthread_kill(::pthread_self(), SIGUSR1), 0);
                }
            });
        }
        for (std::thread& th : senders) {
            th.join();
        }
        const int expected = r.senders * r.sends_each;
        // At most a minute, which only ends a stuck test.
        for (int i = 0; i < 30'000 && *calls < expected; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        EXPECT_EQ(*calls, expected);
    }
    Signal::handle_default(Signal::sigusr1);
}

TEST(SignalTest, BlockedSignalsStayPending) {
    auto before = Signal::sigprocmask(Signal::sigprocmask_command::Block, {Signal::sigusr2});
    Signal::ignore(Signal::sigusr2);
    Signal::handle(Signal::sigusr2, [](Signal::t) {});
    ASSERT_EQ(::pthread_kill(::pthread_self(), SIGUSR2), 0);
    auto pending = Signal::sigpending();
    EXPECT_NE(std::find(pending.begin(), pending.end(), Signal::sigusr2), pending.end());
    auto blocked = Signal::sigprocmask(Signal::sigprocmask_command::Set, before);
    EXPECT_NE(std::find(blocked.begin(), blocked.end(), Signal::sigusr2), blocked.end());
    Signal::handle_default(Signal::sigusr2);
}

}  // namespace
}  // namespace plinth
