/*
 * Checks running statistics of weighted, decaying samples: mean, variance, extremes and what
 * follows from them. The estimator comes in a pure form, whose operations return a new value, and
 * an in-place form that is changed directly; both are read through the same accessors. The central
 * test builds the same data along many paths and compares every accessor with one table of
 * expected numbers. Others cover numeric stability, the effect of decay, zero weight and NaN,
 * refused arguments, and the text and binary forms.
 */
#include "domain/estimate/rstats.hpp"

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/plinth/lib/core/pretty_printer.hpp"
#include "base/plinth/lib/core/test/bin_test_util.hpp"
#include "base/plinth/lib/core/test/test_util.hpp"
#include "base/plinth/lib/lists/plinth_random.hpp"
#include "base/sexp/core/exception.hpp"
#include "base/sexp/core/exn_converter.hpp"
#include "base/sexp/core/reader.hpp"
#include "domain/estimate/rstats_bin.hpp"

namespace {

namespace Rstats = tolvar::Rstats;
using pure = Rstats::t<Rstats::immutable>;
using in_place = Rstats::t<Rstats::read_write>;

const double rstats_nan = std::numeric_limits<double>::quiet_NaN();
constexpr double rstats_inf = std::numeric_limits<double>::infinity();

// The accessors, for comparing whole estimators within a tolerance.
struct rstats_view {
    // The order of the fields matters: rstats_view_of and the expected tables fill them by
    // position, and swapping two doubles would compile unnoticed.
    double mean, sqmean, total, var, stdev, zm_var, zm_stdev;
    int64_t samples;
    double sharpe, max, min, weight;
};
// Takes the common type u, so the pure and the in-place form can both be passed.
rstats_view rstats_view_of(const Rstats::u& r) {
    return {Rstats::mean(r),   Rstats::sqmean(r), Rstats::total(r),    Rstats::var(r),
            Rstats::stdev(r),  Rstats::zm_var(r), Rstats::zm_stdev(r), Rstats::samples(r),
            Rstats::sharpe(r), Rstats::max(r),    Rstats::min(r),      Rstats::weight(r)};
}
void rstats_expect_near(const rstats_view& got, const rstats_view& want) {
    // A tolerance does not work for special values: NaN is near nothing, and the difference of two
    // equal infinities is NaN. They are compared by kind instead.
    const auto near = [](const char* name, double g, double w) {
        if (std::isnan(w) || std::isinf(w)) {
            EXPECT_EQ(std::isnan(g), std::isnan(w)) << name;
            // For an infinite expectation this also compares the sign. For NaN both sides become
            // 0.0, and the line above has already decided.
            EXPECT_EQ(std::isinf(w) ? g : 0.0, std::isinf(w) ? w : 0.0) << name;
        } else {
            EXPECT_NEAR(g, w, 1e-7) << name;
        }
    };
    near("mean", got.mean, want.mean);
    near("sqmean", got.sqmean, want.sqmean);
    near("total", got.total, want.total);
    near("var", got.var, want.var);
    near("stdev", got.stdev, want.stdev);
    near("zm_var", got.zm_var, want.zm_var);
    near("zm_stdev", got.zm_stdev, want.zm_stdev);
    // The count is an integer and must match exactly.
    EXPECT_EQ(got.samples, want.samples);
    near("sharpe", got.sharpe, want.sharpe);
    near("max", got.max, want.max);
    near("min", got.min, want.min);
    near("weight", got.weight, want.weight);
}

// Without a decay the update falls back on the estimator's default_decay, which is 1 unless it was
// set at creation.
Rstats::update_options rstats_weighted(double w, std::optional<double> decay = std::nullopt) {
    return {.weight = w, .decay = decay};
}

TEST(Rstats, EmptyAndSmallEstimators) {
    // With no weight the mean and everything built on it are 0 / 0, so NaN, while the total is a
    // true 0. The maximum starts at minus infinity and the minimum at plus infinity, so that the
    // first value replaces both.
    rstats_expect_near(rstats_view_of(Rstats::create()),
                       {rstats_nan, rstats_nan, 0.0, rstats_nan, rstats_nan, rstats_nan, rstats_nan,
                        0, rstats_nan, -rstats_inf, rstats_inf, 0.0});
    const pure one = Rstats::singleton(3.0);
    // The variance is scaled by samples / (samples - 1), which has no value for a single sample.
    EXPECT_TRUE(std::isnan(Rstats::var(one)));
    EXPECT_TRUE(std::isnan(Rstats::stdev(one)));
    EXPECT_TRUE(std::isnan(Rstats::sharpe(one)));
    const pure two = Rstats::of_list({2.0, 2.0});
    EXPECT_EQ(Rstats::var(two), 0.0);
    EXPECT_EQ(Rstats::stdev(two), 0.0);
    // The ratio of mean to stdev is 2 / 0 here, which is infinity and not an error.
    EXPECT_EQ(Rstats::sharpe(two), rstats_inf);
}

TEST(Rstats, EveryPathGivesTheSameStatistics) {
    struct path {
        // Returns the common type, so that paths ending in either form fit into one table.
        std::string name;
        std::function<Rstats::u()> build;
    };
    // For -1, 2, 4, 5 the mean is 10 / 4 = 2.5 and the mean square 46 / 4 = 11.5. The variance is
    // (11.5 - 6.25) * 4 / 3 = 7, and the sharpe value is 2.5 / 2.6458 = 0.9449. The zero-mean
    // variance is the mean square itself, without the 4 / 3.
    const rstats_view unit_weights = {2.5,        11.5, 10.0,        7.0, 2.64575131, 11.5,
                                      3.39116499, 4,    0.944911183, 5.0, -1.0,       4.0};
    const std::vector<path> unit_paths = {
        {"of_list in order",
         [] {
             return Rstats::of_list({-1.0, 2.0, 4.0, 5.0});
         }},
        {"of_list shuffled",
         [] {
             return Rstats::of_list({5.0, 2.0, -1.0, 4.0});
         }},
        {"merge",
         [] {
             return Rstats::merge(Rstats::of_list({2.0, 4.0}), Rstats::of_list({-1.0, 5.0}));
         }},
        {"merge in place",
         [] {
             return Rstats::merge<Rstats::read_write>(Rstats::of_list({2.0, 4.0}),
                                                      Rstats::of_list({-1.0, 5.0}));
         }},
        {"pure updates",
         [] {
             pure r = Rstats::create();
             for (double x : {4.0, 2.0, -1.0, 5.0}) {
                 // The pure update returns the new estimator, so the result must be assigned for
                 // the loop to build anything up.
                 r = Rstats::update(r, x);
             }
             return r;
         }},
        {"in place",
         [] {
             in_place r = Rstats::create<Rstats::read_write>();
             for (double x : {5.0, 2.0, 4.0, -1.0}) {
                 Rstats::update_in_place(r, x);
             }
             return r;
         }},
    };
    for (const path& p : unit_paths) {
        SCOPED_TRACE(p.name);
        rstats_expect_near(rstats_view_of(p.build()), unit_weights);
    }

    // The weights are 0.125, 0.25, 0.5 and 1 for 4, 3, 2 and 1, which add up to 1.875. The
    // weighted total is 3.25, so the mean is 3.25 / 1.875 = 1.7333. The variance is still scaled
    // by the plain count: 0.86222 * 4 / 3 = 1.14963.
    const rstats_view decayed = {1.733333333,  3.866666667, 3.25,       1.14962962963,
                                 1.0722078295, 3.866666667, 1.96638416, 4,
                                 1.61660201,   4.0,         1.0,        1.875};
    const std::vector<path> decayed_paths = {
        {"of_list with decay",
         [] {
             // A decay of 0.5 halves all earlier weights at each new value, so the last value has
             // weight 1 and the first 0.5^3 = 0.125.
             return Rstats::of_list({4.0, 3.0, 2.0, 1.0}, {.decay = 0.5, .weights = std::nullopt});
         }},
        {"of_list with falling weights",
         [] {
             return Rstats::of_list({4.0, 3.0, 2.0, 1.0},
                                    {.decay = 1.0, .weights = std::vector{0.125, 0.25, 0.5, 1.0}});
         }},
        {"of_list shuffled with weights",
         [] {
             return Rstats::of_list({3.0, 1.0, 4.0, 2.0},
                                    {.decay = 1.0, .weights = std::vector{0.25, 1.0, 0.125, 0.5}});
         }},
        {"merge of weighted halves",
         [] {
             // Merging adds the two sides without decaying either, so the weights given here are
             // already the final ones: 0.75 + 1.125 = 1.875.
             return Rstats::merge(
                 Rstats::of_list({3.0, 2.0}, {.decay = 1.0, .weights = std::vector{0.25, 0.5}}),
                 Rstats::of_list({4.0, 1.0}, {.decay = 1.0, .weights = std::vector{0.125, 1.0}}));
         }},
        {"in place with decays per update",
         [] {
             // The old weights are decayed before the new value is added. The first weight goes
             // from 0.5 to 0.25, stays there through the update without a decay, and ends at
             // 0.125.
             in_place r = Rstats::create<Rstats::read_write>();
             Rstats::update_in_place(r, 4.0, rstats_weighted(0.5));
             Rstats::update_in_place(r, 3.0, rstats_weighted(0.5, 0.5));
             Rstats::update_in_place(r, 2.0, rstats_weighted(1.0));
             Rstats::update_in_place(r, 1.0, rstats_weighted(1.0, 0.5));
             return r;
         }},
        {"pure updates with decays per update",
         [] {
             pure r = Rstats::create();
             r = Rstats::update(r, 4.0, rstats_weighted(0.5));
             r = Rstats::update(r, 3.0, rstats_weighted(0.5, 0.5));
             r = Rstats::update(r, 2.0, rstats_weighted(1.0));
             return Rstats::update(r, 1.0, rstats_weighted(1.0, 0.5));
         }},
    };
    for (const path& p : decayed_paths) {
        SCOPED_TRACE(p.name);
        rstats_expect_near(rstats_view_of(p.build()), decayed);
    }
}

// Around 10^8 the squares are near 10^16, where neighbouring doubles are 2 apart, so a variance of
// 1/12 would be lost in the difference between mean square and squared mean. The test passes only
// if squared deviations are accumulated on their own.
TEST(Rstats, TenMillionUpdatesAroundALargeOffset) {
    plinth::Plinth_random::State::t rng = plinth::Plinth_random::State::make({17});
    pure r = Rstats::create();
    for (int i = 0; i < 10000000; ++i) {
        r = Rstats::update(r, 100000000.0 + plinth::Plinth_random::State::float_(rng, 1.0));
    }
    EXPECT_EQ(Rstats::samples(r), 10000000);
    // The values are spread evenly over one unit above the offset, so the mean is half a unit
    // above it and the variance is 1/12.
    EXPECT_NEAR(Rstats::mean(r), 100000000.5, 0.002);
    EXPECT_NEAR(Rstats::var(r), 1.0 / 12.0, 0.002);
}

TEST(Rstats, DecayWeightAndNan) {
    in_place r = Rstats::create<Rstats::read_write>();
    for (double x : {10.0, -20.0, 30.0}) {
        Rstats::update_in_place(r, x);
    }
    // A decay of 0 wipes all earlier weight before 1.0 is added with weight 2, so total and sqsum
    // are both 2 and varsum is 0. The count and the extremes do not decay: four samples, with 30
    // and -20 still in place.
    Rstats::update_in_place(r, 1.0, rstats_weighted(2.0, 0.0));
    EXPECT_EQ(Rstats::samples(r), 4);
    EXPECT_EQ(Rstats::weight(r), 2.0);
    EXPECT_EQ(Rstats::total(r), 2.0);
    EXPECT_EQ(r.sqsum, 2.0);
    EXPECT_EQ(r.varsum, 0.0);
    EXPECT_EQ(Rstats::max(r), 30.0);
    EXPECT_EQ(Rstats::min(r), -20.0);

    // A value of weight 0 leaves weight and total alone, but it is still counted and can still set
    // a new maximum.
    Rstats::update_in_place(r, 50.0, rstats_weighted(0.0));
    EXPECT_EQ(Rstats::samples(r), 5);
    EXPECT_EQ(Rstats::weight(r), 2.0);
    EXPECT_EQ(Rstats::total(r), 2.0);
    EXPECT_EQ(Rstats::max(r), 50.0);

    // NaN has to be carried into the extremes on purpose, since an ordinary comparison with NaN is
    // false and would leave the old maximum standing.
    Rstats::update_in_place(r, rstats_nan);
    for (double x : {Rstats::max(r), Rstats::min(r), Rstats::mean(r), Rstats::var(r), r.sqsum}) {
        EXPECT_TRUE(std::isnan(x));
    }
    // A later ordinary value must not hide that NaN was seen; only clear removes it.
    Rstats::update_in_place(r, 1.0);
    EXPECT_TRUE(std::isnan(Rstats::max(r)));
    EXPECT_TRUE(std::isnan(Rstats::mean(r)));

    Rstats::clear(r);
    EXPECT_EQ(Rstats::samples(r), 0);
    EXPECT_EQ(Rstats::max(r), -rstats_inf);
    in_place half = Rstats::create<Rstats::read_write>({.decay = 0.5});
    Rstats::update_in_place(half, 1.0);
    // Clearing resets the data and keeps the configured decay.
    Rstats::clear(half);
    EXPECT_EQ(half.default_decay, 0.5);
    EXPECT_EQ(Rstats::weight(half), 0.0);
}

TEST(Rstats, DecayAndMergeRefusals) {
    using F = std::function<void()>;
    struct row {
        F call;
        std::string failure;
    };
    // Each way of creating an estimator applies the same range check to the decay, and NaN aside,
    // both 0 and 1 are inside the range, as the checks after the loop show.
    const std::vector<row> rows = {
        {[] { Rstats::create({.decay = 1.5}); }, "Rstats default_decay not in [0,1]: 1.500000"},
        {[] { Rstats::create<Rstats::read_write>({.decay = -0.1}); },
         "Rstats default_decay not in [0,1]: -0.100000"},
        {[] { Rstats::singleton(1.0, {.decay = 2.0, .weight = 1.0}); },
         "Rstats default_decay not in [0,1]: 2.000000"},
        {[] { Rstats::of_list({1.0}, {.decay = -1.0, .weights = std::nullopt}); },
         "Rstats default_decay not in [0,1]: -1.000000"},
    };
    for (const row& r : rows) {
        EXPECT_EQ(plinth::test::message_of<parenlib::Failure>(r.call), r.failure);
    }
    EXPECT_EQ(Rstats::create({.decay = 0.0}).default_decay, 0.0);
    EXPECT_EQ(Rstats::create({.decay = 1.0}).default_decay, 1.0);
    // A merged estimator has a single default decay, so two sides that differ are refused instead
    // of one being chosen.
    EXPECT_EQ(plinth::test::message_of<parenlib::Invalid_argument>([] {
                  Rstats::merge(Rstats::create({.decay = 0.5}), Rstats::create({.decay = 1.0}));
              }),
              "different decays");
    EXPECT_EQ(
        plinth::test::message_of<parenlib::Invalid_argument>([] {
            Rstats::of_list({1.0, 2.0, 3.0}, {.decay = 1.0, .weights = std::vector{1.0, 1.0}});
        }),
        "length mismatch in iter2_exn: 3 <> 2 ");
    // Both means are NaN here, so the merge must not let them into varsum, which has to come out
    // as 0.
    const pure empty = Rstats::merge(Rstats::create(), Rstats::create());
    EXPECT_EQ(empty.varsum, 0.0);
    EXPECT_EQ(Rstats::samples(empty), 0);
    EXPECT_EQ(Rstats::max(empty), -rstats_inf);
}

TEST(Rstats, ScalingAndShifting) {
    const pure base = Rstats::of_list({-1.0, 2.0, 4.0, 5.0});
    // A negative factor swaps the extremes: the new maximum is -1 * -2 = 2 and the new minimum 5 *
    // -2 = -10. The variance grows by the square of the factor, 7 * 4 = 28.
    const pure scaled = Rstats::multiply_all(base, -2.0);
    EXPECT_EQ(Rstats::max(scaled), 2.0);
    EXPECT_EQ(Rstats::min(scaled), -10.0);
    EXPECT_NEAR(Rstats::mean(scaled), -5.0, 1e-7);
    EXPECT_NEAR(Rstats::var(scaled), 28.0, 1e-7);
    const pure zeroed = Rstats::multiply_all(base, 0.0);
    EXPECT_EQ(Rstats::max(zeroed), 0.0);
    EXPECT_EQ(Rstats::min(zeroed), 0.0);
    // The extremes of an empty estimator are infinite, and infinity times 0 is NaN. Zeroing real
    // data gives plain zeros.
    const pure empty_zeroed = Rstats::multiply_all(Rstats::create(), 0.0);
    EXPECT_TRUE(std::isnan(Rstats::max(empty_zeroed)));
    EXPECT_TRUE(std::isnan(Rstats::min(empty_zeroed)));

    // Shifting by 3 moves the mean and the extremes but not the variance. The mean square becomes
    // 11.5 + 2 * 3 * 2.5 + 9 = 35.5.
    const pure shifted = Rstats::add_all(base, 3.0);
    EXPECT_NEAR(Rstats::mean(shifted), 5.5, 1e-7);
    EXPECT_NEAR(Rstats::sqmean(shifted), 35.5, 1e-7);
    EXPECT_NEAR(Rstats::var(shifted), 7.0, 1e-7);
    EXPECT_EQ(Rstats::max(shifted), 8.0);
    EXPECT_EQ(Rstats::min(shifted), 2.0);

    // The pure forms leave their argument alone.
    EXPECT_EQ(plinth::test::mach(Rstats::sexp_of_t(base)),
              plinth::test::mach(Rstats::sexp_of_t(Rstats::of_list({-1.0, 2.0, 4.0, 5.0}))));
    // The result is dropped on purpose: the argument must still hold four samples.
    Rstats::update(base, 100.0);
    EXPECT_EQ(Rstats::samples(base), 4);

    // copy can change the form, which gives an in-place estimator apart from the immutable base.
    // Scaling comes before shifting here, so the mean is 2.5 * -2 + 3 = -2.
    in_place r = Rstats::copy<Rstats::read_write>(base);
    Rstats::multiply_all_in_place(r, -2.0);
    Rstats::add_all_in_place(r, 3.0);
    EXPECT_NEAR(Rstats::mean(r), -2.0, 1e-7);
    EXPECT_EQ(Rstats::max(r), 5.0);
}

TEST(Rstats, TextAndBinaryForms) {
    const pure ones = Rstats::of_list({1.0, 1.0});
    EXPECT_EQ(Rstats::to_summary_string(ones), "((samples 2)(mean 1)(stdev 0)(max 1)(min 1))");
    std::ostringstream out;
    Rstats::pp(out, ones);
    EXPECT_EQ(out.str(), "((samples 2)(mean 1)(stdev 0)(max 1)(min 1))");
    // The printer is found by its registered name, so renaming it would break this lookup.
    const std::vector<std::string> printers = plinth::Pretty_printer::all();
    EXPECT_NE(std::find(printers.begin(), printers.end(), "Tolvar.Rstats.pp"), printers.end());

    const std::string text =
        "((samples 2)(weight 2)(sum 2)(sqsum 2)(varsum 0)(max 1)(min 1)(default_decay 1))";
    EXPECT_EQ(plinth::test::mach(Rstats::sexp_of_t(ones)), text);
    // The text does not record the form, so what an immutable estimator wrote can be read as an
    // in-place one.
    const in_place read = Rstats::t_of_sexp<Rstats::read_write>(parenlib::Sexp::of_string(text));
    EXPECT_EQ(Rstats::to_summary_string(read), Rstats::to_summary_string(ones));
    // All missing fields are listed in one error, in the order of the record.
    EXPECT_EQ(plinth::test::raised([] {
                  Rstats::t_of_sexp<Rstats::immutable>(parenlib::Sexp::of_string("((samples 2))"));
              }),
              "(Parenlib.Conv.Of_sexp_error(Failure\"rstats.u_of_sexp: the following record "
              "elements were undefined: weight sum sqsum varsum max min default_decay\")((samples "
              "2)))");

    const bin_test::Bytes bytes =
        bin_test::dump<Rstats::Bin_io<Rstats::immutable>>(Rstats::of_list({1.0, 3.0}));
    // Every field, the count included, is an eight-byte double with the lowest byte first. For 1
    // and 3 the mean is 2, so varsum is 1 + 1 = 2.
    const bin_test::Bytes want = {
        0, 0, 0, 0, 0, 0, 0x00, 0x40,  // samples 2
        0, 0, 0, 0, 0, 0, 0x00, 0x40,  // weight 2
        0, 0, 0, 0, 0, 0, 0x10, 0x40,  // sum 4
        0, 0, 0, 0, 0, 0, 0x24, 0x40,  // sqsum 10
        0, 0, 0, 0, 0, 0, 0x00, 0x40,  // varsum 2
        0, 0, 0, 0, 0, 0, 0x08, 0x40,  // max 3
        0, 0, 0, 0, 0, 0, 0xf0, 0x3f,  // min 1
        0, 0, 0, 0, 0, 0, 0xf0, 0x3f,  // default_decay 1
    };
    EXPECT_EQ(bytes, want);
    const in_place back = bin_test::load<Rstats::Bin_io<Rstats::read_write>>(bytes);
    EXPECT_EQ(plinth::test::mach(Rstats::sexp_of_t(back)),
              "((samples 2)(weight 2)(sum 4)(sqsum 10)(varsum 2)(max 3)(min 1)(default_decay "
              "1))");
    const unsigned char byte = 0;
    const unsigned char* cursor = &byte;
    // The record is not a variant, so this entry point raises whatever the input.
    EXPECT_EQ(plinth::test::raised(
                  [&] { Rstats::Bin_io<Rstats::immutable>::bin_read_t__(&cursor, &byte + 1, 0); }),
              "(Wirepack.Common.Read_error\"Variant_wrong_type / rstats.u\")");

    in_place bad = Rstats::copy<Rstats::read_write>(ones);
    // The count is stored as a double, so it can hold NaN. The accessor converts it to an integer
    // and raises.
    bad.samples = rstats_nan;
    EXPECT_EQ(plinth::test::message_of<parenlib::Invalid_argument>([&] { Rstats::samples(bad); }),
              "Float.to_int on nan or inf");
}

}  // namespace
