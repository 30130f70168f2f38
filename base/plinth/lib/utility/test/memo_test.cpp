/*
 * Checks memoised functions by counting how often the wrapped lambda runs: a counter that stands
 * still across a call means the answer came from the cache. The tests go from a single captured
 * outcome, through one-argument functions with and without a capacity, to zero-argument ones, and
 * end with functions that destroy their own handle in mid-call. The counters are captured by
 * reference, so they belong to the test and not to the cache.
 */
#include "base/plinth/lib/utility/memo.hpp"

#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

namespace plinth {
namespace {

TEST(Memo, OutcomeIsReturnedOrRaised) {
    auto half = [](const int64_t& x) -> int64_t {
        if (x % 2 != 0) {
            throw parenlib::Failure("odd");
        }
        return x / 2;
    };
    Memo::Outcome::t<int64_t> ok = Memo::detail::capture<int64_t>(half, int64_t{4});
    ASSERT_TRUE(std::holds_alternative<Memo::Outcome::Returned<int64_t>>(ok));
    EXPECT_EQ(Memo::detail::return_(ok), 2);
    Memo::Outcome::t<int64_t> bad = Memo::detail::capture<int64_t>(half, int64_t{3});
    ASSERT_TRUE(std::holds_alternative<Memo::Outcome::Raised>(bad));
    try {
        Memo::detail::return_(bad);
        FAIL() << "no exception";
    } catch (...) {
        // The very exception captured, not a copy.
        EXPECT_EQ(std::current_exception(), std::get<Memo::Outcome::Raised>(bad).exn);
    }
    // Break goes straight through capture instead of becoming a Raised outcome, so no outcome
    // exists that a cache could keep.
    auto interrupted = [](const int64_t&) -> int64_t { throw parenlib::Sys::Break(); };
    EXPECT_THROW(Memo::detail::capture<int64_t>(interrupted, int64_t{0}), parenlib::Sys::Break);
}

TEST(Memo, LruEvictsTheLeastRecentlyUsed) {
    int runs = 0;
    auto f = Memo::general<int64_t>(
        [&](const int64_t& x) {
            ++runs;
            return x;
        },
        {.capacity = 3});
    std::vector<int> counts;
    // With room for three, 0 and 1 run, the second 0 is a hit that also makes 1 the oldest, and 3
    // fills the cache. Then 4 evicts 1, so the next 0 is still a hit and the last 1 has to run
    // again, as the fifth run.
    for (int64_t x : {0, 1, 0, 3, 4, 0, 1}) {
        EXPECT_EQ(f(x), x);
        counts.push_back(runs);
    }
    EXPECT_EQ(counts, (std::vector<int>{1, 2, 2, 3, 4, 4, 5}));
}

TEST(Memo, CapacityBelowOneActsAsOne) {
    for (int64_t cap : {0, -5}) {
        int runs = 0;
        auto f = Memo::general<int64_t>(
            [&](const int64_t& x) {
                ++runs;
                return x;
            },
            {.capacity = cap});
        // With one slot, 2 pushes 1 out, so the second f(1) is the third run; the f(1) after it
        // finds its own entry and adds none.
        f(1);
        f(2);
        f(1);
        EXPECT_EQ(runs, 3);
        f(1);
        EXPECT_EQ(runs, 3);
    }
}

TEST(Memo, ExceptionsAreCachedButBreakIsNot) {
    int runs = 0;
    auto f = Memo::general<int64_t>([&](const int64_t& x) -> int64_t {
        ++runs;
        if (x == 1) {
            throw parenlib::Failure("one");
        }
        if (x == 2) {
            throw parenlib::Sys::Break();
        }
        return x;
    });
    std::exception_ptr first;
    try {
        f(1);
    } catch (...) {
        first = std::current_exception();
    }
    try {
        f(1);
    } catch (...) {
        EXPECT_EQ(std::current_exception(), first);
    }
    EXPECT_EQ(runs, 1);
    EXPECT_THROW(f(2), parenlib::Sys::Break);
    EXPECT_THROW(f(2), parenlib::Sys::Break);
    EXPECT_EQ(runs, 3);
    for (int64_t x = 10; x < 50; ++x) {
        f(x);
        f(x);
    }
    // Three runs so far, one for key 1 and two for key 2, plus one for each of the 40 keys from 10
    // to 49, whose second calls are hits.
    EXPECT_EQ(runs, 43);
}

TEST(Memo, UnitRunsOnceAndRefusesReentry) {
    int runs = 0;
    auto g = Memo::unit([&]() -> int {
        ++runs;
        throw parenlib::Failure("once");
    });
    EXPECT_THROW(g(), parenlib::Failure);
    EXPECT_THROW(g(), parenlib::Failure);
    EXPECT_EQ(runs, 1);
    // Declared before it is assigned so that the lambda can refer to it; the inner call then
    // reaches the unit while its first run is still going on.
    std::function<int()> self;
    self = Memo::unit([&]() { return self() + 1; });
    EXPECT_THROW(self(), parenlib::Lazy::Undefined);
    auto v = Memo::unit([] { return std::string("v"); });
    EXPECT_EQ(v(), "v");
    EXPECT_EQ(v(), "v");
}

}  // namespace
// A memoised function whose function drops the caller's only handle to it (the memoised
// function itself) while it runs: the call holds its cache and function until it is done.
TEST(Memo, AFunctionThatDropsItsMemoisedSelfFinishesItsCall) {
    for (std::optional<int64_t> capacity : {std::optional<int64_t>(), std::optional<int64_t>(2)}) {
        SCOPED_TRACE(capacity ? "lru" : "unbounded");
        std::function<int64_t(const int64_t&)> m;
        m = Memo::general<int64_t>(
            [&m, offset = std::vector<int64_t>{5}](const int64_t& x) {
                m = nullptr;
                return x + offset.at(0);
            },
            {.capacity = capacity});
        const int64_t x = 1;
        EXPECT_EQ(m(x), 6);
        EXPECT_FALSE(m);
    }
    std::function<int64_t()> u;
    u = Memo::unit([&u, offset = std::vector<int64_t>{5}] {
        u = nullptr;
        return offset.at(0);
    });
    EXPECT_EQ(u(), 5);
    EXPECT_FALSE(u);
}

}  // namespace plinth
