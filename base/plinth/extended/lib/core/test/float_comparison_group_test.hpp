#pragma once

// One typed test for the comparison group of every float-like key module (percentages, marked
// floats, verified floats): each member checked against the float module's own function on the
// numbers, not against `compare`. A test binary includes this header from one source file and
// instantiates the suite over its cases, in this namespace:
//
//   INSTANTIATE_TYPED_TEST_SUITE_P(Tolvar, FloatComparisonGroup, Cases, Case_names);
//
// A case is as for `ComparisonGroup` (comparison_group_test.hpp), plus
//   static double to_float(const t&);          the number
// `own_operators` says whether `==` and `<=>` are the type's own, to be the IEEE operators.

#include <bit>
#include <cstdint>
#include <type_traits>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "base/plinth/lib/containers/test/comparison_group_test.hpp"
#include "base/plinth/lib/numbers/float.hpp"

namespace plinth_extended::test_support {

using plinth::test_support::Case_names;
namespace Float = plinth::Float;

// The same double, the sign of zero included; a NaN `want` asks for the module's `nan` itself
// (whose quiet bit is clear, so an arithmetic step on the way may set it).
inline bool same_number(double got, double want) {
    return std::bit_cast<uint64_t>(got) ==
           std::bit_cast<uint64_t>(Float::is_nan(want) ? Float::nan : want);
}
inline int sign(int64_t c) {
    return (c > 0) - (c < 0);
}

template <typename M>
class FloatComparisonGroup : public ::testing::Test {};
TYPED_TEST_SUITE_P(FloatComparisonGroup);

TYPED_TEST_P(FloatComparisonGroup, MembersAreTheBundles) {
    plinth::test_support::expect_members_are_the_bundles<TypeParam>();
}

TYPED_TEST_P(FloatComparisonGroup, MembersAreTheFloatModules) {
    using B = typename TypeParam::Bundle;
    const auto samples = TypeParam::samples();
    for (size_t i = 0; i < samples.size(); ++i) {
        for (size_t j = 0; j < samples.size(); ++j) {
            SCOPED_TRACE(testing::Message() << "samples " << i << ", " << j);
            const auto& x = samples[i];
            const auto& y = samples[j];
            const double a = TypeParam::to_float(x);
            const double b = TypeParam::to_float(y);
            EXPECT_EQ(sign(B::compare(x, y)), Float::compare(a, b));
            EXPECT_EQ(sign(TypeParam::compare(x, y)), Float::compare(a, b));
            EXPECT_EQ(sign(B::descending(x, y)), Float::descending(a, b));
            EXPECT_EQ(B::ge(x, y), a >= b);
            EXPECT_EQ(B::le(x, y), a <= b);
            EXPECT_EQ(B::eq(x, y), a == b);
            EXPECT_EQ(B::gt(x, y), a > b);
            EXPECT_EQ(B::lt(x, y), a < b);
            EXPECT_EQ(B::ne(x, y), a != b);
            EXPECT_EQ(B::equal(x, y), Float::equal(a, b));
            EXPECT_TRUE(same_number(TypeParam::to_float(B::min(x, y)), Float::min(a, b)));
            EXPECT_TRUE(same_number(TypeParam::to_float(B::max(x, y)), Float::max(a, b)));
            if (!Float::is_nan(a) && !Float::is_nan(b)) {
                EXPECT_EQ(&B::min(x, y), b <= a ? &y : &x);
                EXPECT_EQ(&B::max(x, y), a <= b ? &y : &x);
            }
            for (const auto& z : samples) {
                EXPECT_EQ(B::between(x, y, z), Float::between(a, b, TypeParam::to_float(z)));
            }
            if constexpr (TypeParam::own_operators) {
                EXPECT_EQ(x == y, a == b);
                EXPECT_EQ(x != y, a != b);
                EXPECT_EQ(x < y, a < b);
                EXPECT_EQ(x <= y, a <= b);
                EXPECT_EQ(x > y, a > b);
                EXPECT_EQ(x >= y, a >= b);
            }
        }
    }
}

// Maps and sets hold one key per class of samples equal in the total order, in its order.
TYPED_TEST_P(FloatComparisonGroup, MapAndSetOrderByTheTotalOrder) {
    using B = typename TypeParam::Bundle;
    using T = typename B::key_description::t;
    const auto given = TypeParam::samples();
    const std::vector<T> samples(given.begin(), given.end());
    // Verified numbers' keys are the plain number.
    const auto number = [](const T& x) {
        if constexpr (std::is_same_v<T, typename TypeParam::t>) {
            return TypeParam::to_float(x);
        } else {
            return static_cast<double>(x);
        }
    };
    const auto set = B::Set::of_list(samples);
    std::vector<std::pair<T, int>> bindings;
    for (const T& x : samples) {
        EXPECT_TRUE(plinth::Plinth_set::mem(set, x));
        bindings.emplace_back(x, 0);
    }
    const std::vector<T> elements = plinth::Plinth_set::to_list(set);
    const std::vector<T> keys = plinth::Plinth_map::keys(B::Map::of_alist_multi(bindings));
    ASSERT_EQ(keys.size(), elements.size());
    for (size_t i = 0; i < elements.size(); ++i) {
        EXPECT_EQ(Float::compare(number(elements[i]), number(keys[i])), 0);
        if (i + 1 < elements.size()) {
            EXPECT_LT(Float::compare(number(elements[i]), number(elements[i + 1])), 0);
        }
    }
}

REGISTER_TYPED_TEST_SUITE_P(FloatComparisonGroup, MembersAreTheBundles, MembersAreTheFloatModules,
                            MapAndSetOrderByTheTotalOrder);

}  // namespace plinth_extended::test_support
