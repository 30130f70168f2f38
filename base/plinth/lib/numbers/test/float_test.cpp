/*
 * Pins down the float module: constants, rounding, conversion to integers, NaN handling, order and
 * hash, classification, and its text forms. Most tests run a table of inputs through one or more
 * functions, with a trace naming the failing row. Where a sign of zero or a NaN pattern matters,
 * values are compared through `bits`, because == cannot see either. Many expectations are exact
 * strings, so a change of precision, letter case or error wording counts as a failure.
 */
#include "base/plinth/lib/numbers/float.hpp"

#include <bit>
#include <clocale>
#include <cmath>

#include <gtest/gtest.h>

#include "base/plinth/lib/core/test/test_util.hpp"
#include "base/plinth/lib/numbers/int_conversions.hpp"

namespace plinth {
namespace {

using parenlib::Invalid_argument;
using test::message_of;
using test::of_sexp_message;
namespace Sexp = parenlib::Sexp;

// Exact comparison: == holds between 0.0 and -0.0 and fails between a NaN and itself, so it can
// neither tell the zeros apart nor confirm a NaN.
uint64_t bits(double x) {
    return std::bit_cast<uint64_t>(x);
}
// Differs from Float::nan in its sign and in its mantissa, so a test can tell which NaN came back.
const double negative_nan = std::bit_cast<double>(uint64_t{0xFFF8000000000000});
// The smallest positive double, 2^-1074.
const double subnormal = 5e-324;

TEST(Float, ConstantsHaveTheirPatterns) {
    // An all-ones exponent with only the lowest mantissa bit set, one above infinity's pattern.
    // The quiet bit is clear, and arithmetic on such a NaN may set it, so the constant must be
    // checked by its bits.
    EXPECT_EQ(bits(Float::nan), 0x7FF0000000000001u);
    EXPECT_EQ(bits(Float::infinity), 0x7FF0000000000000u);
    EXPECT_EQ(bits(Float::negative_infinity), 0xFFF0000000000000u);
    EXPECT_EQ(bits(Float::comparison_tolerance), 0x3E7AD7F29ABCAF48u);
    // The exponent field 0x3CB is 971, and 971 - 1023 = -52, so this is 2^-52, the gap between 1.0
    // and the next double.
    EXPECT_EQ(bits(Float::machine_epsilon), 0x3CB0000000000000u);
    EXPECT_EQ(bits(Float::largest_finite), 0x7FEFFFFFFFFFFFFFu);
    EXPECT_EQ(bits(Float::smallest_normal), 0x0010000000000000u);
}

TEST(Float, RoundingToIntegralFloats) {
    struct row {
        double x, down, up, towards_zero, nearest;
    };
    // Halves go up, not away from zero: 2.5 gives 3 and -2.5 gives -2. That is the floor of x +
    // 0.5, which also explains the last row: 0.49999999999999994 + 0.5 rounds to 1.0 in doubles,
    // so the nearest comes out as 1.
    const row rows[] = {
        {3.6, 3.0, 4.0, 3.0, 4.0},
        {-3.6, -4.0, -3.0, -3.0, -4.0},
        {2.5, 2.0, 3.0, 2.0, 3.0},
        {-2.5, -3.0, -2.0, -2.0, -2.0},
        {0.49999999999999994, 0.0, 1.0, 0.0, 1.0},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.x);
        EXPECT_EQ(Float::round_down(r.x), r.down);
        EXPECT_EQ(Float::round_up(r.x), r.up);
        EXPECT_EQ(Float::round_towards_zero(r.x), r.towards_zero);
        EXPECT_EQ(Float::round_nearest(r.x), r.nearest);
        EXPECT_EQ(Float::round(r.x), r.nearest);
    }
    // Truncation keeps the sign of a negative zero, while rounding -0.5 to nearest gives a
    // positive zero, since -0.5 + 0.5 is +0.0. Only the bits show the difference.
    EXPECT_EQ(bits(Float::round_towards_zero(-0.0)), bits(-0.0));
    EXPECT_EQ(bits(Float::round(-0.5)), bits(0.0));
    EXPECT_TRUE(std::isnan(Float::round_towards_zero(Float::nan)));
    EXPECT_EQ(Float::round_up(Float::infinity), Float::infinity);
}

TEST(Float, RoundingToIntegers) {
    struct row {
        double x;
        int64_t nearest;
    };
    const row rows[] = {{3.4, 3}, {3.6, 4}, {-3.4, -3}, {-3.6, -4}, {-0.5, 0}, {2.5, 3}};
    for (const row& r : rows) {
        SCOPED_TRACE(r.x);
        EXPECT_EQ(Float::iround_nearest(r.x), r.nearest);
        EXPECT_EQ(Float::iround_nearest_exn(r.x), r.nearest);
    }
    // 2^62 - 1024 is accepted, as is its negative. The next double outwards, 2^62 - 512, is
    // already refused on both sides below.
    EXPECT_EQ(Float::iround_towards_zero_exn(4611686018427386880.0), 4611686018427386880);
    EXPECT_EQ(Float::iround_down_exn(-4611686018427386880.0), -4611686018427386880);
    // The forms without `_exn` answer NaN, infinities and out-of-range values with nullopt instead
    // of raising.
    EXPECT_EQ(Float::iround_down(Float::infinity), std::nullopt);
    EXPECT_EQ(Float::iround_up(Float::nan), std::nullopt);
    EXPECT_EQ(Float::iround_nearest(4611686018427387392.0), std::nullopt);
    EXPECT_EQ(Float::iround_towards_zero(-4611686018427387392.0), std::nullopt);
}

TEST(Float, RoundingToIntegersFailsWithExactTexts) {
    struct row {
        std::function<void()> call;
        std::string expected;
    };
    // The texts differ by function: `iround_nearest_exn` reports a NaN as out of bounds and shows
    // its sign, while the other three have a NaN message of their own. Bounds messages print the
    // argument with six decimals and no exponent, so -1e19 appears with all its digits.
    const row rows[] = {
        {[] { Float::iround_towards_zero_exn(4611686018427387392.0); },
         "Float.iround_towards_zero_exn: argument out of bounds (4611686018427387392.000000)"},
        {[] { Float::iround_towards_zero_exn(Float::nan); },
         "Float.iround_towards_zero_exn: Unable to handle NaN"},
        {[] { Float::iround_down_exn(Float::nan); }, "Float.iround_down_exn: Unable to handle NaN"},
        {[] { Float::iround_up_exn(Float::nan); }, "Float.iround_up_exn: Unable to handle NaN"},
        {[] { Float::iround_down_exn(-1e19); },
         "Float.iround_down_exn: argument out of bounds (-10000000000000000000.000000)"},
        {[] { Float::iround_up_exn(Float::infinity); },
         "Float.iround_up_exn: argument out of bounds (inf)"},
        {[] { Float::iround_nearest_exn(Float::nan); },
         "Float.iround_nearest_exn: argument out of bounds (nan)"},
        {[] { Float::iround_nearest_exn(negative_nan); },
         "Float.iround_nearest_exn: argument out of bounds (-nan)"},
        {[] { Float::iround_nearest_exn(Float::negative_infinity); },
         "Float.iround_nearest_exn: argument out of bounds (-inf)"},
        {[] { Float::to_int(Float::infinity); }, "Float.to_int on nan or inf"},
        {[] { Float::to_int(Float::nan); }, "Float.to_int on nan or inf"},
        {[] { Float::to_int64(Float::negative_infinity); }, "Float.to_int64 on nan or inf"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.expected);
        EXPECT_EQ(message_of<Invalid_argument>(r.call), r.expected);
    }
}

TEST(Float, TruncatingConversions) {
    EXPECT_EQ(Float::to_int(3.9), 3);
    EXPECT_EQ(Float::to_int(-3.9), -3);
    // The literal -(2^53 + 1) has no double of its own and already becomes -2^53 when compiled, so
    // the conversion itself loses nothing.
    EXPECT_EQ(Float::to_int64(-9007199254740993.0), -9007199254740992);
    // A finite value out of range does not raise here: 2^62 lands on the smallest integer and 1e30
    // on 0. Callers that need a range check must use the `iround` functions.
    EXPECT_EQ(Float::to_int(4611686018427387904.0), Int_conversions::int_min);
    EXPECT_EQ(Float::to_int(1e30), 0);
}

TEST(Float, MinMaxAndNaNs) {
    // `min` and `max` pass a NaN on from either side, while the `_inan` forms ignore it and return
    // the other operand.
    EXPECT_TRUE(std::isnan(Float::min(1.0, Float::nan)));
    EXPECT_TRUE(std::isnan(Float::max(Float::nan, 1.0)));
    EXPECT_EQ(Float::min_inan(1.0, Float::nan), 1.0);
    EXPECT_EQ(Float::min_inan(Float::nan, 1.0), 1.0);
    EXPECT_EQ(Float::max_inan(Float::nan, 1.0), 1.0);
    // With two NaNs the first operand comes back, which its bits prove.
    EXPECT_EQ(bits(Float::min_inan(Float::nan, negative_nan)), bits(Float::nan));
    // The zeros compare equal, and on a tie both `min` and `max` return their second argument, so
    // the sign depends on argument order.
    EXPECT_EQ(bits(Float::min(0.0, -0.0)), bits(-0.0));
    EXPECT_EQ(bits(Float::min(-0.0, 0.0)), bits(0.0));
    EXPECT_EQ(bits(Float::max(0.0, -0.0)), bits(-0.0));
    EXPECT_FALSE(Float::between(Float::nan, 0.0, 1.0));
}

// With a NaN operand the named operators are IEEE's (only `ne` holds), while `ascending` and
// `descending` keep the total order that maps and sets use.
TEST(Float, NamedOperatorsAreIeeeWithANaN) {
    const double samples[] = {Float::nan, negative_nan, 1.0, -0.0};
    for (double x : samples) {
        for (double y : samples) {
            // Pairs without a NaN are skipped: of the 16 pairs, 12 remain.
            if (!std::isnan(x) && !std::isnan(y)) {
                continue;
            }
            SCOPED_TRACE(testing::Message() << x << " " << y);
            EXPECT_FALSE(Float::ge(x, y) || Float::le(x, y) || Float::eq(x, y) || Float::gt(x, y) ||
                         Float::lt(x, y) || Float::equal(x, y));
            EXPECT_TRUE(Float::ne(x, y));
            EXPECT_TRUE(std::isnan(Float::min(x, y)) && std::isnan(Float::max(x, y)));
            // Puts `x` in each of the three positions. When `x` is an ordinary number, `y` is the
            // NaN, so every call involves one.
            EXPECT_FALSE(Float::between(x, y, y) || Float::between(y, x, y) ||
                         Float::between(y, y, x));
            EXPECT_EQ(Float::ascending(x, y), Float::compare(x, y));
            EXPECT_EQ(Float::descending(x, y), Float::compare(y, x));
            using namespace Float::Replace_polymorphic_compare;
            // The unqualified names come from the namespace opened just above. They follow the
            // same split: the operators are IEEE's, but `compare` remains the total order.
            EXPECT_FALSE(eq(x, y) || equal(x, y) || lt(x, y));
            EXPECT_TRUE(ne(x, y));
            EXPECT_EQ(compare(x, y), Float::compare(x, y));
        }
    }
}

TEST(Float, CompareIsTotal) {
    // All NaNs are one value to `compare`, and it sorts below negative infinity. `equal` still
    // denies that a NaN equals itself, so the two must not be used interchangeably.
    EXPECT_EQ(Float::compare(Float::nan, negative_nan), 0);
    EXPECT_EQ(Float::compare(Float::nan, Float::negative_infinity), -1);
    EXPECT_EQ(Float::compare(Float::negative_infinity, Float::nan), 1);
    EXPECT_EQ(Float::compare(0.0, -0.0), 0);
    EXPECT_EQ(Float::compare(1.0, 2.0), -1);
    EXPECT_FALSE(Float::equal(Float::nan, Float::nan));
    EXPECT_EQ(Float::descending(1.0, 2.0), 1);
}

TEST(Float, HashAgreesWithCompare) {
    // Values that `compare` calls equal must hash alike: both zeros, and NaNs of any sign or
    // mantissa.
    EXPECT_EQ(Float::hash(0.0), 0);
    EXPECT_EQ(Float::hash(-0.0), 0);
    // A fixed number, so that a change of the hash function shows up here.
    EXPECT_EQ(Float::hash(1.0), 4623);
    EXPECT_EQ(Float::hash(negative_nan), Float::hash(Float::nan));
    EXPECT_EQ(Float::hash(std::bit_cast<double>(uint64_t{0x7FF8000000000123})),
              Float::hash(Float::nan));
    EXPECT_NE(Float::hash(1.0), Float::hash(2.0));
}

TEST(Float, ArithmeticOnBits) {
    EXPECT_EQ(bits(Float::neg(0.0)), bits(-0.0));
    // Only the sign bit flips: the quiet bit stays clear, which shows that the NaN was not altered
    // on the way. `abs` likewise just clears the sign.
    EXPECT_EQ(bits(Float::neg(Float::nan)), 0xFFF0000000000001u);
    EXPECT_EQ(bits(Float::abs(negative_nan)), 0x7FF8000000000000u);
    EXPECT_EQ(Float::abs(-3.0), 3.0);
    // Both parts carry the sign of the input, and -0.75 + -3.0 gives it back.
    const auto split = Float::modf(-3.75);
    EXPECT_EQ(Float::Split::fractional(split), -0.75);
    EXPECT_EQ(Float::Split::integral(split), -3.0);
    // 8 = 0.5 * 2^4, the fraction lying in [0.5, 1). Zero has no such form and gives exponent 0.
    EXPECT_EQ(Float::frexp(8.0), (std::pair<double, int64_t>(0.5, 4)));
    EXPECT_EQ(Float::frexp(0.0), (std::pair<double, int64_t>(0.0, 0)));
    EXPECT_EQ(Float::ldexp(1.0, 3), 8.0);
    // Only the low 32 bits of the exponent count: 2^32 + 2 acts as 2, and 1.0 * 2^2 = 4.
    EXPECT_EQ(Float::ldexp(1.0, (int64_t{1} << 32) + 2), 4.0);
    // The remainder takes the dividend's sign: -7 = -2 * 3 - 1.
    EXPECT_EQ(Float::mod_float(-7.0, 3.0), -1.0);
    EXPECT_EQ(Float::scale(2.0, 1.5), 3.0);
}

TEST(Float, Classification) {
    struct row {
        double x;
        Float::Class::t cls;
        bool finite;
    };
    using C = Float::Class::t;
    const row rows[] = {
        {subnormal, C::Subnormal, true},
        {-0.0, C::Zero, true},
        {0.0, C::Zero, true},
        {Float::smallest_normal, C::Normal, true},
        {Float::nan, C::Nan, false},
        {negative_nan, C::Nan, false},
        {Float::infinity, C::Infinite, false},
        {Float::negative_infinity, C::Infinite, false},
        {-Float::largest_finite, C::Normal, true},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.x);
        EXPECT_EQ(Float::classify(r.x), r.cls);
        EXPECT_EQ(Float::is_finite(r.x), r.finite);
        // Both predicates are held to the class column, so they cannot drift from `classify`.
        EXPECT_EQ(Float::is_nan(r.x), r.cls == C::Nan);
        EXPECT_EQ(Float::is_inf(r.x), r.cls == C::Infinite);
    }
}

TEST(Float, ToleranceSign) {
    using S = Float::Sign::t;
    // The tolerance is inclusive: 1e-7 is Zero while 1.1e-7 is Pos. A NaN is on neither side and
    // so is Zero as well, which means that Zero does not prove a value is small.
    const std::pair<double, S> rows[] = {{1e-7, S::Zero},   {-1e-7, S::Zero},      {1.1e-7, S::Pos},
                                         {-1.1e-7, S::Neg}, {Float::nan, S::Zero}, {-0.0, S::Zero}};
    for (const auto& [x, s] : rows) {
        SCOPED_TRACE(x);
        EXPECT_EQ(Float::sign(x), s);
    }
}

TEST(Float, ClassAndSignSexpForms) {
    using C = Float::Class::t;
    EXPECT_EQ(Float::Class::to_string(C::Subnormal), "Subnormal");
    // The first letter may be lower case, but the rest must match: "zero" is read, whereas "NaN"
    // is not "Nan".
    EXPECT_EQ(Float::Class::of_string("zero"), C::Zero);
    EXPECT_EQ(Float::Class::t_of_sexp(Sexp::atom("Infinite")), C::Infinite);
    EXPECT_EQ(Float::Class::sexp_of_t(C::Nan), Sexp::atom("Nan"));
    struct row {
        Sexp::t input;
        std::string suffix;
    };
    // Each row goes through both the class and the sign reader, which works because Zero is a tag
    // of both. A known tag inside a list fails for its arguments, an unknown one for its name.
    const row rows[] = {
        {Sexp::atom("NaN"), "unexpected sum tag"},
        {Sexp::list({Sexp::atom("Zero")}), "sum tag does not take arguments"},
        {Sexp::list({Sexp::atom("zero"), Sexp::atom("x")}), "sum tag does not take arguments"},
        {Sexp::list({Sexp::atom("Other")}), "unexpected sum tag"},
        {Sexp::list({Sexp::list({})}), "a nested list is an invalid sum"},
        {Sexp::list({}), "the empty list is an invalid sum"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.suffix);
        EXPECT_EQ(of_sexp_message([&] { Float::Class::t_of_sexp(r.input); }),
                  "float.Class.t_of_sexp: " + r.suffix);
        EXPECT_EQ(of_sexp_message([&] { Float::Sign::t_of_sexp(r.input); }),
                  "float.Sign.t_of_sexp: " + r.suffix);
    }
    EXPECT_EQ(of_sexp_message([] { Float::Class::of_string("NaN"); }),
              "float.Class.t_of_sexp: unexpected sum tag");
    EXPECT_EQ(Float::Sign::t_of_sexp(Sexp::atom("pos")), Float::Sign::t::Pos);
    EXPECT_EQ(Float::Sign::sexp_of_t(Float::Sign::t::Neg), Sexp::atom("Neg"));
}

TEST(FloatText, ToString) {
    struct row {
        double x;
        std::string expected;
    };
    // Twelve significant digits, with a bare point after a number that would otherwise look like
    // an integer. Thirteen-digit 1234567890123 therefore loses its last digit, and forms with an
    // exponent get no point. This text is for reading and does not always give the same double
    // back.
    const row rows[] = {
        {1.0, "1."},
        {-2.0, "-2."},
        {-0.0, "-0."},
        {0.5, "0.5"},
        {123456789.0, "123456789."},
        {0.1, "0.1"},
        {1e16, "1e+16"},
        {1234567890123.0, "1.23456789012e+12"},
        {1.0 / 3.0, "0.333333333333"},
        {Float::infinity, "inf"},
        {Float::negative_infinity, "-inf"},
        {Float::nan, "nan"},
        {negative_nan, "-nan"},
        {subnormal, "4.94065645841e-324"},
        {1e-5, "1e-05"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.expected);
        EXPECT_EQ(Float::to_string(r.x), r.expected);
    }
}

TEST(FloatText, OfStringAccepts) {
    struct row {
        std::string text;
        double expected;
    };
    // Underscores are dropped wherever they stand, leading blanks are skipped, and hexadecimal
    // works: 0x1p3 is 1 * 2^3 = 8. Overflow gives an infinity and underflow gives 0, neither being
    // an error.
    const row rows[] = {
        {"1_000.5", 1000.5},
        {"  2.5", 2.5},
        {"+3", 3.0},
        {".5", 0.5},
        {"5.", 5.0},
        {"1e5", 1e5},
        {"0x1p3", 8.0},
        {"0X1P4", 16.0},
        {"inf", Float::infinity},
        {"-Infinity", Float::negative_infinity},
        {"_1", 1.0},
        {"1e400", Float::infinity},
        {"-1e400", Float::negative_infinity},
        {"1e-400", 0.0},
        {"4.9406564584124654E-324", subnormal},
        {"2.2250738585072014e-308", Float::smallest_normal},
        {"-0", -0.0},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.text);
        // Comparing bits makes "-0" prove its sign.
        EXPECT_EQ(bits(Float::of_string(r.text)), bits(r.expected));
    }
    EXPECT_TRUE(std::isnan(Float::of_string("nan")));
    EXPECT_TRUE(std::isnan(Float::of_string("NAN")));
}

TEST(FloatText, OfStringRejects) {
    // Leading blanks are accepted but trailing ones are not: the whole text must be used up. "_"
    // and "__" have nothing left once underscores are dropped. The string with a zero byte is
    // built with its length, as the literal alone would end after "1" and be valid.
    const std::string rejected[] = {
        "",      "_",   "1.5 ", "1,5", "abc", "--1", "1e", "0x", std::string("1\0", 2),
        "1.5\n", "+-1", "__"};
    for (const std::string& s : rejected) {
        SCOPED_TRACE(s);
        EXPECT_EQ(message_of<Invalid_argument>([&] { Float::of_string(s); }),
                  "Float.of_string " + s);
        // The S-expression reader refuses the same texts, with a fixed message that leaves out the
        // input.
        EXPECT_EQ(of_sexp_message([&] { Float::t_of_sexp(Sexp::atom(s)); }),
                  "float_of_sexp: (Failure float_of_string)");
    }
    EXPECT_EQ(of_sexp_message([] { Float::t_of_sexp(Sexp::list({})); }),
              "float_of_sexp: atom needed");
}

TEST(FloatText, SexpUsesTwentySignificantDigits) {
    struct row {
        double x;
        std::string atom;
    };
    // Seventeen digits are enough to identify a double, so twenty always read back to the same
    // one. 1e19 has exactly 20 digits and is written out, while 1e20 would need 21 and takes an
    // exponent.
    const row rows[] = {
        {1.0, "1"},
        {-0.0, "-0"},
        {0.1, "0.10000000000000000555"},
        {1e-5, "1.0000000000000000818E-05"},
        {1e21, "1E+21"},
        {1e19, "10000000000000000000"},
        {1e20, "1E+20"},
        {Float::infinity, "INF"},
        {Float::negative_infinity, "-INF"},
        {Float::nan, "NAN"},
        {negative_nan, "-NAN"},
        {subnormal, "4.9406564584124654418E-324"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.atom);
        EXPECT_EQ(Float::sexp_of_t(r.x), Sexp::atom(r.atom));
        const double back = Float::t_of_sexp(Sexp::atom(r.atom));
        // A NaN matches nothing under ==, and here only its being a NaN is required, not its
        // pattern.
        if (std::isnan(r.x)) {
            EXPECT_TRUE(std::isnan(back));
        } else {
            EXPECT_EQ(bits(back), bits(r.x));
        }
    }
    EXPECT_EQ(Float::t_of_sexp(Sexp::atom("1_000.5")), 1000.5);
}

TEST(FloatText, ToStringHum) {
    struct row {
        double x;
        Float::hum_options options;
        std::string expected;
    };
    // Without options there are three decimals and `_` between groups of three digits. The sign is
    // not a digit, so -123 gets no delimiter. Rounding works on the exact binary value with ties
    // to even: 2.5 gives 2 and 0.125 gives 0.12. `strip_zero` removes trailing zeros and then the
    // point, but never zeros of the integer part: 100.000 becomes 100. A value rounded to zero
    // keeps its minus sign.
    const row rows[] = {
        {0.99999, {}, "1.000"},
        {0.99999, {.strip_zero = true}, "1"},
        {0.00001, {}, "0.000"},
        {0.00001, {.strip_zero = true}, "0"},
        {-12345.1, {}, "-12_345.100"},
        {-12345.1, {.strip_zero = true}, "-12_345.1"},
        {-12345.1, {.delimiter = ','}, "-12,345.100"},
        {-12345.1, {.delimiter = ',', .strip_zero = true}, "-12,345.1"},
        {0.99999, {.decimals = 0}, "1"},
        {0.00001, {.decimals = 0}, "0"},
        {-12345.1, {.decimals = 0}, "-12_345"},
        {-12345.1, {.decimals = 0, .strip_zero = true}, "-12_345"},
        {10000.0 / 3.0, {.decimals = 5}, "3_333.33333"},
        {10000.0 / 3.0, {.decimals = 5, .strip_zero = true}, "3_333.33333"},
        {-0.00001, {.decimals = 2}, "-0.00"},
        {-0.00001, {.decimals = 2, .strip_zero = true}, "-0"},
        {1234567.0, {}, "1_234_567.000"},
        {-123.0, {}, "-123.000"},
        {100.0, {.strip_zero = true}, "100"},
        {2.5, {.decimals = 0}, "2"},
        {0.125, {.decimals = 2}, "0.12"},
        {subnormal, {}, "0.000"},
        {-1e21, {.decimals = 0}, "-1_000_000_000_000_000_000_000"},
        {0.5, {.decimals = 1200, .strip_zero = true}, "0.5"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.expected);
        EXPECT_EQ(Float::to_string_hum(r.x, r.options), r.expected);
    }
}

TEST(FloatText, ToStringHumOfSpecialValues) {
    for (int64_t decimals : {0, 2, 3}) {
        for (bool strip_zero : {false, true}) {
            SCOPED_TRACE(testing::Message() << decimals << strip_zero);
            const Float::hum_options o{.decimals = decimals, .strip_zero = strip_zero};
            EXPECT_EQ(Float::to_string_hum(Float::infinity, o), "inf");
            EXPECT_EQ(Float::to_string_hum(Float::negative_infinity, o), "-inf");
            EXPECT_EQ(Float::to_string_hum(Float::nan, o), "nan");
            // The sign of a NaN is dropped here, whereas `to_string` prints -nan.
            EXPECT_EQ(Float::to_string_hum(negative_nan, o), "nan");
        }
    }
    // "0." and 1100 decimals make 1102 characters. The value is 2^-1074, whose last nonzero
    // decimal is the 1074th, a 5. Decimal k stands at index k + 1, so index 1075 holds that 5,
    // followed by zeros.
    EXPECT_EQ(Float::to_string_hum(subnormal, {.decimals = 1100}).size(), 1102u);
    EXPECT_EQ(Float::to_string_hum(subnormal, {.decimals = 1100}).substr(1075, 4), "5000");
    EXPECT_EQ(message_of<Invalid_argument>([] { Float::to_string_hum(1.0, {.decimals = -1}); }),
              "to_string_hum: invalid argument ~decimals=-1");
}

TEST(FloatText, ToStringHumReadsBack) {
    // Every thousandth value from -500000 to 500000: the text reads back to a float that
    // prints the same again.
    for (int64_t i = -500000000; i <= 500000000; i += 999983) {
        // `i` counts thousandths, so the default three decimals can show each value. The uneven
        // step, 999.983 after division, varies the digits while keeping the loop to about a
        // thousand rounds.
        const double x = static_cast<double>(i) / 1000.0;
        const std::string text = Float::to_string_hum(x);
        SCOPED_TRACE(text);
        // Reading back works because `of_string` drops the `_` delimiters.
        EXPECT_EQ(Float::to_string_hum(Float::of_string(text)), text);
    }
}

TEST(FloatText, Brief) {
    struct row {
        double x;
        std::string expected;
    };
    // Eight significant digits in upper case. 99999999.5 rounds up to 100000000, which has nine
    // digits, so it switches to the exponent form.
    const row rows[] = {{1234567.891, "1234567.9"}, {123456789.0, "1.2345679E+08"},
                        {1e-05, "1E-05"},           {12345678.9, "12345679"},
                        {99999999.5, "1E+08"},      {Float::infinity, "INF"},
                        {Float::nan, "NAN"}};
    for (const row& r : rows) {
        SCOPED_TRACE(r.expected);
        EXPECT_EQ(Float::Brief::to_string(r.x), r.expected);
    }
    EXPECT_EQ(Float::Brief::sexp_of_t(0.1), Sexp::atom("0.1"));
    EXPECT_EQ(Float::Brief::t_of_sexp(Sexp::atom("0.1")), 0.1);
}

TEST(FloatText, IgnoresTheProcessNumericLocale) {
    // A locale whose decimal point is a comma, if the machine has one.
    const char* names[] = {"de_DE.UTF-8", "fr_FR.UTF-8", "de_DE", "fr_FR"};
    const char* found = nullptr;
    for (const char* n : names) {
        // A successful call has already switched the whole process to that locale, so the search
        // must stop there. Null means that the name is not installed and nothing changed.
        if (std::setlocale(LC_NUMERIC, n) != nullptr) {
            found = n;
            break;
        }
    }
    if (found == nullptr) {
        GTEST_SKIP() << "no locale with a comma decimal point";
    }
    EXPECT_EQ(Float::to_string(0.5), "0.5");
    // The inputs cover leading blanks and the hexadecimal form as well: 0x1.8p1 is 1.5 * 2 = 3.
    EXPECT_EQ(Float::of_string("  0.5"), 0.5);
    EXPECT_EQ(Float::of_string("0x1.8p1"), 3.0);
    EXPECT_EQ(Float::to_string_hum(1234.5), "1_234.500");
    // The locale belongs to the process, so later tests would inherit it. EXPECT failures do not
    // leave the function, so this line still runs after one.
    std::setlocale(LC_NUMERIC, "C");
}

}  // namespace
}  // namespace plinth
