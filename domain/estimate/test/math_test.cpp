/*
 * Checks evenly spaced points, stepped ranges, compensated sums and refusal messages. Most cases
 * are tables of rows run through both the list and the array form, which must agree to the last
 * bit. The expected values are then compared exactly where the arithmetic is exact and within a
 * rounding error elsewhere. The sum tests also show that a plain loop misses the same totals, so
 * they would notice if compensation were lost.
 */
#include "domain/estimate/math.hpp"

#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/plinth/lib/core/test/test_util.hpp"
#include "base/sexp/core/exception.hpp"

namespace {

namespace Math = tolvar::Math;
using points = std::vector<double>;

constexpr double math_inf = std::numeric_limits<double>::infinity();
const double math_nan = std::numeric_limits<double>::quiet_NaN();

// Comparing bit patterns tells 0.0 from -0.0 and lets a NaN equal an identical NaN, neither of
// which `==` on doubles does.
std::vector<uint64_t> math_bits(const points& p) {
    std::vector<uint64_t> out;
    for (double x : p) {
        out.push_back(std::bit_cast<uint64_t>(x));
    }
    return out;
}

// Equal as doubles, NaN matching NaN; and the list and array forms bit-identical.
void math_expect_points(const points& list_form, const points& array_form, const points& want) {
    EXPECT_EQ(math_bits(list_form), math_bits(array_form));
    // A fatal check, because the loop below indexes `list_form` by the length of `want`.
    ASSERT_EQ(list_form.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        // NaN never compares equal to itself, so a wanted NaN needs its own test.
        if (std::isnan(want[i])) {
            EXPECT_TRUE(std::isnan(list_form[i])) << i;
        } else {
            EXPECT_EQ(list_form[i], want[i]) << i;
        }
    }
}

void math_expect_close(const points& got, const points& want) {
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        // The bound is relative, about 2e-16 of the value, so at most a neighbouring double
        // passes. For 0.6 the limit is 1.2e-16 and the next double is 1.1e-16 away. The comparison
        // is strict, so a wanted 0.0 would fail even on an exact match.
        EXPECT_LT(std::abs(got[i] - want[i]), 1e-16 * (std::abs(got[i]) + std::abs(want[i])))
            << i << ": " << got[i] << " vs " << want[i];
    }
}

// The uncompensated sum, kept as a contrast for the Kahan results.
double math_plain_sum(const points& p) {
    double s = 0.0;
    for (double x : p) {
        s += x;
    }
    return s;
}

TEST(Math, OfLengthGivesExactPoints) {
    struct row {
        double start, stop;
        int64_t num;
        bool endpoint;
        points want;
    };
    // With the endpoint, 6 points from 3 to 8 are 5 / 5 = 1 apart; without it, 5 points are also 5
    // / 5 = 1 apart and 8 is left out. In the last row the step is infinite, and infinity times
    // index 0 is NaN, hence the first wanted value.
    const row rows[] = {
        {3.0, 8.0, 6, true, {3.0, 4.0, 5.0, 6.0, 7.0, 8.0}},
        {3.0, 8.0, 5, false, {3.0, 4.0, 5.0, 6.0, 7.0}},
        {3.0, 8.0, 2, true, {3.0, 8.0}},
        {3.0, 8.0, 1, false, {3.0}},
        {3.0, -7.0, 6, true, {3.0, 1.0, -1.0, -3.0, -5.0, -7.0}},
        {-3.0, 7.0, 2, true, {-3.0, 7.0}},
        {0.0, math_inf, 3, true, {math_nan, math_inf, math_inf}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message()
                     << r.start << " " << r.stop << " " << r.num << " " << r.endpoint);
        math_expect_points(Math::List_::of_length_exn(r.start, r.stop, r.num, {r.endpoint}),
                           Math::Array_::of_length_exn(r.start, r.stop, r.num, {r.endpoint}),
                           r.want);
    }
    // Equal ends must give the same double at each index, with no drift over a long list.
    const points equal = Math::List_::of_length_exn(0.01, 0.01, 100000);
    EXPECT_EQ(equal, points(100000, 0.01));
}

TEST(Math, OfLengthRoundsEachPointFromItsIndex) {
    const points with_end = Math::List_::of_length_exn(0.3, 0.9, 5);
    math_expect_close(with_end, {0.3, 0.45, 0.6, 0.75, 0.9});
    // The middle point is one double above 0.6, while the last must be exactly the given stop.
    EXPECT_EQ(with_end[2], 0.6000000000000001);
    EXPECT_EQ(with_end[4], 0.9);
    math_expect_close(Math::Array_::of_length_exn(0.3, 0.9, 5, {.endpoint = false}),
                      {0.3, 0.42, 0.54, 0.66, 0.78});
}

TEST(Math, FrangeGivesExactPoints) {
    struct row {
        double start, stop, stride;
        points want;
    };
    // The stop itself is excluded: from 4 by 3, a stop of 13 ends at 10 and a stop of 14 admits
    // 13. Negative strides mirror this, and a stride pointing away from the stop gives no points.
    // A stop only 1e-8 of a stride away gives none either, nor does an infinite stride, since 5
    // divided by infinity is 0 strides.
    const row rows[] = {
        {3.0, 1.0, 1.0, {}},
        {3.0, 3.0, 1.0, {}},
        {3.0, 3.1, 1.0, {3.0}},
        {3.0, 8.0, 1.0, {3.0, 4.0, 5.0, 6.0, 7.0}},
        {4.0, 10.0, 3.0, {4.0, 7.0}},
        {4.0, 11.0, 3.0, {4.0, 7.0, 10.0}},
        {4.0, 12.0, 3.0, {4.0, 7.0, 10.0}},
        {4.0, 13.0, 3.0, {4.0, 7.0, 10.0}},
        {4.0, 14.0, 3.0, {4.0, 7.0, 10.0, 13.0}},
        {1.0, 3.0, -1.0, {}},
        {3.0, 3.0, -1.0, {}},
        {4.0, 3.9, -1.0, {4.0}},
        {8.0, 3.0, -1.0, {8.0, 7.0, 6.0, 5.0, 4.0}},
        {10.0, 4.0, -3.0, {10.0, 7.0}},
        {10.0, 3.0, -3.0, {10.0, 7.0, 4.0}},
        {10.0, 2.0, -3.0, {10.0, 7.0, 4.0}},
        {10.0, 1.0, -3.0, {10.0, 7.0, 4.0}},
        {10.0, 0.0, -3.0, {10.0, 7.0, 4.0, 1.0}},
        {0.0, 1e-8, 1.0, {}},
        {0.0, 5.0, math_inf, {}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.start << " " << r.stop << " by " << r.stride);
        math_expect_points(Math::List_::frange_exn(r.start, r.stop, {r.stride}),
                           Math::Array_::frange_exn(r.start, r.stop, {r.stride}), r.want);
    }
}

TEST(Math, FrangeLeavesOutPointsWithinATenMillionthOfAStrideOfStop) {
    struct row {
        double start, stop, stride;
        points want;
    };
    // From 0.3 by 0.3, a stop of 0.9 leaves out the third point. A stop of 0.9000001 lies about
    // 3.3e-7 strides beyond it, more than the 1e-7 margin, so 0.9 is kept.
    const row rows[] = {
        {0.3, 0.8999999, 0.3, {0.3, 0.6}},
        {0.3, 0.9, 0.3, {0.3, 0.6}},
        {0.3, 0.9000001, 0.3, {0.3, 0.6, 0.9}},
        {0.1, 0.2999999, 0.1, {0.1, 0.2}},
        {0.1, 0.3, 0.1, {0.1, 0.2}},
        {0.1, 0.3000001, 0.1, {0.1, 0.2, 0.3}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.start << " " << r.stop << " by " << r.stride);
        const points got = Math::List_::frange_exn(r.start, r.stop, {r.stride});
        math_expect_close(got, r.want);
        EXPECT_EQ(math_bits(got), math_bits(Math::Array_::frange_exn(r.start, r.stop, {r.stride})));
    }
}

TEST(Math, RefusalsNameTheOperation) {
    using F = std::function<void()>;
    struct row {
        F call;
        std::string message;
    };
    // One point is too few with the endpoint but enough without it, where only 0 is refused.
    // Negative zero counts as a zero stride. Two infinite ends are reported as NaN, since their
    // difference is NaN. The array form of `frange_exn` reports under the list form's name,
    // whereas the two dot products word a length mismatch differently.
    const std::vector<row> rows = {
        {[] { Math::List_::of_length_exn(3.0, 8.0, 1); }, "Math.of_length_exn: num too small"},
        {[] { Math::Array_::of_length_exn(3.0, 8.0, 0, {.endpoint = false}); },
         "Math.of_length_exn: num too small"},
        {[] { Math::List_::of_length_exn(math_nan, 8.0, 4); }, "Math.of_length_exn: got nans"},
        {[] { Math::Array_::of_length_exn(3.0, math_nan, 4); }, "Math.of_length_exn: got nans"},
        {[] { Math::List_::frange_exn(0.0, 1.0, {-0.0}); },
         "Math.List_.frange_exn: stride must be non-zero"},
        {[] { Math::Array_::frange_exn(0.0, 1.0, {0.0}); },
         "Math.List_.frange_exn: stride must be non-zero"},
        {[] { Math::List_::frange_exn(math_inf, math_inf); }, "Math.List_.frange_exn: got nans"},
        {[] { Math::Array_::frange_exn(0.0, 1.0, {math_nan}); }, "Math.List_.frange_exn: got nans"},
        {[] { Math::List_::frange_exn(0.0, math_inf); }, "Math.List_.frange_exn: result too long"},
        {[] { Math::Array_::frange_exn(0.0, 500000001.0); },
         "Math.List_.frange_exn: result too long"},
        {[] {
             Math::List_::dot_product_exn({1.0, 2.0, 3.0}, {1.0, 2.0});
         },
         "length mismatch in rev_map2_exn: 3 <> 2 "},
        {[] {
             Math::Array_::dot_product_exn({1.0, 2.0, 3.0}, {1.0, 2.0});
         },
         "Array.map2_exn"},
    };
    for (const row& r : rows) {
        EXPECT_EQ(plinth::test::message_of<parenlib::Invalid_argument>(r.call), r.message);
    }
}

TEST(Math, SumsAreKahanSumsInOrder) {
    struct row {
        points xs;
        double want;
    };
    // These rows pin down plain Kahan summation. In the third, both ones are lost beside 1e100,
    // leaving 0. An infinity in last place survives, but one followed by another term turns the
    // correction into infinity minus infinity, so the sum becomes NaN; overflow followed by 0.0
    // ends the same way. The long row has 200001 points averaging 1000, hence 200001000.
    const row rows[] = {
        {{}, 0.0},
        {{-0.0}, 0.0},
        {{1.0, 1e100, 1.0, -1e100}, 0.0},
        {{1.0, math_inf}, math_inf},
        {{math_inf, 1.0}, math_nan},
        {{1e308, 1e308}, math_inf},
        {{1e308, 1e308, 0.0}, math_nan},
        {{1.0, math_nan, 2.0}, math_nan},
        {Math::List_::of_length_exn(0.0, 2000.0, 200001), 200001000.0},
        {Math::List_::of_length_exn(0.01, 0.01, 100000), 1000.0},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.xs.size() << " terms");
        const double l = Math::List_::sum(r.xs);
        EXPECT_EQ(std::bit_cast<uint64_t>(l), std::bit_cast<uint64_t>(Math::Array_::sum(r.xs)));
        if (std::isnan(r.want)) {
            EXPECT_TRUE(std::isnan(l));
        } else {
            EXPECT_EQ(l, r.want);
            // An empty sum and a sum of -0.0 must both be positive zero, which `EXPECT_EQ` alone
            // would not tell apart.
            EXPECT_FALSE(std::signbit(l));
        }
    }
    // Plain addition is off by more than these bounds, so the exact totals above really depend on
    // compensation.
    EXPECT_GT(
        std::abs(math_plain_sum(Math::List_::of_length_exn(0.0, 2000.0, 200001)) - 200001000.0),
        2e-8);
    EXPECT_GT(std::abs(math_plain_sum(Math::List_::of_length_exn(0.01, 0.01, 100000)) - 1000.0),
              7e-10);
}

TEST(Math, SquaresAndProductsAreSummedTheSameWay) {
    const points xs = {0.1, 0.2, 0.3, 1e8, -1e8};
    const points ys = {3.0, 0.5, 1e-3, 2.0, 2.0};
    const double sq = Math::List_::sum_sq(xs);
    // The expected value sums the products in list order, so both the order and the compensation
    // must match.
    EXPECT_EQ(sq, Math::detail::kahan_array_sum({0.1 * 0.1, 0.2 * 0.2, 0.3 * 0.3, 1e16, 1e16}));
    EXPECT_EQ(std::bit_cast<uint64_t>(sq), std::bit_cast<uint64_t>(Math::Array_::sum_sq(xs)));
    const double dot = Math::List_::dot_product_exn(xs, ys);
    EXPECT_EQ(dot, Math::detail::kahan_array_sum({0.3, 0.1, 0.3 * 1e-3, 2e8, -2e8}));
    EXPECT_EQ(std::bit_cast<uint64_t>(dot),
              std::bit_cast<uint64_t>(Math::Array_::dot_product_exn(xs, ys)));
    EXPECT_EQ(Math::List_::dot_product_exn({}, {}), 0.0);
    EXPECT_EQ(Math::Array_::dot_product_exn({}, {}), 0.0);
    // 1e200 squared exceeds the double range and becomes infinity without raising.
    EXPECT_EQ(Math::List_::sum_sq({1e200}), math_inf);
}

}  // namespace
