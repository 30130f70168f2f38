// Pipes against a channel library doing the same hand-off on one thread: a producer writes 10^6
// values, stopping whenever the buffer holds more than the size budget until the consumer has
// drained it; the consumer sums what it takes. Ours is a pipe read by
// `Pipe.iter_without_pushback` and written with `Pipe.write`, waiting on its pushback. The peer
// is a bounded fiber channel between two fibers; its capacity is a power of two, the smallest
// holding more than the budget. A std::deque of std::function callbacks run in a loop is kept
// as a lower bound.

#include <bit>
#include <cstdint>
#include <deque>
#include <functional>

#include <benchmark/benchmark.h>
#include <boost/fiber/buffered_channel.hpp>
#include <boost/fiber/fiber.hpp>

#include "bench/ratio_reporter.hpp"
#include "concurrency/kernel/core/scheduler.hpp"
#include "concurrency/kernel/init.hpp"
#include "concurrency/kernel/pipes/pipe_fold.hpp"

namespace {

using namespace nimbic;
using plinth::unit;

constexpr int64_t values = 1'000'000;

struct producer {
    Pipe::Writer::t<int64_t> w;
    int64_t next = 0;
    void produce() {
        while (next < values) {
            Deferred::t<unit> pushback = Pipe::write(w, next++);
            if (!Deferred::is_determined(pushback)) {
                Deferred::upon(pushback, [this](const unit&) { produce(); });
                return;
            }
        }
        Pipe::close(w);
    }
};

void ours(benchmark::State& state) {
    int64_t budget = state.range(0);
    int64_t sum = 0;
    for (auto _ : state) {
        auto [r, w] = Pipe::create<int64_t>();
        Pipe::set_size_budget(w, budget);
        Deferred::t<unit> done = Pipe::iter_without_pushback(r, [&sum](int64_t v) { sum += v; });
        producer p{w};
        p.produce();
        Scheduler::run_cycles_until_no_jobs_remain();
        benchmark::DoNotOptimize(Deferred::is_determined(done));
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * values);
}

void peer(benchmark::State& state) {
    // A channel of capacity n holds n - 1 values; ours holds one more than its budget.
    const size_t capacity = std::bit_ceil(static_cast<size_t>(state.range(0)) + 2);
    int64_t sum = 0;
    for (auto _ : state) {
        boost::fibers::buffered_channel<int64_t> channel(capacity);
        boost::fibers::fiber producer([&channel] {
            for (int64_t v = 0; v < values; ++v) {
                channel.push(v);
            }
            channel.close();
        });
        boost::fibers::fiber consumer([&channel, &sum] {
            int64_t v = 0;
            while (channel.pop(v) == boost::fibers::channel_op_status::success) {
                sum += v;
            }
        });
        producer.join();
        consumer.join();
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * values);
}

void loop(benchmark::State& state) {
    size_t budget = static_cast<size_t>(state.range(0));
    int64_t sum = 0;
    for (auto _ : state) {
        std::deque<std::function<void()>> ready;
        std::deque<int64_t> buffer;
        int64_t next = 0;
        bool consumer_posted = false;
        bool producer_waiting = false;
        std::function<void()> consume;
        std::function<void()> produce = [&] {
            while (next < values) {
                buffer.push_back(next++);
                if (!consumer_posted) {
                    consumer_posted = true;
                    ready.push_back(consume);
                }
                if (buffer.size() > budget) {
                    producer_waiting = true;
                    return;
                }
            }
        };
        consume = [&] {
            consumer_posted = false;
            while (!buffer.empty()) {
                sum += buffer.front();
                buffer.pop_front();
            }
            if (producer_waiting) {
                producer_waiting = false;
                ready.push_back(produce);
            }
        };
        produce();
        while (!ready.empty()) {
            std::function<void()> f = std::move(ready.front());
            ready.pop_front();
            f();
        }
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * values);
}

BENCHMARK(ours)->Arg(0)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(peer)->Arg(0)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(loop)->Arg(0)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    nimbic::init();
    return bench::run_with_ratios(argc, argv,
                                  {{"pipe_1e6_budget_0", "ours/0", "peer/0"},
                                   {"pipe_1e6_budget_1000", "ours/1000", "peer/1000"},
                                   {"pipe_1e6_budget_0_vs_loop", "ours/0", "loop/0"},
                                   {"pipe_1e6_budget_1000_vs_loop", "ours/1000", "loop/1000"}});
}
