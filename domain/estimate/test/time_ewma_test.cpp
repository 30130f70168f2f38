/*
 * Checks the arithmetic and the refusals of a time-decayed average in its three weighting modes.
 * One table drives the same updates and reads through each mode, with expected averages worked out
 * by hand. Further tests cover reads that come too early or too far back in time, the emptying of
 * stale state, and creating and copying. The last ones check that each instance shares one
 * configuration type and that a caller's own value type can be averaged and written as text. Reads
 * can change an average, so the order of calls within a test matters.
 */
#include "domain/estimate/time_ewma.hpp"

#include <array>
#include <cmath>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include <gtest/gtest.h>

#include "base/plinth/lib/core/info.hpp"
#include "base/plinth/lib/core/test/test_util.hpp"
#include "base/sexp/core/exception.hpp"
#include "base/sexp/core/reader.hpp"

namespace {

namespace Te = tolvar::Time_ewma;
using Avg = Te::Float;
using Mode = tolvar::Time_ewma_intf::weighting_mode;
constexpr std::array<Mode, 3> time_ewma_modes = {Mode::Discrete, Mode::Back_fill,
                                                 Mode::Forward_fill};
// Small, so that offsets such as 3.7 s survive the addition to 1e-9.
constexpr double time_ewma_t0 = 1000.0;

// An update, or a read with the averages and weights per mode (Discrete, Back_fill,
// Forward_fill): absent for a refused read, NaN for a value not checked.
struct time_ewma_step {
    double at;  // seconds after t0
    std::optional<double> update;
    double weight = 1.0;
    // An entry left empty means that the read must be refused, so a read has to spell out its
    // averages. The weights default to NaN and go unchecked unless given.
    std::array<std::optional<double>, 3> averages{};
    std::array<std::optional<double>, 3> weights{NAN, NAN, NAN};
};
// An update has its value set, which is how the test loop tells it from a read.
time_ewma_step time_ewma_update(double at, double x, double w = 1.0) {
    return {at, x, w, {}, {}};
}
time_ewma_step time_ewma_read(double at, std::array<std::optional<double>, 3> averages,
                              std::array<std::optional<double>, 3> weights = {NAN, NAN, NAN}) {
    return {at, std::nullopt, 1.0, averages, weights};
}

// A NaN expectation returns before anything is compared, so it also accepts a refused read.
// Otherwise both must be present or both absent, and values may differ by 1e-9.
void time_ewma_expect(const std::optional<double>& got, const std::optional<double>& want) {
    if (want && std::isnan(*want)) {
        return;
    }
    ASSERT_EQ(got.has_value(), want.has_value());
    if (got) {
        EXPECT_NEAR(*got, *want, 1e-9);
    }
}

TEST(TimeEwma, ModesSideBySide) {
    const std::optional<double> none;
    const double h3 = 3.7;
    const double h8 = 8.5;
    const double day = 86400.0;
    struct scenario {
        const char* name;
        double halflife, jitter;
        std::vector<time_ewma_step> steps;
    };
    // In the first scenario 123 at 5 s and 333 at 6 s, halflife 1 s, give Discrete (61.5 + 333) /
    // 1.5 = 263. Back_fill weighs 333 by the second before it: 0.5 * 123 + 0.5 * 333 = 228.
    // Forward_fill still reads 123 at 6 s, and at 7 s (0.25 * 123 + 0.5 * 333) / 0.75 = 263. With
    // 2 s of jitter, reads after an update at 6 s work at 4.1 s but not at 3.9 s.
    const std::vector<scenario> scenarios = {
        {"one update, then a second",
         1.0,
         2.0,
         {time_ewma_read(0, {none, none, none}, {0.0, 0.0, 0.0}), time_ewma_update(5, 123),
          time_ewma_read(6, {123, 123, 123}, {0.5, 0.5, 0.5}),
          time_ewma_read(3.1, {123, 123, 123}, {1.0, 1.0, 0.0}),
          time_ewma_read(2.9, {none, none, none}, {none, none, none}), time_ewma_update(6, 333),
          time_ewma_read(6, {263, 228, 123}), time_ewma_read(7, {263, 228, 263}),
          time_ewma_read(4.1, {263, 228, 123}),
          time_ewma_read(3.9, {none, none, none}, {none, none, none}),
          time_ewma_read(1e6, {263, 228, 333})}},
        {"zero halflife keeps the latest value",
         0.0,
         0.0,
         {time_ewma_update(0, 123), time_ewma_read(0, {123, 123, 123}),
          time_ewma_read(1, {123, 123, 123}), time_ewma_update(1, 333),
          time_ewma_read(1, {333, 333, 333}), time_ewma_read(2, {333, 333, 333})}},
        {"halflife 3.7 s",
         h3,
         0.0,
         {time_ewma_update(0, 15), time_ewma_update(h3, 100),
          time_ewma_read(h3, {215.0 / 3, 57.5, 15}),
          time_ewma_read(2 * h3, {215.0 / 3, 57.5, 215.0 / 3}),
          time_ewma_read(3 * h3, {215.0 / 3, 57.5, 615.0 / 7}), time_ewma_update(h3, 100),
          time_ewma_read(h3, {83, 57.5, 15}), time_ewma_update(2 * h3, 29.3),
          time_ewma_read(2 * h3, {133.05 / 2.25, 43.4, NAN}),
          time_ewma_read(3 * h3 + 1000 * day, {133.05 / 2.25, 43.4, 29.3})}},
        {"halflife 8.5 s with weights",
         h8,
         0.0,
         {time_ewma_update(0, 1.4, 0.5), time_ewma_read(0, {1.4, 1.4, 1.4}),
          time_ewma_update(h8, -66, 1.5), time_ewma_read(h8, {-98.65 / 1.75, -49.15, 1.4}),
          time_ewma_update(2 * h8, -3.2, 0.0),
          time_ewma_read(2 * h8, {-98.65 / 1.75, -49.15, -98.65 / 1.75}),
          time_ewma_read(3 * h8 + 1000 * day, {-98.65 / 1.75, -49.15, none}),
          time_ewma_update(3 * h8 + 1000 * day, -3.2, 0.0),
          time_ewma_read(3 * h8 + 1000 * day, {none, none, none})}},
    };
    for (const scenario& sc : scenarios) {
        SCOPED_TRACE(sc.name);
        // Each mode runs the whole scenario on its own new average, so no state passes from one
        // mode to another.
        for (size_t m = 0; m < 3; ++m) {
            SCOPED_TRACE(static_cast<int>(m));
            auto cfg = Avg::Config::create(sc.halflife, time_ewma_modes[m]);
            cfg.jitter_tolerance = sc.jitter;
            Avg::t a = Avg::create_exn(cfg);
            for (const time_ewma_step& st : sc.steps) {
                SCOPED_TRACE(st.at);
                const double now = time_ewma_t0 + st.at;
                if (st.update) {
                    Avg::update_exn(a, now, *st.update, {.weight = st.weight});
                    continue;
                }
                // The average is read before the weight. Both use the same time, and the steps
                // before them have already been applied to this average.
                time_ewma_expect(Avg::get(a, now), st.averages[m]);
                time_ewma_expect(Avg::weight(a, now), st.weights[m]);
                // With halflife 0 and no time passed, elapsed time over halflife is 0/0. The range
                // check fails for NaN, so it catches a weight that was worked out from that
                // quotient.
                if (sc.halflife == 0.0) {
                    const double w = Avg::weight_exn(a, now);
                    EXPECT_TRUE(w >= 0.0 && w <= 1.0) << w;
                }
            }
        }
    }
}

TEST(TimeEwma, ReadFailures) {
    Avg::t a = Avg::create_exn(Avg::Config::create(1.0, Mode::Discrete));
    // A new average has no samples, and the default configuration asks for at least one.
    EXPECT_EQ(plinth::test::message_of<parenlib::Failure>([&] { Avg::get_exn(a, time_ewma_t0); }),
              "Time_ewma: too few samples since first update");
    EXPECT_FALSE(Avg::last_update_time(a));
    EXPECT_EQ(plinth::test::raised([&] { Avg::last_update_time_exn(a); }),
              "\"Time_ewma.last_update_time_exn: No previous update\"");
    EXPECT_THROW(Avg::last_update_time_exn(a), plinth::Info::Exn);

    struct refused {
        double weight;
        const char* text;
    };
    // The message prints six decimals, so a weight of -0.0000002 appears as -0.000000 although it
    // is refused.
    for (const refused& r :
         {refused{-1.0, "Time_ewma.update_exn: weight less than zero: -1.000000"},
          refused{-0.0000002, "Time_ewma.update_exn: weight less than zero: -0.000000"}}) {
        EXPECT_EQ(plinth::test::message_of<parenlib::Failure>(
                      [&] { Avg::update_exn(a, time_ewma_t0, 5.0, {.weight = r.weight}); }),
                  r.text);
    }
    EXPECT_FALSE(Avg::last_update_time(a));  // nothing was folded in
    // A tiny negative weight is tolerated: -0.00000005 is accepted, while -0.0000002 above is not.
    EXPECT_NO_THROW(Avg::update_exn(a, time_ewma_t0, 5.0, {.weight = -0.00000005}));

    // Within the jitter tolerance an update counts at the last update time.
    auto cfg = Avg::Config::create(1.0, Mode::Discrete);
    cfg.jitter_tolerance = 2.0;
    Avg::t j = Avg::create_exn(cfg);
    Avg::update_exn(j, time_ewma_t0 + 10, 1.0);
    // This update is 1 s early with 2 s allowed, so it counts at second 10 without decay: (1 + 2)
    // / 2 = 1.5, and the last update time stays put. The earliest time still accepted is second 8,
    // which is why 7.5 is refused further down.
    Avg::update_exn(j, time_ewma_t0 + 9, 2.0);
    EXPECT_EQ(Avg::last_update_time(j), time_ewma_t0 + 10);
    EXPECT_EQ(Avg::get_exn(j, time_ewma_t0 + 10), 1.5);
    EXPECT_EQ(plinth::test::message_of<parenlib::Failure>(
                  [&] { Avg::update_exn(j, time_ewma_t0 + 7.5, 1.0); }),
              "Time_ewma: ~now (" + plinth::Time::to_string(time_ewma_t0 + 7.5) +
                  ") before last update (" + plinth::Time::to_string(time_ewma_t0 + 10) +
                  ") minus jitter (2s)");

    auto min_time = Avg::Config::create(1.0, Mode::Back_fill);
    min_time.min_time_since_first_update = 15.0;
    Avg::t m = Avg::create_exn(min_time);
    Avg::update_exn(m, time_ewma_t0, 4.0);
    EXPECT_EQ(
        plinth::test::message_of<parenlib::Failure>([&] { Avg::get_exn(m, time_ewma_t0 + 14.9); }),
        "Time_ewma: not enough time since first update");
    // The minimum time is inclusive: 14.9 s after the first update is refused and exactly 15 s is
    // enough.
    EXPECT_EQ(Avg::get(m, time_ewma_t0 + 15.0), 4.0);
}

TEST(TimeEwma, StaleFlush) {
    auto cfg = Avg::Config::create(60.0, Mode::Discrete);
    cfg.flush_max_time_since_last_update = 180.0;
    Avg::t a = Avg::create_exn(cfg);
    Avg::update_exn(a, time_ewma_t0, 10.0);
    // Copied before any read past the span, because such a read empties the average it is called
    // on. The copy is used for the boundary check and for the late update.
    Avg::t kept = Avg::copy(a);
    // At exactly the span nothing is emptied.
    EXPECT_EQ(Avg::get(kept, time_ewma_t0 + 180.0), 10.0);
    // Past it, the weight still decays the old state, while a read empties it.
    EXPECT_EQ(Avg::weight_exn(a, time_ewma_t0 + 181.0), std::pow(0.5, 181.0 / 60.0));
    EXPECT_EQ(Avg::get(a, time_ewma_t0 + 181.0), std::nullopt);
    EXPECT_EQ(Avg::weight_exn(a, time_ewma_t0 + 181.0), 0.0);
    // An update past it starts again.
    Avg::update_exn(kept, time_ewma_t0 + 181.0, 20.0);
    // The state holds just the new sample, and its first update time moved with it. Had the old
    // value been kept, it would have pulled the average below 20.
    EXPECT_EQ(kept.state.samples, 1);
    EXPECT_EQ(kept.state.first_and_last_update_times->first, time_ewma_t0 + 181.0);
    EXPECT_EQ(Avg::get(kept, time_ewma_t0 + 181.0), 20.0);
}

TEST(TimeEwma, CreateAndCopy) {
    auto bad = Avg::Config::create(-1.0, Mode::Discrete);
    // This form reports a bad configuration through its result, holding the exception to rethrow,
    // while create_exn below throws it directly. Several errors are joined with a semicolon, the
    // last field first.
    const auto r = Avg::create(bad);
    ASSERT_FALSE(r.is_ok());
    EXPECT_EQ(plinth::test::message_of<parenlib::Invalid_argument>(
                  [&] { std::rethrow_exception(r.error_value()); }),
              "halflife: value -1s < bound 0s");
    bad.min_samples_since_first_update = 0;
    EXPECT_EQ(plinth::test::message_of<parenlib::Invalid_argument>([&] { Avg::create_exn(bad); }),
              "min_samples_since_first_update: value 0 < bound 1; halflife: value -1s < bound 0s");

    Avg::t a = Avg::create_exn(Avg::Config::create(2.0, Mode::Forward_fill));
    Avg::update_exn(a, time_ewma_t0, 1.0);
    Avg::update_exn(a, time_ewma_t0 + 1, 3.0);
    Avg::t b = Avg::copy(a);
    Avg::update_exn(b, time_ewma_t0 + 5, 100.0, {.weight = 4.0});
    EXPECT_EQ(Avg::last_update_time(a), time_ewma_t0 + 1);
    // In forward fill the value 3 has had no time to count yet, so the average is still 1. Its
    // weight is what one second of a 2 s halflife fills: 1 - 0.5^0.5.
    EXPECT_EQ(Avg::get(a, time_ewma_t0 + 1), 1.0);
    EXPECT_EQ(Avg::weight(a, time_ewma_t0 + 1), 1.0 - std::pow(0.5, 0.5));
    // The late, heavily weighted update went to the copy. The original still answers from its own
    // two updates, so the state is not shared.
    EXPECT_NE(Avg::get(b, time_ewma_t0 + 6), Avg::get(a, time_ewma_t0 + 6));

    // The dollar instance averages the same way.
    Te::Dollars::t d = Te::Dollars::create_exn(Avg::Config::create(1.0, Mode::Discrete));
    Te::Dollars::update_exn(d, time_ewma_t0, 2.0);
    Te::Dollars::update_exn(d, time_ewma_t0 + 1, 5.0);
    // The first value has decayed by half: (0.5 * 2 + 5) / 1.5 = 4.
    EXPECT_EQ(Te::Dollars::get(d, time_ewma_t0 + 1), 4.0);
}

// Every instance names the configuration as its own `Config`: the same record and forms, with
// `create` and `validate`.
TEST(TimeEwma, EachInstanceOffersItsConfig) {
    // Being the same type, not merely a similar one, is what lets a configuration built through
    // one instance be compared, printed and read through another, as the checks below do.
    static_assert(std::is_same_v<Avg::Config::t, Te::Config::t>);
    static_assert(std::is_same_v<Te::Dollars::Config::t, Te::Config::t>);
    Avg::Config::create_options o;
    o.flush_max_time_since_last_update = 60.0;
    const Avg::Config::t c = Avg::Config::create(30.0, Mode::Back_fill, o);
    EXPECT_EQ(
        Te::Stable::V1::Config::compare(c, Te::Dollars::Config::create(30.0, Mode::Back_fill, o)),
        0);
    EXPECT_EQ(c.flush_max_time_since_last_update, 60.0);
    const std::string text = plinth::test::mach(Avg::Config::sexp_of_t(c));
    EXPECT_EQ(text, plinth::test::mach(Te::Config::sexp_of_t(c)));
    EXPECT_EQ(Te::Stable::V1::Config::compare(
                  Te::Dollars::Config::t_of_sexp(parenlib::Sexp::of_string(text)), c),
              0);
    EXPECT_TRUE(tolvar::Validate::errors(Avg::Config::validate(c)).empty());
    EXPECT_EQ(
        tolvar::Validate::errors(Avg::Config::validate(Avg::Config::create(-1.0, Mode::Discrete))),
        std::vector<std::string>{"halflife: value -1s < bound 0s"});
    static_assert(std::is_same_v<Avg::Config::Bin_io, Te::Config::Bin_io>);
    EXPECT_EQ(Avg::Config::Bin_io::bin_size_t(c), Te::Config::Bin_io::bin_size_t(c));
}

// A value description of a caller's own, written in cents: the sexpable instance is the plain
// one, and its forms show each value in the description's form.
struct time_ewma_cents {
    using t = double;
    // An average needs a zero, addition and scaling by a factor from its value type, and the two
    // text conversions for its text form. Values are held as they are and multiplied by 100 just
    // for the text, so reading must divide by 100 to restore them.
    static constexpr double zero = 0.0;
    static double add(double a, double b) { return a + b; }
    static double scale(double a, double f) { return a * f; }
    static parenlib::Sexp::t sexp_of_t(double x) { return parenlib::Conv::sexp_of_float(x * 100); }
    static double t_of_sexp(const parenlib::Sexp::t& s) {
        return parenlib::Conv::float_of_sexp(s) / 100;
    }
};
static_assert(std::is_same_v<Te::Make_sexpable<time_ewma_cents>, Te::Make<time_ewma_cents>>);

TEST(TimeEwma, SexpableInstanceOverACallersValue) {
    using Cents = Te::Make_sexpable<time_ewma_cents>;
    Cents::t a = Cents::create_exn(Avg::Config::create(1.0, Mode::Discrete));
    Cents::update_exn(a, time_ewma_t0, 0.25, {.weight = 2.0});
    const std::string text = plinth::test::mach(Cents::sexp_of_t(a));
    // The weighted sum is 2 * 0.25 = 0.5, shown as 50, and the last value 0.25 is shown as 25.
    // Both go through the description's own conversion.
    EXPECT_NE(text.find("(ewms 50)"), std::string::npos) << text;
    EXPECT_NE(text.find("(last_update_value 25)"), std::string::npos) << text;
    Cents::t back = Cents::t_of_sexp(parenlib::Sexp::of_string(text));
    // Read back, the sum is 0.5 again and its weight 2, which gives exactly 0.25. A conversion
    // that did not undo the factor of 100 would show up here.
    EXPECT_EQ(Cents::get(back, time_ewma_t0), 0.25);
}

}  // namespace
