// Extended containers against their usual peers: the crit-bit tree against the standard
// ordered map on 10^6 string keys (building by insertion, lookups); the circular buffer
// against the circular buffers of the Boost library (growing from empty against the one that
// allocates as it fills and, as a lower bound, the fixed one given its final capacity up
// front; adds and drops at a constant size; reads by index); the bit array against the Boost
// dynamic bitset (reads and writes at random indices).

#include <algorithm>
#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <boost/circular_buffer.hpp>
#include <boost/circular_buffer/space_optimized.hpp>
#include <boost/dynamic_bitset.hpp>

#include "base/plinth/extended/lib/containers/bitarray.hpp"
#include "base/plinth/extended/lib/containers/cbuffer.hpp"
#include "base/plinth/extended/lib/containers/crit_bit.hpp"
#include "base/plinth/extended/lib/init.hpp"
#include "bench/ratio_reporter.hpp"

namespace {

namespace Crit_bit = plinth_extended::Crit_bit;
namespace Cbuffer = plinth_extended::Cbuffer;
namespace Bitarray = plinth_extended::Bitarray;

constexpr int64_t n = 1'000'000;

// Distinct keys of 8 to 24 printable bytes, in random order.
const std::vector<std::string>& string_keys() {
    static const std::vector<std::string> k = [] {
        std::mt19937_64 rng(42);
        std::vector<std::string> v;
        v.reserve(n);
        for (int64_t i = 0; i < n; ++i) {
            std::string s(8 + rng() % 17, ' ');
            for (char& c : s) {
                c = static_cast<char>('!' + rng() % 94);
            }
            // The index at the end keeps the keys distinct.
            v.push_back(s + std::to_string(i));
        }
        return v;
    }();
    return k;
}

Crit_bit::t<int64_t> crit_bit_built() {
    Crit_bit::t<int64_t> m;
    int64_t i = 0;
    for (const std::string& k : string_keys()) {
        m = Crit_bit::add(m, k, i++);
    }
    return m;
}
std::map<std::string, int64_t> std_map_built() {
    std::map<std::string, int64_t> m;
    int64_t i = 0;
    for (const std::string& k : string_keys()) {
        m.emplace(k, i++);
    }
    return m;
}

void crit_bit_add_ours(benchmark::State& state) {
    string_keys();
    for (auto _ : state) {
        auto m = crit_bit_built();
        benchmark::DoNotOptimize(m);
    }
    state.SetItemsProcessed(state.iterations() * n);
}
void crit_bit_add_std(benchmark::State& state) {
    string_keys();
    for (auto _ : state) {
        auto m = std_map_built();
        benchmark::DoNotOptimize(m);
    }
    state.SetItemsProcessed(state.iterations() * n);
}

void crit_bit_find_ours(benchmark::State& state) {
    auto m = crit_bit_built();
    for (auto _ : state) {
        int64_t sum = 0;
        for (const std::string& k : string_keys()) {
            sum += *Crit_bit::find(m, k);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * n);
}
void crit_bit_find_std(benchmark::State& state) {
    auto m = std_map_built();
    for (auto _ : state) {
        int64_t sum = 0;
        for (const std::string& k : string_keys()) {
            sum += m.find(k)->second;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * n);
}

// n adds from empty: ours doubles as it goes from room for 10, and so does the space-optimized
// peer under a limit it never reaches; the fixed peer has all its room from the start.
void cbuffer_grow_ours(benchmark::State& state) {
    for (auto _ : state) {
        auto b = Cbuffer::create<int64_t>(0, 10);
        for (int64_t i = 0; i < n; ++i) {
            Cbuffer::add(b, i);
        }
        benchmark::DoNotOptimize(b.data.data());
    }
    state.SetItemsProcessed(state.iterations() * n);
}
void cbuffer_grow_boost(benchmark::State& state) {
    for (auto _ : state) {
        using grown = boost::circular_buffer_space_optimized<int64_t>;
        grown b(grown::capacity_type(2 * n, 10));
        for (int64_t i = 0; i < n; ++i) {
            b.push_front(i);
        }
        benchmark::DoNotOptimize(b.linearize());
    }
    state.SetItemsProcessed(state.iterations() * n);
}
void cbuffer_grow_boost_preallocated(benchmark::State& state) {
    for (auto _ : state) {
        boost::circular_buffer<int64_t> b(n);
        for (int64_t i = 0; i < n; ++i) {
            b.push_front(i);
        }
        benchmark::DoNotOptimize(b.linearize());
    }
    state.SetItemsProcessed(state.iterations() * n);
}

// At a constant size of 1000: each step adds a new element and drops the oldest.
constexpr int64_t steady_size = 1000;
void cbuffer_steady_ours(benchmark::State& state) {
    auto b = Cbuffer::create<int64_t>(0, steady_size + 1);
    for (int64_t i = 0; i < steady_size; ++i) {
        Cbuffer::add(b, i);
    }
    for (auto _ : state) {
        for (int64_t i = 0; i < n; ++i) {
            Cbuffer::add(b, i);
            Cbuffer::drop_last(b);
        }
        benchmark::DoNotOptimize(b.data.data());
    }
    state.SetItemsProcessed(state.iterations() * n);
}
void cbuffer_steady_boost(benchmark::State& state) {
    boost::circular_buffer<int64_t> b(steady_size + 1);
    for (int64_t i = 0; i < steady_size; ++i) {
        b.push_front(i);
    }
    for (auto _ : state) {
        for (int64_t i = 0; i < n; ++i) {
            b.push_front(i);
            b.pop_back();
        }
        benchmark::DoNotOptimize(b.linearize());
    }
    state.SetItemsProcessed(state.iterations() * n);
}

// Reads of every index of a wrapped buffer of n elements.
void cbuffer_get_ours(benchmark::State& state) {
    auto b = Cbuffer::create<int64_t>(0, n);
    for (int64_t i = 0; i < n + n / 2; ++i) {
        Cbuffer::add(b, i);
        if (Cbuffer::length(b) == n) {
            Cbuffer::drop_last(b);
        }
    }
    for (auto _ : state) {
        int64_t sum = 0;
        for (int64_t i = 0, len = Cbuffer::length(b); i < len; ++i) {
            sum += Cbuffer::get(b, i);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * (n - 1));
}
void cbuffer_get_boost(benchmark::State& state) {
    boost::circular_buffer<int64_t> b(n);
    for (int64_t i = 0; i < n + n / 2; ++i) {
        b.push_front(i);
        if (static_cast<int64_t>(b.size()) == n) {
            b.pop_back();
        }
    }
    for (auto _ : state) {
        int64_t sum = 0;
        for (size_t i = 0, len = b.size(); i < len; ++i) {
            sum += b.at(i);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * (n - 1));
}

// 10^6 random indices into 10^6 bits; both sides check the index (the peer by assertion).
constexpr int64_t bits = 1'000'000;
const std::vector<int64_t>& bit_indices() {
    static const std::vector<int64_t> v = [] {
        std::mt19937_64 rng(7);
        std::vector<int64_t> out(n);
        for (int64_t& i : out) {
            i = static_cast<int64_t>(rng() % bits);
        }
        return out;
    }();
    return v;
}

void bitarray_set_ours(benchmark::State& state) {
    Bitarray::t a = Bitarray::create(bits);
    for (auto _ : state) {
        bool v = true;
        for (int64_t i : bit_indices()) {
            Bitarray::set(a, i, v);
            v = !v;
        }
        benchmark::DoNotOptimize(a.words.data());
    }
    state.SetItemsProcessed(state.iterations() * n);
}
void bitarray_set_boost(benchmark::State& state) {
    boost::dynamic_bitset<uint64_t> a(bits);
    for (auto _ : state) {
        bool v = true;
        for (int64_t i : bit_indices()) {
            a.set(static_cast<size_t>(i), v);
            v = !v;
        }
        benchmark::DoNotOptimize(a);
    }
    state.SetItemsProcessed(state.iterations() * n);
}

void bitarray_get_ours(benchmark::State& state) {
    Bitarray::t a = Bitarray::create(bits);
    for (int64_t i = 0; i < bits; i += 3) {
        Bitarray::set(a, i, true);
    }
    for (auto _ : state) {
        int64_t count = 0;
        for (int64_t i : bit_indices()) {
            count += Bitarray::get(a, i) ? 1 : 0;
        }
        benchmark::DoNotOptimize(count);
    }
    state.SetItemsProcessed(state.iterations() * n);
}
void bitarray_get_boost(benchmark::State& state) {
    boost::dynamic_bitset<uint64_t> a(bits);
    for (int64_t i = 0; i < bits; i += 3) {
        a.set(static_cast<size_t>(i));
    }
    for (auto _ : state) {
        int64_t count = 0;
        for (int64_t i : bit_indices()) {
            count += a.test(static_cast<size_t>(i)) ? 1 : 0;
        }
        benchmark::DoNotOptimize(count);
    }
    state.SetItemsProcessed(state.iterations() * n);
}

BENCHMARK(cbuffer_grow_ours)->Unit(benchmark::kMillisecond);
BENCHMARK(cbuffer_grow_boost)->Unit(benchmark::kMillisecond);
BENCHMARK(cbuffer_grow_boost_preallocated)->Unit(benchmark::kMillisecond);
BENCHMARK(cbuffer_steady_ours)->Unit(benchmark::kMillisecond);
BENCHMARK(cbuffer_steady_boost)->Unit(benchmark::kMillisecond);
BENCHMARK(cbuffer_get_ours)->Unit(benchmark::kMillisecond);
BENCHMARK(cbuffer_get_boost)->Unit(benchmark::kMillisecond);
BENCHMARK(bitarray_set_ours)->Unit(benchmark::kMillisecond);
BENCHMARK(bitarray_set_boost)->Unit(benchmark::kMillisecond);
BENCHMARK(bitarray_get_ours)->Unit(benchmark::kMillisecond);
BENCHMARK(bitarray_get_boost)->Unit(benchmark::kMillisecond);
// The string maps last: freeing their millions of small blocks leaves the allocator work
// that the first large allocation after them pays for.
BENCHMARK(crit_bit_add_ours)->Unit(benchmark::kMillisecond);
BENCHMARK(crit_bit_add_std)->Unit(benchmark::kMillisecond);
BENCHMARK(crit_bit_find_ours)->Unit(benchmark::kMillisecond);
BENCHMARK(crit_bit_find_std)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // The allocator policy of the program, as the containers run under it.
    plinth_extended::init();
    return bench::run_with_ratios(
        argc, argv,
        {{"crit_bit_add", "crit_bit_add_ours", "crit_bit_add_std"},
         {"crit_bit_find", "crit_bit_find_ours", "crit_bit_find_std"},
         {"cbuffer_grow", "cbuffer_grow_ours", "cbuffer_grow_boost"},
         {"cbuffer_grow_preallocated", "cbuffer_grow_ours", "cbuffer_grow_boost_preallocated"},
         {"cbuffer_steady", "cbuffer_steady_ours", "cbuffer_steady_boost"},
         {"cbuffer_get", "cbuffer_get_ours", "cbuffer_get_boost"},
         {"bitarray_set", "bitarray_set_ours", "bitarray_set_boost"},
         {"bitarray_get", "bitarray_get_ours", "bitarray_get_boost"}});
}
