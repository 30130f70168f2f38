/*
 * Holds the parts of the estimator that do not depend on the element type: the random draw, the
 * capacity rules and the wording of a refused merge.
 */
#include "domain/estimate/order_stats.hpp"

#include <cmath>

#include "base/plinth/lib/lists/plinth_random.hpp"
#include "base/sexp/core/exception.hpp"

namespace tolvar::Order_stats::detail {

namespace {
// The largest bound the 30-bit draw takes.
constexpr int64_t max_small_bound = (int64_t{1} << 30) - 1;
}  // namespace

int64_t random_below(int64_t bound) {
    if (bound <= max_small_bound) {
        return plinth::Plinth_random::int_(bound);
    }
    return plinth::Plinth_random::int64(bound);
}

void check_num_samples_to_keep(int64_t k) {
    if (k < 1) {
        throw parenlib::Invalid_argument("num_samples_to_keep must be positive");
    }
    if (k > max_num_samples_to_keep) {
        throw parenlib::Invalid_argument("num_samples_to_keep shouldn't be over a billion");
    }
}

int64_t num_samples_of_accuracy(double probability, double within) {
    if (probability <= 0.0 || probability >= 1.0) {
        throw parenlib::Invalid_argument("probability should be between 0 and 1");
    }
    if (within <= 0.0 || within >= 1.0) {
        throw parenlib::Invalid_argument("within should be between 0 and 1");
    }
    // With probability 0.95 and within 0.01, 0.05^-2 is 400, ln 400 is about 5.9915, and times
    // 10,000 that gives 59,914.6, rounded up to 59,915 samples. Halving `within` quadruples the
    // count.
    const double x = std::log(std::pow(1.0 - probability, -2.0)) * std::pow(within, -2.0);
    return plinth::Float::iround_up_exn(x);
}

std::optional<std::string> merge_refusal(int64_t n, int64_t k1, int64_t k2) {
    if (n < 1 || n > max_num_samples_to_keep) {
        return "num_samples_to_keep = " + std::to_string(n) + " not in [1,1 billion]";
    }
    // An unbiased merge may have to take all n values from one input, which keeps no more than its
    // own capacity. Capacities 100 and 50 therefore allow n = 50 but refuse 60.
    if (std::min(k1, k2) < n) {
        return "num_samples_to_keep (" + std::to_string(n) +
               ") too large for unbiased merge of order stats with num_samples_to_keep " +
               std::to_string(k1) + " and " + std::to_string(k2);
    }
    return std::nullopt;
}

}  // namespace tolvar::Order_stats::detail
