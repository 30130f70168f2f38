/*
 * Builds evenly spaced ranges of doubles and computes sums, sums of squares and dot products. The
 * sums all go through one compensated summation, which limits the rounding error that builds up
 * over long inputs.
 */
#include "domain/estimate/math.hpp"

#include <cmath>

#include "base/plinth/lib/lists/plinth_array.hpp"
#include "base/plinth/lib/lists/plinth_list.hpp"
#include "base/plinth/lib/numbers/float.hpp"
#include "base/sexp/core/exception.hpp"

namespace tolvar::Math {

// Kahan summation: c holds what the last addition rounded off, with its sign reversed, and the
// next term takes it back. Adding 1 twice to 1e16 gives 1e16 with c = -1, then 1e16 + 2; a plain
// loop would stay at 1e16. Reordering this arithmetic algebraically would cancel c to zero.
double detail::kahan_array_sum(const std::vector<double>& a) {
    double s = 0.0;
    double c = 0.0;
    for (double x : a) {
        const double y = x - c;
        const double t = y + s;
        c = (t - s) - y;
        s = t;
    }
    return s;
}

namespace List_ {

t frange_exn(double start, double stop, frange_options o) {
    const double stride = o.stride;
    if (stride == 0.0) {
        throw parenlib::Invalid_argument("Math.List_.frange_exn: stride must be non-zero");
    }
    const double r = (stop - start) / stride;
    // Tested first because NaN would pass the length limit and then come back as an empty range.
    if (std::isnan(r)) {
        throw parenlib::Invalid_argument("Math.List_.frange_exn: got nans");
    }
    if (r > 500000000.0) {
        throw parenlib::Invalid_argument("Math.List_.frange_exn: result too long");
    }
    if (!(r > 0.0)) {
        return {};
    }
    // The stop is excluded, and the 1e-7 keeps a ratio rounded slightly up from adding a point.
    // From 0 to 1 by 0.25, r is 4 and n is 4, ending at 0.75.
    const double n = plinth::Float::round_down(r - 1e-7) + 1.0;
    t points(static_cast<size_t>(n));
    // The counter counts down in doubles, as the points' multipliers.
    for (double k = n; k > 0.0;) {
        k -= 1.0;
        points[static_cast<size_t>(k)] = k * stride + start;
    }
    return points;
}

t of_length_exn(double start, double stop, int64_t num, of_length_options o) {
    // Counts the steps: 5 points from 0 to 1 take 4 steps of 0.25 with the endpoint, 5 of 0.2
    // without.
    const int64_t d = o.endpoint ? num - 1 : num;
    if (d < 1) {
        throw parenlib::Invalid_argument("Math.of_length_exn: num too small");
    }
    const double step = (stop - start) / static_cast<double>(d);
    if (std::isnan(step)) {
        throw parenlib::Invalid_argument("Math.of_length_exn: got nans");
    }
    t points;
    points.reserve(static_cast<size_t>(num));
    for (int64_t i = 0; i < d; ++i) {
        points.push_back(static_cast<double>(i) * step + start);
    }
    if (o.endpoint) {
        // Stored as given, so the last point carries no rounding from the step.
        points.push_back(stop);
    }
    return points;
}

double sum(const t& l) {
    return detail::kahan_array_sum(l);
}

double sum_sq(const t& l) {
    return detail::kahan_array_sum(plinth::List::map(l, [](double x) { return x * x; }));
}

double dot_product_exn(const t& a, const t& b) {
    return detail::kahan_array_sum(
        plinth::List::map2_exn(a, b, [](double x, double y) { return x * y; }));
}

}  // namespace List_

namespace Array_ {

double dot_product_exn(const t& a, const t& b) {
    return detail::kahan_array_sum(
        plinth::Array::map2_exn(a, b, [](double x, double y) { return x * y; }));
}

}  // namespace Array_

}  // namespace tolvar::Math
