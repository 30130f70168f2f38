// The shapes of indirection chains that callers build, held the way callers hold them: chains
// made by `connect` held only at their two ends, and pipelines of binds built ahead whose steps
// finish in any order, so that the walks along them rewrite cells that only the chain holds.
// Every deferred of a shape must see the value, and releasing a long shape must not recurse.

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "concurrency/kernel/core/deferred.hpp"
#include "concurrency/kernel/core/ivar.hpp"
#include "concurrency/kernel/core/test/kernel_test_util.hpp"

namespace {

using namespace nimbic;

class Chain_shapes_test : public nimbic::test::kernel {};

// What the handlers of one shape saw: per deferred, the number of runs and the last value.
struct chain_sightings {
    std::vector<int64_t> runs;
    std::vector<int64_t> values;
    explicit chain_sightings(size_t n) : runs(n, 0), values(n, 0) {}
    auto watcher(size_t k) {
        return [this, k](int64_t v) {
            ++runs[k];
            values[k] = v;
        };
    }
    int64_t total_runs() const {
        int64_t n = 0;
        for (int64_t r : runs) {
            n += r;
        }
        return n;
    }
    // How many deferreds saw anything but `expected(k)`, once.
    template <typename F>
    int64_t misses(F expected) const {
        int64_t n = 0;
        for (size_t k = 0; k < runs.size(); ++k) {
            n += runs[k] != 1 || values[k] != expected(k);
        }
        return n;
    }
};

// t(n) -> ... -> t(2) -> t(1), made as `connect t(k) t(k+1)` for k from n-1 down to 1, each
// cell with a handler; only the two ends are kept.
struct connect_chain {
    Ivar::t<int64_t> start;  // t(n)
    Ivar::t<int64_t> end;    // t(1)
};
connect_chain make_connect_chain(int64_t length, chain_sightings& seen) {
    Ivar::t<int64_t> start = Ivar::create<int64_t>();
    Ivar::upon(start, seen.watcher(0));
    Ivar::t<int64_t> prev = start;
    for (int64_t k = 1; k < length; ++k) {
        Ivar::t<int64_t> next = Ivar::create<int64_t>();
        Ivar::upon(next, seen.watcher(static_cast<size_t>(k)));
        Ivar::connect(next, prev);
        prev = std::move(next);
    }
    return {std::move(start), std::move(prev)};
}

TEST_F(Chain_shapes_test, ConnectChainsHeldAtTheirEnds) {
    for (int64_t length : {2, 3, 4, 10, 200'000}) {
        for (bool through_start : {true, false}) {
            const std::string row =
                std::to_string(length) + (through_start ? " through t(n)" : " through t(1)");
            chain_sightings seen(static_cast<size_t>(length));
            connect_chain c = make_connect_chain(length, seen);
            ASSERT_EQ(c.start.raw->get_state(), Raw_ivar::state::Indir) << row;
            Ivar::fill(through_start ? c.start : c.end, 7);
            EXPECT_EQ(Ivar::peek(c.start), 7) << row;
            EXPECT_EQ(Ivar::peek(c.end), 7) << row;
            drain();
            EXPECT_EQ(seen.misses([](size_t) { return 7; }), 0) << row;
        }
    }
}

// Releasing long shapes that were never filled: a chain of indirections held at its ends
// (either end let go first) and a cell with many waiting handlers. Each handler holds a
// reference to `held`, so its count shows that every handler was released.
TEST_F(Chain_shapes_test, ReleasingLongShapesDoesNotRecurse) {
    constexpr int64_t n = 200'000;
    for (bool start_first : {true, false}) {
        chain_sightings seen(n);
        connect_chain c = make_connect_chain(n, seen);
        if (start_first) {
            c.start = {};
            c.end = {};
        } else {
            c.end = {};
            c.start = {};
        }
        drain();
        EXPECT_EQ(seen.total_runs(), 0) << start_first;
    }
    Ivar::t<int64_t> held = Ivar::create<int64_t>();
    const uint32_t refs = held.raw->refs();
    {
        Ivar::t<int64_t> waited_on = Ivar::create<int64_t>();
        for (int64_t k = 0; k < n; ++k) {
            Ivar::upon(waited_on, [held](int64_t) {});
        }
        EXPECT_EQ(held.raw->refs(), refs + n);
    }
    EXPECT_EQ(held.raw->refs(), refs);
}

enum class pipeline_order { Innermost_first, Outermost_first, Random };
enum class pipeline_step { Bind, Map, Both };

// x an empty ivar, r(0) its deferred; for k = 1..depth, c(k) an empty ivar and r(k) a step on
// c(k) and r(k-1): `bind (read c(k)) (fun _ -> r(k-1))`, that followed by a `map` adding 1, or
// `both` of that and c(k) summed. Only x, r(depth) and the c(k) are kept; each r(k) has a
// handler. The c(k) are filled with k in the given order, the jobs run after each fill, and x
// with 100 last (or, in a random order, among them).
TEST_F(Chain_shapes_test, BindPipelinesBuiltAhead) {
    std::mt19937_64 random(132);
    for (int64_t depth : {1, 2, 3, 4, 10, 1000, 20'000}) {
        for (bool mixed : {false, true}) {
            for (pipeline_order order : {pipeline_order::Innermost_first,
                                         pipeline_order::Outermost_first, pipeline_order::Random}) {
                const std::string row = std::to_string(depth) + (mixed ? " mixed" : " binds") +
                                        " order " + std::to_string(static_cast<int>(order));
                const size_t n = static_cast<size_t>(depth);
                chain_sightings seen(n + 1);
                std::vector<int64_t> expected(n + 1, 100);
                Ivar::t<int64_t> x = Ivar::create<int64_t>();
                Deferred::t<int64_t> r = Ivar::read(x);
                Deferred::upon(r, seen.watcher(0));
                std::vector<Ivar::t<int64_t>> cs(n + 1);
                for (size_t k = 1; k <= n; ++k) {
                    cs[k] = Ivar::create<int64_t>();
                    Deferred::t<int64_t> c = Ivar::read(cs[k]);
                    Deferred::t<int64_t> joined =
                        Deferred::bind(c, [inner = std::move(r)](int64_t) { return inner; });
                    const pipeline_step step =
                        mixed ? static_cast<pipeline_step>(k % 3) : pipeline_step::Bind;
                    switch (step) {
                    case pipeline_step::Bind:
                        r = std::move(joined);
                        expected[k] = expected[k - 1];
                        break;
                    case pipeline_step::Map:
                        r = Deferred::map(joined, [](int64_t v) { return v + 1; });
                        expected[k] = expected[k - 1] + 1;
                        break;
                    case pipeline_step::Both:
                        r = Deferred::map(Deferred::both(joined, c),
                                          [](const std::pair<int64_t, int64_t>& p) {
                                              return p.first + p.second;
                                          });
                        expected[k] = expected[k - 1] + static_cast<int64_t>(k);
                        break;
                    }
                    Deferred::upon(r, seen.watcher(k));
                }
                // Index 0 stands for x.
                std::vector<size_t> fills(n);
                for (size_t k = 0; k < n; ++k) {
                    fills[k] = order == pipeline_order::Outermost_first ? n - k : k + 1;
                }
                fills.push_back(0);
                if (order == pipeline_order::Random) {
                    std::shuffle(fills.begin(), fills.end(), random);
                }
                for (size_t k : fills) {
                    if (k == 0) {
                        Ivar::fill(x, 100);
                    } else {
                        Ivar::fill(cs[k], static_cast<int64_t>(k));
                        cs[k] = {};
                    }
                    drain();
                }
                EXPECT_EQ(Deferred::peek(r), expected[n]) << row;
                EXPECT_EQ(Ivar::peek(x), 100) << row;
                EXPECT_EQ(seen.misses([&expected](size_t k) { return expected[k]; }), 0) << row;
            }
        }
    }
}

}  // namespace
