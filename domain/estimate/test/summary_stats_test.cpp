/*
 * Checks a summary that pairs running statistics (count, mean, variance, extremes) with order
 * statistics that answer percentiles. The table test feeds samples one at a time into a fresh
 * summary, compares each statistic with its row, then takes the summary through its text form and
 * back. The second test covers percentile arguments at the edges, the limits on how many samples
 * may be kept, and what a caller shares with the summary through its accessors.
 */
#include "domain/estimate/summary_stats.hpp"

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/plinth/lib/core/test/test_util.hpp"
#include "base/sexp/core/exception.hpp"

namespace {

namespace Ss = tolvar::Summary_stats;

TEST(SummaryStats, Cases) {
    const double nan = std::nan("");
    const double inf = std::numeric_limits<double>::infinity();
    struct row {
        const char* name;
        std::vector<double> xs;
        double mean, var, max, min;
        std::optional<double> last;
        std::vector<std::optional<double>> percentiles;  // 0.05 0.25 0.5 0.75 0.95
    };
    // Variance divides by n - 1: for 1, 2, 3, 4 the squared deviations sum to 5, giving 5/3, while
    // one sample gives NaN. The percentiles match the sorted sample at index floor(p * n): with n
    // = 4, p = 0.25 gives index 1, value 2, and p = 0.5 gives index 2, value 3 rather than 2.5.
    const std::vector<row> rows = {
        {"empty", {}, nan, nan, -inf, inf, std::nullopt, {{}, {}, {}, {}, {}}},
        {"one sample", {7}, 7, nan, 7, 7, 7, {7, 7, 7, 7, 7}},
        {"four samples", {1, 2, 3, 4}, 2.5, 1.6666666666666665, 4, 1, 4, {1, 2, 3, 4, 4}},
    };
    // NaN does not equal itself, so a plain comparison would fail the rows whose mean or variance
    // is NaN.
    const auto same = [](double a, double b) { return (std::isnan(a) && std::isnan(b)) || a == b; };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        Ss::t s = Ss::create();
        for (double x : r.xs) {
            Ss::add_sample(s, x);
        }
        EXPECT_EQ(Ss::samples(s), static_cast<int64_t>(r.xs.size()));
        EXPECT_TRUE(same(Ss::mean(s), r.mean)) << Ss::mean(s);
        EXPECT_TRUE(same(Ss::var(s), r.var)) << Ss::var(s);
        EXPECT_TRUE(same(Ss::stdev(s), std::sqrt(r.var))) << Ss::stdev(s);
        EXPECT_EQ(Ss::max(s), r.max);
        EXPECT_EQ(Ss::min(s), r.min);
        EXPECT_EQ(Ss::last(s), r.last);
        const std::vector<double> ps = {0.05, 0.25, 0.5, 0.75, 0.95};
        for (size_t i = 0; i < ps.size(); ++i) {
            EXPECT_EQ(Ss::percentile(s, ps[i]), r.percentiles[i]) << ps[i];
        }
        EXPECT_EQ(Ss::median(s), r.percentiles[2]);
        const Ss::Summary::t sum = Ss::Summary::create(s);
        EXPECT_EQ(sum.ninety_fifth_percentile, r.percentiles[4]);
        const Ss::Summary::t back = Ss::Summary::t_of_sexp(Ss::sexp_of_t(s));
        // Compared as text, since the empty row has NaN fields that would not compare equal as
        // numbers.
        EXPECT_EQ(plinth::test::mach(Ss::Summary::sexp_of_t(back)),
                  plinth::test::mach(Ss::sexp_of_t(s)));
    }
    // The mean of nothing is 0/0, whose sign the platform picks.
    const std::string fresh = plinth::test::mach(Ss::sexp_of_t(Ss::create()));
    EXPECT_EQ(fresh.substr(fresh.find("(stdev")),
              "(stdev NAN)(max -INF)(min INF)(fifth_percentile())"
              "(twenty_fifth_percentile())(median())(seventy_fifth_percentile())"
              "(ninety_fifth_percentile()))");
}

TEST(SummaryStats, PercentileEdgesAndCapacity) {
    Ss::t s = Ss::create();
    // With no samples even a NaN argument gives an empty result; once samples exist, the same
    // argument throws, as checked below.
    EXPECT_EQ(Ss::percentile(s, std::nan("")), std::nullopt);
    for (double x : {5.0, 1.0, 3.0}) {
        Ss::add_sample(s, x);
    }
    EXPECT_EQ(Ss::percentile(s, -0.1), std::nullopt);
    EXPECT_EQ(Ss::percentile(s, 1.1), std::nullopt);
    EXPECT_EQ(Ss::percentile(s, 0.0), 1.0);
    EXPECT_EQ(Ss::percentile(s, 1.0), 5.0);
    EXPECT_EQ(plinth::test::message_of<parenlib::Invalid_argument>(
                  [&] { Ss::percentile(s, std::nan("")); }),
              "Float.to_int on nan or inf");

    EXPECT_EQ(plinth::test::message_of<parenlib::Invalid_argument>(
                  [] { Ss::create({.num_samples_to_keep = 0}); }),
              "num_samples_to_keep must be positive");
    EXPECT_EQ(plinth::test::message_of<parenlib::Invalid_argument>(
                  [] { Ss::create({.num_samples_to_keep = 1000000001}); }),
              "num_samples_to_keep shouldn't be over a billion");
    // The upper limit is inclusive: a billion is accepted and one more is refused.
    EXPECT_NO_THROW(Ss::create({.num_samples_to_keep = 1000000000}));

    // The order statistics keep one of the fifty samples. Which one is not asserted, so the
    // percentiles are compared with each other. The running statistics still see all fifty: the
    // mean is (1 + 50) / 2 = 25.5.
    Ss::t one = Ss::create({.num_samples_to_keep = 1});
    for (int i = 1; i <= 50; ++i) {
        Ss::add_sample(one, i);
    }
    const auto kept = Ss::percentile(one, 0.0);
    ASSERT_TRUE(kept);
    for (double p : {0.05, 0.5, 0.95, 1.0}) {
        EXPECT_EQ(Ss::percentile(one, p), kept);
    }
    EXPECT_EQ(Ss::mean(one), 25.5);
    EXPECT_EQ(Ss::max(one), 50);
    EXPECT_EQ(Ss::min(one), 1);

    // The copy of the running statistics is independent; the order statistics are shared.
    auto copy = Ss::rstats(one);
    tolvar::Rstats::update_in_place(copy, 1000.0);
    EXPECT_EQ(Ss::samples(one), 50);
    EXPECT_EQ(Ss::mean(one), 25.5);
    // The added 0.5 becomes the lowest percentile, yet the count stays at 3 because it comes from
    // the running statistics, which this call bypasses.
    tolvar::Order_stats::add(Ss::order_stats(s), 0.5);
    EXPECT_EQ(Ss::percentile(s, 0.0), 0.5);
    EXPECT_EQ(Ss::samples(s), 3);
}

}  // namespace
