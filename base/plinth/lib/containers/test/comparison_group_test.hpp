#pragma once

// One typed test for the comparison group of every key module: each member, checked against
// the `compare` the group was made from over a table of sample values. A test binary includes
// this header from one source file and instantiates the suite over its cases, in this
// namespace:
//
//   INSTANTIATE_TYPED_TEST_SUITE_P(Plinth, ComparisonGroup, Cases, Case_names);
//
// A case is a struct with
//   using t;  using Bundle;            the type and the module's `Comparable` (or the
//                                      `Comparisons` its group names, with the module's
//                                      `using Map; using Set;` beside it)
//   static constexpr const char* name;
//   static int compare(const t&, const t&);    the module's own compare
//   static std::vector<t> samples();           values to combine, some equal under compare
//   static auto names();                       PLINTH_GROUP_NAMES(module)
//   static constexpr bool own_operators;       whether `==` (and `<=>` where the type has it)
//                                              are the type's own, to agree with compare
// A bundle's `min` and `max` return one of their arguments, or (members passing values, such
// as the integers' and the float's) the value of the smaller or greater one. Where the maps and
// sets have binary forms, they read back what they wrote.
// Where the group's maps are keyed by another type (a verified number's by the plain number),
// the keys are the samples converted. Float-like groups have their own suite
// (base/plinth/extended/lib/core/test/float_comparison_group_test.hpp).

#include <compare>
#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "base/plinth/lib/containers/comparable.hpp"
#include "base/plinth/lib/containers/containers_bin.hpp"
#include "base/plinth/lib/containers/map.hpp"
#include "base/plinth/lib/containers/set.hpp"
#include "base/plinth/lib/core/test/bin_test_util.hpp"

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

inline int sign(int64_t c) {
    return (c > 0) - (c < 0);
}

// Where a case's maps and sets are: its own `Map` and `Set`, else its bundle's.
template <typename M>
using sets_of = std::conditional_t < requires {
    typename M::Set;
}
, M, typename M::Bundle > ;

// The keys of a case's maps and sets: the key type its bundle names, else the case's type.
template <typename M>
struct key_of {
    using type = typename M::t;
};
template <typename M>
requires requires {
    typename M::Bundle::key_description::t;
}
struct key_of<M> {
    using type = typename M::Bundle::key_description::t;
};

// The samples as keys of the case's maps and sets.
template <typename M>
std::vector<typename key_of<M>::type> sample_keys() {
    const auto given = M::samples();
    return std::vector<typename key_of<M>::type>(given.begin(), given.end());
}

// The module's compare where the keys are its values, else the bundle's comparator's.
template <typename M>
int key_compare(const typename key_of<M>::type& a, const typename key_of<M>::type& b) {
    if constexpr (std::is_same_v<typename key_of<M>::type, typename M::t>) {
        return sign(M::compare(a, b));
    } else {
        return sign(M::Bundle::comparator().compare(a, b));
    }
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
    if constexpr (requires { B::comparator(); }) {
        if constexpr (std::is_same_v<typename key_of<TypeParam>::type, typename B::t>) {
            EXPECT_EQ(B::comparator().compare, B::compare);
        }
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
            if constexpr (std::is_reference_v<decltype(B::min(x, y))>) {
                EXPECT_EQ(&B::min(x, y), c <= 0 ? &x : &y);
                EXPECT_EQ(&B::max(x, y), c >= 0 ? &x : &y);
            } else {
                EXPECT_EQ(TypeParam::compare(B::min(x, y), c <= 0 ? x : y), 0);
                EXPECT_EQ(TypeParam::compare(B::max(x, y), c >= 0 ? x : y), 0);
            }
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
    using B = sets_of<TypeParam>;
    using T = typename key_of<TypeParam>::type;
    const auto samples = sample_keys<TypeParam>();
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
        EXPECT_EQ(key_compare<TypeParam>(elements[i], keys[i]), 0);
        if (i + 1 < elements.size()) {
            EXPECT_LT(key_compare<TypeParam>(elements[i], elements[i + 1]), 0);
        }
    }
}

TYPED_TEST_P(ComparisonGroup, MapAndSetReadBackTheirBinaryForms) {
    using B = sets_of<TypeParam>;
    if constexpr (requires { typename B::Set::Bin_io; }) {
        using T = typename key_of<TypeParam>::type;
        using Set_bin = typename B::Set::Bin_io;
        using Map_bin = typename B::Map::template Bin_io<int64_t>;
        const auto samples = sample_keys<TypeParam>();
        const auto set = B::Set::of_list(samples);
        const auto set_back = bin_test::load<Set_bin>(bin_test::dump<Set_bin>(set));
        EXPECT_EQ(Plinth_set::length(set_back), Plinth_set::length(set));
        EXPECT_TRUE(Plinth_set::equal(set_back, set));
        std::vector<std::pair<T, int64_t>> bindings;
        for (const T& x : Plinth_set::to_list(set)) {
            bindings.emplace_back(x, static_cast<int64_t>(bindings.size()));
        }
        const auto map = B::Map::of_alist_exn(bindings);
        const auto map_back = bin_test::load<Map_bin>(bin_test::dump<Map_bin>(map));
        ASSERT_EQ(Plinth_map::length(map_back), Plinth_map::length(map));
        for (const auto& [k, v] : bindings) {
            EXPECT_EQ(Plinth_map::find(map_back, k), std::optional(v));
        }
    }
}

REGISTER_TYPED_TEST_SUITE_P(ComparisonGroup, MembersAreTheBundles, OperatorsFollowCompare,
                            BetweenIncludesBothBounds, MapAndSetOrderByCompare,
                            MapAndSetReadBackTheirBinaryForms);

}  // namespace plinth::test_support
