// Hash table insert, find (hit and miss) and remove over 10^6 integer and string keys,
// against std::unordered_map in the same run: tables over a hashable record (`ours`), and the
// typed instance of the same key description (`typed`). The open-addressing flat map of the
// Abseil library is a second peer beside the node-based standard one.

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include <absl/container/flat_hash_map.h>
#include <benchmark/benchmark.h>

#include "base/plinth/lib/containers/hash.hpp"
#include "base/plinth/lib/containers/hashtbl.hpp"
#include "base/plinth/lib/init.hpp"
#include "bench/ratio_reporter.hpp"

namespace {

// Times inserting, finding and removing the same million keys in four hash tables, once with
// integer keys and once with string keys. A key type supplies the key sequences and the hashing
// and comparison functions; an adapter gives each table the same static make, insert, find and
// remove, so one benchmark template serves them all. The key lists are built on first use and then
// shared, so every table sees identical keys in identical order. `main` pairs the registered
// benchmarks by their exact names to report ratios.
constexpr int64_t n = 1'000'000;

struct int_keys {
    using key = int64_t;
    // Compares instead of subtracting, since a 64-bit difference need not fit in the int that is
    // returned.
    static int compare(const key& a, const key& b) { return a < b ? -1 : (a > b ? 1 : 0); }
    static int64_t hash(const key& k) { return plinth::Hash::hash_value(k); }
    // Every key prints as the same atom and reads back as 0, so this pair does not round-trip;
    // unlike the string pair below, it cannot restore a table's keys.
    static parenlib::Sexp::t sexp_of_t(const key&) { return parenlib::Sexp::atom("_"); }
    static key t_of_sexp(const parenlib::Sexp::t&) { return 0; }
    using t = key;
    // Distinct keys spread like identifiers; `miss` keys are never inserted.
    static std::vector<key> make(uint64_t seed) {
        std::mt19937_64 rng(seed);
        std::vector<key> out(n);
        for (auto& k : out) {
            // Dropping two bits leaves 62, so doubling stays below 2^63 and the key is even and
            // never negative. A draw of 13 becomes 3, then 6.
            k = static_cast<int64_t>(rng() >> 2) * 2;
        }
        return out;
    }
    static std::vector<key> miss() {
        // Starts from the same seed as `hit_keys`, so each missing key is the odd neighbour of an
        // inserted even one: 6 is in the table, 7 is looked up. The largest even key is 2^63 - 2,
        // so adding 1 cannot overflow.
        std::vector<key> out = make(1);
        for (auto& k : out) {
            k += 1;
        }
        return out;
    }
};

struct string_keys {
    using key = std::string;
    static int compare(const key& a, const key& b) { return a.compare(b); }
    static int64_t hash(const key& k) { return plinth::Hash::hash_value(k); }
    static parenlib::Sexp::t sexp_of_t(const key& k) { return parenlib::Sexp::atom(k); }
    static key t_of_sexp(const parenlib::Sexp::t& s) { return s.text(); }
    using t = key;
    static std::vector<key> make(uint64_t seed) {
        std::vector<key> out;
        out.reserve(n);
        for (int64_t k : int_keys::make(seed)) {
            out.push_back("key-" + std::to_string(k));
        }
        return out;
    }
    static std::vector<key> miss() {
        std::vector<key> out = make(1);
        for (auto& k : out) {
            // Inserted strings hold only "key-" and digits, so a trailing "?" guarantees a miss:
            // "key-6" is stored, "key-6?" is sought. The two differ only at the last character.
            k += "?";
        }
        return out;
    }
};

template <typename Keys>
const std::vector<typename Keys::key>& hit_keys() {
    // Built once per key type, on the first call; the reference stays valid until exit. The seed
    // must stay equal to the one in `miss`, which derives its keys from this sequence.
    static const std::vector<typename Keys::key> keys = Keys::make(1);
    return keys;
}
template <typename Keys>
const std::vector<typename Keys::key>& miss_keys() {
    static const std::vector<typename Keys::key> keys = Keys::miss();
    return keys;
}
// The inserted keys in another order: lookups and removals in insertion order would mostly
// measure how well the allocator's order matches that order.
template <typename Keys>
const std::vector<typename Keys::key>& shuffled_keys() {
    static const std::vector<typename Keys::key> keys = [] {
        // Shuffles a copy, because `hit_keys` has to keep the insertion order. The fixed seed
        // gives every table the same permutation in every run.
        std::vector<typename Keys::key> k = hit_keys<Keys>();
        std::shuffle(k.begin(), k.end(), std::mt19937_64(2));
        return k;
    }();
    return keys;
}

template <typename Keys>
struct ours {
    using key = typename Keys::key;
    using table = plinth::Plinth_hashtbl::t<key, int64_t>;
    static table make() {
        // One record per key type, shared by all tables made here, so building it is not repeated
        // for each new table.
        static const auto hashable = plinth::Plinth_hashtbl::Hashable::of_key<Keys>();
        return plinth::Plinth_hashtbl::create<key, int64_t>(hashable);
    }
    static void insert(table& t, const key& k, int64_t v) { plinth::Plinth_hashtbl::set(t, k, v); }
    static bool find(const table& t, const key& k) {
        // Presence is judged by the pointer and not by the value, since the first key inserted is
        // stored with the value 0.
        return plinth::Plinth_hashtbl::find_ptr(t, k) != nullptr;
    }
    static void remove(table& t, const key& k) { plinth::Plinth_hashtbl::remove(t, k); }
};

template <typename Keys>
struct typed {
    using key = typename Keys::key;
    using instance = plinth::Plinth_hashtbl::Make<Keys>;
    using table = typename instance::template t<int64_t>;
    // `instance` depends on `Keys`, so the `template` keyword is needed for `<` to be parsed as a
    // template argument list.
    static table make() { return instance::template create<int64_t>(); }
    static void insert(table& t, const key& k, int64_t v) { plinth::Plinth_hashtbl::set(t, k, v); }
    static bool find(const table& t, const key& k) {
        return plinth::Plinth_hashtbl::find_ptr(t, k) != nullptr;
    }
    static void remove(table& t, const key& k) { plinth::Plinth_hashtbl::remove(t, k); }
};

// Works for any map with the standard interface, which lets the node-based and the flat map share
// one adapter.
template <typename Keys, typename Table>
struct peer_table {
    using key = typename Keys::key;
    using table = Table;
    static table make() { return table(); }
    static void insert(table& t, const key& k, int64_t v) { t.insert_or_assign(k, v); }
    static bool find(const table& t, const key& k) { return t.find(k) != t.end(); }
    static void remove(table& t, const key& k) { t.erase(k); }
};
template <typename Keys>
using peer = peer_table<Keys, std::unordered_map<typename Keys::key, int64_t>>;
template <typename Keys>
using flat = peer_table<Keys, absl::flat_hash_map<typename Keys::key, int64_t>>;

template <typename Impl>
typename Impl::table filled(const std::vector<typename Impl::key>& keys) {
    // No expected size is passed, so any growth of the table while it fills counts towards the
    // insert time.
    typename Impl::table t = Impl::make();
    int64_t i = 0;
    for (const auto& k : keys) {
        // The value is the key's position in the list, from 0 to n - 1.
        Impl::insert(t, k, i++);
    }
    return t;
}

template <typename Impl, typename Keys>
void BM_insert(benchmark::State& state) {
    const auto& keys = hit_keys<Keys>();
    for (auto _ : state) {
        auto t = filled<Impl>(keys);
        benchmark::DoNotOptimize(t);
        // The filled table is moved into an inner scope and destroyed there while the clock is
        // stopped. Left to the end of the iteration, freeing a million entries would be timed as
        // insertion.
        state.PauseTiming();
        { auto drop = std::move(t); }
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * n);
}

template <typename Impl, typename Keys, bool hit>
void BM_find(benchmark::State& state) {
    // Static because the library may call this function several times while it settles the
    // iteration count; the table is filled once per instantiation and only read afterwards. The
    // hit and miss variants each have their own.
    static const auto t = filled<Impl>(hit_keys<Keys>());
    // Both branches are const references to the same vector type, so no keys are copied, and only
    // the chosen list is built.
    const auto& keys = hit ? shuffled_keys<Keys>() : miss_keys<Keys>();
    for (auto _ : state) {
        int64_t found = 0;
        for (const auto& k : keys) {
            // Adds 1 for a key that is present, so the sum should be n for hits and 0 for misses.
            // Passing it to `DoNotOptimize` keeps the lookups from being discarded.
            found += Impl::find(t, k);
        }
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * n);
}

template <typename Impl, typename Keys>
void BM_remove(benchmark::State& state) {
    for (auto _ : state) {
        // The loop below empties the table, so each iteration needs a full one again; filling it
        // happens with the clock stopped.
        state.PauseTiming();
        auto t = filled<Impl>(hit_keys<Keys>());
        state.ResumeTiming();
        for (const auto& k : shuffled_keys<Keys>()) {
            Impl::remove(t, k);
        }
        benchmark::DoNotOptimize(t);
    }
    state.SetItemsProcessed(state.iterations() * n);
}

// Registers sixteen benchmarks per key type: four tables for each of insert, find hit, find miss
// and remove. The template arguments become part of the benchmark name, so changing their spelling
// or order here means changing the patterns in `main`.
#define HASHTABLE_BENCHMARKS(keys)                                                                 \
    BENCHMARK_TEMPLATE(BM_insert, ours<keys>, keys)->Unit(benchmark::kMillisecond);                \
    BENCHMARK_TEMPLATE(BM_insert, typed<keys>, keys)->Unit(benchmark::kMillisecond);               \
    BENCHMARK_TEMPLATE(BM_insert, peer<keys>, keys)->Unit(benchmark::kMillisecond);                \
    BENCHMARK_TEMPLATE(BM_insert, flat<keys>, keys)->Unit(benchmark::kMillisecond);                \
    BENCHMARK_TEMPLATE(BM_find, ours<keys>, keys, true)->Unit(benchmark::kMillisecond);            \
    BENCHMARK_TEMPLATE(BM_find, typed<keys>, keys, true)->Unit(benchmark::kMillisecond);           \
    BENCHMARK_TEMPLATE(BM_find, peer<keys>, keys, true)->Unit(benchmark::kMillisecond);            \
    BENCHMARK_TEMPLATE(BM_find, flat<keys>, keys, true)->Unit(benchmark::kMillisecond);            \
    BENCHMARK_TEMPLATE(BM_find, ours<keys>, keys, false)->Unit(benchmark::kMillisecond);           \
    BENCHMARK_TEMPLATE(BM_find, typed<keys>, keys, false)->Unit(benchmark::kMillisecond);          \
    BENCHMARK_TEMPLATE(BM_find, peer<keys>, keys, false)->Unit(benchmark::kMillisecond);           \
    BENCHMARK_TEMPLATE(BM_find, flat<keys>, keys, false)->Unit(benchmark::kMillisecond);           \
    BENCHMARK_TEMPLATE(BM_remove, ours<keys>, keys)->Unit(benchmark::kMillisecond);                \
    BENCHMARK_TEMPLATE(BM_remove, typed<keys>, keys)->Unit(benchmark::kMillisecond);               \
    BENCHMARK_TEMPLATE(BM_remove, peer<keys>, keys)->Unit(benchmark::kMillisecond);                \
    BENCHMARK_TEMPLATE(BM_remove, flat<keys>, keys)->Unit(benchmark::kMillisecond);

HASHTABLE_BENCHMARKS(int_keys)
HASHTABLE_BENCHMARKS(string_keys)

}  // namespace

int main(int argc, char** argv) {
    // Runs before any table or key list exists, since those are all built lazily inside the
    // benchmarks.
    plinth::init();
    std::vector<std::vector<std::string>> comparisons;
    for (const char* keys : {"int", "string"}) {
        const std::string k = std::string(keys) + "_keys";
        // `%s` stands for the adapter's name. For int keys and `typed`, the find_hit pattern gives
        // "BM_find<typed<int_keys>, int_keys, true>", which must equal the registered name down to
        // the space after each comma.
        const std::vector<std::pair<std::string, std::string>> ops = {
            {"insert", "BM_insert<%s<" + k + ">, " + k + ">"},
            {"find_hit", "BM_find<%s<" + k + ">, " + k + ", true>"},
            {"find_miss", "BM_find<%s<" + k + ">, " + k + ", false>"},
            {"remove", "BM_remove<%s<" + k + ">, " + k + ">"},
        };
        for (const auto& [op, pattern] : ops) {
            auto name = [&pattern](const std::string& side) {
                // Works on a copy, so the pattern can be filled in again for the next adapter.
                // Every pattern must contain `%s`, or `replace` would throw on the failed search.
                std::string s = pattern;
                s.replace(s.find("%s"), 2, side);
                return s;
            };
            // Each entry holds a label and the two benchmarks to compare. Three entries for each
            // of four operations and two key types make 24; `typed` is set against the standard
            // map only.
            comparisons.push_back({"hashtbl_" + op + "_" + keys, name("ours"), name("peer")});
            comparisons.push_back(
                {"hashtbl_typed_" + op + "_" + keys, name("typed"), name("peer")});
            comparisons.push_back(
                {"hashtbl_" + op + "_" + keys + "_flat", name("ours"), name("flat")});
        }
    }
    return bench::run_with_ratios(argc, argv, comparisons);
}
