/*
 * Checks prices against a grid of seven decimals. Rounding moves a price onto the grid, validation
 * also refuses a price that the move changes by more than a tiny threshold, and printing refuses
 * text that does not parse back closely enough to the price. Fixed cases pin exact values and
 * messages, then a seeded random sweep runs the three calls together over a million prices.
 */
#include "domain/instrument/price_granularity.hpp"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/plinth/lib/core/test/result_matchers.hpp"
#include "base/plinth/lib/core/test/test_util.hpp"
#include "base/plinth/lib/lists/plinth_random.hpp"
#include "base/sexp/core/exception.hpp"

namespace {

namespace Price_granularity = tolvar::Price_granularity;
using plinth::testing_matchers::IsErrorWithText;
using plinth::testing_matchers::IsOkAndHolds;

// Equality is exact here, so the last bit counts: 0.1 must come back as 0.09999999999999999.
// Halfway prices go up, towards positive infinity: 2.00000005 is 20000000.5 steps and becomes
// 20000001, while -0.00000015 is -1.5 steps and becomes -1.
TEST(PriceGranularity, Round) {
    struct round_case {
        double price;
        double rounded;
    };
    const std::vector<round_case> cases = {
        {1.5, 1.5},
        {2.00000005, 2.0000001},
        {-0.00000015, -0.0000001},
        {0.1, 0.09999999999999999},
    };
    for (const round_case& c : cases) {
        EXPECT_EQ(Price_granularity::round(c.price), c.rounded) << c.price;
    }
    // NaN compares unequal even to itself, so it cannot be a row of the table above.
    EXPECT_TRUE(std::isnan(Price_granularity::round(std::nan(""))));
}

TEST(PriceGranularity, RoundAndValidate) {
    EXPECT_THAT(Price_granularity::round_and_validate(0.1), IsOkAndHolds(0.09999999999999999));
    EXPECT_THAT(Price_granularity::round_and_validate(100.25), IsOkAndHolds(100.25));
    // The eighth decimal is lost in rounding, a move of 1e-8 against a threshold of 1e-12. The
    // accepted 0.1 moves by only about 1e-17.
    EXPECT_THAT(Price_granularity::round_and_validate(1.23456789),
                IsErrorWithText("Price_granularity.round_and_validate: input "
                                "(1.23456788999999989009) and rounded input "
                                "(1.23456790000000005136) differ by more than "
                                "validation_threshold (0.00000000000100000000)"));
    // Rounded to an infinity: refused, however wide the tolerance at the price.
    for (double far :
         {std::numeric_limits<double>::max(), -std::numeric_limits<double>::max(), 1e302}) {
        // Even the smallest of these overflows: 1e302 counted in steps of 1e-7 is 1e309, past the
        // largest double of about 1.8e308.
        EXPECT_FALSE(Price_granularity::round_and_validate(far).is_ok()) << far;
    }
}

TEST(PriceGranularity, PriceToString) {
    EXPECT_EQ(Price_granularity::price_to_string(1.5), "1.5000000");
    EXPECT_EQ(Price_granularity::price_to_string(100.25), "100.2500000");
    // Seven decimals turn 0.12345678 into 0.1234568, which parses back 2e-8 away from the price,
    // so the call raises instead of returning the shortened text.
    EXPECT_EQ(plinth::test::message_of<parenlib::Failure>(
                  [] { Price_granularity::price_to_string(0.12345678); }),
              "Unable to safely represent price 0.12345678000000000207.  Represented as "
              "0.1234568, parsed as 0.12345680000000000542, thresh "
              "0.00000000000100000000");
    for (double bad : {std::nan(""), std::numeric_limits<double>::infinity(),
                       -std::numeric_limits<double>::infinity()}) {
        EXPECT_THROW(Price_granularity::price_to_string(bad), parenlib::Failure) << bad;
        EXPECT_FALSE(Price_granularity::round_and_validate(bad).is_ok()) << bad;
    }
}

// Every seven-decimal price is on the grid, however large; one a nanounit off is not.
TEST(PriceGranularity, SevenDecimalPricesUpToAMillion) {
    // The fixed seed makes each run draw the same prices, so a failure can be repeated.
    plinth::Plinth_random::State::t rng = plinth::Plinth_random::State::make({76});
    int64_t refused = 0;
    int64_t off_grid_accepted = 0;
    for (int i = 0; i < 1000000; ++i) {
        const int64_t units = plinth::Plinth_random::State::int64(rng, 10000000000001);
        // Units stay near 1e13 at most, below 2^53, so the cast is exact and the division yields
        // the double nearest to the seven-decimal price.
        const double price = static_cast<double>(units) / 1e7;
        const auto r = Price_granularity::round_and_validate(price);
        if (!r.is_ok()) {
            // A refused price and a price whose text changes after rounding share one counter, so
            // a bad change gives one total and not a flood of failures.
            ++refused;
        } else if (Price_granularity::price_to_string(Price_granularity::round(price)) !=
                   Price_granularity::price_to_string(price)) {
            ++refused;
        }
        // An offset of 1e-9 is a hundredth of a step, so rounding returns to the grid price and
        // leaves a gap well above 1e-12. Doubles near a million are about 1e-10 apart, so the
        // addition is not lost.
        if (i % 100 == 0 && Price_granularity::round_and_validate(price + 1e-9).is_ok()) {
            ++off_grid_accepted;
        }
    }
    EXPECT_EQ(refused, 0);
    EXPECT_EQ(off_grid_accepted, 0);
}

}  // namespace
