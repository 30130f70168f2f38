/*
 * Validates a knot list and evaluates the piecewise linear function it describes. Evaluation scans
 * from the first knot to the segment holding x, so it takes linear time and relies on the sorted
 * order that the check establishes.
 */
#include "base/plinth/lib/utility/piecewise_linear.hpp"

#include <algorithm>
#include <cmath>

#include "base/sexp/core/conv_error.hpp"

namespace plinth::Piecewise_linear::detail {

std::string check(const std::vector<std::pair<double, double>>& knots) {
    if (knots.empty()) {
        return "no knots given";
    }
    // Equal neighbouring keys pass, which lets the function jump.
    for (std::size_t i = 1; i < knots.size(); ++i) {
        if (::plinth::Float::compare(knots[i - 1].first, knots[i].first) > 0) {
            return "knots are unsorted";
        }
    }
    for (const auto& [x, y] : knots) {
        if (std::isnan(x) || std::isnan(y)) {
            return "knots contain nan";
        }
    }
    return {};
}

double get(const t& f, double x) {
    if (std::isnan(x)) {
        throw parenlib::Invalid_argument("Piecewise_linear.get on nan");
    }
    const auto& ks = f.knots;
    // The binary reader checks nothing, so an empty list can get this far.
    if (ks.empty()) {
        throw parenlib::Failure("Bug in Piecewise_linear.get");
    }
    // With knots (1, 10), (1, 20), (2, 30), x = 1 stops at the first knot and gives 10, while x =
    // 1.5 moves on to the second and gives 25.
    for (std::size_t i = 0;; ++i) {
        const auto [x1, y1] = ks[i];
        if (i + 1 == ks.size() || !(x > x1)) {
            return y1;
        }
        const auto [x2, y2] = ks[i + 1];
        if (x2 < x) {
            continue;
        }
        // A weight that is not a number counts as 1.
        const double w = (x - x1) / (x2 - x1);
        const double clamped = std::max(0.0, std::isnan(w) ? 1.0 : std::min(1.0, w));
        return clamped * y2 + (1 - clamped) * y1;
    }
}

void knot_size_error(const parenlib::Sexp::t& s) {
    parenlib::Conv_error::tuple_of_size_n_expected("piecewise_linear.Make.knots", 2, s);
}

}  // namespace plinth::Piecewise_linear::detail
