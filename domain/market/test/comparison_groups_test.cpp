// The comparison groups of the market values: percentages and marked floats against the float
// module's own comparisons, order identifiers against the integer's compare, identifiers
// against the text's, directions and ISO currencies against their declaration order.

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "base/plinth/extended/lib/core/test/float_comparison_group_test.hpp"
#include "base/plinth/lib/containers/test/comparison_group_test.hpp"
#include "domain/market/account.hpp"
#include "domain/market/dir.hpp"
#include "domain/market/iso_currency_bin.hpp"
#include "domain/market/mfloat.hpp"
#include "domain/market/order_id.hpp"
#include "domain/market/percent.hpp"

namespace {

namespace Mfloat = tolvar::Mfloat;
namespace Order_id = tolvar::Order_id;
namespace Percent = tolvar::Percent;

// Two NaNs of different patterns, the two zeros, and the infinities.
std::vector<double> float_samples() {
    // The list is out of order and holds 0.375 at both ends, so an equal pair also turns up at two
    // different positions.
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

// Percent::t is a plain double, so the samples go in unchanged and to_float is the identity.
struct Percent_case {
    using t = Percent::t;
    using Bundle = Percent::Comparable;
    static constexpr const char* name = "Percent";
    // The cast narrows the result to int, which keeps its sign as long as compare returns small
    // values such as -1, 0 and 1.
    static int compare(const t& a, const t& b) { return static_cast<int>(Percent::compare(a, b)); }
    static std::vector<t> samples() { return float_samples(); }
    static double to_float(const t& x) { return x; }
    static auto names() { return PLINTH_GROUP_NAMES(Percent); }
    // The builtin operators of `double`, which the float module's are.
    static constexpr bool own_operators = false;
};

// Mfloat::t keeps its double in the field value, so samples are wrapped with of_float and to_float
// unwraps them. Being a type of its own it has its own operators, unlike Percent.
struct Mfloat_case {
    using t = Mfloat::t;
    using Bundle = Mfloat::Comparable;
    static constexpr const char* name = "Mfloat";
    static int compare(const t& a, const t& b) { return Mfloat::compare(a, b); }
    static std::vector<t> samples() {
        std::vector<t> out;
        // Starting from the same doubles in the same order gives both float cases the same NaNs,
        // zeros and infinities.
        for (double x : float_samples()) {
            out.push_back(Mfloat::of_float(x));
        }
        return out;
    }
    static double to_float(const t& x) { return x.value; }
    static auto names() { return PLINTH_GROUP_NAMES(Mfloat); }
    static constexpr bool own_operators = true;
};

struct Order_id_case {
    using t = Order_id::t;
    using Bundle = Order_id::Comparable;
    static constexpr const char* name = "Order_id";
    static int compare(const t& a, const t& b) { return static_cast<int>(Order_id::compare(a, b)); }
    // The top of the native range stands beside a negative number: a compare made by subtraction
    // would get 2^62 - 1 - (-5) = 2^62 + 4, past that range. 17 is repeated to give an equal pair.
    static std::vector<t> samples() { return {17, -5, 0, plinth::Int::max_value, 17}; }
    static auto names() { return PLINTH_GROUP_NAMES(Order_id); }
    static constexpr bool own_operators = true;
};

// Account is a type, so its alias can sit inside the struct; ISO_currency is a namespace and needs
// its alias outside.
struct Account_case {
    using Account = tolvar::Account;
    using t = Account::t;
    using Bundle = Account::Comparable;
    static constexpr const char* name = "Account";
    static int compare(const t& a, const t& b) { return Account::compare(a, b); }
    static std::vector<t> samples() {
        // Text order is A, ab, b. An order by length first would put b before ab, so the samples
        // tell the two apart.
        return {Account::of_string("b"), Account::of_string("A"), Account::of_string("ab"),
                Account::of_string("b")};
    }
    static auto names() { return PLINTH_GROUP_NAMES(Account); }
    static constexpr bool own_operators = true;
};

struct Dir_case {
    using t = tolvar::Dir::t;
    using Bundle = tolvar::Dir::Comparable;
    static constexpr const char* name = "Dir";
    static int compare(const t& a, const t& b) { return tolvar::Dir::compare(a, b); }
    // Sell comes first although Buy sorts before it, and its repeat gives an equal pair.
    static std::vector<t> samples() { return {t::Sell, t::Buy, t::Sell}; }
    static auto names() { return PLINTH_GROUP_NAMES(tolvar::Dir); }
    static constexpr bool own_operators = true;
};

namespace ISO_currency = tolvar::ISO_currency;
struct ISO_currency_case {
    using t = ISO_currency::t;
    using Bundle = ISO_currency::Comparable;
    static constexpr const char* name = "ISO_currency";
    static int compare(const t& a, const t& b) { return ISO_currency::compare(a, b); }
    // The codes are out of order, with ZAR at both ends as the equal pair.
    static std::vector<t> samples() { return {t::ZAR, t::AED, t::USD, t::EUR, t::ZAR}; }
    static auto names() { return PLINTH_GROUP_NAMES(ISO_currency); }
    static constexpr bool own_operators = true;
};

}  // namespace

namespace plinth_extended::test_support {
using Float_cases = ::testing::Types<Percent_case, Mfloat_case>;
// These two cases supply to_float, which the float suite compares through and the other four cases
// lack. The macro looks up the suite by its bare name, so it has to stand in the suite's own
// namespace.
INSTANTIATE_TYPED_TEST_SUITE_P(Tolvar, FloatComparisonGroup, Float_cases, Case_names);
}  // namespace plinth_extended::test_support

namespace plinth::test_support {
using Cases = ::testing::Types<Order_id_case, Account_case, Dir_case, ISO_currency_case>;
// The prefix Tolvar can be used again because it has to be unique only within one suite.
INSTANTIATE_TYPED_TEST_SUITE_P(Tolvar, ComparisonGroup, Cases, Case_names);
}  // namespace plinth::test_support
