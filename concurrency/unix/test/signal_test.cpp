/*
 * Tests two layers of signal handling. The first tests drive a raw manager directly: a signal sent
 * to the test's own process is counted by the manager's callback, and handle_delivered then runs
 * the installed handlers on request. The next ones start the scheduler in a child process and read
 * the outcome from its exit status. The last checks that Signal functions which would change a
 * disposition throw.
 */
#include "concurrency/unix/signal.hpp"

#include <atomic>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "base/plinth/lib/pid.hpp"
#include "concurrency/unix/raw_signal_manager.hpp"
#include "concurrency/unix/unix_scheduler.hpp"

namespace nimbic {
namespace {

using plinth::Signal::sigusr2;

void send_to_self(plinth::Signal::t s) {
    plinth::Signal::send_i(s, plinth::Signal::Pid_target{plinth::Plinth_unix::getpid()});
}

// A manager of its own; deliveries are counted as they are notified.
struct Manager_fixture : testing::Test {
    // Declared before m, whose callback copies this pointer; shared ownership keeps the counter
    // alive for as long as the callback exists.
    std::shared_ptr<std::atomic<int>> notified = std::make_shared<std::atomic<int>>(0);
    Raw_signal_manager::t m = Raw_signal_manager::create([n = notified] { ++*n; });
    std::vector<std::string> ran;

    Raw_signal_manager::handler record(std::string name) {
        return [this, name](plinth::Signal::t) { ran.push_back(name); };
    }
    // Sends the signal and waits until its delivery is queued.
    void deliver(plinth::Signal::t s) {
        // Read before sending, or a quick delivery could already be counted and the loop would
        // wait for another. A lost signal fails the assertion after 5000 sleeps of at least 1 ms.
        int before = *notified;
        send_to_self(s);
        for (int i = 0; i < 5000 && *notified == before; ++i) {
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
    // Installed after "both" but expected to run before it, for each delivery.
    Raw_signal_manager::install_handler(m, {sigusr2}, record("one"));
    deliver(sigusr2);
    // Ordinary pending signals do not queue up, so two sends in a row could merge into one;
    // deliver waits for the first before the second goes out.
    deliver(sigusr2);
    Raw_signal_manager::handle_delivered(m);
    EXPECT_EQ(ran, (std::vector<std::string>{"one", "both", "one", "both"}));

    ran.clear();
    deliver(sigusr2);
    Raw_signal_manager::remove_handler(m, both);  // after the delivery was queued
    Raw_signal_manager::handle_delivered(m);
    EXPECT_EQ(ran, (std::vector<std::string>{"one"}));
    // sigalrm became managed through install_handler alone and stays so after its only handler is
    // gone.
    EXPECT_TRUE(Raw_signal_manager::is_managing(m, plinth::Signal::sigalrm));
}

TEST_F(Manager_fixture, AHandlerThatRaisesStopsTheHandling) {
    Raw_signal_manager::install_handler(m, {sigusr2},
                                        [](plinth::Signal::t) { throw parenlib::Failure("no"); });
    deliver(sigusr2);
    EXPECT_THROW(Raw_signal_manager::handle_delivered(m), plinth::Info::Exn);
}

// The scheduler's own signal handling runs in a child that owns its process.
struct Signals_under_the_loop : testing::Test {
    // This style re-executes the test binary for the child instead of only forking, so the child
    // starts without state copied from a threaded parent.
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(Signals_under_the_loop, ASignalSentToTheProcessRunsItsHandlersAsJobs) {
    EXPECT_EXIT(Unix_scheduler::go_main([] {
                    auto exit_when_both = std::make_shared<int>(0);
                    for (int i = 0; i < 2; ++i) {
                        Signal::handle({sigusr2}, [exit_when_both](plinth::Signal::t) {
                            // Exits only once both handlers have run; status 6 also needs sigpipe
                            // to be managed, though nothing here installs a handler for it.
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

TEST_F(Signals_under_the_loop, AStoppedHandlerIsNoLongerCalled) {
    EXPECT_EXIT(Unix_scheduler::go_main([] {
                    Ivar::t<plinth::unit> stop = Ivar::create<plinth::unit>();
                    Signal::handle({sigusr2}, [](plinth::Signal::t) { std::exit(8); },
                                   {.stop = Ivar::read(stop)});
                    Signal::handle({sigusr2}, [](plinth::Signal::t) { std::exit(9); });
                    // stop is filled before the signal goes out, so exit status 8 would mean the
                    // stopped handler still ran.
                    Ivar::fill(stop, plinth::unit{});
                    Deferred::upon(Deferred::unit_(), [](plinth::unit) { send_to_self(sigusr2); });
                }),
                testing::ExitedWithCode(9), "");
}

TEST(Signal, DispositionsBelongToTheManager) {
    EXPECT_THROW(Signal::ignore(plinth::Signal::sigpipe), parenlib::Assert_failure);
    EXPECT_THROW(Signal::handle_default(sigusr2), parenlib::Assert_failure);
    EXPECT_THROW(Signal::set(sigusr2, plinth::Signal::Ignore{}), parenlib::Assert_failure);
}

}  // namespace
}  // namespace nimbic
