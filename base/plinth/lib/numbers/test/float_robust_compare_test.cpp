/*
 * Checks float comparisons that treat values within a tolerance as equal, first with the float
 * module's own tolerance of 1e-7, then with one of zero. A closing test covers the machine word
 * size.
 */
#include "base/plinth/lib/numbers/float_robust_compare.hpp"

#include <gtest/gtest.h>

#include "base/plinth/lib/numbers/float.hpp"
#include "base/plinth/lib/numbers/word_size.hpp"

namespace plinth {
namespace {

// Stops the build if the float instance no longer meets the concept.
static_assert(Robustly_comparable::S<Float::Robust>);

TEST(FloatRobustCompare, ToleranceOfTheFloatInstance) {
    EXPECT_TRUE(Float::robustly_eq(1.0, 1.00000005));
    EXPECT_FALSE(Float::robustly_ne(1.0, 1.00000005));
    EXPECT_FALSE(Float::robustly_eq(1.0, 1.0000002));
    // A gap of 1e-7, the tolerance itself, still counts as equal: `gt` fails, and `ge` holds both
    // ways round.
    EXPECT_FALSE(Float::robustly_gt(1.0, 0.9999999));
    EXPECT_TRUE(Float::robustly_ge(1.0, 0.9999999));
    EXPECT_TRUE(Float::robustly_ge(0.9999999, 1.0));
    EXPECT_TRUE(Float::robustly_gt(1.0, 0.9999998));
    EXPECT_TRUE(Float::robustly_lt(0.9999998, 1.0));
    // In doubles 1.0000001 - 1.0 comes out slightly above 1e-7, so testing the difference would
    // fail here. Adding the tolerance to 1.0 gives exactly 1.0000001.
    EXPECT_TRUE(Float::robustly_le(1.0000001, 1.0));
    EXPECT_EQ(Float::robustly_compare(1.0, 1.00000005), 0);
    EXPECT_EQ(Float::robustly_compare(1.0, 1.001), -1);
    EXPECT_EQ(Float::robustly_compare(1.001, 1.0), 1);
}

TEST(FloatRobustCompare, NaNsAndInfinities) {
    for (double y : {Float::nan, 1.0, Float::infinity}) {
        SCOPED_TRACE(y);
        EXPECT_FALSE(Float::robustly_eq(Float::nan, y));
        EXPECT_TRUE(Float::robustly_ne(Float::nan, y));
        EXPECT_FALSE(Float::robustly_ge(Float::nan, y));
        EXPECT_FALSE(Float::robustly_le(Float::nan, y));
        EXPECT_FALSE(Float::robustly_gt(Float::nan, y));
        EXPECT_FALSE(Float::robustly_lt(Float::nan, y));
        // Neither greater nor less gives 0, so a result of 0 does not imply `robustly_eq`.
        EXPECT_EQ(Float::robustly_compare(Float::nan, y), 0);
    }
    // Infinity minus infinity is NaN, another reason not to subtract.
    EXPECT_TRUE(Float::robustly_eq(Float::infinity, Float::infinity));
    EXPECT_FALSE(Float::robustly_gt(Float::infinity, Float::infinity));
    EXPECT_EQ(Float::robustly_compare(Float::infinity, Float::infinity), 0);
}

struct exact {
    static constexpr double comparison_tolerance = 0.0;
};

TEST(FloatRobustCompare, ZeroToleranceIsExact) {
    using M = Float_robust_compare::Make<exact>;
    EXPECT_EQ(M::comparison_tolerance, 0.0);
    // 1.0 + 2^-52 is the next double after 1.0.
    EXPECT_FALSE(M::robustly_eq(1.0, 1.0 + Float::machine_epsilon));
    EXPECT_TRUE(M::robustly_eq(1.0, 1.0));
    EXPECT_TRUE(M::robustly_gt(1.0 + Float::machine_epsilon, 1.0));
    EXPECT_FALSE(M::robustly_gt(1.0, 1.0));
}

TEST(WordSize, CurrentIs64Bits) {
    EXPECT_EQ(Word_size::current, Word_size::t::Bits_64);
    EXPECT_EQ(Word_size::num_bits(Word_size::current), 64);
    EXPECT_EQ(Word_size::num_bits(Word_size::t::Bits_32), 32);
}

}  // namespace
}  // namespace plinth
