// Running statistics against Boost.Accumulators: 10^7 weighted samples into weighted mean,
// variance, minimum and maximum, both sides in the same run.

#include <cstdint>
#include <vector>

#include <benchmark/benchmark.h>
#include <boost/accumulators/accumulators.hpp>
#include <boost/accumulators/statistics/max.hpp>
#include <boost/accumulators/statistics/min.hpp>
#include <boost/accumulators/statistics/stats.hpp>
#include <boost/accumulators/statistics/weighted_mean.hpp>
#include <boost/accumulators/statistics/weighted_variance.hpp>

#include "base/plinth/lib/lists/plinth_random.hpp"
#include "bench/ratio_reporter.hpp"
#include "domain/estimate/rstats.hpp"
#include "domain/init.hpp"

namespace {

constexpr int64_t sample_count = 10000000;

struct samples {
    std::vector<double> xs;
    std::vector<double> ws;
};

const samples& inputs() {
    static const samples s = [] {
        plinth::Plinth_random::State::t rng = plinth::Plinth_random::State::make({2024});
        samples out;
        out.xs.reserve(sample_count);
        out.ws.reserve(sample_count);
        for (int64_t i = 0; i < sample_count; ++i) {
            out.xs.push_back(1000.0 + plinth::Plinth_random::State::float_(rng, 10.0));
            out.ws.push_back(0.5 + plinth::Plinth_random::State::float_(rng, 1.0));
        }
        return out;
    }();
    return s;
}

struct ours {
    static void run(const samples& s) {
        namespace Rstats = tolvar::Rstats;
        Rstats::t<Rstats::read_write> r = Rstats::create<Rstats::read_write>();
        for (size_t i = 0; i < s.xs.size(); ++i) {
            Rstats::update_in_place(r, s.xs[i], {.weight = s.ws[i], .decay = std::nullopt});
        }
        benchmark::DoNotOptimize(Rstats::mean(r));
        benchmark::DoNotOptimize(Rstats::var(r));
        benchmark::DoNotOptimize(Rstats::min(r));
        benchmark::DoNotOptimize(Rstats::max(r));
    }
};

struct peer {
    static void run(const samples& s) {
        namespace acc = boost::accumulators;
        acc::accumulator_set<double,
                             acc::stats<acc::tag::weighted_mean, acc::tag::weighted_variance,
                                        acc::tag::min, acc::tag::max>,
                             double>
            a;
        for (size_t i = 0; i < s.xs.size(); ++i) {
            a(s.xs[i], acc::weight = s.ws[i]);
        }
        benchmark::DoNotOptimize(acc::weighted_mean(a));
        benchmark::DoNotOptimize(acc::weighted_variance(a));
        benchmark::DoNotOptimize(acc::min(a));
        benchmark::DoNotOptimize(acc::max(a));
    }
};

template <typename Impl>
void BM_weighted_update_10000000(benchmark::State& state) {
    const samples& s = inputs();
    for (auto _ : state) {
        Impl::run(s);
    }
    state.SetItemsProcessed(state.iterations() * sample_count);
}

BENCHMARK_TEMPLATE(BM_weighted_update_10000000, ours)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_weighted_update_10000000, peer)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    tolvar::init();
    return bench::run_with_ratios(argc, argv,
                                  {{"rstats_weighted_update", "BM_weighted_update_10000000<ours>",
                                    "BM_weighted_update_10000000<peer>"}});
}
