/*
 * Checks a seeded random generator against fixed sequences and against a second implementation
 * written out here, then checks bounded draws, the shared default state and the array shuffle
 * built on top. The usual method is to copy a state, step the copy by hand and compare the next
 * value of both, which shows how many steps a call took. Tests that draw from the default state
 * set it first, and the one check that needs it untouched runs in a process of its own.
 */
#include "base/plinth/lib/lists/plinth_random.hpp"

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/plinth/lib/lists/array_permute.hpp"
#include "base/plinth/lib/lists/md5.hpp"
#include "base/sexp/core/exception.hpp"

namespace plinth {
namespace {

namespace State = Plinth_random::State;

// One more than the largest step, since a step has 30 bits.
constexpr int64_t two30 = int64_t{1} << 30;

// Moves the caller's state on by n steps. Some callers ignore the result and use it just to skip
// ahead.
std::vector<int64_t> draws(State::t& s, int n) {
    std::vector<int64_t> out;
    for (int i = 0; i < n; ++i) {
        out.push_back(State::bits(s));
    }
    return out;
}

// The generator written out with full 63-bit words and wrapping additions, straight from its
// definition, to hold the 30-bit words of the library against.
class wide_state {
public:
    // An empty seed is replaced by {0}, as the loop below takes the index modulo the seed's size.
    // Every word starts as its own index before the seed is mixed in.
    explicit wide_state(std::vector<int64_t> seed) {
        if (seed.empty()) {
            seed = {0};
        }
        for (uint64_t i = 0; i < 55; ++i) {
            st_[i] = i;
        }
        std::string acc = "x";
        // At least 110 rounds, so each of the 55 words is mixed twice or more. A seed longer than
        // 55 extends the loop, so that no element is left out.
        for (size_t i = 0; i < 55 + std::max<size_t>(55, seed.size()); ++i) {
            // Each digest covers the previous digest followed by the seed element in decimal, so
            // the order of the elements matters.
            const auto d = Md5::digest(acc + std::to_string(seed[i % seed.size()]));
            acc.assign(d.begin(), d.end());
            // Joins the first four digest bytes, lowest first. The last one is widened beforehand
            // because 255 * 16777216 does not fit a 32-bit int.
            st_[i % 55] ^= d[0] + 256 * d[1] + 65536 * d[2] + 16777216 * uint64_t{d[3]};
        }
    }

    int64_t bits() {
        // The index moves before it is used, so the first step works on word 1, not word 0.
        idx_ = (idx_ + 1) % 55;
        const uint64_t c = st_[idx_];
        // Bits 25 to 29 of the current word are folded into its lowest five before the addition.
        // They lie within the low 30 bits and carries travel upwards, so the low 30 bits of a
        // result depend on nothing above them. That is why 30-bit words can give the same
        // sequence.
        const uint64_t v = (st_[(idx_ + 24) % 55] + (c ^ ((c >> 25) & 31))) & wrap63;
        st_[idx_] = v;
        return static_cast<int64_t>(v & (two30 - 1));
    }

private:
    static constexpr uint64_t wrap63 = (uint64_t{1} << 63) - 1;
    uint64_t st_[55] = {};
    size_t idx_ = 0;
};

TEST(Random, SeededSequences) {
    struct row {
        const char* name;
        std::vector<int64_t> seed;
        std::function<int64_t(State::t&)> draw;
        std::vector<int64_t> first;
    };
    const auto bits = [](State::t& s) { return State::bits(s); };
    // Builds a draw function with the bound stored in it, so that bounded draws fit the table's
    // single signature.
    const auto int_ = [](int64_t bound) {
        return [bound](State::t& s) { return State::int_(s, bound); };
    };
    std::vector<int64_t> hundred;
    for (int64_t i = 0; i < 100; ++i) {
        hundred.push_back(i);
    }
    // The bounded rows follow from the plain ones: for {0}, 218040752 mod 6 is 2 and 178628190 mod
    // 6 is 0. In the boolean row for {1, 2}, odd steps such as 460556543 give false and even ones
    // such as 171070834 give true.
    const row rows[] = {
        {"bits {0}", {0}, bits, {218040752, 178628190, 911923154, 33712936, 1041571162}},
        {"bits {}", {}, bits, {218040752, 178628190, 911923154, 33712936, 1041571162}},
        {"bits {1, 2}", {1, 2}, bits, {460556543, 426657643, 171070834, 25034432, 682266503}},
        {"bits {11}", {11}, bits, {526471405, 197752192, 393678792, 596861825, 409546547}},
        {"bits {-5}", {-5}, bits, {638983422, 1072006411, 37028206}},
        {"bits {min}", {INT64_MIN}, bits, {235859492, 690089722, 1061125421}},
        {"bits {max}", {INT64_MAX}, bits, {1026358648, 841842013, 749054079}},
        // Longer than the 55 words: every element is digested once.
        {"bits {0 .. 99}", hundred, bits, {861898432, 378459854, 217031488}},
        {"int 6 {0}", {0}, int_(6), {2, 0, 2, 4, 4, 1, 0, 2, 2, 3}},
        // Steps of 2^29 + 1 and above are discarded: 911923154 here.
        {"int 2^29+1 {0}", {0}, int_((two30 >> 1) + 1), {218040752, 178628190, 33712936}},
        {"bool {1, 2}",
         {1, 2},
         [](State::t& s) { return int64_t{State::bool_(s)}; },
         {0, 0, 1, 1, 0}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        auto s = State::make(r.seed);
        std::vector<int64_t> got;
        for (size_t i = 0; i < r.first.size(); ++i) {
            got.push_back(r.draw(s));
        }
        EXPECT_EQ(got, r.first);
    }
}

TEST(Random, WideDrawsTakeTheirBitsFromSuccessiveSteps) {
    // {1, 2} steps: 460556543, 426657643, 171070834, ...
    auto s = State::make({1, 2});
    // The second step supplies bit 30 through its lowest bit. 426657643 is odd, so 2^30 is added
    // to the first step.
    EXPECT_EQ(State::int32(s, INT32_MAX), 460556543 + two30);
    EXPECT_EQ(State::bits(s), 171070834);
    s = State::make({1, 2});
    // Two whole steps and the low three bits of a third make 63 bits. 171070834 & 7 is 2, so 2 is
    // placed at bit 60.
    EXPECT_EQ(State::int64(s, INT64_MAX),
              460556543 + (int64_t{426657643} << 30) + (int64_t{171070834 & 7} << 60));
    EXPECT_EQ(State::bits(s), 25034432);
    s = State::make({0});
    // The first step is divided three times and weighs least. The doubles are compared exactly, so
    // the expected value is computed in this order to round the same way.
    EXPECT_EQ(State::float_(s, 1.0),
              ((218040752 / 0x1p30 + 178628190) / 0x1p30 + 911923154) / 0x1p30);
    EXPECT_EQ(State::bits(s), 33712936);
    // A negative bound scales the same fraction, so the result is negative.
    s = State::make({0});
    EXPECT_EQ(State::float_(s, -2.0),
              ((218040752 / 0x1p30 + 178628190) / 0x1p30 + 911923154) / 0x1p30 * -2.0);
}

TEST(Random, NarrowWordsFollowWideWords) {
    for (const std::vector<int64_t>& seed : {std::vector<int64_t>{0}, {1, 2}, {-7, 8, 1 << 30}}) {
        auto s = State::make(seed);
        wide_state w(seed);
        for (int i = 0; i < 1000000; ++i) {
            const int64_t expected = w.bits();
            // Leaves the test at the first difference, which gives one report with the step number
            // instead of a flood of them.
            if (State::bits(s) != expected) {
                FAIL() << "step " << i << " of seed of " << seed.size();
            }
        }
    }
}

TEST(Random, StatesFromEqualSeedsAndCopiesDrawAlike) {
    auto a = State::make({1, 2, 3});
    auto b = State::make({1, 2, 3});
    // Moves both states along first, so that the copy is taken in mid-sequence rather than from a
    // new state.
    draws(a, 7);
    draws(b, 7);
    auto c = State::copy(a);
    const auto da = draws(a, 100);
    EXPECT_EQ(da, draws(b, 100));
    EXPECT_EQ(da, draws(c, 100));
    // A change in the last seed element alone must change the sequence.
    auto d = State::make({1, 2, 4});
    EXPECT_NE(da, draws(d, 100));
    for (int64_t v : da) {
        EXPECT_GE(v, 0);
        EXPECT_LT(v, two30);
    }
}

// Exits with 0 when the untouched default state draws its start-up sequence, and a different
// one after `self_init`.
[[noreturn]] void check_default_start() {
    const std::vector<int64_t> start = {815606935, 701718554, 851570177, 1065429975, 468496963};
    // Four steps go through the state itself and the fifth through the module-level function,
    // which shows that both use the same state.
    std::vector<int64_t> got = draws(State::default_(), 4);
    got.push_back(Plinth_random::bits());
    // Compared before self_init replaces the contents. The exit code is 0 only if this held and
    // the later draws differ.
    const bool same = got == start;
    Plinth_random::self_init();
    std::exit(same && draws(State::default_(), 5) != start ? 0 : 1);
}

TEST(Random, DefaultStateStartsFromTheSameContentsInEveryProcess) {
    // A fresh run of this very binary, so nothing has drawn from the default state yet.
    const std::string style = GTEST_FLAG_GET(death_test_style);
    // This style starts the binary anew for the death test. The other style forks, and the child
    // would inherit a default state that earlier tests had already moved.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(check_default_start(), testing::ExitedWithCode(0), "");
    GTEST_FLAG_SET(death_test_style, style);
}

TEST(Random, SetStateCopiesContentsNotIdentity) {
    auto s = State::make({5});
    Plinth_random::set_state(s);
    // An independent copy that predicts the default state. Drawing from s below must not disturb
    // that prediction.
    auto probe = State::copy(s);
    EXPECT_EQ(Plinth_random::bits(), State::bits(probe));
    draws(s, 3);
    EXPECT_EQ(Plinth_random::bits(), State::bits(probe));
    EXPECT_EQ(Plinth_random::get_state(), Plinth_random::get_state());
    // A single integer seeds like the list {11}: the values match that row of the sequence table.
    Plinth_random::init(11);
    EXPECT_EQ(draws(State::default_(), 5),
              (std::vector<int64_t>{526471405, 197752192, 393678792, 596861825, 409546547}));
    Plinth_random::full_init({1, 2});
    // The first step, 460556543, is below the bound and comes back unreduced.
    EXPECT_EQ(Plinth_random::int_(two30 - 1), 460556543);
}

TEST(Random, BadBoundsFailWithTheirTextsAndTakeNoStep) {
    auto s = State::make({3});
    const auto before = State::copy(s);
    struct row {
        const char* name;
        std::function<void()> run;
        const char* message;
    };
    // A bound must be positive, and for int_ also below 2^30. nativeint reports the text of int64.
    const row rows[] = {
        {"int 0", [&] { State::int_(s, 0); }, "Random.int"},
        {"int -1", [&] { State::int_(s, -1); }, "Random.int"},
        {"int 2^30", [&] { State::int_(s, two30); }, "Random.int"},
        {"int32 0", [&] { State::int32(s, 0); }, "Random.int32"},
        {"int64 0", [&] { State::int64(s, 0); }, "Random.int64"},
        {"nativeint -1", [&] { State::nativeint(s, -1); }, "Random.int64"},
        {"default int -5", [] { Plinth_random::int_(-5); }, "Random.int"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        try {
            r.run();
            ADD_FAILURE() << "no exception";
        } catch (const parenlib::Invalid_argument& e) {
            EXPECT_EQ(e.message(), r.message);
        }
    }
    // draws needs a state it can change, so the const snapshot is copied again. Equal sequences
    // show that the rejected calls took no step.
    auto untouched = State::copy(before);
    EXPECT_EQ(draws(s, 5), draws(untouched, 5));
}

// A draw below `bound` takes the first step below `accept_below` (the largest multiple of
// bound not above 2^30), reduced modulo bound, and discards the steps before it.
TEST(Random, IntAcceptsOnlyWholeBlocksOfTheBound) {
    struct row {
        int64_t bound;
        int64_t accept_below;
    };
    // 2^30 leaves remainder 4 when divided by 6, so the top four values are refused; accepting
    // them would favour the remainders 0 to 3. Bound 1 accepts every step and gives 0.
    const row rows[] = {
        {1, two30},
        {6, two30 - 4},
        {3 << 28, 3 << 28},
        {(two30 >> 1) + 1, (two30 >> 1) + 1},
        {two30 - 1, two30 - 1},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.bound);
        auto s = State::make({17});
        auto probe = State::copy(s);
        int discarded = 0;
        for (int i = 0; i < 2000; ++i) {
            int64_t step = State::bits(probe);
            // Repeats the rejection by hand on the copy, so the check covers both the value and
            // the number of steps behind it.
            for (; step >= r.accept_below; step = State::bits(probe)) {
                ++discarded;
            }
            ASSERT_EQ(State::int_(s, r.bound), step % r.bound);
        }
        EXPECT_EQ(State::bits(s), State::bits(probe));  // same number of steps
        if (r.bound == (two30 >> 1) + 1) {
            // Nearly half of the steps are refused at this bound, so about 2000 discards are
            // expected. The low limit just confirms that the discarding path was really taken.
            EXPECT_GT(discarded, 800);
        }
    }
}

TEST(Random, TheLargestBoundDiscardsOnlyTheTopStep) {
    // Step 64255 of {12532} is 2^30 - 1; the two after it are 814518001 and 1006829799.
    auto s = State::make({12532});
    draws(s, 64254);
    auto probe = State::copy(s);
    ASSERT_EQ(State::bits(probe), two30 - 1);
    // 2^30 - 1 equals the bound and is therefore refused, so the draw returns the step after it.
    EXPECT_EQ(State::int_(s, two30 - 1), 814518001);
    EXPECT_EQ(State::int_(s, two30 - 1), 1006829799);
}

TEST(Random, PermuteIsFisherYatesFromTheEnd) {
    struct row {
        int64_t n;
        std::vector<int64_t> shuffled;  // of 0 .. n-1 with the state {99}
    };
    // From {99}, bounds 10 down to 2 draw 2, 7, 0, 4, 5, 2, 3, 1, 1 with no step discarded;
    // n = 3 draws 2 then 1 (nothing moves), n = 2 draws 0 (the two exchange).
    const row rows[] = {
        {0, {}}, {1, {0}}, {2, {1, 0}}, {3, {0, 1, 2}}, {10, {8, 6, 1, 3, 9, 5, 4, 0, 7, 2}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.n);
        std::vector<int64_t> a(static_cast<size_t>(r.n));
        for (int64_t i = 0; i < r.n; ++i) {
            a[static_cast<size_t>(i)] = i;
        }
        auto s = State::make({99});
        auto probe = State::copy(s);
        // A draw below k picks the position that exchanges with position k - 1. For n = 10 the
        // first draw, 2, puts 9 at position 2 and 2 in the last place, where it stays.
        Array_permute::permute(a, s);
        EXPECT_EQ(a, r.shuffled);
        // Skips n - 1 steps on the copy, and none for an empty array.
        draws(probe, static_cast<int>(std::max<int64_t>(r.n - 1, 0)));
        EXPECT_EQ(State::bits(s), State::bits(probe));  // one step per draw here
    }
}

TEST(Random, SwapChecksBothIndicesFirst) {
    std::vector<int64_t> a = {1, 2, 3};
    Array_permute::swap(a, 1, 1);
    EXPECT_EQ(a, (std::vector<int64_t>{1, 2, 3}));
    // One index is valid and the other is not. The check of the contents afterwards shows that
    // nothing moved before the exception.
    EXPECT_THROW(Array_permute::swap(a, 0, 3), parenlib::Invalid_argument);
    EXPECT_THROW(Array_permute::swap(a, -1, 0), parenlib::Invalid_argument);
    EXPECT_EQ(a, (std::vector<int64_t>{1, 2, 3}));
    Array_permute::swap(a, 0, 2);
    EXPECT_EQ(a, (std::vector<int64_t>{3, 2, 1}));
}

}  // namespace
}  // namespace plinth
