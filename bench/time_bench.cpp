// Local-time breakdown and time printing against the C library's localtime_r and strftime on
// the same instants and the same zone, and the clock read against clock_gettime.

#include "base/plinth/lib/time/time.hpp"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "base/plinth/lib/init.hpp"
#include "bench/ratio_reporter.hpp"

namespace {

using namespace plinth;

// Instants in each input set, and the multiplier for the items count of the breakdown and printing
// runs.
constexpr size_t count = 4096;

// Instants spread over 1970..2037 (every breakdown a new day) or within one day.
const std::vector<double>& spread() {
    static const std::vector<double> v = [] {
        // A fixed seed gives both sides the same instants on every run.
        std::mt19937_64 rng(7);
        std::vector<double> r;
        for (size_t i = 0; i < count; ++i) {
            // The quarter second is exact in binary, so it prints as .250000 without rounding
            // noise.
            r.push_back(static_cast<double>(rng() % 2'100'000'000) + 0.25);
        }
        return r;
    }();
    return v;
}

const std::vector<double>& same_day() {
    static const std::vector<double> v = [] {
        std::vector<double> r;
        for (size_t i = 0; i < count; ++i) {
            // Steps of 10.5 seconds cover 42,997.5 seconds in all, and every other instant has a
            // half-second fraction.
            r.push_back(1'334'000'000.0 + static_cast<double>(i) * 10.5);
        }
        return r;
    }();
    return v;
}

// Looks the zone up once and keeps it, so the lookup is not repeated for each conversion.
const Zone::t& nyc() {
    static const Zone::t z = Zone::find_exn("America/New_York");
    return z;
}

struct ours {
    static int64_t breakdown(double t) {
        auto [date, ofday] = Time::to_date_ofday(t, nyc());
        // Adding the two parts makes both of them needed, so neither can be dropped as unused. The
        // sum differs from the peer's, and the two are not compared.
        return date.d + static_cast<int64_t>(ofday);
    }
    static std::string print(double t) { return Time::to_string_abs(t, nyc()); }
    static double now() { return Time::now(); }
};

// Converts in the process's zone, so main has to set TZ before these functions run.
struct peer {
    static int64_t breakdown(double t) {
        // A plain cast rounds towards zero; floor keeps an instant before 1970 in its own second,
        // so -0.5 becomes -1 and not 0.
        time_t s = static_cast<time_t>(std::floor(t));
        std::tm tm{};
        localtime_r(&s, &tm);
        return tm.tm_mday + tm.tm_hour * 3600 + tm.tm_min * 60 + tm.tm_sec;
    }
    static std::string print(double t) {
        double whole = std::floor(t);
        time_t s = static_cast<time_t>(whole);
        std::tm tm{};
        localtime_r(&s, &tm);
        char buf[64];
        size_t n = std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
        char frac[32];
        long off = tm.tm_gmtoff;
        // The sign is printed apart from the magnitude so that hours and minutes stay positive: an
        // offset of -14,400 gives -04:00. The fraction is cut to microseconds, not rounded.
        std::snprintf(frac, sizeof frac, ".%06d%c%02ld:%02ld", static_cast<int>((t - whole) * 1e6),
                      off < 0 ? '-' : '+', std::labs(off) / 3600, std::labs(off) / 60 % 60);
        return std::string(buf, n) + frac;
    }
    static double now() {
        timespec ts{};
        clock_gettime(CLOCK_REALTIME, &ts);
        return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
    }
};

// Impl supplies static functions only, so both sides run through the same loop and differ just in
// the call measured.
template <typename Impl>
void BM_breakdown_spread(benchmark::State& state) {
    for (auto _ : state) {
        for (double t : spread()) {
            benchmark::DoNotOptimize(Impl::breakdown(t));
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(count));
}

template <typename Impl>
void BM_breakdown_same_day(benchmark::State& state) {
    for (auto _ : state) {
        for (double t : same_day()) {
            benchmark::DoNotOptimize(Impl::breakdown(t));
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(count));
}

template <typename Impl>
void BM_print_same_day(benchmark::State& state) {
    for (auto _ : state) {
        for (double t : same_day()) {
            benchmark::DoNotOptimize(Impl::print(t));
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(count));
}

template <typename Impl>
void BM_now(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(Impl::now());
    }
    state.SetItemsProcessed(state.iterations());
}

// The type argument becomes part of the registered name, as in BM_breakdown_spread<ours>, and the
// pairs in main repeat these names.
BENCHMARK_TEMPLATE(BM_breakdown_spread, ours);
BENCHMARK_TEMPLATE(BM_breakdown_spread, peer);
BENCHMARK_TEMPLATE(BM_breakdown_same_day, ours);
BENCHMARK_TEMPLATE(BM_breakdown_same_day, peer);
BENCHMARK_TEMPLATE(BM_print_same_day, ours);
BENCHMARK_TEMPLATE(BM_print_same_day, peer);
BENCHMARK_TEMPLATE(BM_now, ours);
BENCHMARK_TEMPLATE(BM_now, peer);

}  // namespace

int main(int argc, char** argv) {
    plinth::init();
    // Both sides convert in New York.
    setenv("TZ", "America/New_York", 1);
    // localtime_r is not required to read TZ itself, so the change has to be loaded here.
    tzset();
    return bench::run_with_ratios(
        argc, argv,
        {{"time_breakdown_spread", "BM_breakdown_spread<ours>", "BM_breakdown_spread<peer>"},
         {"time_breakdown_same_day", "BM_breakdown_same_day<ours>", "BM_breakdown_same_day<peer>"},
         {"time_print_same_day", "BM_print_same_day<ours>", "BM_print_same_day<peer>"},
         {"time_now", "BM_now<ours>", "BM_now<peer>"}});
}
