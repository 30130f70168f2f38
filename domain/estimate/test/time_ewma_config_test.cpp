/*
 * Checks the configuration record of a time-decayed average: its text and binary forms, its
 * validation, its ordering, and the errors raised on malformed input. Configurations are built
 * with the constructor that an average module offers, then passed to the readers, writers and
 * comparison of the versioned record. Building and validating are separate steps, so the tests can
 * create broken configurations and look at the complete list of errors. The expected texts and
 * bytes are written out in full, so a change to either form shows up as a failure here.
 */
#include "domain/estimate/time_ewma_config.hpp"

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/plinth/lib/core/test/bin_test_util.hpp"
#include "base/plinth/lib/core/test/test_util.hpp"
#include "base/sexp/core/reader.hpp"
#include "domain/estimate/time_ewma_bin.hpp"

namespace {

namespace Cfg = tolvar::Time_ewma::Stable::V1::Config;
// Each average module offers the constructor and the validation.
using Ops = tolvar::Time_ewma::Float::Config;
using Mode = tolvar::Time_ewma_intf::weighting_mode;

// `c` changed by `f`.
template <typename F>
Cfg::t time_ewma_config_with(Cfg::t c, F f) {
    // The configuration is taken by value, so the change stays in this copy and the caller gets
    // the result back.
    f(c);
    return c;
}

Cfg::t time_ewma_config_example() {
    return Ops::create(30.0, Mode::Back_fill,
                       {.min_samples_since_first_update = 1,
                        .min_time_since_first_update = 15.0,
                        .flush_max_time_since_last_update = 180.0,
                        .jitter_tolerance = 1.0});
}

TEST(TimeEwmaConfig, ExampleForms) {
    const Cfg::t c = time_ewma_config_example();
    // Spans are held as plain seconds and printed with a unit: 180.0 becomes 3m and 15.0 becomes
    // 15s. An optional field that is present gets its own pair of parentheses.
    const std::string text =
        "((halflife 30s)(weighting_mode Back_fill)(min_samples_since_first_update 1)"
        "(min_time_since_first_update(15s))(flush_max_time_since_last_update(3m))"
        "(jitter_tolerance 1s))";
    EXPECT_EQ(plinth::test::mach(Cfg::sexp_of_t(c)), text);
    EXPECT_EQ(Cfg::compare(Cfg::t_of_sexp(parenlib::Sexp::of_string(text)), c), 0);
    // Fields may come in any order and with any spacing between them; the reader goes by field
    // name.
    const auto shuffled = parenlib::Sexp::of_string(
        "((jitter_tolerance 1s) (flush_max_time_since_last_update (3m)) (halflife 30s)\n"
        " (min_time_since_first_update (15s)) (weighting_mode Back_fill)\n"
        " (min_samples_since_first_update 1))");
    EXPECT_EQ(Cfg::compare(Cfg::t_of_sexp(shuffled), c), 0);

    // Fixes the binary form in both directions: writing the example must give exactly these bytes,
    // and reading them must give an equal configuration. Data already stored in this form depends
    // on it staying the same.
    const bin_test::Bytes golden = {0,    0,    0,    0,    0, 0, 0x3E, 0x40, 0x77, 0x85,
                                    0x47, 0xC4, 0x01, 0x01, 0, 0, 0,    0,    0,    0,
                                    0x2E, 0x40, 0x01, 0,    0, 0, 0,    0,    0x80, 0x66,
                                    0x40, 0,    0,    0,    0, 0, 0,    0xF0, 0x3F};
    ASSERT_EQ(golden.size(), 39u);
    EXPECT_EQ(bin_test::dump<Cfg::Bin_io>(c), golden);
    EXPECT_EQ(Cfg::compare(bin_test::load<Cfg::Bin_io>(golden), c), 0);

    // Without options the record requires 1 sample, has no minimum time and no flush span, and
    // tolerates no jitter. Such a configuration passes validation.
    const Cfg::t defaults = Ops::create(2.0, Mode::Discrete);
    EXPECT_EQ(plinth::test::mach(Cfg::sexp_of_t(defaults)),
              "((halflife 2s)(weighting_mode Discrete)(min_samples_since_first_update 1)"
              "(min_time_since_first_update())(flush_max_time_since_last_update())"
              "(jitter_tolerance 0s))");
    EXPECT_TRUE(tolvar::Validate::errors(Ops::validate(defaults)).empty());
}

TEST(TimeEwmaConfig, Validation) {
    const double nan = std::nan("");
    struct row {
        const char* name;
        Cfg::t config;
        std::vector<std::string> errors;
    };
    // The bounds differ by field. Halflife may be exactly 0 and the sample minimum exactly 1, but
    // the two optional spans must be above 0 when present, and their errors carry a .some suffix
    // in the path. A NaN halflife is refused too, with the same wording as a value below the
    // bound.
    const std::vector<row> rows = {
        {"zero halflife", Ops::create(0.0, Mode::Discrete), {}},
        {"negative halflife",
         Ops::create(-1.0, Mode::Discrete),
         {"halflife: value -1s < bound 0s"}},
        {"NaN halflife", Ops::create(nan, Mode::Discrete), {"halflife: value nan < bound 0s"}},
        {"no samples",
         time_ewma_config_with(Ops::create(1.0, Mode::Discrete),
                               [](Cfg::t& c) { c.min_samples_since_first_update = 0; }),
         {"min_samples_since_first_update: value 0 < bound 1"}},
        {"zero minimum time",
         time_ewma_config_with(Ops::create(1.0, Mode::Discrete),
                               [](Cfg::t& c) { c.min_time_since_first_update = 0.0; }),
         {"min_time_since_first_update.some: value 0s <= bound 0s"}},
        {"zero flush span",
         time_ewma_config_with(Ops::create(1.0, Mode::Discrete),
                               [](Cfg::t& c) { c.flush_max_time_since_last_update = 0.0; }),
         {"flush_max_time_since_last_update.some: value 0s <= bound 0s"}},
        {"every rule broken, last field first",
         Ops::create(-1.0, Mode::Forward_fill,
                     {.min_samples_since_first_update = 0,
                      .min_time_since_first_update = -2.0,
                      .flush_max_time_since_last_update = 0.0,
                      .jitter_tolerance = -3.0}),
         {"jitter_tolerance: value -3s < bound 0s",
          "flush_max_time_since_last_update.some: value 0s <= bound 0s",
          "min_time_since_first_update.some: value -2s <= bound 0s",
          "min_samples_since_first_update: value 0 < bound 1", "halflife: value -1s < bound 0s"}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        // The lists are compared in order, so this also fixes that errors run from the last field
        // to the first. An empty list means the configuration is valid.
        EXPECT_EQ(tolvar::Validate::errors(Ops::validate(r.config)), r.errors);
    }
}

TEST(TimeEwmaConfig, ModeTagsAndOrder) {
    // Modes sort as Back_fill, Discrete, Forward_fill.
    EXPECT_LT(Cfg::Weighting_mode::compare(Mode::Back_fill, Mode::Discrete), 0);
    EXPECT_LT(Cfg::Weighting_mode::compare(Mode::Discrete, Mode::Forward_fill), 0);
    EXPECT_EQ(Cfg::Weighting_mode::compare(Mode::Discrete, Mode::Discrete), 0);
    EXPECT_EQ(bin_test::dump<Cfg::Weighting_mode::Bin_io>(Mode::Discrete),
              (bin_test::Bytes{0xB3, 0x9B, 0x22, 0x0E}));
    EXPECT_EQ(bin_test::dump<tolvar::Time_ewma_intf::Bin_io_weighting_mode>(Mode::Forward_fill),
              (bin_test::Bytes{0x3B, 0x95, 0xA5, 0x5A}));
    // Inside the record, at the tag's first byte (after the 8-byte halflife).
    bin_test::Bytes bytes = bin_test::dump<Cfg::Bin_io>(time_ewma_config_example());
    // Bytes 8 to 11 hold the four-byte mode tag. The value written here matches no mode, so the
    // reader reports an unknown variant and the position where the tag starts.
    bytes[8] = 0x01;
    bytes[9] = bytes[10] = bytes[11] = 0;
    EXPECT_EQ(bin_test::read_failure<Cfg::Bin_io>(bytes),
              "Variant / time_ewma.Stable.V1.Config.Weighting_mode.t at 8");
    // With all four bytes zero the failure is of another kind, a bad tag rather than an unknown
    // variant, at the same position.
    bytes[8] = 0;
    EXPECT_EQ(bin_test::read_failure<Cfg::Bin_io>(bytes), "Variant_tag at 8");
    // Three bytes end before even the 8-byte halflife is complete.
    EXPECT_EQ(bin_test::read_failure<Cfg::Bin_io>({0, 0, 0}), "other");

    // The two records differ in one optional field, so that field decides the order. An absent
    // value sorts after a present one, the reverse of how std::optional compares.
    const Cfg::t present = time_ewma_config_with(
        Ops::create(1.0, Mode::Discrete), [](Cfg::t& c) { c.min_time_since_first_update = 5.0; });
    const Cfg::t absent = Ops::create(1.0, Mode::Discrete);
    EXPECT_GT(Cfg::compare(absent, present), 0);
    EXPECT_LT(Cfg::compare(present, absent), 0);
    EXPECT_GT(Cfg::compare(Ops::create(1.0, Mode::Forward_fill), Ops::create(1.0, Mode::Back_fill)),
              0);
}

TEST(TimeEwmaConfig, ReadErrors) {
    const std::string mode_loc = "time_ewma.Stable.V1.Config.Weighting_mode.t_of_sexp: ";
    const std::string rec_loc = "time_ewma.Stable.V1.Config.t_of_sexp: ";
    // The fields that are the same in each row; a row varies the halflife, the mode, the jitter
    // tolerance or an added field around them.
    const std::string rest = "(min_samples_since_first_update 1)(min_time_since_first_update())"
                             "(flush_max_time_since_last_update())";
    // Errors in the mode carry the location of the mode's own reader, while missing, repeated and
    // unknown fields carry that of the record. Mode names are case sensitive, and a mode in
    // parentheses is read as a variant with arguments, which is refused.
    const std::vector<std::pair<std::string, std::string>> rows = {
        {"((halflife 1s)(weighting_mode discrete)" + rest + "(jitter_tolerance 0s))",
         mode_loc + "no matching variant found"},
        {"((halflife 1s)(weighting_mode (Discrete))" + rest + "(jitter_tolerance 0s))",
         mode_loc + "polymorphic variant does not take arguments"},
        {"((halflife 1s)(weighting_mode Discrete)" + rest + ")",
         rec_loc + "the following record elements were undefined: jitter_tolerance"},
        {"((halflife 1s)(halflife 1s)(weighting_mode Discrete)" + rest + "(jitter_tolerance 0s))",
         rec_loc + "duplicate fields: halflife"},
        {"((halflife 1s)(weighting_mode Discrete)" + rest + "(jitter_tolerance 0s)(foo 1))",
         rec_loc + "extra fields: foo"},
    };
    for (const auto& [input, message] : rows) {
        SCOPED_TRACE(input);
        EXPECT_EQ(plinth::test::of_sexp_message(
                      [&] { Cfg::t_of_sexp(parenlib::Sexp::of_string(input)); }),
                  message);
    }
    // This reader is reached through the interface namespace and reports its own location, unlike
    // the mode reader of the versioned record above.
    EXPECT_EQ(
        plinth::test::of_sexp_message([] {
            tolvar::Time_ewma_intf::weighting_mode_of_sexp(parenlib::Sexp::of_string("()"));
        }),
        "time_ewma_intf.weighting_mode_of_sexp: the empty list is an invalid polymorphic variant");
    EXPECT_EQ(
        plinth::test::of_sexp_message([] {
            tolvar::Time_ewma_intf::weighting_mode_of_sexp(parenlib::Sexp::of_string("((a) b)"));
        }),
        "time_ewma_intf.weighting_mode_of_sexp: a nested list is an invalid polymorphic variant");
}

}  // namespace
