#pragma once

// The finest price step of the library, 10^-7, and prices rounded to it or written on it.
// Acceptance allows the larger of `validation_threshold` and four units in the last place of
// the price: above about 8,192 one unit in the last place exceeds 10^-12, and a price on the
// grid could otherwise not be told from its own rounding.

#include <cstdint>
#include <string>

#include "base/plinth/lib/core/or_error.hpp"

namespace tolvar::Price_granularity {

inline constexpr int64_t decimal_places = 7;
inline constexpr double validation_threshold = 1e-12;
inline constexpr double multiplier = 1e7;
inline constexpr double granularity = 1.0 / multiplier;

// floor (p * multiplier + 0.5) * granularity: halves go up, and round 0.1 is
// 0.09999999999999999.
double round(double price);
// Ok of `round` price, or an error naming both and the threshold when rounding moved the price
// by more than it accepts (NaN included).
plinth::Or_error::t<double> round_and_validate(double price);
// The price with exactly seven decimals; Failure when that text does not read back as the
// price (off the grid, NaN, infinite).
std::string price_to_string(double price);

namespace detail {
// Checks that the granularity is the tolerance of the tolerant float comparisons.
void init();
}  // namespace detail

}  // namespace tolvar::Price_granularity
