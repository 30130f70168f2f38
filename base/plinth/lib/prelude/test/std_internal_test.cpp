#include "base/plinth/lib/prelude/std_internal.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace plinth::Std_internal {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

int three_way(int64_t a, int64_t b) {
    return a < b ? -1 : a > b ? 1 : 0;
}

TEST(StdInternal, DeduplicationKeepsFirstOccurrences) {
    std::vector<int64_t> l{3, 1, 3, 2, 1};
    EXPECT_THAT(List::stable_dedup(l), ElementsAre(3, 1, 2));
    auto dedup = List::stable_dedup_involving_an_application_of_the_set_functor(three_way);
    EXPECT_THAT(dedup(l), ElementsAre(3, 1, 2));
    EXPECT_THAT(dedup(std::vector<int64_t>{}), IsEmpty());
    EXPECT_THAT(dedup(std::vector<int64_t>{1, 1}), ElementsAre(1));
    // The list module's own operations are there too.
    EXPECT_THAT(List::rev(std::vector<int64_t>{1, 2}), ElementsAre(2, 1));
}

TEST(StdInternal, FieldTypeComparisons) {
    EXPECT_EQ(compare_sexp_option(three_way, sexp_option<int64_t>(), sexp_option<int64_t>()), 0);
    EXPECT_EQ(compare_sexp_option(three_way, sexp_option<int64_t>(1), sexp_option<int64_t>()), -1);
    EXPECT_EQ(compare_sexp_option(three_way, sexp_option<int64_t>(), sexp_option<int64_t>(1)), 1);
    EXPECT_EQ(compare_sexp_list(three_way, sexp_list<int64_t>{}, sexp_list<int64_t>{1}), -1);
    EXPECT_EQ(
        compare_sexp_array(three_way, sexp_array<int64_t>{5, 5}, sexp_array<int64_t>{1, 1, 1}), -1);
    EXPECT_EQ(compare_sexp_opaque(three_way, int64_t{1}, int64_t{1}), 0);
}

TEST(StdInternal, PreludeAndConvertersAreInScope) {
    EXPECT_TRUE(implies(false, true));
    EXPECT_EQ(sexp_of_int(3), parenlib::Sexp::atom("3"));
    EXPECT_EQ(Sexp::to_string_mach(sexp_of_decimal(0.5)), "0.5");
}

}  // namespace
}  // namespace plinth::Std_internal
