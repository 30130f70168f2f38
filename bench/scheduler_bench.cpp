// The scheduler kernel against Boost.Asio's io_context doing the equivalent work on one
// thread: (i) filling an ivar that a callback waits on, against posting that callback; (ii) a
// chain of 10^6 binds, against a chain of handlers each posting the next; (iii) 10^5 clock
// events, against 10^5 steady timers.

#include "concurrency/kernel/core/scheduler.hpp"

#include <chrono>
#include <cstdint>
#include <vector>

#include <benchmark/benchmark.h>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>

#include "bench/ratio_reporter.hpp"
#include "concurrency/kernel/core/clock.hpp"
#include "concurrency/kernel/core/deferred.hpp"
#include "concurrency/kernel/init.hpp"

namespace {

using namespace nimbic;
using plinth::unit;

constexpr int64_t batch = 1000;
constexpr int64_t chain = 1'000'000;
constexpr int64_t timers = 100'000;

void run_all_jobs() {
    Scheduler::run_cycles_until_no_jobs_remain();
}

// (i) `batch` ivars, each with one callback, filled, then the jobs run.
void ours_fill(benchmark::State& state) {
    int64_t sum = 0;
    std::vector<Ivar::t<int64_t>> ivars(batch);
    for (auto _ : state) {
        for (int64_t i = 0; i < batch; ++i) {
            ivars[i] = Ivar::create<int64_t>();
            Ivar::upon(ivars[i], [&sum](int64_t v) { sum += v; });
        }
        for (int64_t i = 0; i < batch; ++i) {
            Ivar::fill(ivars[i], i);
        }
        run_all_jobs();
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * batch);
}
void peer_fill(benchmark::State& state) {
    boost::asio::io_context io;
    int64_t sum = 0;
    for (auto _ : state) {
        for (int64_t i = 0; i < batch; ++i) {
            boost::asio::post(io, [&sum, i] { sum += i; });
        }
        io.restart();
        io.run();
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * batch);
}

// (ii) a chain of binds written as a loop: each step binds a determined deferred to the next
// step, as each Asio handler posts the next one.
Deferred::t<int64_t> bind_loop(int64_t left) {
    if (left == 0) {
        return Deferred::return_(int64_t{0});
    }
    return Deferred::bind(Deferred::return_(left - 1), bind_loop);
}
void ours_bind_chain(benchmark::State& state) {
    for (auto _ : state) {
        Deferred::t<int64_t> d = bind_loop(chain);
        run_all_jobs();
        benchmark::DoNotOptimize(Deferred::peek(d));
    }
    state.SetItemsProcessed(state.iterations() * chain);
}
struct step {
    boost::asio::io_context* io;
    int64_t left;
    int64_t* total;
    void operator()() const {
        ++*total;
        if (left > 0) {
            boost::asio::post(*io, step{io, left - 1, total});
        }
    }
};
void peer_bind_chain(benchmark::State& state) {
    boost::asio::io_context io;
    for (auto _ : state) {
        int64_t total = 0;
        boost::asio::post(io, step{&io, chain - 1, &total});
        io.restart();
        io.run();
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(state.iterations() * chain);
}

// (iii) timers all due when the loop next runs.
double fake_now = 0;
void ours_clock_events(benchmark::State& state) {
    Wall_clock::set([] { return fake_now; });
    int64_t fired = 0;
    for (auto _ : state) {
        Scheduler::run_cycle(Scheduler::t_());  // the heap's clock at `fake_now`
        for (int64_t i = 0; i < timers; ++i) {
            Deferred::upon(Clock::at(fake_now + 1 + static_cast<double>(i) * 1e-6),
                           [&fired](unit) { ++fired; });
        }
        fake_now += 2;
        run_all_jobs();
    }
    Wall_clock::set(nullptr);
    benchmark::DoNotOptimize(fired);
    state.SetItemsProcessed(state.iterations() * timers);
}
void peer_clock_events(benchmark::State& state) {
    boost::asio::io_context io;
    int64_t fired = 0;
    std::vector<boost::asio::steady_timer> ts;
    ts.reserve(timers);
    for (auto _ : state) {
        ts.clear();
        auto base = std::chrono::steady_clock::now() - std::chrono::seconds(1);
        for (int64_t i = 0; i < timers; ++i) {
            ts.emplace_back(io, base + std::chrono::nanoseconds(i));
            ts.back().async_wait([&fired](const boost::system::error_code&) { ++fired; });
        }
        io.restart();
        io.run();
    }
    benchmark::DoNotOptimize(fired);
    state.SetItemsProcessed(state.iterations() * timers);
}

BENCHMARK(ours_fill);
BENCHMARK(peer_fill);
BENCHMARK(ours_bind_chain)->Unit(benchmark::kMillisecond);
BENCHMARK(peer_bind_chain)->Unit(benchmark::kMillisecond);
BENCHMARK(ours_clock_events)->Unit(benchmark::kMillisecond);
BENCHMARK(peer_clock_events)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    nimbic::init();
    return bench::run_with_ratios(argc, argv,
                                  {{"ivar_fill_callback", "ours_fill", "peer_fill"},
                                   {"bind_chain_1e6", "ours_bind_chain", "peer_bind_chain"},
                                   {"clock_events_1e5", "ours_clock_events", "peer_clock_events"}});
}
