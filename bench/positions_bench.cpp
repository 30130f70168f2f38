// The positions database against std::unordered_map keyed by the same scopes and symbols:
// loading the reported positions, then a stream of fills (negative ones kept as decrements in a
// sliding window) and conservative-position lookups, with the same 63-bit wrapping sums.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>

#include "base/plinth/lib/lists/plinth_random.hpp"
#include "base/plinth/lib/numbers/int63.hpp"
#include "bench/ratio_reporter.hpp"
#include "domain/init.hpp"
#include "domain/market/account.hpp"
#include "domain/market/legal_entity.hpp"
#include "domain/order/position_scope.hpp"
#include "domain/order/positions_db.hpp"
#include "domain/symbol/identifier/position.hpp"

namespace {

namespace Db = tolvar::Positions_db;
namespace Random = plinth::Plinth_random::State;

// Builds one fixed set of reported positions and events, then replays it through Positions_db and
// through a hash-map model of the same rules. Events refer to scopes and symbols by index, and
// parallel vectors give each side its own form of the key. Before timing starts, check_agreement
// runs both sides over two rounds and ends the program if a single answer differs. The timed part
// measures loading alone and then rounds of events on a loaded database, with event times that
// keep rising from round to round.
constexpr int legal_entity_count = 8;
constexpr int account_count = 64;
constexpr int symbol_count = 512;
constexpr int reported_per_scope = 128;
constexpr size_t event_count = 1'000'000;
// With events 0.001 seconds apart, the window spans about 5,000 events, and a round of a million
// events covers 1,000 seconds. Decrements therefore expire throughout a round.
constexpr double window = 5.0;
constexpr double event_gap = 0.001;
constexpr double start_time = 1'700'000'000.0;

// A scope as plain data: the case (0 overall, 1 legal entity, 2 account) and the identifier.
struct peer_scope {
    uint8_t kind = 0;
    std::string id;
    bool operator==(const peer_scope&) const = default;
};
struct peer_scope_hash {
    size_t operator()(const peer_scope& s) const {
        // The kind is mixed in so that the same identifier used for a legal entity and for an
        // account does not give the same hash.
        return std::hash<std::string>{}(s.id) * 31 + s.kind;
    }
};

// Both scope and symbol are indices into the vectors of the corpus, not identifiers.
struct report {
    size_t scope;
    size_t symbol;
    int64_t n;
};
// A fill (flow != 0) or a lookup (flow == 0) at `start + k * event_gap` for event k.
struct event {
    uint32_t scope;
    uint32_t symbol;
    int64_t flow;
};

// Index i means the same scope in scopes and peer_scopes, and the same symbol in symbols and
// peer_symbols. Entries must be added to both vectors of a pair together, or the two sides would
// answer different questions.
struct corpus {
    std::vector<tolvar::Position_scope::t> scopes;
    std::vector<peer_scope> peer_scopes;
    std::vector<tolvar::Symbol::Position::t> symbols;
    std::vector<std::string> peer_symbols;
    std::vector<report> reports;
    std::vector<event> events;
};

const corpus& inputs() {
    // Built on the first call and shared from then on. That call comes from check_agreement, so
    // the cost of building stays out of the timings.
    static const corpus c = [] {
        corpus out;
        // Scope 0 is overall, 1 to 8 are the legal entities and 9 to 72 the accounts, 73 in total.
        // The order matters because the skewed draw below favours low indices.
        out.scopes.push_back(tolvar::Position_scope::overall);
        out.peer_scopes.push_back({0, ""});
        for (int i = 0; i < legal_entity_count; ++i) {
            const std::string id = "LE" + std::to_string(i);
            out.scopes.push_back(
                tolvar::Position_scope::of_legal_entity(tolvar::Legal_entity::of_string(id)));
            out.peer_scopes.push_back({1, id});
        }
        for (int i = 0; i < account_count; ++i) {
            const std::string id = "ACCT-" + std::to_string(1000 + i);
            out.scopes.push_back(
                tolvar::Position_scope::of_account(tolvar::Account::of_string(id)));
            out.peer_scopes.push_back({2, id});
        }
        const char* exts[] = {"N", "L", "T", "PA", "DE"};
        for (int i = 0; i < symbol_count; ++i) {
            // Symbol 7 becomes "SYM7.T", since 7 % 5 picks the third suffix.
            const std::string s = "SYM" + std::to_string(i) + "." + exts[i % 5];
            out.symbols.push_back(tolvar::Symbol::Position::of_string(s));
            out.peer_symbols.push_back(s);
        }
        Random::t rng = Random::make({2025});
        for (size_t sc = 0; sc < out.scopes.size(); ++sc) {
            for (int k = 0; k < reported_per_scope; ++k) {
                // The same symbol can be drawn twice within a scope. The later report then
                // replaces the earlier one in the peer's map.
                const auto sym = static_cast<size_t>(Random::int_(rng, symbol_count));
                // A few positions near the bottom of the range, so that a decrement wraps.
                const int64_t n =
                    k == 0 ? plinth::Int63::min_value + 10 : Random::int_(rng, 200'001) - 100'000;
                out.reports.push_back({sc, sym, n});
            }
        }
        // Skewed towards the first scopes and symbols, as a few accounts trade most.
        const auto skewed = [&](size_t n) {
            const double u = Random::float_(rng, 1.0);
            // Squaring pushes the draw towards zero: u = 0.5 gives 0.25 * 512 = 128, so half the
            // draws fall in the first quarter of the symbols.
            return static_cast<uint32_t>(u * u * static_cast<double>(n));
        };
        for (size_t k = 0; k < event_count; ++k) {
            const uint32_t sc = skewed(out.scopes.size());
            const uint32_t sym = skewed(symbol_count);
            // About half the events are lookups. The + 1 keeps the size of a fill at one or more,
            // because a flow of zero would turn it into a lookup.
            const int64_t flow =
                Random::bool_(rng) ? 0
                                   : (Random::int_(rng, 2000) + 1) * (Random::bool_(rng) ? 1 : -1);
            out.events.push_back({sc, sym, flow});
        }
        return out;
    }();
    return c;
}

double event_time(int64_t round, size_t k) {
    // Computed from the indices and not by repeated addition, so rounding errors do not build up
    // and both sides get identical times. Round 1 starts 1,000 seconds after round 0, one gap
    // after its last event.
    return start_time + (static_cast<double>(round) * static_cast<double>(event_count) +
                         static_cast<double>(k)) *
                            event_gap;
}

// ---- ours ----

Db::t ours_loaded(const corpus& c) {
    Db::t db = Db::create(window);
    for (const report& r : c.reports) {
        Db::update_vesk_positions(
            db, Db::Update::Position{c.scopes[r.scope], c.symbols[r.symbol], r.n});
    }
    // The completeness and freshness marks follow the reports; the rounds expect a Known value
    // from each lookup.
    Db::vesk_positions_are_complete(db);
    Db::mark_vesk_positions_fresh(db);
    return db;
}

// Runs one round of events; `out` gets every lookup's answer when given.
uint64_t ours_round(Db::t& db, const corpus& c, int64_t round, std::vector<int64_t>* out) {
    uint64_t check = 0;
    for (size_t k = 0; k < c.events.size(); ++k) {
        const event& e = c.events[k];
        const double time = event_time(round, k);
        if (e.flow != 0) {
            Db::add_signed_shareflow_exn(db, c.scopes[e.scope], c.symbols[e.symbol], time, e.flow);
            continue;
        }
        auto r = Db::get_conservative_position(db, c.scopes[e.scope], c.symbols[e.symbol], time);
        if (!r.is_ok()) {
            std::abort();
        }
        // std::get throws if the answer is not a Known value, so an unknown position cannot slip
        // into the sum.
        const int64_t v = std::get<Db::Known<int64_t>>(r.ok_value()).value;
        // The sum is unsigned so that it may wrap. Returning it gives the benchmark a result that
        // depends on each lookup.
        check += static_cast<uint64_t>(v);
        if (out != nullptr) {
            out->push_back(v);
        }
    }
    return check;
}

// ---- the peer ----

int64_t add63(int64_t a, int64_t b) {
    // Adding as unsigned avoids signed overflow. The left shift drops the top bit and the
    // arithmetic right shift copies bit 62 into it, which wraps to 63 bits: 2^62 - 1 plus 1 gives
    // -2^62.
    const uint64_t u = static_cast<uint64_t>(a) + static_cast<uint64_t>(b);
    return static_cast<int64_t>(u << 1) >> 1;
}
int64_t sub63(int64_t a, int64_t b) {
    // The same wrap in the other direction: -2^62 minus 1 gives 2^62 - 1.
    const uint64_t u = static_cast<uint64_t>(a) - static_cast<uint64_t>(b);
    return static_cast<int64_t>(u << 1) >> 1;
}

// The decrements of the last `recency` seconds, oldest first, and their total.
struct peer_sum {
    std::deque<std::pair<double, int64_t>> queue;
    int64_t total = 0;
    double recency = 0;
    double now = 0;

    explicit peer_sum(double r) : recency(r) {
        // Written as a negation so that NaN is rejected as well.
        if (!(r >= 0)) {
            throw std::invalid_argument("negative window");
        }
    }
    void advance(double time) {
        // A time up to one second behind is accepted but does not move the clock back; one further
        // behind throws.
        if (now - time > 1.0) {
            throw std::runtime_error("time lags");
        }
        now = std::max(now, time);
        const double cutoff = now - recency;
        // An entry exactly as old as the window stays. With a window of 5 and now at 100, an entry
        // at 95 is kept and one at 94.9 is dropped.
        while (!queue.empty() && queue.front().first < cutoff) {
            total = sub63(total, queue.front().second);
            queue.pop_front();
        }
    }
};

template <typename V>
using by_scope = std::unordered_map<peer_scope, V, peer_scope_hash>;
using by_symbol_int = std::unordered_map<std::string, int64_t>;
using by_symbol_sum = std::unordered_map<std::string, peer_sum>;

struct peer_db {
    by_scope<by_symbol_int> reported;
    by_scope<by_symbol_sum> decrements;
    double window = 0;
    bool complete = false;
    bool fresh = false;
};

peer_db peer_loaded(const corpus& c) {
    peer_db db;
    db.window = window;
    for (const report& r : c.reports) {
        // Indexing creates the inner map on first use.
        db.reported[c.peer_scopes[r.scope]][c.peer_symbols[r.symbol]] = r.n;
    }
    db.complete = true;
    db.fresh = true;
    return db;
}

peer_sum& peer_sum_of(peer_db& db, by_symbol_sum& sums, const std::string& symbol) {
    // peer_sum has no default constructor, so operator[] cannot be used here. References to
    // elements of an unordered_map survive rehashing, so the returned one stays valid as other
    // symbols are added.
    auto it = sums.find(symbol);
    if (it == sums.end()) {
        it = sums.emplace(symbol, peer_sum(db.window)).first;
    }
    return it->second;
}

uint64_t peer_round(peer_db& db, const corpus& c, int64_t round, std::vector<int64_t>* out) {
    uint64_t check = 0;
    for (size_t k = 0; k < c.events.size(); ++k) {
        const event& e = c.events[k];
        const double time = event_time(round, k);
        const peer_scope& scope = c.peer_scopes[e.scope];
        const std::string& symbol = c.peer_symbols[e.symbol];
        if (e.flow != 0) {
            // The scope gets its entry even for a positive fill, although just negative fills are
            // recorded in a sum.
            by_symbol_sum& sums = db.decrements[scope];
            if (e.flow < 0) {
                peer_sum& s = peer_sum_of(db, sums, symbol);
                s.advance(time);
                // Stored under the clock after advance, not the raw event time, which keeps the
                // queue sorted for removal from the front.
                s.queue.emplace_back(s.now, e.flow);
                s.total = add63(s.total, e.flow);
            }
            continue;
        }
        if (!db.complete || !db.fresh) {
            std::abort();
        }
        const auto positions = db.reported.find(scope);
        if (positions == db.reported.end()) {
            std::abort();
        }
        const auto found = positions->second.find(symbol);
        // A symbol without a report counts as zero, whereas a scope without reports aborts. The
        // corpus gives each scope 128 reports.
        const int64_t reported = found == positions->second.end() ? 0 : found->second;
        int64_t adjustment = 0;
        if (const auto sums = db.decrements.find(scope); sums != db.decrements.end()) {
            peer_sum& s = peer_sum_of(db, sums->second, symbol);
            // Lookups change the database too: they may create an empty sum, and they must expire
            // old decrements before reading the total.
            s.advance(time);
            adjustment = s.total;
        }
        // Decrements are negative, so adding them lowers the position: 500 reported with -30 and
        // -20 in the window gives 450.
        const int64_t v = add63(reported, adjustment);
        check += static_cast<uint64_t>(v);
        if (out != nullptr) {
            out->push_back(v);
        }
    }
    return check;
}

// Two rounds on both sides, every lookup's answer compared.
void check_agreement() {
    const corpus& c = inputs();
    Db::t ours = ours_loaded(c);
    peer_db peer = peer_loaded(c);
    std::vector<int64_t> a;
    std::vector<int64_t> b;
    // The second round checks that state carried over from the first still gives equal answers, as
    // the timed loops rely on that.
    for (int64_t round = 0; round < 2; ++round) {
        ours_round(ours, c, round, &a);
        peer_round(peer, c, round, &b);
    }
    if (a != b) {
        std::fprintf(stderr, "positions_bench: the peer's positions differ from ours\n");
        std::exit(1);
    }
}

// ---- benchmarks ----

void BM_load_reports_ours(benchmark::State& state) {
    const corpus& c = inputs();
    for (auto _ : state) {
        // The database is destroyed at the end of the iteration, so its teardown is part of the
        // measured time.
        Db::t db = ours_loaded(c);
        benchmark::DoNotOptimize(db);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(c.reports.size()));
}
void BM_load_reports_peer(benchmark::State& state) {
    const corpus& c = inputs();
    for (auto _ : state) {
        peer_db db = peer_loaded(c);
        benchmark::DoNotOptimize(db);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(c.reports.size()));
}

// Each round runs later than the previous one, so the database carries over between rounds.
template <typename Db_type, Db_type (*load)(const corpus&),
          uint64_t (*round_of)(Db_type&, const corpus&, int64_t, std::vector<int64_t>*)>
void fills_and_lookups(benchmark::State& state) {
    const corpus& c = inputs();
    // Loaded outside the timed loop. A further call of this function starts with a new database
    // and round 0, so time never runs backwards within one database.
    Db_type db = load(c);
    int64_t round = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(round_of(db, c, round++, nullptr));
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(c.events.size()));
}
void BM_fills_and_lookups_ours(benchmark::State& state) {
    fills_and_lookups<Db::t, ours_loaded, ours_round>(state);
}
void BM_fills_and_lookups_peer(benchmark::State& state) {
    fills_and_lookups<peer_db, peer_loaded, peer_round>(state);
}

BENCHMARK(BM_load_reports_ours)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_load_reports_peer)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_fills_and_lookups_ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_fills_and_lookups_peer)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    tolvar::init();
    // Runs before the benchmarks, so no timings are reported for a peer that gives different
    // answers.
    check_agreement();
    return bench::run_with_ratios(
        argc, argv,
        {{"positions_load_reports", "BM_load_reports_ours", "BM_load_reports_peer"},
         {"positions_fills_lookups", "BM_fills_and_lookups_ours", "BM_fills_and_lookups_peer"}});
}
