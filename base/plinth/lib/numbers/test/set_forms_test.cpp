// Membership, building and the invariants that every set form shares, run against each form
// (set_forms.hpp).

#include "base/plinth/lib/numbers/test/set_forms.hpp"

#include <cstdint>
#include <random>

#include <gtest/gtest.h>

namespace plinth::Plinth_set {
namespace {

using namespace forms_test;

// GoogleTest instantiates each typed test below once for every type in `Forms`, with `TypeParam`
// naming the form under test.
TYPED_TEST_SUITE(SetForms, Forms);

TYPED_TEST(SetForms, MembershipEmptinessAndAdding) {
    using F = TypeParam;
    auto s = F::of_list(samples);
    for (int64_t x : samples) {
        EXPECT_TRUE(F::mem(s, x));
    }
    for (int64_t x : F::to_list(s)) {
        EXPECT_TRUE(F::mem(s, x));
    }
    EXPECT_TRUE(F::is_empty(F::empty()));
    EXPECT_FALSE(F::is_empty(s));
    auto built = F::empty();
    for (int64_t x : samples) {
        built = F::add(built, x);
    }
    // Folding `add` from the empty set must give the same set as `of_list`, whatever path built
    // it.
    EXPECT_TRUE(F::equal(built, s));
    EXPECT_EQ(F::length(F::empty()), 0);
    EXPECT_EQ(F::length(F::singleton(1)), 1);
    // 1 is already a member and 0 is not, so both updates must leave the set equal to `s`.
    EXPECT_TRUE(F::equal(F::add(s, 1), s));
    EXPECT_TRUE(F::equal(F::remove(s, 0), s));
}

TYPED_TEST(SetForms, InterAndSubset) {
    using F = TypeParam;
    auto e = F::empty();
    auto s = F::of_list(samples);
    EXPECT_TRUE(F::is_empty(F::inter(e, s)));
    EXPECT_TRUE(F::is_empty(F::inter(s, e)));
    EXPECT_TRUE(F::equal(F::inter(s, s), s));
    // `s` lacks 0, so after the addition 0 is the one element the two sides share.
    EXPECT_TRUE(F::equal(F::inter(F::singleton(0), F::add(s, 0)), F::singleton(0)));
    EXPECT_TRUE(F::subset(e, s));
    EXPECT_TRUE(F::subset(e, e));
    EXPECT_TRUE(F::subset(s, s));
    EXPECT_FALSE(F::subset(s, e));
    EXPECT_FALSE(F::subset(s, F::singleton(1)));
}

TYPED_TEST(SetForms, ListsAndArraysAreIncreasing) {
    using F = TypeParam;
    auto s = F::of_list({5, 3, 9, 3, 1});
    ints l = F::to_list(s);
    // `adjacent_find` looks for a neighbour pair with left >= right, so reaching the end proves a
    // strict increase. A surviving duplicate 3 would fail as surely as a wrong order; the expected
    // list is 1, 3, 5, 9.
    EXPECT_TRUE(std::adjacent_find(l.begin(), l.end(), std::greater_equal<>()) == l.end());
    EXPECT_EQ(F::to_array(s), l);
}

TYPED_TEST(SetForms, SortedArrays) {
    using F = TypeParam;
    struct row {
        ints a;
        const char* error;
    };
    // A null `error` marks input that must be accepted. In {1, 0, 1} the repeated 1s are not
    // neighbours, so the order error is the one expected.
    const row rows[] = {{{}, nullptr},
                        {{0}, nullptr},
                        {{0, 0}, "of_sorted_array: duplicated elements"},
                        {{1, 0, 1}, "of_sorted_array: elements are not ordered"}};
    for (const row& r : rows) {
        SCOPED_TRACE(testing::PrintToString(r.a));
        auto got = F::of_sorted_array(r.a);
        EXPECT_EQ(got.is_ok(), r.error == nullptr);
        // `EXPECT_EQ` does not stop the test, so the result is checked again before its error is
        // read.
        if (r.error != nullptr && got.is_error()) {
            EXPECT_EQ(Info::to_string_hum(got.error_value()), r.error);
        }
    }
    ints up(100);
    for (int64_t i = 0; i < 100; ++i) {
        up[i] = i;
    }
    ints down(up.rbegin(), up.rend());
    EXPECT_TRUE(F::equal(F::of_sorted_array_unchecked(up), F::of_list(up)));
    // Strictly decreasing input is accepted too and must give the same set as increasing input.
    EXPECT_TRUE(F::equal(F::of_sorted_array_unchecked(down), F::of_list(up)));
}

TYPED_TEST(SetForms, EverySizeSatisfiesTheInvariants) {
    using F = TypeParam;
    // The fixed seed makes the shuffles repeat from run to run, so a failing size can be
    // reproduced.
    std::mt19937_64 rng(3);
    for (int64_t n = 0; n <= 100; ++n) {
        ints up(n);
        for (int64_t i = 0; i < n; ++i) {
            up[i] = i;
        }
        ints shuffled = up;
        std::shuffle(shuffled.begin(), shuffled.end(), rng);
        ints down(up.rbegin(), up.rend());
        EXPECT_TRUE(F::invariants(F::of_list(shuffled))) << n;
        EXPECT_TRUE(F::invariants(F::of_sorted_array_unchecked(up))) << n;
        EXPECT_TRUE(F::invariants(F::of_sorted_array_unchecked(down))) << n;
    }
}

}  // namespace
}  // namespace plinth::Plinth_set
