/*
 * Pins the exact text of the float printers, the rounding of the order of magnitude difference,
 * and the range checks of the bounded Fraction type. Most cases are tables of inputs and expected
 * results, chosen on both sides of a rounding or unit boundary. Failures are compared by message,
 * and the Fraction test also relies on two copies of one random state giving the same draw.
 */
#include "base/plinth/extended/lib/core/extended_float.hpp"

#include <cmath>
#include <limits>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "base/plinth/lib/core/test/test_util.hpp"

namespace {

namespace Ef = plinth_extended::Extended_float;
using plinth::test::message_of;

constexpr double float_inf = std::numeric_limits<double>::infinity();
constexpr double float_nan = std::numeric_limits<double>::quiet_NaN();

TEST(ExtendedFloatPrettyTest, PositiveAndSpecialValues) {
    // About three significant digits are kept, and from 10000 up the unit letter takes the place
    // of the decimal point: 12345 is 12.3k, written "12k3". Rounding can carry into the next unit,
    // so 999499 gives "999k" but 999500 gives "1m". The largest unit is t, and 9.995e14 would
    // round to 1000t, so it becomes "HUGE".
    const struct {
        double x;
        std::string text;
    } rows[] = {
        {0.0, "0"},         {-0.0, "0"},        {0.0049, "0"},   {0.005, "0.01"},
        {0.05, "0.05"},     {0.5, "0.5"},       {0.994, "0.99"}, {0.995, "1"},
        {0.9995, "1"},      {1.234, "1.23"},    {9.995, "10"},   {12.34, "12.3"},
        {99.94, "99.9"},    {99.95, "100"},     {1500, "1500"},  {9999.4, "9999"},
        {9999.5, "10000"},  {10000, "10k"},     {12345, "12k3"}, {123456, "123k"},
        {999499, "999k"},   {999500, "1m"},     {1.5e6, "1m5"},  {2.5e9, "2g5"},
        {1e12, "1t"},       {9.995e14, "HUGE"}, {1e300, "HUGE"}, {float_nan, "nan"},
        {float_inf, "inf"},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(Ef::pretty(r.x), r.text) << r.x;
    }
}

TEST(ExtendedFloatPrettyTest, NegativeModes) {
    using enum Ef::negative;
    const std::string blow =
        "Float.pretty ~on_negative:`Print_dir blowing up on a negative number (as requested)";
    EXPECT_EQ(Ef::pretty(-1500), "-1500");
    EXPECT_EQ(Ef::pretty(-1500, {.on_negative = Print_dir}), "<0");
    EXPECT_EQ(message_of<parenlib::Failure>([] { Ef::pretty(-1500, {.on_negative = Blow_up}); }),
              blow);
    EXPECT_EQ(Ef::pretty(-1.5e6), "-1m5");
    // The value rounds to zero at two decimals and is then printed as zero, so even Blow_up
    // doesn't raise.
    EXPECT_EQ(Ef::pretty(-0.001, {.on_negative = Blow_up}), "0");
    EXPECT_EQ(Ef::pretty(-float_inf), "-inf");
    // Print_dir leaves negative infinity as "-inf", not "<0", whereas Blow_up still raises for it
    // as for a finite negative.
    EXPECT_EQ(Ef::pretty(-float_inf, {.on_negative = Print_dir}), "-inf");
    EXPECT_EQ(
        message_of<parenlib::Failure>([] { Ef::pretty(-float_inf, {.on_negative = Blow_up}); }),
        blow);
    EXPECT_EQ(Ef::pretty(float_nan, {.on_negative = Blow_up}), "nan");
}

TEST(ExtendedFloatTest, ToStringHumGroupsBothSides) {
    // Groups of three are counted outwards from the decimal point, so a short group falls at the
    // far left or far right. Only 12 significant digits are kept, which pushes the 15-digit value
    // into exponent form, with its fraction still grouped.
    const struct {
        double x;
        std::string text;
    } rows[] = {
        {1234567.5, "1_234_567.5"},
        {0.1234567, "0.123_456_7"},
        {1.0, "1."},
        {-1234.5, "-1_234.5"},
        {123456789012345.0, "1.234_567_890_12e+14"},
        {1e20, "1e+20"},
        {float_nan, "nan"},
        {-float_inf, "-inf"},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(Ef::to_string_hum(r.x), r.text) << r.x;
    }
}

TEST(ExtendedFloatTest, OrderOfMagnitudeDifference) {
    // The result is the distance between the base-10 logarithms, rounded to the nearest integer,
    // whatever the signs and the order of the arguments. The turning point is 10^3.5, about
    // 3162.3, so 3162 gives 3 and 3163 gives 4.
    const struct {
        double a;
        double b;
        int64_t d;
    } rows[] = {
        {1, 1000, 3}, {1, 3162, 3}, {1, 3163, 4}, {-5, 50, 1}, {10, 1, 1}, {7, 7, 0},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(Ef::order_of_magnitude_difference(r.a, r.b), r.d) << r.a << " " << r.b;
    }
    // The logarithm of zero is minus infinity, which can't become an integer, so zero fails with
    // the same message as nan.
    EXPECT_EQ(
        message_of<parenlib::Invalid_argument>([] { Ef::order_of_magnitude_difference(0, 5); }),
        "Float.to_int on nan or inf");
    EXPECT_EQ(message_of<parenlib::Invalid_argument>(
                  [] { Ef::order_of_magnitude_difference(float_nan, 5); }),
              "Float.to_int on nan or inf");
}

// The bounded type a fraction is made from names its description; a fraction does not.
struct unit_bounds {
    static constexpr std::string_view name = "Unit";
    static constexpr double lower = 0.0;
    static constexpr double upper = 1.0;
};
template <typename F>
concept offers_name = requires {
    F::name;
};
template <typename F>
concept offers_lower = requires {
    F::lower;
};
template <typename F>
concept offers_upper = requires {
    F::upper;
};
using Unit = Ef::Make_bounded<unit_bounds>;
// The positive assertion shows that the concepts do detect the members; without it, a misspelt
// concept would make the negative one below pass for no reason.
static_assert(offers_name<Unit> && offers_lower<Unit> && offers_upper<Unit>);
static_assert(!offers_name<Ef::Fraction> && !offers_lower<Ef::Fraction> &&
              !offers_upper<Ef::Fraction>);

TEST(ExtendedFloatFractionTest, ChecksAndDraws) {
    using Ef::Fraction;
    EXPECT_EQ(static_cast<double>(Fraction::verify(0.0)), 0.0);
    EXPECT_EQ(static_cast<double>(Fraction::verify(1.0)), 1.0);
    EXPECT_EQ(static_cast<double>(Fraction::zero), 0.0);
    EXPECT_EQ(static_cast<double>(Fraction::one), 1.0);
    EXPECT_EQ(message_of<parenlib::Failure>([] { Fraction::verify(1.5); }), "Fraction.t > 1.: 1.5");
    EXPECT_EQ(message_of<parenlib::Failure>([] { Fraction::of_string("-0.25"); }),
              "Fraction.t < 0.: -0.25");
    // A nan is neither below 0 nor above 1, and verify lets it through, so holding a Fraction
    // doesn't prove that the value is a number.
    EXPECT_TRUE(std::isnan(static_cast<double>(Fraction::verify(float_nan))));
    // The draw is the state's float draw with bound 1.
    auto s = plinth::Plinth_random::State::make({7});
    // The copy must be taken before the draw, because drawing advances the state and the two would
    // then give different numbers.
    auto same = plinth::Plinth_random::State::copy(s);
    EXPECT_EQ(static_cast<double>(Fraction::random(s)),
              plinth::Plinth_random::State::float_(same, 1.0));
}

}  // namespace
