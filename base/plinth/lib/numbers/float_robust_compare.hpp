#pragma once

// Float comparisons that treat two values within a fixed tolerance as equal.
//
// `Make<Desc>` reads `Desc::comparison_tolerance` (a double, meant to be non-negative). Every
// sum or difference is one IEEE operation; a NaN operand makes every predicate but
// `robustly_ne` false and `robustly_compare` 0. The operators `>=.`, `<=.`, `=.`, `>.`, `<.`,
// `<>.` are the members `robustly_ge`, `robustly_le`, `robustly_eq`, `robustly_gt`,
// `robustly_lt`, `robustly_ne`.

#include <concepts>
#include <cstdint>

namespace plinth::Float_robust_compare {

template <typename Desc>
struct Make {
    static constexpr double comparison_tolerance = Desc::comparison_tolerance;

    static constexpr bool robustly_ge(double x, double y) { return x >= y - comparison_tolerance; }
    static constexpr bool robustly_le(double x, double y) { return y >= x - comparison_tolerance; }
    static constexpr bool robustly_eq(double x, double y) {
        return robustly_ge(x, y) && robustly_ge(y, x);
    }
    static constexpr bool robustly_gt(double x, double y) { return x > y + comparison_tolerance; }
    static constexpr bool robustly_lt(double x, double y) { return y > x + comparison_tolerance; }
    static constexpr bool robustly_ne(double x, double y) { return !robustly_eq(x, y); }
    // -1, 0 or 1; 0 when the difference is within the tolerance or NaN.
    static constexpr int64_t robustly_compare(double x, double y) {
        const double d = x - y;
        if (d < -comparison_tolerance) {
            return -1;
        }
        return d > comparison_tolerance ? 1 : 0;
    }
};

}  // namespace plinth::Float_robust_compare

namespace plinth::Robustly_comparable {

// The seven tolerant operations over doubles that an instance of `Make` offers.
template <typename M>
concept S = requires(double x) {
    { M::robustly_ge(x, x) } -> std::same_as<bool>;
    { M::robustly_le(x, x) } -> std::same_as<bool>;
    { M::robustly_eq(x, x) } -> std::same_as<bool>;
    { M::robustly_gt(x, x) } -> std::same_as<bool>;
    { M::robustly_lt(x, x) } -> std::same_as<bool>;
    { M::robustly_ne(x, x) } -> std::same_as<bool>;
    { M::robustly_compare(x, x) } -> std::same_as<int64_t>;
};

}  // namespace plinth::Robustly_comparable
