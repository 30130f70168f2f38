// Lazy sequences against the same work done eagerly by a hand-written loop, a lower bound (the
// standard views are stacked at compile time, so a loop cannot stack 100,000 of them): 100,000
// maps stacked one on another over three elements, built and read; a fold over 100,000
// elements through 80 stacked maps; a fold over 10^6 generated elements. The loop applies as
// many standard function objects.

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include <benchmark/benchmark.h>

#include "base/plinth/extended/lib/containers/lazy_sequence.hpp"
#include "base/plinth/extended/lib/init.hpp"
#include "bench/ratio_reporter.hpp"

namespace {

namespace Ls = plinth_extended::Lazy_sequence;

int64_t add_one(int64_t x) {
    return x + 1;
}

struct ours {
    // The sum of `xs` read through `k` maps stacked one on another.
    static int64_t maps(const std::vector<int64_t>& xs, int64_t k) {
        Ls::t<int64_t> s = Ls::of_list(xs);
        for (int64_t i = 0; i < k; ++i) {
            s = Ls::map(s, add_one);
        }
        return Ls::fold(s, int64_t{0}, [](int64_t a, int64_t x) { return a + x; });
    }
    // The sum of 0 .. n - 1 read through `k` maps.
    static int64_t generated(int64_t n, int64_t k) {
        Ls::t<int64_t> s =
            Ls::init([n](int64_t i) { return i < n ? std::optional<int64_t>(i) : std::nullopt; });
        for (int64_t i = 0; i < k; ++i) {
            s = Ls::map(s, add_one);
        }
        return Ls::fold(s, int64_t{0}, [](int64_t a, int64_t x) { return a + x; });
    }
};

struct peer {
    static std::vector<std::function<int64_t(int64_t)>> stack(int64_t k) {
        return std::vector<std::function<int64_t(int64_t)>>(static_cast<size_t>(k), add_one);
    }
    static int64_t maps(const std::vector<int64_t>& xs, int64_t k) {
        const auto fs = stack(k);
        int64_t sum = 0;
        for (int64_t x : xs) {
            for (const auto& f : fs) {
                x = f(x);
            }
            sum += x;
        }
        return sum;
    }
    static int64_t generated(int64_t n, int64_t k) {
        const auto fs = stack(k);
        std::function<std::optional<int64_t>(int64_t)> gen = [n](int64_t i) {
            return i < n ? std::optional<int64_t>(i) : std::nullopt;
        };
        int64_t sum = 0;
        for (int64_t i = 0;; ++i) {
            std::optional<int64_t> x = gen(i);
            if (!x.has_value()) {
                return sum;
            }
            for (const auto& f : fs) {
                *x = f(*x);
            }
            sum += *x;
        }
    }
};

template <typename Impl>
void BM_maps_100000(benchmark::State& state) {
    const std::vector<int64_t> xs = {1, 2, 3};
    for (auto _ : state) {
        benchmark::DoNotOptimize(Impl::maps(xs, 100'000));
    }
    state.SetItemsProcessed(state.iterations() * 3 * 100'000);
}

template <typename Impl>
void BM_fold_maps80_100000(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(Impl::generated(100'000, 80));
    }
    state.SetItemsProcessed(state.iterations() * 100'000 * 80);
}

template <typename Impl>
void BM_fold_1000000(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(Impl::generated(1'000'000, 0));
    }
    state.SetItemsProcessed(state.iterations() * 1'000'000);
}

BENCHMARK_TEMPLATE(BM_maps_100000, ours)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_maps_100000, peer)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_fold_maps80_100000, ours)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_fold_maps80_100000, peer)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_fold_1000000, ours)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_fold_1000000, peer)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // The allocator policy of the program, as the sequences run under it.
    plinth_extended::init();
    return bench::run_with_ratios(
        argc, argv,
        {{"lazy_sequence_maps_100000_vs_loop", "BM_maps_100000<ours>", "BM_maps_100000<peer>"},
         {"lazy_sequence_fold_maps80_100000_vs_loop", "BM_fold_maps80_100000<ours>",
          "BM_fold_maps80_100000<peer>"},
         {"lazy_sequence_fold_1000000_vs_loop", "BM_fold_1000000<ours>", "BM_fold_1000000<peer>"}});
}
