/*
 * Checks time spans held as a double count of seconds, including negative, infinite and NaN
 * values. The tests move between the number and its texts (full, stable and short), then split
 * spans into parts and build them from parts. The last two cover randomizing, first with injected
 * draws and then against the shared default random state. That state is global, so the test using
 * it seeds it first and depends on nothing drawn earlier.
 */
#include "base/plinth/lib/time/span.hpp"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "base/plinth/lib/core/test/calendar_test_support.hpp"
#include "base/plinth/lib/lists/plinth_random.hpp"
#include "base/sexp/core/printer.hpp"

namespace plinth {
namespace {

using parenlib::Sexp::atom;
using test::raised;

constexpr double inf = std::numeric_limits<double>::infinity();

TEST(Span, ToStringChoosesUnitByMagnitude) {
    struct row {
        double span;
        const char* text;
    };
    // The unit follows the absolute value, so -90 prints in minutes. Numbers keep six significant
    // digits, which turns 1e12 / 86400 days into 1.15741e+07d. Negative zero and the smallest
    // positive double both print as plain 0s, and non-finite values carry no unit.
    const row rows[] = {
        {0.0, "0s"},         {-0.0, "0s"},          {0.5, "500ms"},         {1.0, "1s"},
        {59.999, "59.999s"}, {60.0, "1m"},          {3600.0, "1h"},         {86400.0, "1d"},
        {-90.0, "-1.5m"},    {1e-9, "1e-06ms"},     {1e12, "1.15741e+07d"}, {inf, "inf"},
        {-inf, "-inf"},      {std::nan(""), "nan"}, {5e-324, "0s"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.text);
        EXPECT_EQ(Span::to_string(r.span), r.text);
    }
}

TEST(Span, OfStringReadsUnitSuffixes) {
    struct row {
        const char* text;
        double span;
    };
    const row rows[] = {
        {"1.5h", 5400.0},
        {"250ms", 0.25},
        {"10s", 10.0},
        {"2d", 172800.0},
        {"-3m", -180.0},
        {"1e-06ms", 1e-09},
        {"1_000s", 1000.0},
        // The texts `to_string` writes without a unit.
        {"inf", inf},
        {"-inf", -inf},
        {"nan", std::nan("")},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.text);
        const double x = Span::of_string(r.text);
        // NaN is unequal to itself, so it needs its own check; the comparison of printed texts
        // below works for it as well.
        if (std::isnan(r.span)) {
            EXPECT_TRUE(std::isnan(x));
        } else {
            EXPECT_DOUBLE_EQ(x, r.span);
        }
        EXPECT_EQ(Span::to_string(x), Span::to_string(r.span));
    }
}

TEST(Span, OfStringFailuresNameInputAndCause) {
    struct row {
        const char* text;
        const char* message;
    };
    // Suffixes are case-sensitive and a bare number is refused. "5us" ends in a valid "s", so what
    // is left, "5u", fails later as a float and gives a different inner exception. "Inf" is not
    // the accepted spelling "inf", so it is treated as a number lacking a unit.
    const row rows[] = {
        {"", "Span.of_string could not parse '': (Failure \"empty string\")"},
        {"s", "Span.of_string could not parse 's': (Failure \"no number given\")"},
        {"ms", "Span.of_string could not parse 'ms': (Failure \"no number given\")"},
        {"m", "Span.of_string could not parse 'm': (Failure \"no number given\")"},
        {"5", "Span.of_string could not parse '5': "
              "(Failure \"Time spans must end in ms, s, m, h, or d.\")"},
        {"5S", "Span.of_string could not parse '5S': "
               "(Failure \"Time spans must end in ms, s, m, h, or d.\")"},
        {"5us", "Span.of_string could not parse '5us': "
                "(Invalid_argument \"Float.of_string 5u\")"},
        {"Inf", "Span.of_string could not parse 'Inf': "
                "(Failure \"Time spans must end in ms, s, m, h, or d.\")"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.text);
        EXPECT_EQ(raised<parenlib::Invalid_argument>([&] { Span::of_string(r.text); }), r.message);
    }
}

TEST(Span, StableFormsRoundTrip) {
    struct row {
        double span;
        const char* text;
    };
    // The finite values here need at most six significant digits in their printed unit, for
    // example 925.926 * 86400 = 80000006.4. That is why reading the text back can be compared
    // exactly; a span with more digits would come back rounded.
    const row rows[] = {{80000006.4, "925.926d"},
                        {1e-06, "0.001ms"},
                        {1234.56, "20.576m"},
                        {inf, "inf"},
                        {-inf, "-inf"}};
    for (const row& r : rows) {
        SCOPED_TRACE(r.text);
        EXPECT_EQ(Span::Stable::V1::sexp_of_t(r.span), atom(r.text));
        EXPECT_EQ(Span::Stable::V1::t_of_sexp(atom(r.text)), r.span);
    }
}

TEST(Span, TOfSexpFailures) {
    // A list is rejected for its shape, whereas a bad atom carries the nested `of_string`
    // exception.
    EXPECT_EQ(raised<parenlib::Conv::Of_sexp_error>(
                  [] { Span::t_of_sexp(parenlib::Sexp::list({atom("1s")})); }),
              "(span.Stable.V1.T_of_sexp_expected_atom_but_got (1s))");
    EXPECT_EQ(raised<parenlib::Conv::Of_sexp_error>([] { Span::t_of_sexp(atom("5")); }),
              "(span.Stable.V1.T_of_sexp 5\n  (Invalid_argument\n    \"Span.of_string could not "
              "parse '5': (Failure \\\"Time spans must end in ms, s, m, h, or d.\\\")\"))");
}

TEST(Span, ToShortString) {
    struct row {
        double span;
        const char* text;
    };
    // One decimal is shown below ten units and none from ten up: 630 seconds are 10.5 minutes,
    // printed as 10m. A zero decimal is dropped, so 90000 seconds (about 1.04 days) give 1d.
    // Exactly one day still prints as 24h, and a tiny negative span keeps its sign.
    const row rows[] = {
        {90, "1.5m"},  {630, "10m"},     {36000, "10h"},  {86400, "24h"},
        {90000, "1d"}, {129600, "1.5d"}, {1.25, "1.2s"},  {0.5, "500ms"},
        {0, "0ms"},    {-90, "-1.5m"},   {-1e-7, "-0ms"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.text);
        EXPECT_EQ(Span::to_short_string(r.span), r.text);
    }
}

TEST(Span, ToParts) {
    using Sign = Float::Sign::t;
    // 3723.004005 is 3600 + 2 * 60 + 3 seconds, then 4 ms and 5 us.
    EXPECT_EQ(Span::to_parts(3723.004005), (Span::Parts::t{Sign::Pos, 1, 2, 3, 4, 5}));
    // The sign is taken from the span and not from the rounded parts, so it can be Neg with every
    // part zero. Only a much smaller magnitude, such as 1e-14, counts as Zero.
    EXPECT_EQ(Span::to_parts(-1e-7), (Span::Parts::t{Sign::Neg, 0, 0, 0, 0, 0}));
    EXPECT_EQ(Span::to_parts(1e-14).sign, Sign::Zero);
    // Hours are the largest part and do not roll over into days.
    EXPECT_EQ(Span::to_parts(360000.0).hr, 100);
    EXPECT_EQ(raised<parenlib::Invalid_argument>([] { Span::to_parts(std::nan("")); }),
              "Float.iround_nearest_exn: argument out of bounds (nan)");
    EXPECT_EQ(raised<parenlib::Invalid_argument>([] { Span::to_parts(inf); }),
              "Float.iround_nearest_exn: argument out of bounds (inf)");
}

TEST(Span, PartsSexpRoundTripAndRecordErrors) {
    Span::Parts::t p{Float::Sign::t::Pos, 1, 2, 3, 4, 5};
    parenlib::Sexp::t s = Span::Parts::sexp_of_t(p);
    EXPECT_EQ(parenlib::Sexp::to_string(s), "((sign Pos)(hr 1)(min 2)(sec 3)(ms 4)(us 5))");
    EXPECT_EQ(Span::Parts::t_of_sexp(s), p);
    using parenlib::Sexp::list;
    auto pair = [](const char* n, const char* v) { return list({atom(n), atom(v)}); };
    // Fields are matched by name, so reversed order is fine, and the sign also reads in lower
    // case.
    EXPECT_EQ(
        Span::Parts::t_of_sexp(list({pair("us", "5"), pair("ms", "4"), pair("sec", "3"),
                                     pair("min", "2"), pair("hr", "1"), pair("sign", "pos")})),
        p);
    EXPECT_EQ(raised<parenlib::Conv::Of_sexp_error>([&] {
                  Span::Parts::t_of_sexp(list({pair("sign", "Pos"), pair("hr", "1")}));
              }),
              "span.Stable.V1.Parts.t_of_sexp: the following record elements were "
              "undefined: min sec ms us");
    // Most fields are missing here too, yet the duplicate is what gets reported.
    EXPECT_EQ(raised<parenlib::Conv::Of_sexp_error>([&] {
                  Span::Parts::t_of_sexp(list({pair("hr", "1"), pair("hr", "2")}));
              }),
              "span.Stable.V1.Parts.t_of_sexp: duplicate fields: hr");
}

TEST(Span, CreateSumsInFixedOrder) {
    // The sign applies to the whole sum, while single parts may also be negative, as in the last
    // case.
    EXPECT_EQ(Span::create({.sign = Float::Sign::t::Neg, .days = 1}), -86400.0);
    EXPECT_EQ(Span::create({.microseconds = 1}), 1e-6);
    EXPECT_EQ(Span::create({.hours = 1, .minutes = -30}), 1800.0);
}

TEST(Span, Randomize) {
    auto draw = [] { return 0.5; };
    EXPECT_EQ(Span::randomize(10.0, 0.0, draw, [] { return 0; }), 10.0);
    // The offset is 10 * 0.2 * 0.5 = 1. An even bit adds it and an odd bit subtracts it.
    EXPECT_EQ(Span::randomize(10.0, 0.2, draw, [] { return 0; }), 11.0);
    EXPECT_EQ(Span::randomize(10.0, 0.2, draw, [] { return 1; }), 9.0);
    EXPECT_EQ(raised<parenlib::Invalid_argument>(
                  [&] { Span::randomize(1.0, 1.5, draw, [] { return 0; }); }),
              "percent must be between 0 and 1, 1.500000 given");
}

TEST(Span, RandomizeDrawsAFloatThenABitFromTheDefaultState) {
    namespace Random = Plinth_random;
    Random::init(17);
    // Copied after seeding, so the copy replays the draws that `randomize` takes from the default
    // state. Both must advance in step, one float and then one bits value per call; a change in
    // number or order would break the exact comparisons below.
    Random::State::t expected = Random::State::copy(Random::State::default_());
    bool both_signs[2] = {};
    for (int i = 0; i < 16; ++i) {
        const double d = Random::State::float_(expected, 1.0) * (10.0 * 0.25);
        const bool add = (Random::State::bits(expected) & 1) == 0;
        both_signs[add] = true;
        EXPECT_EQ(Span::randomize(10.0, 0.25), add ? 10.0 + d : 10.0 - d);
    }
    // Guards against a run of 16 draws that exercises only one direction.
    EXPECT_TRUE(both_signs[0] && both_signs[1]);
    EXPECT_EQ(raised<parenlib::Invalid_argument>([] { Span::randomize(1.0, -0.5); }),
              "percent must be between 0 and 1, -0.500000 given");
}

}  // namespace
}  // namespace plinth
