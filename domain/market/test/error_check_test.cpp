/*
 * Feeds short sequences of observations to five stateful checkers and compares the message each
 * check returns, or its absence, with a hand-worked list. The checkers share one shape: a
 * predicate decides pass or fail, callbacks build the text, and the object remembers its state
 * between calls, so the order of observations is part of every case. The second half polls a table
 * of keys with last-update times and checks which keys come back as stale, and with what age.
 * There time is passed in as plain numbers, so no test waits on a clock.
 */
#include "domain/market/error_check.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/sexp/core/printer.hpp"
#include "base/sexp/core/test/conv_test_util.hpp"
#include "domain/market/fresh.hpp"

namespace {

namespace Error_check = tolvar::Error_check;
using outcome = std::optional<std::string>;
using outcomes = std::vector<outcome>;

// Builds a callback that joins a fixed word to the observation, so "fail" and -1 give "fail -1"
// and a result shows which callback ran and on what. The word is captured by value because the
// closure outlives this call.
std::function<std::string(const int&)> error_check_says(std::string what) {
    return [what](const int& x) { return what + " " + std::to_string(x); };
}
const std::function<bool(const int&)> error_check_positive = [](const int& x) { return x > 0; };

// Only a change of state speaks: -1 turns the checker bad and reports, -2 finds it already bad and
// stays silent, 3 turns it good and reports, 4 is silent again.
TEST(ErrorCheck, Toggle) {
    auto x = Error_check::Toggle::create<int, std::string>(
        error_check_positive, error_check_says("fail"), error_check_says("ok"));
    // A new checker is good before it has seen anything, which is why the passing 1 below yields
    // no message.
    EXPECT_EQ(parenlib::Sexp::to_string_mach(Error_check::Toggle::sexp_of_t(x)), "GOOD");
    outcomes got;
    for (int obs : {1, -1, -2, 3, 4}) {
        got.push_back(Error_check::Toggle::check(x, obs));
        // The printed form is tied to state() after every step, so the two cannot drift apart.
        EXPECT_EQ(parenlib::Sexp::to_string_mach(Error_check::Toggle::sexp_of_t(x)),
                  Error_check::Toggle::state(x) ? "GOOD" : "BAD");
    }
    EXPECT_EQ(got, (outcomes{std::nullopt, "fail -1", std::nullopt, "ok 3", std::nullopt}));
}

// Unlike Toggle, a failure is reported each time it is seen, so -2 speaks as well. Recovery is
// still announced once, at 3.
TEST(ErrorCheck, Repeat) {
    auto x = Error_check::Repeat::create<int, std::string>(
        error_check_positive, error_check_says("fail"), error_check_says("ok"));
    outcomes got;
    for (int obs : {1, -1, -2, 3, 4}) {
        got.push_back(Error_check::Repeat::check(x, obs));
        EXPECT_EQ(parenlib::Sexp::to_string_mach(Error_check::Repeat::sexp_of_t(x)),
                  Error_check::Repeat::state(x) ? "GOOD" : "BAD");
    }
    EXPECT_EQ(got, (outcomes{std::nullopt, "fail -1", "fail -2", "ok 3", std::nullopt}));
}

TEST(ErrorCheck, Counter) {
    struct counter_case {
        int64_t limit;
        std::vector<int> observations;
        outcomes expected;
    };
    // With limit 2 the first two failures use the fail callback, the third uses the limit
    // callback, and later ones are silent until a pass reports "ok 1" and restarts the count, so
    // -6 is "fail -6" again. Limit 0 goes straight to the limit message. Limit -1 mutes the
    // checker completely, recovery included. The last case never fails and so never speaks.
    const std::vector<counter_case> cases = {
        {2,
         {-1, -2, -3, -4, -5, 1, -6},
         {"fail -1", "fail -2", "limit -3", std::nullopt, std::nullopt, "ok 1", "fail -6"}},
        {0, {-1, -2, 1}, {"limit -1", std::nullopt, "ok 1"}},
        {-1, {-1, -2, 1}, {std::nullopt, std::nullopt, std::nullopt}},
        {3, {1, 2}, {std::nullopt, std::nullopt}},
    };
    for (const counter_case& c : cases) {
        auto x = Error_check::Counter::create<int, std::string>(
            error_check_positive, error_check_says("fail"), error_check_says("limit"),
            error_check_says("ok"), c.limit);
        outcomes got;
        for (int obs : c.observations) {
            got.push_back(Error_check::Counter::check(x, obs));
            EXPECT_EQ(parenlib::Sexp::to_string_mach(Error_check::Counter::sexp_of_t(x)),
                      Error_check::Counter::state(x) ? "GOOD" : "BAD");
        }
        EXPECT_EQ(got, c.expected) << c.limit;
    }
}

TEST(ErrorCheck, TimedAlertsAtMostOncePerInterval) {
    auto x = Error_check::Timed::create<int, std::string>(
        error_check_positive, error_check_says("fail"), error_check_says("ok"), 60.0);
    struct timed_event {
        double now;
        int obs;
        outcome expected;
    };
    // The gap must exceed the interval of 60: after the report at 0 the failure at 60 is silent
    // and the one at 61 speaks. A recovery clears the wait, so the failure at 100 is reported only
    // 39 after the one at 61. The last event sets the clock back by 61 and is still reported, so a
    // backward step must not silence the checker.
    const std::vector<timed_event> events = {
        {0.0, -1, "fail -1"},   {30.0, -2, std::nullopt}, {60.0, -3, std::nullopt},
        {61.0, -4, "fail -4"},  {62.0, 5, "ok 5"},        {63.0, 6, std::nullopt},
        {100.0, -7, "fail -7"}, {39.0, -8, "fail -8"},
    };
    for (const timed_event& e : events) {
        // The time goes in as an argument of check, and the failing time is printed to identify
        // the event.
        EXPECT_EQ(Error_check::Timed::check(x, e.obs, e.now), e.expected) << e.now;
        EXPECT_EQ(parenlib::Sexp::to_string_mach(Error_check::Timed::sexp_of_t(x)),
                  Error_check::Timed::state(x) ? "GOOD" : "BAD");
    }
}

TEST(ErrorCheck, StepReportsEachWorseLevel) {
    std::vector<int> levels;
    // The arguments are the starting level 10, a function giving the next level (here double), and
    // a test of an observation against a level.
    auto x = Error_check::Step::create<int, std::string, int>(
        10, [](const int&, const int& level) { return 2 * level; },
        [](const int& obs, const int& level) { return obs <= level; }, error_check_says("fail"),
        error_check_says("ok"));
    outcomes got;
    for (int obs : {12, 15, 25, 45, 5, 7}) {
        got.push_back(Error_check::Step::check(x, obs));
        levels.push_back(x.level);
        EXPECT_EQ(parenlib::Sexp::to_string_mach(Error_check::Step::sexp_of_t(x)),
                  Error_check::Step::state(x) ? "GOOD" : "BAD");
    }
    // 12 exceeds 10, so it is reported and the level becomes 20. 15 is within 20 but above the
    // starting 10, so it is neither a new failure nor a recovery. 25 and 45 pass 20 and 40 and
    // raise the level to 40 and 80. 5 is within 10, which reports the recovery and puts the level
    // back to 10.
    EXPECT_EQ(got, (outcomes{"fail 12", std::nullopt, "fail 25", "fail 45", "ok 5", std::nullopt}));
    EXPECT_EQ(levels, (std::vector<int>{20, 20, 40, 80, 10, 10}));
}

TEST(ErrorCheck, ExceptionsAfterTheStateChange) {
    auto x = Error_check::Toggle::create<int, std::string>(
        error_check_positive, [](const int&) -> std::string { throw std::runtime_error("cb"); },
        error_check_says("ok"));
    // When the message callback throws, the checker has already turned bad. The failure therefore
    // stays recorded although its message was lost.
    EXPECT_THROW(Error_check::Toggle::check(x, -1), std::runtime_error);
    EXPECT_FALSE(Error_check::Toggle::state(x));
    auto y = Error_check::Toggle::create<int, std::string>(
        [](const int&) -> bool { throw std::runtime_error("test"); }, error_check_says("fail"),
        error_check_says("ok"));
    // When the predicate itself throws there is no verdict, so the state must stay as it was, here
    // good.
    EXPECT_THROW(Error_check::Toggle::check(y, -1), std::runtime_error);
    EXPECT_TRUE(Error_check::Toggle::state(y));
}

struct fresh_key {
    using t = int64_t;
    // Compares with < and > instead of subtracting, which could overflow for keys far apart.
    static int compare(const t& a, const t& b) { return a < b ? -1 : (a > b ? 1 : 0); }
    static int64_t hash(const t& x) { return x; }
    static parenlib::Sexp::t sexp_of_t(const t& x) {
        return parenlib::Sexp::atom(std::to_string(x));
    }
    static t t_of_sexp(const parenlib::Sexp::t& s) { return std::stoll(s.text()); }
};
using Fresh = tolvar::Fresh::Make<fresh_key>;
using stale_list = std::vector<std::pair<int64_t, double>>;

TEST(Fresh, RelaxationFactor) {
    // The inner handler checks the text and rethrows, so that EXPECT_THROW can still check the
    // type and notice when nothing was thrown.
    EXPECT_THROW(
        {
            try {
                Fresh::create({.relaxation_factor = 0.5}, 10.0, {}, 0.0);
            } catch (const parenlib::Invalid_argument& e) {
                EXPECT_EQ(e.message(), "Fresh: relaxation factor must be >= 1.0 but is 0.5");
                throw;
            }
        },
        parenlib::Invalid_argument);
    // Exactly 1.0 is the smallest factor accepted.
    Fresh::create({.relaxation_factor = 1.0}, 10.0, {}, 0.0);
    Fresh::t none = Fresh::create({}, 10.0, {}, 0.0);
    EXPECT_EQ(Fresh::get_stale(none, 100.0), stale_list{});
}

TEST(Fresh, ReportsThinOutAndResetOnRefresh) {
    struct poll {
        double now;
        std::optional<double> refresh_at;  // an update of key 1 before the poll
        stale_list expected;
    };
    struct fresh_case {
        std::string name;
        double factor;
        std::vector<poll> polls;
    };
    // The key starts at time 0 with a timeout of 10, and age 10 is not yet stale while 11 is. Each
    // report multiplies the age needed for the next one by the factor: with factor 2 the reports
    // come past 10, 20 and 40, and the refresh at 45 brings the threshold back to 10, so age 11 at
    // 56 is reported. A first poll at 100 has passed 10, 20, 40 and 80, hence four reports and
    // then silence until past 160. A refresh 11 ahead of the poll gives age 11, not -11.
    const std::vector<fresh_case> cases = {
        {"exact boundary and factor 1",
         1.0,
         {{10.0, {}, {}}, {11.0, {}, {{1, 11.0}}}, {12.0, {}, {{1, 12.0}}}, {12.0, 12.0, {}}}},
        {"factor 2",
         2.0,
         {{11.0, {}, {{1, 11.0}}},
          {20.0, {}, {}},
          {21.0, {}, {{1, 21.0}}},
          {40.0, {}, {}},
          {41.0, {}, {{1, 41.0}}},
          {45.0, 45.0, {}},
          {56.0, {}, {{1, 11.0}}}}},
        {"a late first poll reports once per factor",
         2.0,
         {{100.0, {}, {{1, 100.0}}},
          {100.0, {}, {{1, 100.0}}},
          {100.0, {}, {{1, 100.0}}},
          {100.0, {}, {{1, 100.0}}},
          {100.0, {}, {}},
          {161.0, {}, {{1, 161.0}}}}},
        {"refresh in the future", 1.0, {{0.0, 11.0, {{1, 11.0}}}}},
    };
    for (const fresh_case& c : cases) {
        Fresh::t x = Fresh::create({.relaxation_factor = c.factor}, 10.0, {1}, 0.0);
        for (const poll& p : c.polls) {
            // The refresh comes before the poll, so the poll already sees the new time.
            if (p.refresh_at) {
                Fresh::update(x, 1, *p.refresh_at);
            }
            EXPECT_EQ(Fresh::get_stale(x, p.now), p.expected) << c.name << " at " << p.now;
        }
    }
}

TEST(Fresh, KeysAddedByUpdate) {
    Fresh::t x = Fresh::create({}, 10.0, {1}, 0.0);
    // Key 2 was not given to create; updating it is enough to start tracking it from time 5. At 12
    // its age is 7 and it is left out, at 16 it is 11 and appears.
    Fresh::update(x, 2, 5.0);
    stale_list got = Fresh::get_stale(x, 12.0);
    EXPECT_EQ(got, (stale_list{{1, 12.0}}));
    got = Fresh::get_stale(x, 16.0);
    // Sorted so that the test does not depend on the order in which the table yields its keys.
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (stale_list{{1, 16.0}, {2, 11.0}}));
}

// A key that counts how often it is copied or moved.
struct fresh_counted_key {
    using t = parenlib::test::counted;
    static int compare(const t& a, const t& b) { return fresh_key::compare(a.v, b.v); }
    static int64_t hash(const t& x) { return x.v; }
    static parenlib::Sexp::t sexp_of_t(const t& x) { return fresh_key::sexp_of_t(x.v); }
    static t t_of_sexp(const parenlib::Sexp::t& s) { return t(fresh_key::t_of_sexp(s)); }
};

// Many stale keys are gathered in one pass: each is copied into the result once, and moved
// a bounded number of times, never once per key reported before it.
TEST(Fresh, StaleKeysAreGatheredInOnePass) {
    using Counted = tolvar::Fresh::Make<fresh_counted_key>;
    constexpr int64_t n = 4000;
    std::vector<fresh_counted_key::t> keys;
    for (int64_t i = 0; i < n; ++i) {
        keys.emplace_back(i);
    }
    Counted::t x = Counted::create({}, 10.0, keys, 0.0);
    // Reset after create, so that only the transfers made by get_stale are counted.
    parenlib::test::counted::transfers = 0;
    const auto stale = Counted::get_stale(x, 100.0);
    // The bound is 32000 for 4000 keys, while moving the earlier results again for each new key
    // would take about 8 million.
    EXPECT_LE(parenlib::test::counted::transfers, 8 * n);
    ASSERT_EQ(stale.size(), static_cast<size_t>(n));
    std::vector<int64_t> seen;
    for (const auto& [k, age] : stale) {
        EXPECT_EQ(age, 100.0);
        seen.push_back(k.v);
    }
    std::sort(seen.begin(), seen.end());
    // With the size already known to be n, a range of 0 to n - 1 without repeats means that each
    // key was reported exactly once.
    EXPECT_EQ(seen.front(), 0);
    EXPECT_EQ(seen.back(), n - 1);
    EXPECT_EQ(std::adjacent_find(seen.begin(), seen.end()), seen.end());
}

}  // namespace
