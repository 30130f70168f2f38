/*
 * Checks the random generator and the array helpers by running two generators in step. One state
 * goes through the function under test, while another, seeded alike or copied before the first
 * draw, supplies the raw draws from which the expected result is worked out. Comparing the next
 * draw afterwards also shows that both sides used up the same number of values. The set_state test
 * is the one that changes the shared default state; the others keep to local states.
 */
#include "base/plinth/lib/plinth_random.hpp"

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/plinth/lib/array_permute.hpp"
#include "base/sexp/exception.hpp"

namespace plinth {
namespace {

namespace State = Plinth_random::State;

// Advances `s` itself, so a second call on the same state continues the sequence instead of
// repeating it.
std::vector<int64_t> draws(State::t& s, int n) {
    std::vector<int64_t> out;
    for (int i = 0; i < n; ++i) {
        out.push_back(State::bits(s));
    }
    return out;
}

TEST(Random, StatesFromEqualSeedsAndCopiesDrawAlike) {
    auto a = State::make({1, 2, 3});
    auto b = State::make({1, 2, 3});
    // Copied before `a` is drawn from; a copy taken after draws(a, 10) would start at the eleventh
    // value.
    auto c = State::copy(a);
    const auto da = draws(a, 10);
    EXPECT_EQ(da, draws(b, 10));
    EXPECT_EQ(da, draws(c, 10));
    auto d = State::make({1, 2, 4});
    EXPECT_NE(da, draws(d, 10));
    for (int64_t v : da) {
        EXPECT_GE(v, 0);
        EXPECT_LT(v, int64_t{1} << 30);
    }
}

TEST(Random, SetStateCopiesContentsNotIdentity) {
    auto s = State::make({5});
    Plinth_random::set_state(s);
    auto probe = State::copy(s);
    EXPECT_EQ(Plinth_random::bits(), State::bits(probe));
    // Had set_state kept hold of `s` itself, these three draws would move the default state too,
    // and its next value would be the probe's fifth, not its second.
    draws(s, 3);
    EXPECT_EQ(Plinth_random::bits(), State::bits(probe));
    EXPECT_EQ(Plinth_random::get_state(), Plinth_random::get_state());
    Plinth_random::init(11);
    auto eleven = State::make({11});
    EXPECT_EQ(draws(State::default_(), 5), draws(eleven, 5));
}

TEST(Random, BoundsAreCheckedWithTheirTexts) {
    auto s = State::make({3});
    struct row {
        const char* name;
        std::function<void()> run;
        const char* message;
    };
    const row rows[] = {
        {"int 0", [&] { State::int_(s, 0); }, "Random.int"},
        {"int -5", [&] { State::int_(s, -5); }, "Random.int"},
        {"int 2^30", [&] { State::int_(s, int64_t{1} << 30); }, "Random.int"},
        {"int32 0", [&] { State::int32(s, 0); }, "Random.int32"},
        {"int64 0", [&] { State::int64(s, 0); }, "Random.int64"},
        {"nativeint -1", [&] { State::nativeint(s, -1); }, "Random.int64"},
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
    // A bound of 1 leaves 0 as the one possible result, and 2^30 - 1 is accepted although 2^30 is
    // refused above.
    EXPECT_EQ(State::int_(s, 1), 0);
    EXPECT_LT(State::int_(s, (int64_t{1} << 30) - 1), (int64_t{1} << 30) - 1);
    // A negative bound mirrors the range: the result lies above -2.0 and may reach 0.0.
    const double f = State::float_(s, -2.0);
    EXPECT_LE(f, 0.0);
    EXPECT_GT(f, -2.0);
}

TEST(Random, IntRejectsTheBiasedTopOfTheRange) {
    // The draw is the remainder of a 30-bit value unless that value lies in the last,
    // incomplete block of `bound` values.
    const int64_t bound = 3 << 28;
    auto s = State::make({17});
    auto probe = State::copy(s);
    for (int i = 0; i < 200; ++i) {
        int64_t r = State::bits(probe);
        // With bound 805306368 the limit on the right is 268435456. A draw below the bound has
        // block start 0 and is kept; a draw from 805306368 up has block start 805306368 and is
        // drawn again.
        while (r - r % bound > (int64_t{1} << 30) - bound) {
            r = State::bits(probe);
        }
        ASSERT_EQ(State::int_(s, bound), r % bound);
    }
}

TEST(Random, PermuteIsFisherYatesFromTheEnd) {
    for (int64_t n : {0, 1, 2, 3, 10}) {
        SCOPED_TRACE(n);
        std::vector<int64_t> a(static_cast<size_t>(n));
        for (int64_t i = 0; i < n; ++i) {
            a[static_cast<size_t>(i)] = i;
        }
        std::vector<int64_t> expected = a;
        auto s = State::make({99});
        auto probe = State::copy(s);
        // For n = 3 this draws with bounds 3 and 2, and an element may be swapped with itself. For
        // n = 0 or 1 nothing is drawn.
        for (int64_t i = n; i >= 2; --i) {
            std::swap(expected[static_cast<size_t>(i - 1)],
                      expected[static_cast<size_t>(State::int_(probe, i))]);
        }
        Array_permute::permute(a, s);
        EXPECT_EQ(a, expected);
        EXPECT_EQ(State::bits(s), State::bits(probe));  // same number of draws
    }
}

TEST(Random, SwapChecksBothIndicesFirst) {
    std::vector<int64_t> a = {1, 2, 3};
    Array_permute::swap(a, 1, 1);
    EXPECT_EQ(a, (std::vector<int64_t>{1, 2, 3}));
    // The bad index comes second here and first in the next call, so both positions are covered;
    // the unchanged array then shows that nothing was written before the throw.
    EXPECT_THROW(Array_permute::swap(a, 0, 3), parenlib::Invalid_argument);
    EXPECT_THROW(Array_permute::swap(a, -1, 0), parenlib::Invalid_argument);
    EXPECT_EQ(a, (std::vector<int64_t>{1, 2, 3}));
    Array_permute::swap(a, 0, 2);
    EXPECT_EQ(a, (std::vector<int64_t>{3, 2, 1}));
}

}  // namespace
}  // namespace plinth
