#pragma once

// The price rules of buy and sell orders. A price is more aggressive the more readily it
// trades: for Buy a higher price, for Sell a lower one. Comparisons are tolerant (1e-7).

#include <cstdint>

#include "base/plinth/lib/numbers/float.hpp"
#include "base/plinth/lib/numbers/int.hpp"
#include "domain/market/dir.hpp"

namespace tolvar::Price {

// The tolerant equality `=.`.
inline bool robustly_eq(double a, double b) {
    return plinth::Float::robustly_eq(a, b);
}

inline bool is_less_agg(Dir::t d, double a, double b) {
    return d == Dir::t::Buy ? plinth::Float::robustly_lt(a, b) : plinth::Float::robustly_gt(a, b);
}
inline bool is_more_agg(Dir::t d, double a, double b) {
    return d == Dir::t::Buy ? plinth::Float::robustly_gt(a, b) : plinth::Float::robustly_lt(a, b);
}
inline bool is_as_or_less_agg(Dir::t d, double a, double b) {
    return !is_more_agg(d, a, b);
}
inline bool is_as_or_more_agg(Dir::t d, double a, double b) {
    return !is_less_agg(d, a, b);
}

inline double decr_agg(Dir::t d, double p, double step) {
    return d == Dir::t::Buy ? p - step : p + step;
}
inline double incr_agg(Dir::t d, double p, double step) {
    return d == Dir::t::Buy ? p + step : p - step;
}

// Positive when a is more aggressive than b, by how much.
inline double amt_more_agg(Dir::t d, double a, double b) {
    return d == Dir::t::Buy ? a - b : b - a;
}
inline double amt_less_agg(Dir::t d, double a, double b) {
    return d == Dir::t::Buy ? b - a : a - b;
}

// The less aggressive of the two, the more aggressive.
inline double min_agg(Dir::t d, double a, double b) {
    return d == Dir::t::Buy ? plinth::Float::min(a, b) : plinth::Float::max(a, b);
}
inline double max_agg(Dir::t d, double a, double b) {
    return d == Dir::t::Buy ? plinth::Float::max(a, b) : plinth::Float::min(a, b);
}

// Least aggressive first, most aggressive first.
inline int64_t ascending_agg(Dir::t d, double a, double b) {
    return d == Dir::t::Buy ? plinth::Float::compare(a, b) : plinth::Float::compare(b, a);
}
inline int64_t descending_agg(Dir::t d, double a, double b) {
    return d == Dir::t::Buy ? plinth::Float::compare(b, a) : plinth::Float::compare(a, b);
}

// Positive when the trade is better than the reference value.
inline double edge(Dir::t d, double price, double value) {
    return d == Dir::t::Buy ? value - price : price - value;
}

inline double fshareflow(Dir::t d, double q) {
    return d == Dir::t::Buy ? q : -q;
}
inline double fcashflow(Dir::t d, double q, double price) {
    return -price * fshareflow(d, q);
}

// A sold count's negation is held within the native integers: selling -2^62 shares gives
// 2^62 - 1, never a count past the top or one of the wrong sign.
inline int64_t shareflow(Dir::t d, int64_t n) {
    if (d == Dir::t::Buy) {
        return n;
    }
    return n <= plinth::Int::min_value  ? plinth::Int::max_value
           : n > plinth::Int::max_value ? plinth::Int::min_value
                                        : -n;
}
// Buying pays cash out. Negated as a float, the count keeps its sign and size at the ends.
inline double cashflow(Dir::t d, int64_t n, double price) {
    return fcashflow(d, static_cast<double>(n), price);
}

}  // namespace tolvar::Price
