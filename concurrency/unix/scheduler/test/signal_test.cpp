#include "concurrency/unix/scheduler/signal.hpp"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <future>
#include <set>
#include <string>
#include <thread>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "base/plinth/lib/os/process/pid.hpp"
#include "concurrency/kernel/core/clock.hpp"
#include "concurrency/unix/scheduler/raw_signal_manager.hpp"
#include "concurrency/unix/scheduler/signal_manager.hpp"
#include "concurrency/unix/scheduler/unix_scheduler.hpp"

namespace nimbic {
namespace {

using plinth::Signal::sigusr2;

void send_to_self(plinth::Signal::t s) {
    plinth::Signal::send_i(s, plinth::Signal::Pid_target{plinth::Plinth_unix::getpid()});
}

// A manager of its own; deliveries are counted as they are notified.
struct Manager_fixture : testing::Test {
    std::shared_ptr<std::atomic<int>> notified = std::make_shared<std::atomic<int>>(0);
    Raw_signal_manager::t m = Raw_signal_manager::create([n = notified] { ++*n; });
    std::vector<std::string> ran;

    Raw_signal_manager::handler record(std::string name) {
        return [this, name](plinth::Signal::t) { ran.push_back(name); };
    }
    // Sends the signal and waits until its delivery is queued.
    void deliver(plinth::Signal::t s) {
        int before = *notified;
        send_to_self(s);
        for (int i = 0; i < 60'000 && *notified == before; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_GT(*notified, before);
    }
};

TEST_F(Manager_fixture, DeliveriesReachTheHandlersInstalledWhenTheyAreHandled) {
    EXPECT_FALSE(Raw_signal_manager::is_managing(m, sigusr2));
    Raw_signal_manager::manage(m, sigusr2);
    EXPECT_TRUE(Raw_signal_manager::is_managing(m, sigusr2));
    deliver(sigusr2);  // no handler: consumed silently
    Raw_signal_manager::handle_delivered(m);
    EXPECT_TRUE(ran.empty());

    auto both =
        Raw_signal_manager::install_handler(m, {sigusr2, plinth::Signal::sigalrm}, record("both"));
    Raw_signal_manager::install_handler(m, {sigusr2}, record("one"));
    deliver(sigusr2);
    deliver(sigusr2);
    Raw_signal_manager::handle_delivered(m);
    EXPECT_EQ(ran, (std::vector<std::string>{"one", "both", "one", "both"}));

    ran.clear();
    deliver(sigusr2);
    Raw_signal_manager::remove_handler(m, both);  // after the delivery was queued
    Raw_signal_manager::handle_delivered(m);
    EXPECT_EQ(ran, (std::vector<std::string>{"one"}));
    EXPECT_TRUE(Raw_signal_manager::is_managing(m, plinth::Signal::sigalrm));
}

TEST_F(Manager_fixture, AHandlerThatRaisesStopsTheHandling) {
    Raw_signal_manager::install_handler(m, {sigusr2},
                                        [](plinth::Signal::t) { throw parenlib::Failure("no"); });
    deliver(sigusr2);
    EXPECT_THROW(Raw_signal_manager::handle_delivered(m), plinth::Info::Exn);
}

TEST_F(Manager_fixture, ThePublicViewManagesTheSameRecord) {
    Signal_manager::t& view = m;
    Signal_manager::handler_id id = Signal_manager::install_handler(view, {sigusr2}, record("a"));
    EXPECT_TRUE(Signal_manager::is_managing(view, sigusr2));
    deliver(sigusr2);
    Signal_manager::handle_delivered(view);
    Signal_manager::remove_handler(view, id);
    deliver(sigusr2);
    Signal_manager::handle_delivered(view);
    Signal_manager::invariant(view);
    EXPECT_EQ(ran, (std::vector<std::string>{"a"}));
}

// The scheduler's own signal handling runs in a child that owns its process.
struct Signals_under_the_loop : testing::Test {
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(Signals_under_the_loop, ASignalSentToTheProcessRunsItsHandlersAsJobs) {
    EXPECT_EXIT(Unix_scheduler::go_main([] {
                    auto exit_when_both = std::make_shared<int>(0);
                    for (int i = 0; i < 2; ++i) {
                        Signal::handle({sigusr2}, [exit_when_both](plinth::Signal::t) {
                            if (++*exit_when_both == 2) {
                                std::exit(
                                    Signal::is_managed_by_nimbic(plinth::Signal::sigpipe) ? 6 : 7);
                            }
                        });
                    }
                    send_to_self(sigusr2);
                }),
                testing::ExitedWithCode(6), "");
}

// Under a file size limit of 10 bytes, with SIGXFSZ at its default, writes to `file` from a
// job: the write that reaches the limit is cut there and the next fails with EFBIG instead of
// ending the process, for its writer to report. Exits 0 when so.
[[noreturn]] void write_past_a_size_limit(const std::string& file) {
    ::signal(SIGXFSZ, SIG_DFL);
    rlimit limit{};
    limit.rlim_cur = limit.rlim_max = 10;
    ::setrlimit(RLIMIT_FSIZE, &limit);
    Unix_scheduler::go_main([file] {
        const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const ssize_t first = ::write(fd, "0123456789abc", 13);
        const ssize_t second = ::write(fd, "d", 1);
        std::exit(first == 10 && second == -1 && errno == EFBIG ? 0 : 5);
    });
}

TEST_F(Signals_under_the_loop, AWritePastTheFileSizeLimitFailsWithEfbig) {
    const std::string file = testing::TempDir() + "size_limit." + std::to_string(::getpid());
    EXPECT_EXIT(write_past_a_size_limit(file), testing::ExitedWithCode(0), "");
    std::filesystem::remove(file);
}

TEST_F(Signals_under_the_loop, AStoppedHandlerIsNoLongerCalled) {
    EXPECT_EXIT(Unix_scheduler::go_main([] {
                    Ivar::t<plinth::unit> stop = Ivar::create<plinth::unit>();
                    Signal::handle({sigusr2}, [](plinth::Signal::t) { std::exit(8); },
                                   {.stop = Ivar::read(stop)});
                    Signal::handle({sigusr2}, [](plinth::Signal::t) { std::exit(9); });
                    Ivar::fill(stop, plinth::unit{});
                    Deferred::upon(Deferred::unit_(), [](plinth::unit) { send_to_self(sigusr2); });
                }),
                testing::ExitedWithCode(9), "");
}

// A handler is one object from delivery to delivery: a counting one counts each of them.
TEST_F(Signals_under_the_loop, AHandlerKeepsItsStateFromDeliveryToDelivery) {
    EXPECT_EXIT(Unix_scheduler::go_main([] {
                    auto calls = std::make_shared<int>(0);
                    Signal::handle({sigusr2}, [calls, n = 0](plinth::Signal::t) mutable {
                        ++n;
                        if (++*calls == 3) {
                            std::exit(n);
                        }
                        send_to_self(sigusr2);
                    });
                    send_to_self(sigusr2);
                }),
                testing::ExitedWithCode(3), "");
}

// Forks a child that starts over: it resets, handles sigusr2 through its fresh scheduler and
// sends it to itself. The child's exit status: 0 once its handler ran.
int fork_a_child_that_starts_over() {
    const pid_t child = ::fork();
    if (child == 0) {
        Unix_scheduler::reset_in_forked_process();
        Unix_scheduler::go_main([] {
            Signal::handle({sigusr2}, [](plinth::Signal::t) { std::_Exit(0); });
            send_to_self(sigusr2);
            // A minute at most, which only ends a deaf child.
            Deferred::upon(Clock::after(60.0), [](plinth::unit) { std::_Exit(3); });
        });
    }
    int status = 0;
    while (::waitpid(child, &status, 0) == -1 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 4;
}

// The parent's delivery thread does not exist in a child of fork: the child that starts over
// needs one of its own, or its handlers never run. The parent forks from a handler's job, so
// its delivery thread has delivered and holds nothing the child's allocator needs (the
// sanitizers' allocator does not prepare itself for a fork).
TEST_F(Signals_under_the_loop, AForkedChildThatStartsOverHandlesSignals) {
    EXPECT_EXIT(Unix_scheduler::go_main([] {
                    Signal::handle({sigusr2}, [](plinth::Signal::t) {
                        std::_Exit(fork_a_child_that_starts_over());
                    });
                    send_to_self(sigusr2);
                }),
                testing::ExitedWithCode(0), "");
}

// The pipes open in this process.
std::set<int> open_pipes() {
    std::set<int> fds;
    for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) {
        int fd = std::stoi(e.path().filename().string());
        struct stat st {};
        if (::fstat(fd, &st) == 0 && S_ISFIFO(st.st_mode)) {
            fds.insert(fd);
        }
    }
    return fds;
}

// Waits until `done` holds (at most a minute, which only ends a stuck test).
template <typename F>
bool eventually(F&& done) {
    for (int i = 0; i < 60'000 && !done(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
}

// While the delivery thread is held up in a notification, a burst of signals fills the pipe
// that wakes it. The system-level handler's write must then fail at once, not block the
// thread the signals arrive on; the arrival flags keep what the dropped bytes would have said.
int burst_into_a_full_wake_pipe() {
    std::set<int> before = open_pipes();
    auto notified = std::make_shared<std::atomic<int>>(0);
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    Raw_signal_manager::t m = Raw_signal_manager::create([notified, released] {
        ++*notified;
        released.wait();
    });
    Raw_signal_manager::manage(m, sigusr2);  // starts the delivery thread and its pipe
    int wake = -1;
    for (int fd : open_pipes()) {
        if (!before.contains(fd) && (::fcntl(fd, F_GETFL) & O_ACCMODE) == O_WRONLY) {
            wake = fd;
        }
    }
    if (wake < 0) {
        return 2;
    }
    if ((::fcntl(wake, F_GETFL) & O_NONBLOCK) == 0) {
        return 3;  // the burst below would never end
    }
    int capacity = ::fcntl(wake, F_SETPIPE_SZ, 4096);
    if (capacity <= 0) {
        return 4;
    }
    std::raise(SIGUSR2);
    if (!eventually([&] { return *notified == 1; })) {
        return 5;
    }
    for (int i = 0; i < 2 * capacity; ++i) {
        std::raise(SIGUSR2);
    }
    release.set_value();
    return eventually([&] { return *notified >= 2; }) ? 0 : 6;
}

TEST(Signal_wake_pipeThreads, ABurstIntoAFullPipeDoesNotBlock) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::_Exit(burst_into_a_full_wake_pipe()), testing::ExitedWithCode(0), "");
}

TEST(Signal, DispositionsBelongToTheManager) {
    EXPECT_THROW(Signal::ignore(plinth::Signal::sigpipe), parenlib::Assert_failure);
    EXPECT_THROW(Signal::handle_default(sigusr2), parenlib::Assert_failure);
    EXPECT_THROW(Signal::set(sigusr2, plinth::Signal::Ignore{}), parenlib::Assert_failure);
}

}  // namespace
}  // namespace nimbic
