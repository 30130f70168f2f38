// Sorting and heap throughput of the list, array and heap modules against the standard
// library's algorithms on the same inputs. The heap is compared with a mutable heap of the same
// contract (a handle per element that follows its element on every move), and, for reference,
// with the standard priority queue, which has no handles.

#include <algorithm>
#include <cstdint>
#include <functional>
#include <queue>
#include <vector>

#include <benchmark/benchmark.h>
#include <boost/heap/d_ary_heap.hpp>

#include "base/plinth/lib/init.hpp"
#include "base/plinth/lib/lists/heap.hpp"
#include "base/plinth/lib/lists/plinth_array.hpp"
#include "base/plinth/lib/lists/plinth_list.hpp"
#include "bench/ratio_reporter.hpp"

namespace {

using namespace plinth;

constexpr int64_t size = 100'000;

std::vector<int64_t> make_input(int64_t size) {
    std::vector<int64_t> v;
    uint64_t x = 88172645463325252u;
    for (int64_t i = 0; i < size; ++i) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        v.push_back(static_cast<int64_t>(x % 1'000'000));
    }
    return v;
}

// Callers pass their comparison as a lambda, which the sorts inline; the heap stores it.
const auto cmp_int = [](const int64_t& a, const int64_t& b) {
    return a < b ? -1 : (a > b ? 1 : 0);
};

struct ours {
    static std::vector<int64_t> list_sort(const std::vector<int64_t>& v) {
        return List::sort(v, cmp_int);
    }
    static std::vector<int64_t> array_sort(const std::vector<int64_t>& v) {
        std::vector<int64_t> a = v;
        Array::sort(a, cmp_int);
        return a;
    }
    static int64_t heap_push_pop(const std::vector<int64_t>& v) {
        auto h = Heap::create<int64_t>(cmp_int);
        for (int64_t x : v) {
            benchmark::DoNotOptimize(Heap::push(h, x));
        }
        int64_t sum = 0;
        while (auto x = Heap::pop(h)) {
            sum += *x;
        }
        return sum;
    }
};

struct peer {
    static std::vector<int64_t> list_sort(const std::vector<int64_t>& v) {
        std::vector<int64_t> a = v;
        std::stable_sort(a.begin(), a.end());
        return a;
    }
    static std::vector<int64_t> array_sort(const std::vector<int64_t>& v) {
        std::vector<int64_t> a = v;
        std::sort(a.begin(), a.end());
        return a;
    }
    static int64_t heap_push_pop(const std::vector<int64_t>& v) {
        std::priority_queue<int64_t, std::vector<int64_t>, std::greater<>> q;
        for (int64_t x : v) {
            q.push(x);
        }
        int64_t sum = 0;
        while (!q.empty()) {
            sum += q.top();
            q.pop();
        }
        return sum;
    }
};

// Boost's mutable binary heap: like ours, every push makes a handle that is updated whenever its
// element moves. Its push returns the handle, as ours does.
struct mutable_peer {
    static int64_t heap_push_pop(const std::vector<int64_t>& v) {
        boost::heap::d_ary_heap<int64_t, boost::heap::arity<2>, boost::heap::mutable_<true>,
                                boost::heap::compare<std::greater<>>>
            q;
        for (int64_t x : v) {
            benchmark::DoNotOptimize(q.push(x));
        }
        int64_t sum = 0;
        while (!q.empty()) {
            sum += q.top();
            q.pop();
        }
        return sum;
    }
};

template <typename Impl>
void BM_list_sort_100k(benchmark::State& state) {
    const auto input = make_input(size);
    for (auto _ : state) {
        benchmark::DoNotOptimize(Impl::list_sort(input));
    }
    state.SetItemsProcessed(state.iterations() * size);
}

template <typename Impl>
void BM_array_sort_100k(benchmark::State& state) {
    const auto input = make_input(size);
    for (auto _ : state) {
        benchmark::DoNotOptimize(Impl::array_sort(input));
    }
    state.SetItemsProcessed(state.iterations() * size);
}

// Pushes the input, then pops everything: `state.range(0)` elements.
template <typename Impl>
void BM_heap_push_pop(benchmark::State& state) {
    const auto input = make_input(state.range(0));
    for (auto _ : state) {
        benchmark::DoNotOptimize(Impl::heap_push_pop(input));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

BENCHMARK_TEMPLATE(BM_list_sort_100k, ours);
BENCHMARK_TEMPLATE(BM_list_sort_100k, peer);
BENCHMARK_TEMPLATE(BM_array_sort_100k, ours);
BENCHMARK_TEMPLATE(BM_array_sort_100k, peer);
BENCHMARK_TEMPLATE(BM_heap_push_pop, ours)->Arg(1000)->Arg(100'000);
BENCHMARK_TEMPLATE(BM_heap_push_pop, mutable_peer)->Arg(1000)->Arg(100'000);
BENCHMARK_TEMPLATE(BM_heap_push_pop, peer)->Arg(1000)->Arg(100'000);

}  // namespace

int main(int argc, char** argv) {
    plinth::init();
    return bench::run_with_ratios(
        argc, argv,
        {{"lists_list_sort", "BM_list_sort_100k<ours>", "BM_list_sort_100k<peer>"},
         {"lists_array_sort", "BM_array_sort_100k<ours>", "BM_array_sort_100k<peer>"},
         {"lists_heap_push_pop", "BM_heap_push_pop<ours>/1000",
          "BM_heap_push_pop<mutable_peer>/1000"},
         {"lists_heap_push_pop_100k", "BM_heap_push_pop<ours>/100000",
          "BM_heap_push_pop<mutable_peer>/100000"},
         {"lists_heap_push_pop_vs_priority_queue", "BM_heap_push_pop<ours>/1000",
          "BM_heap_push_pop<peer>/1000"},
         {"lists_heap_push_pop_100k_vs_priority_queue", "BM_heap_push_pop<ours>/100000",
          "BM_heap_push_pop<peer>/100000"}});
}
