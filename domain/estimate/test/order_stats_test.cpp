/*
 * Exercises a bounded random sample of a stream: its percentiles, capacity limits, merges and the
 * random draws behind them. Tests mostly build an estimator with order_stats_of and read it back
 * through distribution, which returns the kept values sorted. The sampler draws from the shared
 * generator, so the tests that predict its choices seed that generator and a private state alike,
 * then compare the next bits of both to show that equally many draws were used. Some tests write
 * num_samples_seen directly, either to reach counts too large to add one by one or to break the
 * invariant.
 */
#include "domain/estimate/order_stats.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "base/plinth/lib/core/test/result_matchers.hpp"
#include "base/plinth/lib/core/test/test_util.hpp"
#include "base/plinth/lib/lists/plinth_random.hpp"
#include "base/sexp/core/exception.hpp"

namespace {

using plinth::testing_matchers::IsErrorWithText;
using plinth::testing_matchers::IsOkAndHolds;
namespace Order_stats = tolvar::Order_stats;
namespace Random = plinth::Plinth_random;
using Ints = Order_stats::Int;

// Every add takes one draw from the shared generator, even while the sample is still filling. A
// test that compares draws must therefore seed before calling this, or skip one draw per element
// on its own state.
Ints::t order_stats_of(std::vector<int64_t> xs, int64_t k = 10000) {
    Ints::t o = Ints::create({.num_samples_to_keep = k});
    for (int64_t x : xs) {
        Ints::add(o, x);
    }
    return o;
}

TEST(OrderStats, NewEstimatorHasNoPercentiles) {
    const Order_stats::t o = Order_stats::create();
    EXPECT_THAT(Order_stats::percentile(o, 0.5),
                IsErrorWithText("Order_stats.percentile: no samples yet"));
    EXPECT_THAT(Order_stats::median(o), IsErrorWithText("Order_stats.percentile: no samples yet"));
    EXPECT_EQ(
        plinth::test::message_of<parenlib::Failure>([&] { Order_stats::percentile_exn(o, 0.5); }),
        "Order_stats.percentile: no samples yet");
    EXPECT_TRUE(Order_stats::distribution(o).empty());
    EXPECT_EQ(Order_stats::samples(o), 0);
    EXPECT_EQ(plinth::test::mach(Order_stats::sexp_of_t(o)),
              "((num_samples_to_keep 10000)(num_samples_seen 0)(stats()))");
}

TEST(OrderStats, FirstValuesAreAllKept) {
    Ints::t o = order_stats_of({3, 1, 2, 2});
    EXPECT_EQ(Ints::distribution(o), (std::vector<int64_t>{1, 2, 2, 3}));
    EXPECT_EQ(Ints::samples(o), 4);
    Ints::invariant(o);
    // With three values the median has rank floor(3 * 0.5) = 1, which is 2. At p = 1.0 the product
    // is 3, one past the last index, so the rank has to be held at 2 to give the largest value.
    o = order_stats_of({1, 2, 3});
    EXPECT_THAT(Ints::median(o), IsOkAndHolds(2));
    EXPECT_THAT(Ints::percentile(o, 1.0), IsOkAndHolds(3));
    EXPECT_THAT(Ints::percentile(o, 0.0), IsOkAndHolds(1));
    for (double p : {-0.1, 1.1}) {
        EXPECT_THAT(Ints::percentile(o, p),
                    IsErrorWithText("Order_stats.percentile: must be between 0 and 1"));
    }
    // NaN does not count as out of range. It reaches the conversion of the rank to an integer and
    // raises there, even from the form that otherwise returns errors as results.
    EXPECT_EQ(plinth::test::message_of<parenlib::Invalid_argument>(
                  [&] { Ints::percentile(o, std::numeric_limits<double>::quiet_NaN()); }),
              "Float.to_int on nan or inf");
    EXPECT_EQ(plinth::test::mach(Ints::sexp_of_t(o)),
              "((num_samples_to_keep 10000)(num_samples_seen 3)(stats(((median 2)(percentile_90th "
              "3)(percentile_99th 3)))))");
    // Ranks floor(m * p): m = 4 and m = 5 both give rank 2 at p = 0.5.
    EXPECT_THAT(Ints::median(order_stats_of({10, 20, 30, 40})), IsOkAndHolds(30));
    // The products are 2.0 and 2.5, so an even count gives the upper of the two middle values and
    // no average is taken.
    EXPECT_THAT(Ints::median(order_stats_of({10, 20, 30, 40, 50})), IsOkAndHolds(30));
    // Clearing drops the values and the count but keeps the capacity, so the estimator can be
    // filled again at once.
    Ints::clear(o);
    EXPECT_EQ(Ints::samples(o), 0);
    EXPECT_TRUE(Ints::distribution(o).empty());
    Ints::add(o, 5);
    EXPECT_EQ(Ints::distribution(o), std::vector<int64_t>{5});
    EXPECT_EQ(o.num_samples_to_keep, 10000);
}

TEST(OrderStats, OtherInstancesPrintTheirElements) {
    Order_stats::Span::t s = Order_stats::Span::create();
    // Spans are doubles in seconds, so 60.0 prints as 1m.
    Order_stats::Span::add(s, 60.0);
    EXPECT_EQ(plinth::test::mach(Order_stats::Span::sexp_of_t(s)),
              "((num_samples_to_keep 10000)(num_samples_seen 1)(stats(((median 1m)(percentile_90th "
              "1m)(percentile_99th 1m)))))");
    Order_stats::t f = Order_stats::create();
    // NaN sorts below every number here, so it takes rank 0 ahead of -1.0. The order has to be
    // total, since a plain < on doubles would leave the place of NaN undefined.
    Order_stats::add(f, std::numeric_limits<double>::quiet_NaN());
    Order_stats::add(f, -1.0);
    EXPECT_TRUE(std::isnan(Order_stats::percentile_exn(f, 0.0)));
}

TEST(OrderStats, CapacityChecks) {
    using F = std::function<void()>;
    struct row {
        F call;
        std::string message;
    };
    // When both arguments are bad, as in (1.0, 2.0), the probability is reported first. Both ends
    // of each range are excluded. The last row has valid arguments, but the size they ask for is
    // about 2.8 billion, so the capacity check refuses it.
    const std::vector<row> rows = {
        {[] { Ints::create({.num_samples_to_keep = 0}); }, "num_samples_to_keep must be positive"},
        {[] { Ints::create({.num_samples_to_keep = 1000000001}); },
         "num_samples_to_keep shouldn't be over a billion"},
        {[] { Ints::create_by_accuracy(1.0, 2.0); }, "probability should be between 0 and 1"},
        {[] { Ints::create_by_accuracy(0.0, 0.5); }, "probability should be between 0 and 1"},
        {[] { Ints::create_by_accuracy(0.5, 1.0); }, "within should be between 0 and 1"},
        {[] { Ints::create_by_accuracy(0.5, 0.0); }, "within should be between 0 and 1"},
        {[] { Ints::create_by_accuracy(0.999999, 0.0001); },
         "num_samples_to_keep shouldn't be over a billion"},
    };
    for (const row& r : rows) {
        EXPECT_EQ(plinth::test::message_of<parenlib::Invalid_argument>(r.call), r.message);
    }
    // The upper limit itself is allowed; the row above with one more is refused.
    EXPECT_EQ(Ints::create({.num_samples_to_keep = 1000000000}).num_samples_to_keep, 1000000000);
    // Each entry is ((probability, within), size). The sizes equal 2 * ln(1 / (1 - probability)) /
    // within^2 rounded up: for 0.9 and 0.1 that is 2 * 2.3026 / 0.01 = 460.5, giving 461.
    const std::pair<std::pair<double, double>, int64_t> accuracy[] = {
        {{0.99, 0.01}, 92104}, {{0.9, 0.1}, 461}, {{0.95, 0.05}, 2397}, {{0.5, 0.5}, 6}};
    for (const auto& [args, k] : accuracy) {
        EXPECT_EQ(Ints::create_by_accuracy(args.first, args.second).num_samples_to_keep, k);
    }
}

TEST(OrderStats, MergeRefusals) {
    const Ints::t a = order_stats_of({1}, 100);
    const Ints::t b = order_stats_of({2}, 200);
    // With no capacity given, the merge takes the smaller of the two, here 100.
    EXPECT_EQ(Ints::merge_exn(a, b).num_samples_to_keep, 100);
    // The limit is the smaller capacity, not the number of values held: 150 is refused although
    // each side holds a single value.
    EXPECT_THAT(Ints::merge(a, b, {.num_samples_to_keep = 150}),
                IsErrorWithText("num_samples_to_keep (150) too large for unbiased merge of order "
                                "stats with num_samples_to_keep 100 and 200"));
    EXPECT_THAT(Ints::merge(a, b, {.num_samples_to_keep = 0}),
                IsErrorWithText("num_samples_to_keep = 0 not in [1,1 billion]"));
    EXPECT_THAT(Ints::merge(a, b, {.num_samples_to_keep = 1000000001}),
                IsErrorWithText("num_samples_to_keep = 1000000001 not in [1,1 billion]"));
    // The raised text wraps the message in more output, so the test searches for the message
    // instead of comparing the whole.
    EXPECT_NE(plinth::test::raised([&] {
                  Ints::merge_exn(a, b, {.num_samples_to_keep = 0});
              }).find("num_samples_to_keep = 0 not in [1,1 billion]"),
              std::string::npos);
}

TEST(OrderStats, MergeKeepsOrSamples) {
    Ints::t a = order_stats_of({1, 2, 3}, 10);
    Ints::t b = order_stats_of({4, 5, 6, 7}, 10);
    // Seven values fit in the capacity of 10, so the merge keeps them all and leaves nothing to
    // chance.
    Ints::t m = Ints::merge_exn(a, b);
    EXPECT_EQ(Ints::distribution(m), (std::vector<int64_t>{1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(Ints::samples(m), 7);
    Ints::invariant(m);

    std::vector<int64_t> many(1000);
    for (int64_t i = 0; i < 1000; ++i) {
        many[static_cast<size_t>(i)] = i;
    }
    // Only 20 of the 1000 values survive, and which ones depends on the generator. The checks
    // below therefore compare against what was kept, not against fixed values.
    const Ints::t full = order_stats_of(many, 20);
    const std::vector<int64_t> kept = Ints::distribution(full);
    // Merging with an empty estimator of equal capacity must give back the same sample, and still
    // count all 1000 values seen.
    m = Ints::merge_exn(full, Ints::create({.num_samples_to_keep = 20}));
    EXPECT_EQ(Ints::distribution(m), kept);
    EXPECT_EQ(Ints::samples(m), 1000);

    // The empty side has the smaller capacity, so 8 of the 20 kept values are drawn. The count
    // stays at 1000 because it tells how many values were seen, not how many are held.
    m = Ints::merge_exn(full, Ints::create({.num_samples_to_keep = 8}));
    const std::vector<int64_t> drawn = Ints::distribution(m);
    EXPECT_EQ(drawn.size(), 8u);
    // std::includes needs both ranges sorted, which distribution provides. It also respects
    // duplicates, so a value drawn twice would fail.
    EXPECT_TRUE(std::includes(kept.begin(), kept.end(), drawn.begin(), drawn.end()));
    EXPECT_EQ(Ints::samples(m), 1000);
    Ints::invariant(m);

    const Ints::t other = order_stats_of(many, 30);
    const std::vector<int64_t> other_kept = Ints::distribution(other);
    // 15 is below both capacities, 20 and 30, so this merge is allowed and has to sample from both
    // sides.
    m = Ints::merge_exn(full, other, {.num_samples_to_keep = 15});
    EXPECT_EQ(Ints::distribution(m).size(), 15u);
    EXPECT_EQ(Ints::samples(m), 2000);
    Ints::invariant(m);
    // Drawing for a merge must not use up or reorder the samples of its arguments.
    EXPECT_EQ(Ints::distribution(full), kept);
    EXPECT_EQ(Ints::samples(full), 1000);
    EXPECT_EQ(Ints::distribution(other), other_kept);
    EXPECT_EQ(Ints::samples(other), 1000);
}

TEST(OrderStats, InvariantCatchesABrokenRecord) {
    Ints::t o = order_stats_of({1, 2, 3}, 5);
    // Below capacity every value is kept, so the count and the number held must agree. Here 4 are
    // claimed and 3 are held.
    o.num_samples_seen = 4;
    // Named by its module, not by where the build put the source.
    EXPECT_EQ(plinth::test::raised<parenlib::Assert_failure>([&] { Ints::invariant(o); }),
              "order_stats");
    Order_stats::t f = Order_stats::create({.num_samples_to_keep = 2});
    // The same rule on an empty estimator: one value claimed, none held.
    f.num_samples_seen = 1;
    EXPECT_EQ(plinth::test::raised<parenlib::Assert_failure>([&] { Order_stats::invariant(f); }),
              "order_stats");
}

// The reservoir replayed on a state seeded alike, with ranks in a sorted vector.
struct order_stats_reference {
    Random::State::t state;
    int64_t k;
    int64_t seen = 0;
    // The arrival number breaks ties between equal values, so that evicting rank r picks the same
    // copy each time.
    std::vector<std::pair<int64_t, int64_t>> kept;  // (value, arrival), sorted
    // The draw r lies in [0, seen), so a value is kept with chance k / seen. While seen <= k the
    // draw is always below k and everything is kept. With k = 40 and seen = 41, r = 40 drops the
    // new value, and a smaller r evicts the value of rank r to make room.
    void add(int64_t x) {
        seen += 1;
        const int64_t r = Random::State::int_(state, seen);
        if (r >= k) {
            return;
        }
        if (static_cast<int64_t>(kept.size()) == k) {
            kept.erase(kept.begin() + r);
        }
        const std::pair<int64_t, int64_t> p{x, seen};
        kept.insert(std::upper_bound(kept.begin(), kept.end(), p), p);
    }
};

TEST(OrderStats, DrawsBelowTheBoundFollowTheSeededSequence) {
    Random::init(2718);
    order_stats_reference ref{Random::State::make({2718}), 40, 0, {}};
    Ints::t o = Ints::create({.num_samples_to_keep = 40});
    for (int64_t i = 0; i < 5000; ++i) {
        // 613 is prime and does not divide 7919, so the values run through all of 0 to 612 before
        // repeating. In 5000 adds each appears eight or nine times, which puts many ties in the
        // sample.
        const int64_t x = (i * 7919) % 613;
        Ints::add(o, x);
        ref.add(x);
    }
    std::vector<int64_t> want;
    for (const auto& p : ref.kept) {
        want.push_back(p.first);
    }
    EXPECT_EQ(Ints::distribution(o), want);
    // Equal next bits show that rejected values cost a draw as well.
    EXPECT_EQ(Random::bits(), Random::State::bits(ref.state));
}

// The largest count for which the sampler still uses int_; from 2^30 on it uses int64.
constexpr int64_t order_stats_small_bound_limit = (int64_t{1} << 30) - 1;

TEST(OrderStats, CountsPastTheThirtyBitBoundDrawSixtyThreeBits) {
    Random::init(31);
    Random::State::t ref = Random::State::make({31});
    Ints::t o = order_stats_of({1, 2, 3, 4, 5}, 5);
    // Skips the five draws made while the sample was filled, with bounds 1 to 5.
    for (int i = 0; i < 5; ++i) {
        Random::State::int_(ref, i + 1);
    }
    // The next add raises the count before drawing, so it draws at the limit exactly. The
    // invariant still holds because the sample is full.
    o.num_samples_seen = order_stats_small_bound_limit - 1;
    const std::vector<int64_t> before = Ints::distribution(o);
    // The last count the 30-bit draw takes, then two past it.
    const int64_t r1 = Random::State::int_(ref, order_stats_small_bound_limit);
    const int64_t r2 = Random::State::int64(ref, order_stats_small_bound_limit + 1);
    const int64_t r3 = Random::State::int64(ref, order_stats_small_bound_limit + 2);
    for (int64_t x : {10, 20, 30}) {
        Ints::add(o, x);
        Ints::invariant(o);
    }
    EXPECT_EQ(Ints::samples(o), order_stats_small_bound_limit + 2);
    EXPECT_EQ(Random::bits(), Random::State::bits(ref));
    // A draw below 5 would replace a value. Each has a chance of about 5 in 2^30, and the guard
    // keeps the test correct even then.
    if (r1 >= 5 && r2 >= 5 && r3 >= 5) {
        EXPECT_EQ(Ints::distribution(o), before);
    }

    // A sampling merge whose counts add up past the bound.
    Ints::t a = order_stats_of({1, 2, 3, 4, 5, 6}, 6);
    Ints::t b = order_stats_of({7, 8, 9, 10, 11, 12}, 6);
    // The counts add up to 2^30 + 7, and each pick lowers the sum by one. The fourth pick still
    // has the bound 2^30 + 4, so all four use int64.
    a.num_samples_seen = int64_t{1} << 29;
    b.num_samples_seen = (int64_t{1} << 29) + 7;
    Random::init(99);
    ref = Random::State::make({99});
    const Ints::t m = Ints::merge_exn(a, b, {.num_samples_to_keep = 4});
    int64_t seen1 = a.num_samples_seen;
    int64_t seen2 = b.num_samples_seen;
    int64_t size1 = 6;
    int64_t size2 = 6;
    // Replays the merge: one draw picks a side in proportion to its remaining count, a second
    // picks one of the values left there. Both numbers then drop, as the picks are made without
    // replacement.
    for (int i = 0; i < 4; ++i) {
        const int64_t r = Random::State::int64(ref, seen1 + seen2);
        // seen is a reference to one of the two counts, so the side must be settled for both
        // references before the decrements below change what r is compared with.
        int64_t& seen = r < seen1 ? seen1 : seen2;
        int64_t& size = r < seen1 ? size1 : size2;
        Random::State::int_(ref, size);
        seen -= 1;
        size -= 1;
    }
    EXPECT_EQ(Random::bits(), Random::State::bits(ref));
    EXPECT_EQ(Ints::distribution(m).size(), 4u);
    EXPECT_EQ(Ints::samples(m), a.num_samples_seen + b.num_samples_seen);
    Ints::invariant(m);
}

TEST(OrderStats, PercentilesOfSixPassesStayClose) {
    Order_stats::t o = Order_stats::create();
    for (int pass = 0; pass < 6; ++pass) {
        for (int64_t i = 0; i < 1000000; ++i) {
            Order_stats::add(o, static_cast<double>(i));
            Order_stats::invariant(o);
        }
    }
    EXPECT_EQ(Order_stats::samples(o), 6000000);
    // The allowance is 5% of the range. With 10000 kept values the median strays by roughly 0.5%,
    // so a failure points to a biased sample and not to bad luck.
    EXPECT_LT(std::abs(Order_stats::median(o).ok_value() - 500000.0), 50000.0);
    // Misses are counted and checked once, so a bad sample gives one failure instead of up to
    // 999999.
    int64_t far = 0;
    for (int64_t i = 1; i < 1000000; ++i) {
        const double got = Order_stats::percentile_exn(o, static_cast<double>(i) / 1000000.0);
        far += std::abs(got - static_cast<double>(i)) >= 50000.0 ? 1 : 0;
    }
    EXPECT_EQ(far, 0);
}

}  // namespace
