/*
 * Checks how prices compare, step and sort once a direction is given, and which sign share and
 * cash flows take. Buying grows more aggressive as the price rises and selling as it falls, so the
 * same pair of prices gives mirrored answers for Buy and Sell. Aggressiveness is compared with a
 * tolerance, while the flow checks expect exact results up to the ends of int64_t.
 */
#include "domain/market/price.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

namespace Price = tolvar::Price;
using tolvar::Dir::t;

TEST(Price, AggressivenessPerDirection) {
    struct agg_case {
        t dir;
        double a;
        double b;
        bool less;
        bool more;
    };
    // A gap of 0.01 counts as a difference, while 0.00000005 falls within the tolerance and makes
    // neither price more aggressive. NaN also gives false for both strict tests.
    const std::vector<agg_case> cases = {
        {t::Buy, 10.01, 10.0, false, true},        {t::Sell, 10.01, 10.0, true, false},
        {t::Buy, 9.99, 10.0, true, false},         {t::Sell, 9.99, 10.0, false, true},
        {t::Buy, 10.00000005, 10.0, false, false}, {t::Sell, 10.00000005, 10.0, false, false},
        {t::Buy, NAN, 10.0, false, false},
    };
    for (const agg_case& c : cases) {
        EXPECT_EQ(Price::is_less_agg(c.dir, c.a, c.b), c.less) << c.a;
        EXPECT_EQ(Price::is_more_agg(c.dir, c.a, c.b), c.more) << c.a;
        // The inclusive tests are the exact complements of the strict ones, so a NaN price counts
        // as both as-or-more and as-or-less aggressive.
        EXPECT_EQ(Price::is_as_or_more_agg(c.dir, c.a, c.b), !c.less) << c.a;
        EXPECT_EQ(Price::is_as_or_less_agg(c.dir, c.a, c.b), !c.more) << c.a;
    }
    EXPECT_TRUE(Price::robustly_eq(10.00000005, 10.0));
}

TEST(Price, StepsDistancesAndFlows) {
    EXPECT_DOUBLE_EQ(Price::decr_agg(t::Buy, 10.0, 0.01), 9.99);
    EXPECT_DOUBLE_EQ(Price::decr_agg(t::Sell, 10.0, 0.01), 10.01);
    EXPECT_DOUBLE_EQ(Price::incr_agg(t::Buy, 10.0, 0.01), 10.01);
    EXPECT_DOUBLE_EQ(Price::incr_agg(t::Sell, 10.0, 0.01), 9.99);
    EXPECT_EQ(Price::amt_more_agg(t::Sell, 9.5, 10.0), 0.5);
    EXPECT_EQ(Price::amt_less_agg(t::Sell, 9.5, 10.0), -0.5);
    EXPECT_EQ(Price::amt_more_agg(t::Buy, 9.5, 10.0), -0.5);
    EXPECT_EQ(Price::min_agg(t::Buy, 9.0, 10.0), 9.0);
    EXPECT_EQ(Price::min_agg(t::Sell, 9.0, 10.0), 10.0);
    EXPECT_EQ(Price::max_agg(t::Buy, 9.0, 10.0), 10.0);
    EXPECT_EQ(Price::max_agg(t::Sell, 9.0, 10.0), 9.0);
    // Buying at 9.9 against 10.0 gains 0.1, and selling there loses it. The subtraction isn't
    // exact in binary, hence the margin.
    EXPECT_NEAR(Price::edge(t::Buy, 9.9, 10.0), 0.1, 1e-12);
    EXPECT_NEAR(Price::edge(t::Sell, 9.9, 10.0), -0.1, 1e-12);
    EXPECT_EQ(Price::shareflow(t::Sell, 100), -100);
    EXPECT_EQ(Price::shareflow(t::Buy, 100), 100);
    EXPECT_EQ(Price::cashflow(t::Buy, 100, 2.5), -250.0);
    EXPECT_EQ(Price::cashflow(t::Sell, 100, 2.5), 250.0);
    EXPECT_EQ(Price::fcashflow(t::Sell, 1.5, 2.0), 3.0);
    EXPECT_EQ(Price::fshareflow(t::Sell, 1.5), -1.5);
}

TEST(Price, FlowsAtTheIntegersEnds) {
    // A sold count's negation stays a native integer; the cash flow keeps its sign and size.
    constexpr int64_t two_62 = int64_t{1} << 62;
    struct flow_case {
        t dir;
        int64_t n;
        int64_t shares;
        double cash;
    };
    // A negated share count is clamped to [-2^62, 2^62 - 1]: selling -2^62 would give 2^62, so
    // 2^62 - 1 is expected. Buy counts pass through unchanged, even INT64_MIN. Cash uses the
    // unclamped count, and 2^62 - 1 rounds to 2^62 as a double, so its row expects 2.5 * 2^62.
    const std::vector<flow_case> cases = {
        {t::Sell, -two_62, two_62 - 1, -std::ldexp(2.5, 62)},
        {t::Sell, -two_62 - 1, two_62 - 1, -std::ldexp(2.5, 62)},
        {t::Sell, INT64_MIN, two_62 - 1, -std::ldexp(2.5, 63)},
        {t::Sell, INT64_MAX, -two_62, std::ldexp(2.5, 63)},
        {t::Sell, two_62, -two_62, std::ldexp(2.5, 62)},
        {t::Sell, two_62 - 1, -(two_62 - 1), std::ldexp(2.5, 62)},
        {t::Sell, (int64_t{1} << 32) + 1, -(int64_t{1} << 32) - 1, 2.5 * 4294967297.0},
        {t::Buy, INT64_MIN, INT64_MIN, std::ldexp(2.5, 63)},
        {t::Buy, -two_62, -two_62, std::ldexp(2.5, 62)},
    };
    for (const flow_case& c : cases) {
        EXPECT_EQ(Price::shareflow(c.dir, c.n), c.shares) << c.n;
        EXPECT_EQ(Price::cashflow(c.dir, c.n, 2.5), c.cash) << c.n;
    }
}

TEST(Price, SortingByAggressiveness) {
    struct sort_case {
        t dir;
        bool ascending;
        std::vector<double> expected;
    };
    const std::vector<sort_case> cases = {
        {t::Buy, true, {9.0, 10.0, 11.0}},
        {t::Sell, true, {11.0, 10.0, 9.0}},
        {t::Buy, false, {11.0, 10.0, 9.0}},
        {t::Sell, false, {9.0, 10.0, 11.0}},
    };
    for (const sort_case& c : cases) {
        std::vector<double> prices = {10.0, 9.0, 11.0};
        // The comparison functions return a signed number; testing for below zero gives std::sort
        // the strict ordering it requires.
        std::sort(prices.begin(), prices.end(), [&](double a, double b) {
            return (c.ascending ? Price::ascending_agg(c.dir, a, b)
                                : Price::descending_agg(c.dir, a, b)) < 0;
        });
        EXPECT_EQ(prices, c.expected);
    }
}

}  // namespace
