/*
 * Builds weighted samplers from value and weight pairs, then checks their long-run frequencies,
 * the layout of the table behind them and the random draws each sample uses. Samples take a
 * generator state by pointer and advance it, so tests that compare two sequences copy the state
 * before the first draw.
 */
#include "base/plinth/extended/lib/containers/sampler.hpp"

#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "base/plinth/lib/core/test/test_util.hpp"
#include "base/plinth/lib/lists/plinth_random.hpp"

namespace plinth_extended {
namespace {

namespace Sampler_state = plinth::Plinth_random::State;

// The frequency of each of values 0 .. weights - 1 over `draws` samples.
std::vector<double> sampler_frequencies(const Sampler::t<int64_t>& s, size_t values, int64_t draws,
                                        Sampler_state::t& st) {
    std::vector<int64_t> counts(values, 0);
    for (int64_t i = 0; i < draws; ++i) {
        // The sampled value is itself the index, so the sampler may hold only values from 0 to
        // values - 1.
        ++counts[Sampler::sample(s, {.state = &st})];
    }
    std::vector<double> f;
    for (int64_t c : counts) {
        f.push_back(static_cast<double>(c) / static_cast<double>(draws));
    }
    return f;
}

TEST(Sampler, FollowsTheWeights) {
    const std::vector<double> weights{0.083, 0.084, 0.333, 0.5};
    std::vector<std::pair<int64_t, double>> pairs;
    for (size_t i = 0; i < weights.size(); ++i) {
        pairs.emplace_back(static_cast<int64_t>(i), weights[i]);
    }
    auto st = Sampler_state::make({122});
    // With ten million draws the standard deviation of a frequency is at most about 0.00016, well
    // inside the 0.001 tolerance.
    auto f = sampler_frequencies(Sampler::create(pairs), weights.size(), 10000000, st);
    for (size_t i = 0; i < weights.size(); ++i) {
        EXPECT_NEAR(f[i], weights[i], 0.001) << i;
    }
}

TEST(Sampler, WeightsAreRelative) {
    // Scaling by count over sum gives 2 * 2 / 8 = 0.5 and 6 * 2 / 8 = 1.5 here, and the same 0.5
    // and 1.5 for the normalized weights, so equal states must give equal samples.
    auto relative = Sampler::create<int64_t>({{0, 2.0}, {1, 6.0}});
    auto normal = Sampler::create<int64_t>({{0, 0.25}, {1, 0.75}});
    auto s1 = Sampler_state::make({5});
    auto s2 = Sampler_state::copy(s1);
    for (int i = 0; i < 1000; ++i) {
        ASSERT_EQ(Sampler::sample(relative, {.state = &s1}),
                  Sampler::sample(normal, {.state = &s2}));
    }
    auto f = sampler_frequencies(relative, 2, 200000, s1);
    EXPECT_NEAR(f[0], 0.25, 0.01);
}

TEST(Sampler, AliasTableOrder) {
    // Scaled weights 0.5 and 1.5: one split slot (0.5, a, b), then b's remainder 1.0 alone;
    // the slot made last comes first.
    auto s = Sampler::create<std::string>({{"a", 1.0}, {"b", 3.0}});
    ASSERT_EQ(s.table.size(), 2U);
    // get_if yields null when the slot holds the other alternative, so each pointer is asserted
    // before it is read.
    const auto* first = std::get_if<Sampler::Certain<std::string>>(&s.table[0]);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->value, "b");
    const auto* second = std::get_if<Sampler::Split<std::string>>(&s.table[1]);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(std::tuple(second->threshold, second->primary, second->alias),
              std::tuple(0.5, std::string("a"), std::string("b")));
}

TEST(Sampler, OnePairDrawsOneIntegerPerSample) {
    auto s = Sampler::create<std::string>({{"only", 0.3}});
    auto st = Sampler_state::make({9});
    auto reference = Sampler_state::copy(st);
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(Sampler::sample(s, {.state = &st}), "only");
        // The result can only be 0; the call is made to advance the reference by one integer draw,
        // as each sample should.
        Sampler_state::int_(reference, 1);
    }
    EXPECT_EQ(Sampler_state::bits(st), Sampler_state::bits(reference));
}

TEST(Sampler, EmptyFailsAtSample) {
    // An empty list is accepted by create; the error comes from the integer draw in sample.
    auto s = Sampler::create<int64_t>({});
    EXPECT_EQ(plinth::test::message_of<parenlib::Invalid_argument>([&] { Sampler::sample(s); }),
              "Random.int");
}

TEST(Sampler, EqualStatesGiveEqualDraws) {
    auto s = Sampler::create<int64_t>({{1, 0.1}, {2, 0.2}, {3, 0.3}, {4, 0.4}});
    auto s1 = Sampler_state::make({12});
    auto s2 = Sampler_state::copy(s1);
    std::vector<int64_t> d1;
    std::vector<int64_t> d2;
    for (int i = 0; i < 200; ++i) {
        d1.push_back(Sampler::sample(s, {.state = &s1}));
        d2.push_back(Sampler::sample(s, {.state = &s2}));
    }
    EXPECT_EQ(d1, d2);
    // Zero weights: every slot certain, draws uniform over the values.
    auto zero = Sampler::create<int64_t>({{0, 0.0}, {1, 0.0}});
    auto f = sampler_frequencies(zero, 2, 100000, s1);
    EXPECT_NEAR(f[0], 0.5, 0.01);
}

}  // namespace
}  // namespace plinth_extended
