/*
 * Feeds counted integer streams to a fixed-size random sampler and checks what is kept, which
 * random draws are consumed and how evenly values are chosen. Streams are closures that return
 * nullopt at the end. Generator states go in by pointer and advance with use, so a copy taken
 * beforehand can replay the same draws.
 */
#include "base/plinth/extended/lib/containers/random_selection.hpp"

#include <cstdint>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "base/plinth/lib/core/test/test_util.hpp"
#include "base/plinth/lib/lists/plinth_random.hpp"

namespace plinth_extended {
namespace {

namespace Selection_state = plinth::Plinth_random::State;
using selection_ints = std::vector<int64_t>;

// A stream of 0 .. n - 1.
auto selection_stream(int64_t n) {
    return [i = int64_t{0}, n]() mutable {
        return i < n ? std::optional<int64_t>(i++) : std::nullopt;
    };
}

TEST(RandomSelection, ShortStreamsKeepArrivalOrder) {
    EXPECT_EQ(Random_selection::select(selection_stream(3), 5), (selection_ints{0, 1, 2}));
    EXPECT_EQ(Random_selection::select(selection_stream(0), 5), selection_ints{});
    EXPECT_EQ(Random_selection::select(selection_stream(10), 0), selection_ints{});
    auto s = Random_selection::create<int64_t>(4);
    EXPECT_EQ(Random_selection::desired_sample_size(s), 4);
    EXPECT_EQ(plinth::test::message_of<parenlib::Invalid_argument>(
                  [] { Random_selection::create<int64_t>(-1); }),
              "Array.create ~len:-1: invalid length");
}

TEST(RandomSelection, DrawOrder) {
    // Past the first k values: a draw in [0, n), and only when it is below k a second draw
    // in [0, k) that picks the slot.
    auto st = Selection_state::make({54});
    auto replay = Selection_state::copy(st);
    auto s = Random_selection::create<int64_t>(2, {.state = &st});
    selection_ints expected{0, 1};
    for (int64_t v = 0; v < 20; ++v) {
        Random_selection::maybe_add(s, v);
        // The test on v comes first so that values 0 and 1, which fill the two slots, take no draw
        // from the replay. Value 2 draws in [0, 3) and is kept on 0 or 1.
        if (v >= 2 && Selection_state::int_(replay, v + 1) < 2) {
            expected[Selection_state::int_(replay, 2)] = v;
        }
    }
    EXPECT_EQ(Random_selection::to_list(s), expected);
    // Equal next bits show that both generators made the same number of steps.
    EXPECT_EQ(Selection_state::bits(st), Selection_state::bits(replay));
}

TEST(RandomSelection, UniformAndReproducible) {
    auto st = Selection_state::make({3});
    std::vector<int64_t> counts(10, 0);
    // Each value is expected 20000 * 3 / 10 = 6000 times; the 0.02 tolerance allows 400 either
    // way.
    const int64_t runs = 20000;
    for (int64_t r = 0; r < runs; ++r) {
        for (int64_t v : Random_selection::select(selection_stream(10), 3, {.state = &st})) {
            ++counts[v];
        }
    }
    for (int64_t c : counts) {
        EXPECT_NEAR(static_cast<double>(c) / runs, 0.3, 0.02);
    }
    auto s1 = Selection_state::make({8});
    auto s2 = Selection_state::copy(s1);
    EXPECT_EQ(Random_selection::select(selection_stream(100), 7, {.state = &s1}),
              Random_selection::select(selection_stream(100), 7, {.state = &s2}));
}

}  // namespace
}  // namespace plinth_extended
