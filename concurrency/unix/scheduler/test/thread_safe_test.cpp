#include "concurrency/unix/scheduler/thread_safe.hpp"

#include <thread>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include "base/plinth/lib/core/plinth_printf.hpp"
#include "base/plinth/lib/system/test/refused_threads.hpp"
#include "concurrency/kernel/core/clock.hpp"
#include "concurrency/kernel/pipes/pipe_fold.hpp"
#include "concurrency/kernel/pipes/pipe_transfer.hpp"
#include "concurrency/unix/scheduler/test/child_cases.hpp"

namespace nimbic {
namespace {

using plinth::unit;

// Each scenario owns the process's scheduler, so it runs in a child; a check that fails
// says so on standard error and makes the child's status non-zero.
struct Checks {
    int failures = 0;
    void expect(bool ok, const char* what) {
        if (!ok) {
            plinth::Plinth_printf::eprintf("failed: %s\n", what);
            ++failures;
        }
    }
    template <typename F>
    void expect_failure(F&& f, const std::string& message, const char* what) {
        try {
            f();
            expect(false, what);
        } catch (const parenlib::Failure& e) {
            expect(e.message() == message, what);
        }
    }
};

template <typename F>
void on_a_thread(F&& f) {
    std::thread t(std::forward<F>(f));
    t.join();
}

int from_other_threads() {
    Checks c;
    on_a_thread([&] {
        // The first blocking call starts the scheduler thread.
        int64_t v = Thread_safe::block_on_nimbic_exn(
            [] { return Deferred::map(Clock::after(0.01), [](unit) { return int64_t{42}; }); });
        c.expect(v == 42, "block_on_nimbic waits for the deferred");
        c.expect(Unix_scheduler::is_running(), "the scheduler runs");
        c.expect(!Thread_safe::am_holding_nimbic_lock(), "the lock is released");
        int64_t now =
            Thread_safe::block_on_nimbic_exn([] { return Deferred::return_(int64_t{7}); });
        c.expect(now == 7, "a determined deferred answers at once");
        auto raised = Thread_safe::block_on_nimbic([]() -> Deferred::t<int64_t> {
            return Deferred::map(Deferred::unit_(),
                                 [](unit) -> int64_t { throw parenlib::Failure("in a job"); });
        });
        c.expect(raised.is_error(), "an error of the awaited jobs comes back");
        c.expect(Thread_safe::run_in_nimbic_exn([] {
                     return Unix_scheduler::am_holding_lock(
                         Unix_scheduler::the_one_and_only(false));
                 }),
                 "run_in_nimbic holds the lock");
        c.expect(Thread_safe::run_in_nimbic([]() -> int64_t {
                     throw parenlib::Failure("f");
                 }).is_error(),
                 "run_in_nimbic returns what f raised");
        auto skipped = Thread_safe::run_in_nimbic_with_optional_cycle(
            [] { return std::pair(Thread_safe::cycle::Do_not_run_a_cycle, int64_t{3}); });
        c.expect(skipped.is_ok() && skipped.ok_value() == 3, "optional cycle passes the value");

        auto [d, fill] = Thread_safe::deferred<int64_t>();
        fill(5);
        c.expect(Thread_safe::block_on_nimbic_exn([d = d] { return d.get(); }) == 5,
                 "a deferred filled from a thread");
        bool second_fill_failed = false;
        try {
            fill(6);
        } catch (...) {
            second_fill_failed = true;
        }
        c.expect(second_fill_failed, "a second fill fails");
    });
    return c.failures;
}

int caller_checks() {
    Checks c;
    c.expect(Unix_scheduler::is_main_thread(), "the test runs on the main thread");
    c.expect_failure([] { Thread_safe::run_in_nimbic([] { return 1; }); },
                     "called run_in_nimbic from the main thread",
                     "run_in_nimbic on the main thread");
    on_a_thread([&] {
        Unix_scheduler::t& s = Unix_scheduler::the_one_and_only(false);
        Unix_scheduler::lock(s);
        c.expect_failure([] { Thread_safe::run_in_nimbic_wait([] { return Deferred::unit_(); }); },
                         "called run_in_nimbic_wait while holding the nimbic lock",
                         "run_in_nimbic_wait holding the lock");
        c.expect_failure([] { Thread_safe::block_on_nimbic([] { return Deferred::unit_(); }); },
                         "called [block_on_nimbic] from within nimbic",
                         "block_on_nimbic holding the lock");
        Unix_scheduler::unlock(s);
    });
    // The main thread holding the lock, as one that set the scheduler up does, may block, and
    // gets the lock back.
    Unix_scheduler::t& s = Unix_scheduler::the_one_and_only(true);
    if (!Unix_scheduler::am_holding_lock(s)) {
        Unix_scheduler::lock(s);
    }
    int64_t v = Thread_safe::block_on_nimbic_exn([] { return Deferred::return_(int64_t{1}); });
    c.expect(v == 1 && Unix_scheduler::am_holding_lock(s), "the main thread keeps the lock");
    return c.failures;
}

// Writes wait while the pipe is over its budget, and go on once a reader made room.
int pipe_from_a_thread() {
    Checks c;
    auto [r, write, close] = Thread_safe::pipe<int64_t>();
    std::atomic<int> written = 0;
    std::thread writer([&, write = write, close = close] {
        for (int64_t i = 0; i < 3; ++i) {
            write(i);
            ++written;
        }
        close();
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    c.expect(written == 0, "the first write waits for a reader");
    std::vector<int64_t> got =
        Thread_safe::block_on_nimbic_exn([r = r] { return Pipe::to_list(r.get()); });
    writer.join();
    c.expect(written == 3 && got == std::vector<int64_t>{0, 1, 2}, "every value arrives");
    return c.failures;
}

// A flush asked from a thread after the main thread asked the same: a walk on the thread must
// not take the marks of the main thread's walk for its own, so both answers wait for the value
// left in the last pipe of the chain, and both come once it is read.
int flush_from_a_thread() {
    Checks c;
    Unix_scheduler::t& s = Unix_scheduler::the_one_and_only(true);
    if (!Unix_scheduler::am_holding_lock(s)) {
        Unix_scheduler::lock(s);
    }
    std::vector<Pipe::Reader::t<int64_t>> rs;
    std::vector<Pipe::Writer::t<int64_t>> ws;
    for (int i = 0; i < 3; ++i) {
        auto [r, w] = Pipe::create<int64_t>();
        if (i > 0) {
            Pipe::detail::link(rs.back(), w);
        }
        rs.push_back(r);
        ws.push_back(w);
    }
    Pipe::write_without_pushback(ws.back(), 7);
    std::optional<Deferred::t<Pipe::Flushed_result>> on_main = Pipe::downstream_flushed(ws.front());
    std::optional<Deferred::t<Pipe::Flushed_result>> on_thread;
    auto pending = [](const auto& d) { return !Deferred::is_determined(*d); };
    auto ok = [](const auto& d) { return Deferred::peek(*d) == Pipe::Flushed_result::Ok; };
    Unix_scheduler::unlock(s);
    on_a_thread([&] {
        Thread_safe::run_in_nimbic_exn([&] {
            on_thread = Pipe::downstream_flushed(ws.front());
            return unit{};
        });
        // After the cycle that ran the jobs of the question.
        c.expect(
            Thread_safe::run_in_nimbic_exn([&] { return pending(on_main) && pending(on_thread); }),
            "both flushes wait for the value");
        Thread_safe::run_in_nimbic_exn([&] {
            Pipe::read_now(rs.back());
            return unit{};
        });
        c.expect(Thread_safe::run_in_nimbic_exn([&] { return ok(on_main) && ok(on_thread); }),
                 "both flushes answer Ok once the value is read");
        Thread_safe::run_in_nimbic_exn([&] {
            on_main.reset();
            on_thread.reset();
            return unit{};
        });
    });
    Unix_scheduler::lock(s);
    return c.failures;
}

// No descriptor left for the process while it lives.
class no_descriptors {
public:
    no_descriptors() {
        ::getrlimit(RLIMIT_NOFILE, &before_);
        rlimit low{64, before_.rlim_max};
        ::setrlimit(RLIMIT_NOFILE, &low);
        for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) {
            taken_.push_back(fd);
        }
    }
    ~no_descriptors() {
        for (int fd : taken_) {
            ::close(fd);
        }
        ::setrlimit(RLIMIT_NOFILE, &before_);
    }
    no_descriptors(const no_descriptors&) = delete;
    no_descriptors& operator=(const no_descriptors&) = delete;

private:
    rlimit before_{};
    std::vector<int> taken_;
};

// The first blocking call sets up what the scheduler thread needs before it goes on, so a
// descriptor or thread the system refuses then is that call's error, and the next call, once
// the limit is gone, starts the scheduler. The scheduler thread used to set it up after the
// call could return, and a refusal ended the program; a refused scheduler thread left the lock
// held and the scheduler marked running.
template <typename Limit>
int first_block_at_a_limit() {
    Checks c;
    Unix_scheduler::the_one_and_only(false);
    on_a_thread([&] {
        auto wait = [] {
            return Thread_safe::block_on_nimbic_exn([] {
                return Deferred::map(Clock::after(0.001), [](unit) { return int64_t{42}; });
            });
        };
        bool refused = false;
        {
            Limit limit;
            try {
                wait();
            } catch (...) {
                refused = true;
            }
        }
        c.expect(refused, "the refusal is the first call's error");
        c.expect(!Thread_safe::am_holding_nimbic_lock(), "the lock is released");
        bool answered = false;
        try {
            answered = wait() == 42;
        } catch (...) {
        }
        c.expect(answered, "the next call starts the scheduler");
    });
    return c.failures;
}

struct Thread_safeThreads : testing::Test {
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(Thread_safeThreads, FromOtherThreads) {
    EXPECT_EXIT(test::exit_child(from_other_threads()), testing::ExitedWithCode(0), "^$");
}

TEST_F(Thread_safeThreads, CallerChecks) {
    EXPECT_EXIT(test::exit_child(caller_checks()), testing::ExitedWithCode(0), "^$");
}

TEST_F(Thread_safeThreads, PipeFromAThread) {
    EXPECT_EXIT(test::exit_child(pipe_from_a_thread()), testing::ExitedWithCode(0), "^$");
}

TEST_F(Thread_safeThreads, TheFirstBlockingCallAnswersALimitReachedAsItStarts) {
    EXPECT_EXIT(test::exit_child(first_block_at_a_limit<no_descriptors>()),
                testing::ExitedWithCode(0), "^$");
    EXPECT_EXIT(
        {
            plinth::test::become_unprivileged();
            test::exit_child(first_block_at_a_limit<plinth::test::refused_threads>());
        },
        testing::ExitedWithCode(0), "^$");
}

TEST_F(Thread_safeThreads, FlushFromAThreadAfterTheMainThread) {
    EXPECT_EXIT(test::exit_child(flush_from_a_thread()), testing::ExitedWithCode(0), "^$");
}

}  // namespace
}  // namespace nimbic
