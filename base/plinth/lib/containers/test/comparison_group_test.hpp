#pragma once

// One typed test for the comparison group of every key module: each member, checked against
// the `compare` the group was made from over a table of sample values. A test binary includes
// this header from one source file and instantiates the suite over its cases, in this
// namespace:
//
//   INSTANTIATE_TYPED_TEST_SUITE_P(Plinth, ComparisonGroup, Cases, Case_names);
//
// A case is a struct with
//   using t;  using Bundle;            the type and the module's `Comparable`
//   static constexpr const char* name;
//   static int compare(const t&, const t&);    the module's own compare
//   static std::vector<t> samples();           values to combine, some equal under compare
//   static auto names();                       PLINTH_GROUP_NAMES(module)
//   static constexpr bool own_operators;       whether `==` (and `<=>` where the type has it)
//                                              are the type's own, to agree with compare
// Where the group's maps are keyed by another type (a verified number's by the plain number),
// the keys are the samples converted. Float-like groups have their own suite
// (base/plinth/extended/lib/core/test/float_comparison_group_test.hpp).

#include <compare>
#include <concepts>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "base/plinth/lib/containers/comparable.hpp"
#include "base/plinth/lib/containers/map.hpp"
#include "base/plinth/lib/containers/set.hpp"

// The group's members as a module offers them, in the group's order, as function pointers.
#define PLINTH_GROUP_NAMES(M)                                                                      \
    (std::tuple{+M::ge, +M::le, +M::eq, +M::gt, +M::lt, +M::ne, +M::equal, +M::min, +M::max,       \
                +M::ascending, +M::descending, +M::between})

namespace plinth::test_support {

struct Case_names {
    template <typename M>
    static std::string GetName(int) {
        return M::name;
    }
};

inline int sign(int c) {
    return (c > 0) - (c < 0);
}

template <typename M>
class ComparisonGroup : public ::testing::Test {};
TYPED_TEST_SUITE_P(ComparisonGroup);

// The module's names are the bundle's very functions, and the bundle shares as it says.
template <typename TypeParam>
void expect_members_are_the_bundles() {
    using B = typename TypeParam::Bundle;
    EXPECT_EQ(TypeParam::names(), PLINTH_GROUP_NAMES(B));
    EXPECT_EQ(B::equal, &B::eq);
    EXPECT_EQ(B::ascending, B::compare);
    using R = typename B::Replace_polymorphic_compare;
    EXPECT_EQ((std::tuple{R::ge, R::le, R::eq, R::gt, R::lt, R::ne, R::equal, R::compare, R::min,
                          R::max}),
              (std::tuple{+B::ge, +B::le, +B::eq, +B::gt, +B::lt, +B::ne, +B::eq, B::compare,
                          +B::min, +B::max}));
    if constexpr (std::is_same_v<typename B::key_description::t, typename B::t>) {
        EXPECT_EQ(B::comparator().compare, B::compare);
    }
}

TYPED_TEST_P(ComparisonGroup, MembersAreTheBundles) {
    expect_members_are_the_bundles<TypeParam>();
}

TYPED_TEST_P(ComparisonGroup, OperatorsFollowCompare) {
    using B = typename TypeParam::Bundle;
    const auto samples = TypeParam::samples();
    for (size_t i = 0; i < samples.size(); ++i) {
        for (size_t j = 0; j < samples.size(); ++j) {
            SCOPED_TRACE(testing::Message() << "samples " << i << ", " << j);
            const auto& x = samples[i];
            const auto& y = samples[j];
            const int c = sign(TypeParam::compare(x, y));
            EXPECT_EQ(sign(B::compare(x, y)), c);
            EXPECT_EQ(B::ge(x, y), c >= 0);
            EXPECT_EQ(B::le(x, y), c <= 0);
            EXPECT_EQ(B::eq(x, y), c == 0);
            EXPECT_EQ(B::gt(x, y), c > 0);
            EXPECT_EQ(B::lt(x, y), c < 0);
            EXPECT_EQ(B::ne(x, y), c != 0);
            EXPECT_EQ(B::descending(x, y), B::compare(y, x));
            EXPECT_EQ(&B::min(x, y), c <= 0 ? &x : &y);
            EXPECT_EQ(&B::max(x, y), c >= 0 ? &x : &y);
            if constexpr (TypeParam::own_operators) {
                EXPECT_EQ(x == y, c == 0);
                EXPECT_EQ(x != y, c != 0);
                if constexpr (std::three_way_comparable<typename TypeParam::t>) {
                    EXPECT_EQ(x < y, c < 0);
                    EXPECT_EQ(x <= y, c <= 0);
                    EXPECT_EQ(x > y, c > 0);
                    EXPECT_EQ(x >= y, c >= 0);
                }
            }
        }
    }
}

TYPED_TEST_P(ComparisonGroup, BetweenIncludesBothBounds) {
    using B = typename TypeParam::Bundle;
    const auto samples = TypeParam::samples();
    for (const auto& x : samples) {
        for (const auto& low : samples) {
            for (const auto& high : samples) {
                EXPECT_EQ(B::between(x, low, high),
                          TypeParam::compare(low, x) <= 0 && TypeParam::compare(x, high) <= 0);
            }
        }
        EXPECT_TRUE(B::between(x, x, x));
    }
}

// Maps and sets hold one key per class of equal samples, in increasing order of compare.
TYPED_TEST_P(ComparisonGroup, MapAndSetOrderByCompare) {
    using B = typename TypeParam::Bundle;
    using T = typename B::key_description::t;
    const auto given = TypeParam::samples();
    const std::vector<T> samples(given.begin(), given.end());
    // The module's compare where the keys are its values, else the number's.
    const auto compare = [](const T& a, const T& b) {
        if constexpr (std::is_same_v<T, typename TypeParam::t>) {
            return TypeParam::compare(a, b);
        } else {
            return B::comparator().compare(a, b);
        }
    };
    const auto set = B::Set::of_list(samples);
    std::vector<std::pair<T, int>> bindings;
    for (const T& x : samples) {
        EXPECT_TRUE(Plinth_set::mem(set, x));
        bindings.emplace_back(x, 0);
    }
    const std::vector<T> elements = Plinth_set::to_list(set);
    const std::vector<T> keys = Plinth_map::keys(B::Map::of_alist_multi(bindings));
    ASSERT_EQ(keys.size(), elements.size());
    for (size_t i = 0; i < elements.size(); ++i) {
        EXPECT_EQ(compare(elements[i], keys[i]), 0);
        if (i + 1 < elements.size()) {
            EXPECT_LT(compare(elements[i], elements[i + 1]), 0);
        }
    }
}

REGISTER_TYPED_TEST_SUITE_P(ComparisonGroup, MembersAreTheBundles, OperatorsFollowCompare,
                            BetweenIncludesBothBounds, MapAndSetOrderByCompare);

}  // namespace plinth::test_support
