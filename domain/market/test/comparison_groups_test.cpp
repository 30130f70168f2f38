// The comparison groups of the market values, each checked against the compare it was made
// from: the float's total order for percentages and marked floats, the integer's for order
// identifiers.

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "base/plinth/lib/containers/test/comparison_group_test.hpp"
#include "domain/market/mfloat.hpp"
#include "domain/market/order_id.hpp"
#include "domain/market/percent.hpp"

namespace {

namespace Mfloat = tolvar::Mfloat;
namespace Order_id = tolvar::Order_id;
namespace Percent = tolvar::Percent;

// Two NaNs of different patterns, the two zeros, and the infinities.
std::vector<double> float_samples() {
    return {0.375,
            -0.5,
            0.0,
            -0.0,
            plinth::Float::nan,
            -std::nan(""),
            plinth::Float::infinity,
            plinth::Float::negative_infinity,
            0.375};
}

struct Percent_case {
    using t = Percent::t;
    using Bundle = Percent::Comparable;
    static constexpr const char* name = "Percent";
    static int compare(const t& a, const t& b) { return static_cast<int>(Percent::compare(a, b)); }
    static std::vector<t> samples() { return float_samples(); }
    static auto names() { return PLINTH_GROUP_NAMES(Percent); }
    // The builtin operators of `double` are the IEEE ones.
    static constexpr bool own_operators = false;
};

struct Mfloat_case {
    using t = Mfloat::t;
    using Bundle = Mfloat::Comparable;
    static constexpr const char* name = "Mfloat";
    static int compare(const t& a, const t& b) { return Mfloat::compare(a, b); }
    static std::vector<t> samples() {
        std::vector<t> out;
        for (double x : float_samples()) {
            out.push_back(Mfloat::of_float(x));
        }
        return out;
    }
    static auto names() { return PLINTH_GROUP_NAMES(Mfloat); }
    static constexpr bool own_operators = true;
};

struct Order_id_case {
    using t = Order_id::t;
    using Bundle = Order_id::Comparable;
    static constexpr const char* name = "Order_id";
    static int compare(const t& a, const t& b) { return static_cast<int>(Order_id::compare(a, b)); }
    static std::vector<t> samples() { return {17, -5, 0, plinth::Int::max_value, 17}; }
    static auto names() { return PLINTH_GROUP_NAMES(Order_id); }
    static constexpr bool own_operators = true;
};

}  // namespace

namespace plinth::test_support {
using Cases = ::testing::Types<Percent_case, Mfloat_case, Order_id_case>;
INSTANTIATE_TYPED_TEST_SUITE_P(Tolvar, ComparisonGroup, Cases, Case_names);
}  // namespace plinth::test_support
