// The median of a sample set, kept by the order statistics: 10^4 values all kept (exact), against
// std::nth_element on a copy, with Boost.Accumulators' P-square estimate as a second line; and
// 10^6 values through a reservoir of 10^4 (approximate), against P-square over the same stream,
// with nth_element on a copy of the whole stream (exact) as a second line.

#include "domain/estimate/order_stats.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <benchmark/benchmark.h>
#include <boost/accumulators/accumulators.hpp>
#include <boost/accumulators/statistics/p_square_quantile.hpp>
#include <boost/accumulators/statistics/stats.hpp>

#include "base/plinth/lib/lists/plinth_random.hpp"
#include "bench/ratio_reporter.hpp"
#include "domain/init.hpp"

namespace {

constexpr int64_t kept = 10000;
constexpr int64_t stream_length = 1000000;

// Uniform in [1000, 1010); the first `kept` are the exact set.
const std::vector<double>& values() {
    static const std::vector<double> xs = [] {
        plinth::Plinth_random::State::t rng = plinth::Plinth_random::State::make({2024});
        std::vector<double> out;
        out.reserve(stream_length);
        for (int64_t i = 0; i < stream_length; ++i) {
            out.push_back(1000.0 + plinth::Plinth_random::State::float_(rng, 10.0));
        }
        return out;
    }();
    return xs;
}

double ours(int64_t n) {
    namespace Order_stats = tolvar::Order_stats;
    Order_stats::t o = Order_stats::create({.num_samples_to_keep = kept});
    const std::vector<double>& xs = values();
    for (int64_t i = 0; i < n; ++i) {
        Order_stats::add(o, xs[i]);
    }
    return Order_stats::median(o).ok_value();
}

// The value of the rank the order statistics give the median: floor(m / 2).
double nth_element(int64_t n) {
    const std::vector<double>& xs = values();
    std::vector<double> c(xs.begin(), xs.begin() + n);
    const auto mid = c.begin() + n / 2;
    std::nth_element(c.begin(), mid, c.end());
    return *mid;
}

double p_square(int64_t n) {
    namespace acc = boost::accumulators;
    acc::accumulator_set<double, acc::stats<acc::tag::p_square_quantile>> a(
        acc::quantile_probability = 0.5);
    const std::vector<double>& xs = values();
    for (int64_t i = 0; i < n; ++i) {
        a(xs[i]);
    }
    return acc::p_square_quantile(a);
}

template <double (*Median)(int64_t), int64_t N>
void BM_median(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(Median(N));
    }
    state.SetItemsProcessed(state.iterations() * N);
}

BENCHMARK(BM_median<ours, kept>)->Name("median_10000/ours")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_median<nth_element, kept>)
    ->Name("median_10000/nth_element")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_median<p_square, kept>)->Name("median_10000/p_square")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_median<ours, stream_length>)
    ->Name("median_stream_1000000/ours")
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_median<p_square, stream_length>)
    ->Name("median_stream_1000000/p_square")
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_median<nth_element, stream_length>)
    ->Name("median_stream_1000000/nth_element")
    ->Unit(benchmark::kMillisecond);

// The exact medians must agree; the estimates must be near the exact one (the values spread
// over 10, so a reservoir of 10^4 is off by about 0.05).
bool agree() {
    const double exact = nth_element(kept);
    const double whole = nth_element(stream_length);
    const struct {
        const char* what;
        double got, want, tolerance;
    } checks[] = {{"exact median", ours(kept), exact, 0.0},
                  {"P-square median", p_square(kept), exact, 0.5},
                  {"reservoir median", ours(stream_length), whole, 0.5},
                  {"P-square stream median", p_square(stream_length), whole, 0.5}};
    bool ok = true;
    for (const auto& c : checks) {
        if (!(std::abs(c.got - c.want) <= c.tolerance)) {
            std::fprintf(stderr, "%s: %.17g, the exact one %.17g\n", c.what, c.got, c.want);
            ok = false;
        }
    }
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    tolvar::init();
    if (!agree()) {
        return 1;
    }
    return bench::run_with_ratios(
        argc, argv,
        {{"order_stats_median", "median_10000/ours", "median_10000/nth_element"},
         {"order_stats_median_vs_p_square", "median_10000/ours", "median_10000/p_square"},
         {"order_stats_stream_median", "median_stream_1000000/ours",
          "median_stream_1000000/p_square"},
         {"order_stats_stream_median_vs_nth_element", "median_stream_1000000/ours",
          "median_stream_1000000/nth_element"}});
}
