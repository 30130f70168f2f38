// The comparison groups of trading currencies and their minor units, each member checked
// against the module's compare.

#include <vector>

#include <gtest/gtest.h>

#include "base/plinth/lib/containers/test/comparison_group_test.hpp"
#include "domain/symbol/currency.hpp"

namespace {

namespace Currency = tolvar::Symbol::Currency;
using Iso = tolvar::ISO_currency::t;
using Minor_unit = Currency::Minor::t;

// Describes one type to the shared ComparisonGroup suite: the type, its bundle of comparison
// functions, a reference compare and values to try.
struct Currency_case {
    using t = Currency::t;
    using Bundle = Currency::Comparable;
    static constexpr const char* name = "Currency";
    static int compare(const t& a, const t& b) { return Currency::compare(a, b); }
    // Unsorted on purpose of coverage: GBP appears twice to give an equal pair of separate values,
    // and minor units are mixed with ISO codes so that comparisons cross the two alternatives.
    static std::vector<t> samples() {
        return {t{Minor_unit::GBp}, t{Iso::GBP}, t{Iso::AED}, t{Minor_unit::USDcent}, t{Iso::GBP}};
    }
    static auto names() { return PLINTH_GROUP_NAMES(Currency); }
    static constexpr bool own_operators = true;
};

// The same description for minor units alone, with KWDfils as the repeated value.
struct Minor_case {
    using t = Minor_unit;
    using Bundle = Currency::Minor::Comparable;
    static constexpr const char* name = "Minor";
    static int compare(const t& a, const t& b) { return Currency::Minor::compare(a, b); }
    static std::vector<t> samples() {
        return {Minor_unit::KWDfils, Minor_unit::USDcent, Minor_unit::ZAr, Minor_unit::KWDfils};
    }
    static auto names() { return PLINTH_GROUP_NAMES(Currency::Minor); }
    static constexpr bool own_operators = true;
};

}  // namespace

namespace plinth::test_support {
using Cases = ::testing::Types<Currency_case, Minor_case>;
// Runs the suite once for each type in Cases; Case_names generates the name of each instance.
INSTANTIATE_TYPED_TEST_SUITE_P(Currency, ComparisonGroup, Cases, Case_names);
}  // namespace plinth::test_support
