// Persistent maps against the standard ordered map, 10^6 integer keys in random order:
// building by insertion, lookups of present keys and of absent ones, an in-order fold and
// removing every key.

#include <algorithm>
#include <cstdint>
#include <map>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>

#include "base/plinth/lib/containers/map.hpp"
#include "bench/ratio_reporter.hpp"

namespace {

// Times a persistent map and std::map at the same jobs, in pairs of functions that take their keys
// from one shared, shuffled vector. One function of a pair starts from build_ours and the other
// from build_std; both store a key as its own value, so the two maps hold the same contents.
// Results go to DoNotOptimize so that the compiler cannot drop the loops. main lists the
// registered names in pairs for the ratio runner, so a benchmark renamed here has to be renamed
// there too.
constexpr int64_t n = 1'000'000;

// Describes the key type to Comparator::Make. The order comes from two comparisons instead of a
// subtraction, which could overflow for keys of opposite sign. The two Sexp conversions ignore
// their argument, so a key does not survive a trip through them.
struct Int_desc {
    using t = int64_t;
    static int compare(const t& a, const t& b) { return a < b ? -1 : a > b ? 1 : 0; }
    static parenlib::Sexp::t sexp_of_t(const t&) { return parenlib::Sexp::atom(""); }
    static t t_of_sexp(const parenlib::Sexp::t&) { return 0; }
};
using Int = plinth::Comparator::Make<Int_desc>;
using Map = plinth::Plinth_map::t<int64_t, int64_t, Int>;

// Filled on the first call and returned by reference afterwards, so the callers share one vector
// in one order.
const std::vector<int64_t>& keys() {
    static const std::vector<int64_t> k = [] {
        std::vector<int64_t> v(n);
        for (int64_t i = 0; i < n; ++i) {
            // Multiples of 7 run from 0 to 6,999,993 and leave gaps for the miss benchmarks to
            // probe.
            v[i] = i * 7;
        }
        // The fixed seed repeats the same order from run to run with a given standard library.
        std::shuffle(v.begin(), v.end(), std::mt19937_64(42));
        return v;
    }();
    return k;
}

Map build_ours() {
    Map m = plinth::Plinth_map::empty<int64_t, int64_t>(Int::comparator());
    for (int64_t k : keys()) {
        // add returns the new map, so the result has to be assigned back to m.
        m = plinth::Plinth_map::add(m, k, k);
    }
    return m;
}
std::map<int64_t, int64_t> build_std() {
    std::map<int64_t, int64_t> m;
    for (int64_t k : keys()) {
        // emplace would keep the old value of a repeated key, but the keys are distinct, so the
        // map ends with n entries.
        m.emplace(k, k);
    }
    return m;
}

void maps_insert_ours(benchmark::State& state) {
    for (auto _ : state) {
        // The map is also destroyed at the end of the loop body, so freeing it counts in the time,
        // here and in the std version.
        Map m = build_ours();
        benchmark::DoNotOptimize(m);
    }
    state.SetItemsProcessed(state.iterations() * n);
}
void maps_insert_std(benchmark::State& state) {
    for (auto _ : state) {
        auto m = build_std();
        benchmark::DoNotOptimize(m);
    }
    state.SetItemsProcessed(state.iterations() * n);
}

void maps_find_ours(benchmark::State& state) {
    Map m = build_ours();
    for (auto _ : state) {
        int64_t sum = 0;
        for (int64_t k : keys()) {
            // Dereferenced without a check, since m was built from these same keys.
            sum += *plinth::Plinth_map::find(m, k);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * n);
}
void maps_find_std(benchmark::State& state) {
    auto m = build_std();
    for (auto _ : state) {
        int64_t sum = 0;
        for (int64_t k : keys()) {
            sum += m.find(k)->second;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * n);
}

// The keys are multiples of 7, so one past each is absent and falls between two present ones.
void maps_find_miss_ours(benchmark::State& state) {
    Map m = build_ours();
    for (auto _ : state) {
        int64_t found = 0;
        for (int64_t k : keys()) {
            // For key 14 the probe is 15, between 14 and 21; for the largest key, 6,999,993, it
            // lies past the end. found therefore stays 0.
            found += plinth::Plinth_map::find(m, k + 1).has_value();
        }
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * n);
}
void maps_find_miss_std(benchmark::State& state) {
    auto m = build_std();
    for (auto _ : state) {
        int64_t found = 0;
        for (int64_t k : keys()) {
            found += m.find(k + 1) != m.end();
        }
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * n);
}

void maps_fold_ours(benchmark::State& state) {
    Map m = build_ours();
    for (auto _ : state) {
        // Key and value are equal, so the total is 7 * n * (n - 1) = 6,999,993,000,000, well
        // inside int64_t.
        int64_t sum = plinth::Plinth_map::fold(
            m, int64_t{0},
            [](const int64_t& k, const int64_t& d, int64_t acc) { return acc + k + d; });
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * n);
}
void maps_fold_std(benchmark::State& state) {
    auto m = build_std();
    for (auto _ : state) {
        int64_t sum = 0;
        for (const auto& [k, d] : m) {
            sum += k + d;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * n);
}

void maps_remove_ours(benchmark::State& state) {
    Map full = build_ours();
    for (auto _ : state) {
        // full has to stay whole for the next iteration; each remove yields a new map that
        // replaces only m. This copy is inside the timed part, unlike the one in the std version.
        Map m = full;
        for (int64_t k : keys()) {
            m = plinth::Plinth_map::remove(m, k);
        }
        benchmark::DoNotOptimize(m);
    }
    state.SetItemsProcessed(state.iterations() * n);
}
void maps_remove_std(benchmark::State& state) {
    auto full = build_std();
    for (auto _ : state) {
        // Copying a std::map duplicates its 10^6 nodes, which is not removal work, so the clock is
        // stopped for it. The erasures leave m empty, so destroying it afterwards adds next to
        // nothing.
        state.PauseTiming();
        auto m = full;
        state.ResumeTiming();
        for (int64_t k : keys()) {
            m.erase(k);
        }
        benchmark::DoNotOptimize(m);
    }
    state.SetItemsProcessed(state.iterations() * n);
}

BENCHMARK(maps_insert_ours)->Unit(benchmark::kMillisecond);
BENCHMARK(maps_insert_std)->Unit(benchmark::kMillisecond);
BENCHMARK(maps_find_ours)->Unit(benchmark::kMillisecond);
BENCHMARK(maps_find_std)->Unit(benchmark::kMillisecond);
BENCHMARK(maps_find_miss_ours)->Unit(benchmark::kMillisecond);
BENCHMARK(maps_find_miss_std)->Unit(benchmark::kMillisecond);
BENCHMARK(maps_fold_ours)->Unit(benchmark::kMillisecond);
BENCHMARK(maps_fold_std)->Unit(benchmark::kMillisecond);
BENCHMARK(maps_remove_ours)->Unit(benchmark::kMillisecond);
BENCHMARK(maps_remove_std)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return bench::run_with_ratios(argc, argv,
                                  {{"maps_insert", "maps_insert_ours", "maps_insert_std"},
                                   {"maps_find", "maps_find_ours", "maps_find_std"},
                                   {"maps_find_miss", "maps_find_miss_ours", "maps_find_miss_std"},
                                   {"maps_fold", "maps_fold_ours", "maps_fold_std"},
                                   {"maps_remove", "maps_remove_ours", "maps_remove_std"}});
}
