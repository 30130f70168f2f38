// Pipes against a std::deque with a callback loop doing the same hand-off on one thread: a
// producer writes 10^6 values, stopping whenever the buffer holds more than the size budget
// until the consumer has drained it; the consumer sums what it takes. Ours is a pipe read by
// `Pipe.iter_without_pushback` and written with `Pipe.write`, waiting on its pushback; the
// peer posts std::function callbacks to a std::deque run in a loop.

#include <cstdint>
#include <deque>
#include <functional>

#include <benchmark/benchmark.h>

#include "bench/ratio_reporter.hpp"
#include "concurrency/kernel/init.hpp"
#include "concurrency/kernel/pipe_fold.hpp"
#include "concurrency/kernel/scheduler.hpp"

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

}  // namespace

int main(int argc, char** argv) {
    nimbic::init();
    return bench::run_with_ratios(argc, argv,
                                  {{"pipe_1e6_budget_0", "ours/0", "peer/0"},
                                   {"pipe_1e6_budget_1000", "ours/1000", "peer/1000"}});
}
