/*
 * Tests random generators and the law checker built on them, in two ways. The fixture seeds the
 * default random state and keeps a copy, and its tests repeat each draw from that copy, so a
 * changed order or number of draws breaks the comparison. The other tests use generators that
 * count 1, 2, 3 and log their names, which makes order and number of calls visible without
 * randomness.
 */
#include "base/plinth/lib/utility/quickcheck.hpp"

#include <cmath>
#include <cstdint>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "base/plinth/lib/core/test/test_util.hpp"
#include "base/plinth/lib/lists/plinth_random.hpp"

namespace {

using namespace plinth;
namespace State = Plinth_random::State;

// Seeds the default state and keeps a copy, from which each test replays the draws the
// generators must make, in their order.
class Quickcheck_draws : public ::testing::Test {
protected:
    void SetUp() override {
        // Copied before the seeding, so that TearDown can put back the state that other tests in
        // the process would have seen.
        saved_ = State::copy(State::default_());
        Plinth_random::init(4242);
        // Copied after the seeding and before any draw, so the replay starts exactly where the
        // generators do.
        replay_ = State::copy(State::default_());
    }
    void TearDown() override { Plinth_random::set_state(saved_); }
    State::t replay_;

private:
    State::t saved_;
};

TEST_F(Quickcheck_draws, base_generators) {
    std::vector<double> floats;
    std::vector<int64_t> naturals, ints;
    std::vector<char> chars;
    for (int i = 0; i < 50; ++i) {
        floats.push_back(Quickcheck::fg());
        naturals.push_back(Quickcheck::nng());
        ints.push_back(Quickcheck::ig());
        chars.push_back(Quickcheck::cg());
    }
    for (int i = 0; i < 50; ++i) {
        SCOPED_TRACE(i);
        // Each round must replay in the order of the first loop: float, natural, integer, char.
        // The sign is drawn before the size, whose exponent runs from -15 up to but not including
        // 15.
        const double sign = State::bool_(replay_) ? 1.0 : -1.0;
        EXPECT_EQ(floats[i], sign * std::exp(State::float_(replay_, 1.0) * 30.0 - 15.0));
        const double u = State::float_(replay_, 1.0);
        // The first draw picks the bound: half of the time 10, a quarter 100, a fifth 1000 and
        // otherwise 10000. The second draw picks a number below it.
        const int64_t bound = u < 0.5 ? 10 : u < 0.75 ? 100 : u < 0.95 ? 1000 : 10000;
        EXPECT_EQ(naturals[i], State::int_(replay_, bound));
        const int64_t x = State::int64(replay_, int64_t{1} << 62);
        // Negative results are -x - 1, so 0 turns into -1 and zero is not produced twice.
        EXPECT_EQ(ints[i], State::bool_(replay_) ? x : -x - 1);
        EXPECT_EQ(chars[i], static_cast<char>(State::int_(replay_, 256)));
    }
    for (int64_t n : naturals) {
        EXPECT_TRUE(0 <= n && n <= 9999) << n;
    }
    for (double f : floats) {
        EXPECT_TRUE(std::exp(-15.0) <= std::abs(f) && std::abs(f) < std::exp(15.0)) << f;
    }
}

TEST_F(Quickcheck_draws, strings_draw_the_length_then_each_byte) {
    const std::string s = Quickcheck::sg()();
    const int64_t n = [&] {
        const double u = State::float_(replay_, 1.0);
        return State::int_(replay_, u < 0.5 ? 10 : u < 0.75 ? 100 : u < 0.95 ? 1000 : 10000);
    }();
    ASSERT_EQ(static_cast<int64_t>(s.size()), n);
    for (char c : s) {
        EXPECT_EQ(c, static_cast<char>(State::int_(replay_, 256)));
    }
}

// A generator handing out 1, 2, 3, ... and recording its name on each draw.
auto counter(std::vector<std::string>& log, std::string name) {
    // The log is held by reference and must outlive the generator, while next belongs to each
    // generator, so every new counter starts at 1.
    return [&log, name, next = 0]() mutable {
        log.push_back(name);
        return ++next;
    };
}

TEST(Quickcheck, composite_generators_draw_in_their_order) {
    std::vector<std::string> log;
    const auto pair = Quickcheck::pg(counter(log, "g1"), counter(log, "g2"))();
    EXPECT_EQ(pair, std::pair(1, 1));
    // The last component is drawn first. The values cannot show this, as each generator has its
    // own counter and gives 1, so the log is compared.
    EXPECT_EQ(log, (std::vector<std::string>{"g2", "g1"}));
    log.clear();
    const auto triple =
        Quickcheck::tg(counter(log, "g1"), counter(log, "g2"), counter(log, "g3"))();
    EXPECT_EQ(triple, std::tuple(1, 1, 1));
    EXPECT_EQ(log, (std::vector<std::string>{"g3", "g2", "g1"}));
    log.clear();
    const auto list = Quickcheck::lg(counter(log, "el"), Quickcheck::always(int64_t{3}))();
    // The first element drawn ends up last in the list.
    EXPECT_EQ(list, (std::vector<int>{3, 2, 1}));
    // A negative size gives an empty list, whereas the string generator below raises for one.
    EXPECT_EQ(Quickcheck::lg(counter(log, "el"), Quickcheck::always(int64_t{-2}))(),
              std::vector<int>{});
    log.clear();
    const std::string s =
        Quickcheck::sg({.char_gen = [&] { return counter(log, "c")() == 1 ? 'x' : 'y'; },
                        .size_gen = Quickcheck::always(int64_t{0})})();
    EXPECT_EQ(s, "");
    // With size 0 the char generator must not be called at all, and the empty log shows that.
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(test::message_of<parenlib::Invalid_argument>(
                  [] { Quickcheck::sg({.size_gen = Quickcheck::always(int64_t{-1})})(); }),
              "String.create");
    const auto seven = Quickcheck::always(7);
    EXPECT_EQ(seven() + seven(), 14);
}

TEST(Quickcheck, laws_count_their_draws) {
    struct row {
        const char* what;
        int64_t iter;
        std::function<bool(int)> pred;
        std::optional<int> counterexample;
        int draws;
    };
    // The generator counts from 1, so a counterexample equals the number of draws made: with x < 4
    // the values 1 to 3 pass and 4 is returned after four draws. A predicate that raises counts as
    // false for its value.
    const std::vector<row> rows = {
        {"no iteration", 0, [](int) { return false; }, std::nullopt, 0},
        {"negative count", -3, [](int) { return false; }, std::nullopt, 0},
        {"always true", 25, [](int) { return true; }, std::nullopt, 25},
        {"false at once", 25, [](int) { return false; }, 1, 1},
        {"false at the fourth", 25, [](int x) { return x < 4; }, 4, 4},
        {"raising predicate", 25,
         [](int x) -> bool {
             if (x == 2) {
                 throw parenlib::Failure("raised");
             }
             return true;
         },
         2, 2},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        std::vector<std::string> log;
        EXPECT_EQ(Quickcheck::laws(r.iter, counter(log, "g"), r.pred), r.counterexample);
        EXPECT_EQ(static_cast<int>(log.size()), r.draws);
    }
}

TEST(Quickcheck, laws_exn_names_the_law) {
    std::vector<std::string> log;
    EXPECT_EQ(test::message_of<parenlib::Failure>([&] {
                  Quickcheck::laws_exn("commutes", 10, counter(log, "g"),
                                       [](int x) { return x < 3; });
              }),
              "law commutes failed");
    // Here "no exception" is what the helper returns when nothing was thrown, which means that the
    // law held for all ten draws.
    EXPECT_EQ(test::message_of<parenlib::Failure>([&] {
                  Quickcheck::laws_exn("holds", 10, counter(log, "g"), [](int) { return true; });
              }),
              "no exception");
    int seen = 0;
    Quickcheck::repeat(
        4, [&](int x) { seen += x; }, counter(log, "g"));
    EXPECT_EQ(seen, 1 + 2 + 3 + 4);
    Quickcheck::repeat(
        0, [&](int) { ADD_FAILURE(); }, counter(log, "g"));
}

}  // namespace
