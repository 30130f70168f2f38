#include "base/plinth/extended/lib/containers/lazy_m.hpp"

#include <exception>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/plinth/extended/lib/core/test/raised_exception.hpp"
#include "base/sexp/core/exn_converter.hpp"
#include "base/sexp/core/printer.hpp"

namespace {

namespace Lazy_m = plinth_extended::Lazy_m;

// The exception that forcing `x` raises, or null.
template <typename A>
std::exception_ptr lazy_m_raised_by(const Lazy_m::t<A>& x) {
    return plinth_extended::test::raised_exception([&] { Lazy_m::force(x); });
}

TEST(LazyMTest, ComputesOnceAndKeepsTheValue) {
    int64_t calls = 0;
    auto x = Lazy_m::of_fun([&] { return ++calls; });
    EXPECT_EQ(calls, 0);
    EXPECT_FALSE(Lazy_m::is_val(x));
    EXPECT_EQ(Lazy_m::force(x), 1);
    auto copy = x;  // shares the cell
    EXPECT_EQ(Lazy_m::force(copy), 1);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(Lazy_m::is_val(copy));
    // Ready from the start, nothing to call.
    EXPECT_TRUE(Lazy_m::is_val(Lazy_m::of_val(std::string("v"))));
    EXPECT_TRUE(Lazy_m::is_val(Lazy_m::return_(int64_t{4})));
    EXPECT_EQ(Lazy_m::force(Lazy_m::return_(int64_t{4})), 4);
}

TEST(LazyMTest, KeepsTheVeryExceptionRaised) {
    int64_t calls = 0;
    auto x = Lazy_m::of_fun([&]() -> int64_t {
        ++calls;
        throw parenlib::Failure("once");
    });
    std::exception_ptr first = lazy_m_raised_by(x);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(lazy_m_raised_by(x), first);
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(Lazy_m::is_val(x));
    // A map of the failed cell raises it too, and keeps it.
    auto mapped = Lazy_m::map(x, [](int64_t v) { return v + 1; });
    EXPECT_EQ(lazy_m_raised_by(mapped), first);
    EXPECT_EQ(lazy_m_raised_by(mapped), first);
    EXPECT_FALSE(Lazy_m::is_val(mapped));
}

TEST(LazyMTest, ReentryIsUndefined) {
    // The computation reads its own cell through a handle it holds, and catches Undefined.
    auto self = std::make_shared<Lazy_m::t<std::string>>(Lazy_m::of_val(std::string()));
    *self = Lazy_m::of_fun([self]() -> std::string {
        try {
            Lazy_m::force(*self);
        } catch (const Lazy_m::Undefined&) {
            return "caught";
        }
        return "forced";
    });
    Lazy_m::t<std::string> caught = *self;
    EXPECT_EQ(Lazy_m::force(caught), "caught");
    EXPECT_TRUE(Lazy_m::is_val(caught));

    // Undefined escapes: every later force raises it, without running again.
    int64_t calls = 0;
    auto me = std::make_shared<Lazy_m::t<int64_t>>(Lazy_m::of_val(int64_t{0}));
    *me = Lazy_m::of_fun([me, &calls] {
        ++calls;
        return Lazy_m::force(*me);
    });
    Lazy_m::t<int64_t> escaping = *me;
    std::exception_ptr e = lazy_m_raised_by(escaping);
    EXPECT_THROW(std::rethrow_exception(e), Lazy_m::Undefined);
    EXPECT_EQ(lazy_m_raised_by(escaping), e);
    EXPECT_EQ(calls, 1);
    // Its own name, and still the platform's exception for the handlers that expect that.
    EXPECT_EQ(parenlib::Sexp::to_string_hum(parenlib::Conv::sexp_of_exn(e)), "Lazy_m.Undefined");
    EXPECT_THROW(std::rethrow_exception(e), parenlib::Lazy::Undefined);
}

TEST(LazyMTest, ChainsForceInOrderWhenForced) {
    std::vector<std::string> order;
    auto a = Lazy_m::of_fun([&] {
        order.push_back("a");
        return int64_t{2};
    });
    auto b = Lazy_m::bind(a, [&](int64_t x) {
        order.push_back("f");
        return Lazy_m::of_fun([&order, x] {
            order.push_back("inner");
            return x * 10;
        });
    });
    auto c = Lazy_m::map(b, [&](int64_t x) {
        order.push_back("g");
        return x + 1;
    });
    EXPECT_TRUE(order.empty());
    EXPECT_EQ(Lazy_m::force(c), 21);
    EXPECT_EQ(order, (std::vector<std::string>{"a", "f", "inner", "g"}));
    EXPECT_EQ(Lazy_m::force(c), 21);
    EXPECT_EQ(order.size(), 4u);

    using namespace Lazy_m::Monad_infix;
    auto d =
        (a >>= [](int64_t x) { return Lazy_m::of_val(x + 1); }) | [](int64_t x) { return x * 2; };
    EXPECT_EQ(Lazy_m::force(d), 6);
    EXPECT_EQ(Lazy_m::force(Lazy_m::join(Lazy_m::of_val(Lazy_m::of_val(int64_t{8})))), 8);
}

TEST(LazyMTest, AllForcesInListOrderWhenForced) {
    std::vector<int64_t> order;
    std::vector<Lazy_m::t<int64_t>> cells;
    for (int64_t i = 0; i < 3; ++i) {
        cells.push_back(Lazy_m::of_fun([&order, i] {
            order.push_back(i);
            return i * i;
        }));
    }
    auto all = Lazy_m::all(cells);
    EXPECT_TRUE(order.empty());
    EXPECT_EQ(Lazy_m::force(all), (std::vector<int64_t>{0, 1, 4}));
    EXPECT_EQ(order, (std::vector<int64_t>{0, 1, 2}));
    // A million cells: one loop, not a nested force per cell.
    std::vector<Lazy_m::t<std::monostate>> many(1000000, Lazy_m::of_val(std::monostate{}));
    auto all_many = Lazy_m::all_ignore(many);
    Lazy_m::force(all_many);
    EXPECT_TRUE(Lazy_m::is_val(all_many));
}

// The forcing loop runs chains of cells without nesting; each cell still ends with its own
// outcome, a value handed on by a `bind` is computed as itself, and a failure deep in a chain
// reaches every cell that was waiting for it.
TEST(LazyMTest, ChainedCellsKeepTheirOwnOutcomes) {
    int64_t calls = 0;
    auto shared = Lazy_m::of_fun([&] { return ++calls * 10; });
    auto handed_on = Lazy_m::bind(Lazy_m::of_val(int64_t{1}), [shared](int64_t) { return shared; });
    auto again = Lazy_m::map(handed_on, [](int64_t v) { return v + 1; });
    EXPECT_EQ(Lazy_m::force(again), 11);
    EXPECT_TRUE(Lazy_m::is_val(shared));
    EXPECT_TRUE(Lazy_m::is_val(handed_on));
    EXPECT_EQ(Lazy_m::force(shared), 10);
    EXPECT_EQ(Lazy_m::force(handed_on), 10);
    EXPECT_EQ(calls, 1);

    // A failure at the bottom: every cell above ends raised with that very exception, and no
    // function above it ran.
    int64_t above = 0;
    auto bottom = Lazy_m::of_fun([]() -> int64_t { throw parenlib::Failure("bottom"); });
    auto middle = Lazy_m::map(bottom, [&](int64_t v) {
        ++above;
        return v;
    });
    auto top = Lazy_m::bind(middle, [&](int64_t v) {
        ++above;
        return Lazy_m::of_val(v);
    });
    std::exception_ptr e = lazy_m_raised_by(top);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(lazy_m_raised_by(middle), e);
    EXPECT_EQ(lazy_m_raised_by(bottom), e);
    EXPECT_EQ(lazy_m_raised_by(top), e);
    EXPECT_EQ(above, 0);

    // A bind whose function hands back the cell itself waits for its own outcome: Undefined,
    // kept for every later force.
    auto self = std::make_shared<Lazy_m::t<int64_t>>(Lazy_m::of_val(int64_t{0}));
    *self = Lazy_m::bind(Lazy_m::of_val(int64_t{1}), [self](int64_t) { return *self; });
    Lazy_m::t<int64_t> cycle = *self;
    std::exception_ptr u = lazy_m_raised_by(cycle);
    EXPECT_THROW(std::rethrow_exception(u), Lazy_m::Undefined);
    EXPECT_EQ(lazy_m_raised_by(cycle), u);
    *self = Lazy_m::of_val(int64_t{0});
}

}  // namespace
