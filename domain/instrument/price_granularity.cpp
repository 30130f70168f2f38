/*
 * Rounds prices to the finest step or prints them on it, and refuses those the result would
 * misstate. Both checked paths produce a candidate value and compare it with the input under one
 * shared allowance; round_and_validate reports a mismatch as an error value, price_to_string
 * throws.
 */
#include "domain/instrument/price_granularity.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/plinth/lib/numbers/float.hpp"
#include "base/sexp/core/exception.hpp"
#include "base/sexp/core/format.hpp"

namespace tolvar::Price_granularity {

namespace {

std::string price_granularity_f20(double x) {
    return parenlib::format("%.20f", x);
}

// The largest difference a price and its rounded or printed form may show; finite for every
// finite price, so a rounding to infinity is refused.
double price_granularity_allowance(double price) {
    const double a = std::fabs(price);
    const double up = std::nextafter(a, std::numeric_limits<double>::infinity());
    // For the largest finite double the next one up is infinite, so the gap below it is used
    // instead.
    const double ulp = std::isinf(up) ? a - std::nextafter(a, 0.0) : up - a;
    // At 1.5 the fixed threshold wins; at 10000 one unit is about 1.8e-12, so 7.3e-12 is allowed.
    // The threshold comes first because max then returns it when the unit is NaN.
    return std::max(validation_threshold, 4.0 * ulp);
}

bool price_granularity_close(double x, double price) {
    return std::fabs(x - price) <= price_granularity_allowance(price);
}

}  // namespace

double round(double price) {
    return std::floor(price * multiplier + 0.5) * granularity;
}

plinth::Or_error::t<double> round_and_validate(double price) {
    const double r = round(price);
    if (price_granularity_close(r, price)) {
        return plinth::Result::Ok(r);
    }
    return plinth::Or_error::error_string("Price_granularity.round_and_validate: input (" +
                                          price_granularity_f20(price) + ") and rounded input (" +
                                          price_granularity_f20(r) +
                                          ") differ by more than validation_threshold (" +
                                          price_granularity_f20(validation_threshold) + ")");
}

std::string price_to_string(double price) {
    const std::string s = parenlib::format("%.7f", price);
    const double q = plinth::Float::of_string(s);
    // The text is parsed back and compared: 1.23456789 prints as 1.2345679, about 1e-8 away, and
    // is refused.
    if (price_granularity_close(q, price)) {
        return s;
    }
    throw parenlib::Failure("Unable to safely represent price " + price_granularity_f20(price) +
                            ".  Represented as " + s + ", parsed as " + price_granularity_f20(q) +
                            ", thresh " + price_granularity_f20(validation_threshold));
}

void detail::init() {
    // Exact equality matters to the penny functions of Mpv, which shift a price by this tolerance
    // to move it one count.
    if (multiplier * plinth::Float::comparison_tolerance != 1.0) {
        throw parenlib::Assert_failure("price_granularity", __LINE__, 4);
    }
}

}  // namespace tolvar::Price_granularity
