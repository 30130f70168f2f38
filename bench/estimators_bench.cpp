// Running statistics against Boost.Accumulators: 10^7 weighted samples into weighted mean,
// variance, minimum and maximum, both sides in the same run. Summary statistics: 10^6 samples
// into count, mean, deviation, extremes, the last sample and five percentiles, against count,
// mean, variance, min, max and P-square quantiles. The time-weighted average: 10^6 updates at
// irregular times, each weighted by the interval before it, against a weighted mean whose
// weights are those intervals under the same exponential decay.

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

#include <benchmark/benchmark.h>
#include <boost/accumulators/accumulators.hpp>
#include <boost/accumulators/statistics/count.hpp>
#include <boost/accumulators/statistics/extended_p_square.hpp>
#include <boost/accumulators/statistics/max.hpp>
#include <boost/accumulators/statistics/mean.hpp>
#include <boost/accumulators/statistics/min.hpp>
#include <boost/accumulators/statistics/stats.hpp>
#include <boost/accumulators/statistics/variance.hpp>
#include <boost/accumulators/statistics/weighted_mean.hpp>
#include <boost/accumulators/statistics/weighted_variance.hpp>

#include "base/plinth/lib/lists/plinth_random.hpp"
#include "bench/ratio_reporter.hpp"
#include "domain/estimate/rstats.hpp"
#include "domain/estimate/summary_stats.hpp"
#include "domain/estimate/time_ewma.hpp"
#include "domain/init.hpp"

namespace {

// Sizes both input arrays and, in the weighted benchmark, the item count, so the reported rate is
// per sample.
constexpr int64_t sample_count = 10000000;

// Parallel arrays: ws[i] is the weight of xs[i]. The time-weighted benchmark reuses ws as the gaps
// between updates.
struct samples {
    std::vector<double> xs;
    std::vector<double> ws;
};

// Built on the first call and shared by reference afterwards. The fixed seed gives both sides, and
// each run, the same data.
const samples& inputs() {
    static const samples s = [] {
        plinth::Plinth_random::State::t rng = plinth::Plinth_random::State::make({2024});
        samples out;
        out.xs.reserve(sample_count);
        out.ws.reserve(sample_count);
        for (int64_t i = 0; i < sample_count; ++i) {
            // One generator feeds both arrays in turn, so swapping or adding a draw changes all
            // the values after it.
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
        // A fresh accumulator for each run, so no iteration starts from the totals of the one
        // before.
        Rstats::t<Rstats::read_write> r = Rstats::create<Rstats::read_write>();
        for (size_t i = 0; i < s.xs.size(); ++i) {
            // No decay is passed, since the peer's accumulators have none and the two would
            // otherwise compute different statistics.
            Rstats::update_in_place(r, s.xs[i], {.weight = s.ws[i], .decay = std::nullopt});
        }
        // Reading the results is part of the timed work on both sides, and keeps the updates from
        // being optimised away.
        benchmark::DoNotOptimize(Rstats::mean(r));
        benchmark::DoNotOptimize(Rstats::var(r));
        benchmark::DoNotOptimize(Rstats::min(r));
        benchmark::DoNotOptimize(Rstats::max(r));
    }
};

struct peer {
    static void run(const samples& s) {
        namespace acc = boost::accumulators;
        // The last template argument, double, is the type of the weights, which the weighted
        // features need.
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
    // Fetched before the loop so that generating ten million samples is never timed.
    const samples& s = inputs();
    for (auto _ : state) {
        Impl::run(s);
    }
    state.SetItemsProcessed(state.iterations() * sample_count);
}

BENCHMARK_TEMPLATE(BM_weighted_update_10000000, ours)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_weighted_update_10000000, peer)->Unit(benchmark::kMillisecond);

// ---- summary statistics ----

constexpr int64_t summary_count = 1000000;
// The order is a contract: percentiles[k] holds the estimate for entry k on both sides, and agree
// compares them by index.
constexpr std::array<double, 5> summary_probabilities = {0.05, 0.25, 0.5, 0.75, 0.95};

// The common result shape of both sides, which lets agree compare them field by field.
struct summary {
    int64_t samples = 0;
    double mean = 0, stdev = 0, max = 0, min = 0, last = 0;
    std::array<double, 5> percentiles{};
};

summary summary_ours() {
    namespace Summary_stats = tolvar::Summary_stats;
    const samples& in = inputs();
    Summary_stats::t s = Summary_stats::create();
    for (int64_t i = 0; i < summary_count; ++i) {
        // Takes the first 10^6 of the shared 10^7 values and leaves their weights unused.
        Summary_stats::add_sample(s, in.xs[i]);
    }
    const Summary_stats::Summary::t r = Summary_stats::Summary::create(s);
    // The dereferences rely on samples having been added, which the loop above ensures. The
    // percentiles are listed by hand in the order of summary_probabilities.
    return {r.samples,
            r.mean,
            r.stdev,
            r.max,
            r.min,
            *Summary_stats::last(s),
            {*r.fifth_percentile, *r.twenty_fifth_percentile, *r.median,
             *r.seventy_fifth_percentile, *r.ninety_fifth_percentile}};
}

// The deviation is the sample one, as ours gives.
summary summary_peer() {
    namespace acc = boost::accumulators;
    const samples& in = inputs();
    // No weight type here, so each sample counts once.
    acc::accumulator_set<double,
                         acc::stats<acc::tag::count, acc::tag::mean, acc::tag::variance,
                                    acc::tag::min, acc::tag::max, acc::tag::extended_p_square>>
        a(acc::extended_p_square_probabilities = summary_probabilities);
    // The accumulator set is given no feature for the last sample, so the loop tracks it.
    double last = 0;
    for (int64_t i = 0; i < summary_count; ++i) {
        a(in.xs[i]);
        last = in.xs[i];
    }
    summary r;
    r.samples = static_cast<int64_t>(acc::count(a));
    const double n = static_cast<double>(r.samples);
    r.mean = acc::mean(a);
    // Boost's variance divides by n, so n / (n - 1) turns it into the sample variance before the
    // root. For 1, 2, 3 it gives 2/3, and 2/3 * 3/2 = 1. This needs n above 1.
    r.stdev = std::sqrt(acc::variance(a) * (n / (n - 1.0)));
    r.max = acc::max(a);
    r.min = acc::min(a);
    r.last = last;
    for (size_t k = 0; k < summary_probabilities.size(); ++k) {
        r.percentiles[k] = acc::extended_p_square(a)[k];
    }
    return r;
}

// The function is a template argument, so each instance has its callee fixed at compile time.
template <summary (*Summarise)()>
void BM_summary_1000000(benchmark::State& state) {
    // The inputs are not fetched ahead of this loop: agree has already built them by the time main
    // starts the benchmarks.
    for (auto _ : state) {
        benchmark::DoNotOptimize(Summarise());
    }
    state.SetItemsProcessed(state.iterations() * summary_count);
}

// This name replaces the generated one and must match the string given to run_with_ratios in main.
BENCHMARK(BM_summary_1000000<summary_ours>)
    ->Name("summary_1000000/ours")
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_summary_1000000<summary_peer>)
    ->Name("summary_1000000/peer")
    ->Unit(benchmark::kMillisecond);

// ---- time-weighted average ----

constexpr int64_t update_count = 1000000;
// Long against the 10^6 s the updates span, so every interval keeps some weight.
constexpr double halflife = 1e5;

// Update times an irregular 0.5 s to 1.5 s apart.
const std::vector<double>& update_times() {
    static const std::vector<double> ts = [] {
        const samples& in = inputs();
        std::vector<double> out;
        out.reserve(update_count);
        double t = 1.7e9;
        for (int64_t i = 0; i < update_count; ++i) {
            // The gap is added before the time is stored, so ts[i] - ts[i - 1] is ws[i] up to
            // rounding. Near 1.7e9 adjacent doubles lie about 2.4e-7 apart, which is why the peer
            // takes its intervals from the stored times and not from ws.
            t += in.ws[i];
            out.push_back(t);
        }
        return out;
    }();
    return ts;
}

double time_weighted_ours() {
    namespace Time_ewma = tolvar::Time_ewma;
    const samples& in = inputs();
    const std::vector<double>& ts = update_times();
    // Back_fill is the mode the peer reproduces: a value is weighted by the interval that ends at
    // its update.
    Time_ewma::Float::t a = Time_ewma::Float::create_exn(Time_ewma::Float::Config::create(
        halflife, tolvar::Time_ewma_intf::weighting_mode::Back_fill));
    for (int64_t i = 0; i < update_count; ++i) {
        Time_ewma::Float::update_exn(a, ts[i], in.xs[i]);
    }
    // Read at the time of the last update, so no further interval comes into play; the peer has no
    // notion of a read time.
    return Time_ewma::Float::get_exn(a, ts.back());
}

// The weight of the interval before an update, 1 - 2^(-interval / halflife), is scaled by
// 2^(t / halflife) so that earlier weights need no decaying: the mean is the same. The first
// update has no interval before it and weighs 1, as in ours.
double time_weighted_peer() {
    namespace acc = boost::accumulators;
    const samples& in = inputs();
    const std::vector<double>& ts = update_times();
    acc::accumulator_set<double, acc::stats<acc::tag::weighted_mean>, double> a;
    a(in.xs[0], acc::weight = 1.0);
    double growth = 1.0;
    for (int64_t i = 1; i < update_count; ++i) {
        const double d = std::pow(0.5, (ts[i] - ts[i - 1]) / halflife);
        // Growth must take in the current interval before it is used. Each weight is then the rise
        // in growth, so with the first weight of 1 the weights add up to growth itself. The times
        // span about 10^6 s, or ten half-lives, so it ends near 2^10 = 1024, far from overflow,
        // and the first sample keeps about 1/1024 of the total.
        growth /= d;
        a(in.xs[i], acc::weight = (1.0 - d) * growth);
    }
    return acc::weighted_mean(a);
}

template <double (*Average)()>
void BM_time_weighted_1000000(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(Average());
    }
    state.SetItemsProcessed(state.iterations() * update_count);
}

BENCHMARK(BM_time_weighted_1000000<time_weighted_ours>)
    ->Name("time_weighted_1000000/ours")
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_time_weighted_1000000<time_weighted_peer>)
    ->Name("time_weighted_1000000/peer")
    ->Unit(benchmark::kMillisecond);

// Moments, extremes and averages agree up to rounding; the percentiles are two estimates (a
// reservoir of 10^4 against P-square) of values spread over 10, so about 0.05 apart.
bool agree() {
    const summary o = summary_ours();
    const summary p = summary_peer();
    const auto near = [](double a, double b, double tolerance) {
        // Relative for values above 1 in size, absolute below: a mean near 1005 at 1e-9 may differ
        // by about 1e-6. A tolerance of 0 demands equality, and a NaN on either side fails the
        // test.
        return std::abs(a - b) <= tolerance * std::max(1.0, std::abs(b));
    };
    struct check {
        const char* what;
        double ours, peer, tolerance;
    };
    // Extremes, last and count are picked or counted rather than computed, so they must match
    // exactly; the others allow for rounding.
    std::vector<check> checks = {
        {"samples", static_cast<double>(o.samples), static_cast<double>(p.samples), 0.0},
        {"mean", o.mean, p.mean, 1e-9},
        {"stdev", o.stdev, p.stdev, 1e-9},
        {"max", o.max, p.max, 0.0},
        {"min", o.min, p.min, 0.0},
        {"last", o.last, p.last, 0.0},
        {"time-weighted average", time_weighted_ours(), time_weighted_peer(), 1e-9}};
    for (size_t k = 0; k < summary_probabilities.size(); ++k) {
        // Relative to values near 1000, 5e-4 allows a gap of about 0.5.
        checks.push_back({"percentile", o.percentiles[k], p.percentiles[k], 5e-4});
    }
    bool ok = true;
    for (const check& c : checks) {
        // Carries on after a mismatch, so one run reports all that differ.
        if (!near(c.ours, c.peer, c.tolerance)) {
            std::fprintf(stderr, "%s: ours %.17g, the peer's %.17g\n", c.what, c.ours, c.peer);
            ok = false;
        }
    }
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    tolvar::init();
    // Timings mean little if the two sides compute different things, so a disagreement ends the
    // program before any benchmark runs. The call also builds the shared inputs and update times.
    if (!agree()) {
        return 1;
    }
    return bench::run_with_ratios(
        argc, argv,
        {{"rstats_weighted_update", "BM_weighted_update_10000000<ours>",
          "BM_weighted_update_10000000<peer>"},
         {"summary_stats", "summary_1000000/ours", "summary_1000000/peer"},
         {"time_weighted_average", "time_weighted_1000000/ours", "time_weighted_1000000/peer"}});
}
