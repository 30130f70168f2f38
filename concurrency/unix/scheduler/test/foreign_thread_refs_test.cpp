#include <atomic>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "base/sexp/core/exn_converter.hpp"
#include "base/sexp/core/printer.hpp"
#include "concurrency/kernel/core/clock.hpp"
#include "concurrency/kernel/core/monitor.hpp"
#include "concurrency/kernel/pipes/pipe_fold.hpp"
#include "concurrency/unix/scheduler/in_thread.hpp"
#include "concurrency/unix/scheduler/test/child_cases.hpp"
#include "concurrency/unix/scheduler/thread_safe.hpp"

namespace nimbic {
namespace {

using plinth::unit;

constexpr int num_threads = 3;
constexpr int rounds = 60;

// What the scheduler side keeps and counts; touched only under the lock.
struct shared_state {
    // Copied and dropped by the scheduler on every tick, while other threads hold the same
    // cells: a count changed off the lock meets one changed on it.
    std::vector<Deferred::t<int64_t>> churned;
    int64_t pipes_read = 0;
    int64_t pool_runs = 0;
    int64_t finalized = 0;
    Ivar::t<unit> all_done = Ivar::create<unit>();
    void maybe_done() {
        int64_t want = num_threads * rounds;
        if (pipes_read == want && pool_runs == want && finalized == want) {
            Ivar::fill_if_empty(all_done, unit{});
        }
    }
};
using state = std::shared_ptr<shared_state>;

void churn(const state& st) {
    std::vector<Deferred::t<int64_t>> copies = st->churned;
    // Every monitor's path ends at the main one.
    Monitor::t main = Monitor::main();
    Deferred::upon(Clock::after(0.0002), [st](unit) { churn(st); });
}

bool names(const std::exception_ptr& e, const std::string& text) {
    return parenlib::Sexp::to_string_mach(parenlib::Conv::sexp_of_exn(e)).find(text) !=
           std::string::npos;
}

// One thread's use of the entry points, with kernel references that the scheduler churns.
int one_round(const state& st, int64_t i) {
    Unix_scheduler::t& s = Unix_scheduler::the_one_and_only(false);
    int failures = 0;

    auto [d, fill] = Thread_safe::deferred<int64_t>();
    Thread_safe::run_in_nimbic_exn([&] {
        st->churned.push_back(d.get());
        // The closure holds a churned deferred while a pool thread runs it.
        Deferred::upon(In_thread::run([churned = d.get()] { return int64_t{1}; }), [st](int64_t n) {
            st->pool_runs += n;
            st->maybe_done();
        });
        return unit{};
    });
    std::function<void(int64_t)> fill_copy = fill;
    fill_copy(i);
    failures += Thread_safe::block_on_nimbic_exn([&] { return d.get(); }) != i;

    auto [r, write, close] = Thread_safe::pipe<int64_t>();
    Thread_safe::run_in_nimbic_exn([&] {
        Deferred::upon(Pipe::to_list(r.get()), [st, i](const std::vector<int64_t>& v) {
            st->pipes_read += v == std::vector<int64_t>{i, i + 1};
            st->maybe_done();
        });
        return unit{};
    });
    write(i);
    write(i + 1);
    close();

    // Errors come back holding no kernel object, and are dropped here off the lock; each
    // still names its monitors. An answer ready at once and one waited for.
    auto raised = Thread_safe::block_on_nimbic([i] {
        return Deferred::map(i % 4 == 0 ? Deferred::unit_() : Clock::after(0.0002),
                             [](unit) -> int64_t { throw parenlib::Failure("from a job"); });
    });
    failures += !(raised.is_error() && names(raised.error_value(), "block_on_nimbic") &&
                  names(raised.error_value(), "from a job"));
    try {
        write(i + 2);
        ++failures;
    } catch (...) {
        failures += !names(std::current_exception(), "block_on_nimbic");
    }

    // The block is dropped here, off the lock; its finaliser runs as a job.
    plinth::Heap_block::t<int64_t> block = Thread_safe::run_in_nimbic_exn([&] {
        return Unix_scheduler::add_finalizer_exn(s, std::make_unique<int64_t>(i),
                                                 [st](const std::shared_ptr<int64_t>&) {
                                                     ++st->finalized;
                                                     st->maybe_done();
                                                 });
    });
    block.reset();
    return failures;
}

void drive(const state& st) {
    std::atomic<int> failures = 0;
    std::vector<std::thread> users;
    for (int t = 0; t < num_threads; ++t) {
        users.emplace_back([&, t] {
            for (int64_t k = 0; k < rounds; ++k) {
                failures += one_round(st, (t * rounds + k) * 2);
            }
        });
    }
    for (std::thread& u : users) {
        u.join();
    }
    Thread_safe::block_on_nimbic_exn([&] { return Ivar::read(st->all_done); });
    test::exit_child(failures);
}

TEST(Foreign_thread_refsThreads, EntryPointsLeaveKernelCountsToTheScheduler) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(Unix_scheduler::go_main([] {
                    auto st = std::make_shared<shared_state>();
                    churn(st);
                    std::thread([st] { drive(st); }).detach();
                }),
                testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace nimbic
