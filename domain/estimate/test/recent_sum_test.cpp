/*
 * Runs a sum over a sliding time window through timed adds and reads, with a tolerance for times
 * that step backwards. A table of steps drives each window in order, because the window remembers
 * its latest time and every step depends on those before it. Reads also expire old entries, so
 * they change the state too. The remaining tests cover the checks on the two spans and the printed
 * form.
 */
#include "domain/estimate/recent_sum.hpp"

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "base/plinth/lib/core/test/test_util.hpp"
#include "base/plinth/lib/numbers/int.hpp"
#include "base/sexp/core/conv.hpp"
#include "base/sexp/core/printer.hpp"

namespace {

// The arithmetic that Make sums with. sub has to undo add exactly, as it does for integers, if a
// running total is to return to zero when entries leave the window.
struct recent_sum_int {
    using t = int64_t;
    static constexpr int64_t zero = 0;
    static int64_t add(const int64_t& a, const int64_t& b) { return a + b; }
    static int64_t sub(const int64_t& a, const int64_t& b) { return a - b; }
    static parenlib::Sexp::t sexp_of_t(const int64_t& x) { return parenlib::Conv::sexp_of_int(x); }
    static int64_t t_of_sexp(const parenlib::Sexp::t& s) { return parenlib::Conv::int_of_sexp(s); }
};
using Sum = tolvar::Recent_sum::Make<recent_sum_int>;

parenlib::Sexp::t recent_sum_pair(const char* name, parenlib::Sexp::t value) {
    return parenlib::Sexp::list({parenlib::Sexp::atom(name), std::move(value)});
}

// An add (with a value) or a read (with the sum it returns, or none when it is refused).
struct recent_sum_step {
    // When both optionals are empty the step is a read that must be refused. A refused add cannot
    // be expressed.
    double time;
    std::optional<int64_t> add;
    std::optional<int64_t> sum;
};

TEST(RecentSum, WindowsWithJitter) {
    struct sequence {
        std::string name;
        double recency, jitter;
        std::vector<recent_sum_step> steps;
    };
    const std::optional<int64_t> refused;
    // In the first sequence the read at 110.0 has its cutoff at 100.0 and still counts the 5,
    // giving 8; at 110.5 the 5 has gone. A lag of exactly 1.0 is accepted, and 1.1 is refused. The
    // add at 109.6 is recorded at the latest time, 110.5: the read at 120.5, with its cutoff at
    // 110.5, still finds the 2.
    const std::vector<sequence> sequences = {
        {"an entry at the cutoff counts, then lags within and beyond the tolerance",
         10.0,
         1.0,
         {{100.0, 5, {}},
          {105.0, 3, {}},
          {110.0, {}, 8},
          {110.5, {}, 3},
          {109.5, {}, 3},
          {109.4, {}, refused},
          {109.6, 2, {}},
          {120.5, {}, 2},
          {120.6, {}, 0}}},
        {"everything expires",
         10.0,
         1.0,
         {{100.0, 5, {}}, {105.0, 3, {}}, {110.0, {}, 8}, {110.5, {}, 3}, {115.5, {}, 0}}},
        {"a new sum is zero", 10.0, 1.0, {{0.0, {}, 0}, {1e9, {}, 0}}},
        {"a zero window keeps a value at its own time only",
         0.0,
         1.0,
         {{50.0, 4, {}}, {50.0, {}, 4}, {50.0, 1, {}}, {50.0, {}, 5}, {50.000001, {}, 0}}},
        {"a refused add adds nothing",
         10.0,
         0.5,
         {{100.0, 5, {}}, {99.0, {}, refused}, {99.6, 1, {}}, {100.0, {}, 6}}},
    };
    for (const sequence& q : sequences) {
        SCOPED_TRACE(q.name);
        // A fresh window per sequence, since time and total carry over from step to step.
        Sum::t s = Sum::create_exn(q.recency, q.jitter);
        for (const recent_sum_step& step : q.steps) {
            SCOPED_TRACE(testing::Message() << "at " << step.time);
            if (step.add) {
                Sum::add_exn(s, step.time, *step.add);
            } else if (step.sum) {
                // The branch tests whether a sum is present, not its value, so an expected 0 is
                // checked here as well.
                EXPECT_EQ(Sum::get_sum_exn(s, step.time), *step.sum);
            } else {
                // Taken before the call because the message reports the previous time, and the
                // refused read must leave it as it was.
                const double now = s.now;
                const parenlib::Sexp::t want = parenlib::Sexp::list(
                    {parenlib::Sexp::atom(
                         "Recent_sum: now older than prev now by more than jitter tolerance"),
                     parenlib::Sexp::list(
                         {recent_sum_pair("Now", plinth::Time::sexp_of_t(step.time)),
                          recent_sum_pair("Prev", plinth::Time::sexp_of_t(now)),
                          recent_sum_pair("Tol", plinth::Span::sexp_of_t(q.jitter))})});
                EXPECT_EQ(plinth::test::raised([&] { Sum::get_sum_exn(s, step.time); }),
                          parenlib::Sexp::to_string(want));
                EXPECT_EQ(s.now, now);
            }
        }
    }
}

TEST(RecentSum, CreateChecksBothSpans) {
    struct row {
        double recency, jitter;
        std::string raised;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Both spans are checked before anything is raised, so two bad values are reported together,
    // jitter first. NaN fails the lower bound too, while zero is accepted for both.
    const std::vector<row> rows = {
        {-1.0, 1.0, "(validate.Failed(\"recency: value -1s < bound 0s\"))"},
        {1.0, -2.0, "(validate.Failed(\"jitter_tolerance: value -2s < bound 0s\"))"},
        {-1.0, -2.0,
         "(validate.Failed(\"jitter_tolerance: value -2s < bound 0s\"\"recency: value -1s < "
         "bound 0s\"))"},
        {nan, 0.0, "(validate.Failed(\"recency: value nan < bound 0s\"))"},
        {0.0, 0.0, "no exception"},
    };
    for (const row& r : rows) {
        EXPECT_EQ(plinth::test::raised([&] { Sum::create_exn(r.recency, r.jitter); }), r.raised);
    }
}

TEST(RecentSum, SexpShowsTheFields) {
    const Sum::t s = Sum::create_exn(10.0, 1.0);
    // The entries print as opaque, and a new window starts at time 0.0. The time is rendered with
    // its own converter, so the test does not depend on how times are written.
    EXPECT_EQ(plinth::test::mach(Sum::sexp_of_t(s)),
              "((queue <opaque>)(total 0)(recency 10s)(now" +
                  plinth::test::mach(plinth::Time::sexp_of_t(0.0)) + ")(jitter_tolerance 1s))");
}

}  // namespace
