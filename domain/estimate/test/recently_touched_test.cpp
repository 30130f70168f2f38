/*
 * Counts the distinct keys touched within a sliding time window, using tables of timed steps.
 * Touches and counts share one latest time, and a step that lags behind it by more than the
 * tolerance raises and leaves that time alone. Step times are offsets from a common start, which
 * is also the time the window is created with.
 */
#include "domain/estimate/recently_touched.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/plinth/lib/core/test/test_util.hpp"
#include "base/plinth/lib/numbers/int.hpp"
#include "base/sexp/core/exception.hpp"

namespace {

using Touched = tolvar::Recently_touched::Make<plinth::Int::description>;

// A touch of a key, or a count (with its result, or none when it is refused).
struct recently_touched_step {
    // Seconds after the start of the test, not an absolute time.
    double at;
    std::optional<int64_t> touch;
    std::optional<int64_t> count;
};

TEST(RecentlyTouched, CountsKeysInTheWindow) {
    const double start = 1.5e9;
    struct sequence {
        std::string name;
        double recency, jitter;
        std::vector<recently_touched_step> steps;
    };
    const std::optional<int64_t> refused;
    // In the first sequence key 0 is touched again at 2.0, so it counts until the cutoff passes
    // 2.0, while key 1 goes once the cutoff passes 1.0: at 11.1 one key is left. In the third, the
    // touch at 9.6 is recorded at the latest time, 10.5, which is why the count at 20.5 still
    // finds it.
    const std::vector<sequence> sequences = {
        {"keys expire with their latest touch",
         10.0,
         0.001,
         {{0.0, 0, {}},
          {0.0, {}, 1},
          {1.0, 1, {}},
          {1.0, {}, 2},
          {2.0, 0, {}},
          {10.1, {}, 2},
          {11.1, {}, 1},
          {11.99999, {}, 1},
          {12.1, {}, 0},
          {12.05, {}, refused}}},
        {"a touch at the cutoff counts, later it has gone",
         10.0,
         0.0,
         {{0.0, 7, {}}, {10.0, {}, 1}, {10.000001, {}, 0}}},
        {"a lagging count within the tolerance counts for the latest time",
         10.0,
         1.0,
         {{0.0, 1, {}},
          {5.0, 2, {}},
          {10.5, {}, 1},
          {9.6, {}, 1},
          {9.6, 3, {}},
          {20.5, {}, 1},
          {20.6, {}, 0}}},
        {"a refused touch is not recorded", 10.0, 0.5, {{5.0, 1, {}}, {4.0, 2, {}}, {5.0, {}, 1}}},
    };
    for (const sequence& q : sequences) {
        SCOPED_TRACE(q.name);
        Touched::t r = Touched::create(q.recency, q.jitter, start);
        for (const recently_touched_step& s : q.steps) {
            SCOPED_TRACE(testing::Message() << "at +" << s.at);
            // Read before the step runs, since an accepted step may move it and the expected
            // message needs the earlier value.
            const double now = r.now;
            const auto message = [&] {
                return "Recently_touched: now of " + plinth::Time::to_string(start + s.at) +
                       " older than prev now of " + plinth::Time::to_string(now) +
                       " by more than jitter tolerance";
            };
            // A step with both fields would otherwise run as a touch and its count would go
            // unchecked. FAIL also leaves the test.
            if (s.touch && s.count) {
                FAIL() << "a step is a touch or a count";
            } else if (s.touch && now - (start + s.at) > q.jitter) {
                EXPECT_EQ(
                    plinth::test::raised([&] { Touched::touch_exn(r, start + s.at, *s.touch); }),
                    plinth::test::mach(parenlib::Sexp::atom(message())));
            } else if (s.touch) {
                Touched::touch_exn(r, start + s.at, *s.touch);
            } else if (s.count) {
                EXPECT_EQ(Touched::count_exn(r, start + s.at), *s.count);
            } else {
                // Neither field set means a count that must be refused, without moving the latest
                // time.
                EXPECT_EQ(plinth::test::raised([&] { Touched::count_exn(r, start + s.at); }),
                          plinth::test::mach(parenlib::Sexp::atom(message())));
                EXPECT_EQ(r.now, now);
            }
        }
    }
}

TEST(RecentlyTouched, CreateRefusesNegativeSpans) {
    struct row {
        double recency, jitter;
        std::string message;
    };
    // Recency is checked first and raises at once, so the row with two negative spans names only
    // recency. Zero is allowed for both.
    const std::vector<row> rows = {
        {-1.0, 1.0, "Recently_touched: negative recency: -1s"},
        {-1.0, -2.0, "Recently_touched: negative recency: -1s"},
        {1.0, -0.5, "Recently_touched: negative jitter_tolerance: -500ms"},
        {0.0, 0.0, "no exception"},
    };
    for (const row& r : rows) {
        EXPECT_EQ(plinth::test::message_of<parenlib::Failure>(
                      [&] { Touched::create(r.recency, r.jitter, 0.0); }),
                  r.message);
    }
}

}  // namespace
