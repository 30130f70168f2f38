/*
 * Checks how a day is cut into equal intervals that are each given a slice by weighted
 * pseudo-random draw. A configuration and a date go through slice_assignments to one slice per
 * interval, and create wraps the same assignment for lookup by time of day with which_slice. The
 * draw is seeded from a fingerprint of the salt, so results must repeat across runs and processes.
 * Validation is a separate step: the readers and constructors differ in whether they apply it, and
 * the last test feeds create configurations that validate would refuse.
 */
#include "domain/estimate/time_split.hpp"

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "base/plinth/lib/core/test/bin_test_util.hpp"
#include "base/plinth/lib/core/test/test_util.hpp"
#include "base/plinth/lib/lists/plinth_random.hpp"
#include "base/sexp/core/conv.hpp"
#include "base/sexp/core/exception.hpp"
#include "base/sexp/core/reader.hpp"
#include "domain/estimate/time_split_bin.hpp"

namespace {

namespace Ts = tolvar::Time_split;
using Ts_config = Ts::Config::t<std::string>;
using Ts_pairs = std::vector<std::pair<std::string, int64_t>>;

Ts_config time_split_example(double interval = 60.0) {
    return {"kiwi!", {{"asdf", 1}, {"qwer", 2}, {"zxcv", 3}}, interval, false};
}
plinth::Date::t time_split_date(const char* text) {
    return plinth::Date::of_string(text);
}
int time_split_string_compare(const std::string& a, const std::string& b) {
    return a.compare(b);
}
// Gives the messages as plain strings; an empty vector means the configuration is valid.
std::vector<std::string> time_split_errors(const Ts_config& c) {
    return tolvar::Validate::errors(Ts::Config::validate(c));
}

TEST(TimeSplit, ExampleForms) {
    const Ts_config c = time_split_example();
    const std::string text =
        "((salt kiwi!)(slices_and_weights((asdf 1)(qwer 2)(zxcv 3)))(interval_length 1m)"
        "(changes_daily false))";
    EXPECT_EQ(plinth::test::mach(Ts::Config::sexp_of_t(parenlib::Conv::sexp_of_string, c)), text);
    const auto back =
        Ts::Config::t_of_sexp(parenlib::Conv::string_of_sexp, parenlib::Sexp::of_string(text));
    EXPECT_EQ(Ts::detail::compare_config(time_split_string_compare, back, c), 0);

    using Bin = Ts::Config::Bin_io<std::string>;
    const bin_test::Bytes golden = {0x05, 'k',  'i',  'w',  'i',  '!',  0x03, 0x04, 'a',
                                    's',  'd',  'f',  0x01, 0x04, 'q',  'w',  'e',  'r',
                                    0x02, 0x04, 'z',  'x',  'c',  'v',  0x03, 0x00, 0x00,
                                    0x00, 0x00, 0x00, 0x00, 0x4E, 0x40, 0x00};
    ASSERT_EQ(golden.size(), 34u);
    EXPECT_EQ(bin_test::dump<Bin>(c), golden);
    EXPECT_EQ(Ts::detail::compare_config(time_split_string_compare, bin_test::load<Bin>(golden), c),
              0);
    // Counts the pairs, not their weights, which add up to 6 here.
    EXPECT_EQ(Ts::Config::num_slices(c), 3);

    const auto split = Ts::create(time_split_date("2013-01-02"), c);
    // The lookup function has no text form and prints as a placeholder, so only the config part of
    // this output carries data.
    EXPECT_EQ(plinth::test::mach(Ts::sexp_of_t(parenlib::Conv::sexp_of_string, split)),
              "((config" + text + ")(which_split_slice <fun>))");

    // The stable forms read back as the unit's own.
    using Stable_bin = Ts::Stable::V1::Config::Bin_io<std::string>;
    // Compared with the same golden bytes as the current form, so a change to either layout alone
    // fails here.
    EXPECT_EQ(bin_test::dump<Stable_bin>(c), golden);
    EXPECT_EQ(Ts::detail::compare_config(
                  time_split_string_compare,
                  Ts::Stable::V1::Config::t_of_sexp(parenlib::Conv::string_of_sexp,
                                                    parenlib::Sexp::of_string(text)),
                  c),
              0);
    EXPECT_EQ(
        plinth::test::mach(Ts::Stable::V1::Config::sexp_of_t(parenlib::Conv::sexp_of_string, c)),
        text);

    // The stable readers take what the validating one refuses, as stored configurations need.
    const std::string zero = "((salt kiwi!)(slices_and_weights((asdf 1)(qwer 2)(zxcv 3)))"
                             "(interval_length 0s)(changes_daily false))";
    // The lower bound is strict, so a length equal to 0s fails, and the message is prefixed with
    // the reader's name and the field.
    EXPECT_EQ(plinth::test::raised([&] {
                  Ts::Config::t_of_sexp(parenlib::Conv::string_of_sexp,
                                        parenlib::Sexp::of_string(zero));
              }),
              "(validate.Failed(\"Time_split.t_of_sexp.interval_length: value 0s <= bound 0s\"))");
    const Ts_config zero_back = Ts::Stable::V1::Config::t_of_sexp(parenlib::Conv::string_of_sexp,
                                                                  parenlib::Sexp::of_string(zero));
    EXPECT_EQ(zero_back.interval_length, 0.0);
    EXPECT_EQ(Ts::detail::compare_config(
                  time_split_string_compare,
                  bin_test::load<Stable_bin>(bin_test::dump<Stable_bin>(zero_back)), zero_back),
              0);
    // The stable reader skips range checks but still insists on the shape: the first input lacks a
    // field, the second has three items where a pair belongs.
    const std::vector<std::pair<std::string, std::string>> bad = {
        {"((salt kiwi!)(slices_and_weights((asdf 1)))(interval_length 1m))",
         "time_split.Stable.V1.Config.t_of_sexp: the following record elements were undefined: "
         "changes_daily"},
        {"((salt kiwi!)(slices_and_weights((asdf 1 2)))(interval_length 1m)(changes_daily false))",
         "time_split.Stable.V1.Config.t_of_sexp: tuple of size 2 expected"},
    };
    for (const auto& [input, message] : bad) {
        EXPECT_EQ(plinth::test::of_sexp_message([&] {
                      Ts::Stable::V1::Config::t_of_sexp(parenlib::Conv::string_of_sexp,
                                                        parenlib::Sexp::of_string(input));
                  }),
                  message);
    }
}

TEST(TimeSplit, IntervalsAndEdges) {
    struct row {
        double interval;
        int64_t n;
    };
    // The count is the day's 86400 seconds over the length, rounded up: 86400 / 7000 is 12.34,
    // giving 13 intervals with a short last one, and 86399 leaves a second interval of just one
    // second.
    for (const row& r : std::vector<row>{{60.0, 1440}, {7000.0, 13}, {86399.0, 2}, {0.5, 172800}}) {
        SCOPED_TRACE(r.interval);
        const Ts_config c = time_split_example(r.interval);
        const auto slices = Ts::Config::slice_assignments(c, time_split_date("2013-01-02"));
        EXPECT_EQ(static_cast<int64_t>(slices.size()), r.n);
        const auto split = Ts::create(time_split_date("2013-01-02"), c);
        EXPECT_EQ(Ts::which_slice(split, 0.0), slices.front());
        EXPECT_EQ(Ts::which_slice(split, 86399.999), slices.back());
        // 24:00:00 belongs to the last interval, also when the length divides the day.
        EXPECT_EQ(Ts::which_slice(split, 86400.0), slices.back());
    }
    const Ts_config c = time_split_example();
    EXPECT_EQ(Ts::Config::interval_index_of_ofday(c, 0.0), 0);
    EXPECT_EQ(Ts::Config::interval_index_of_ofday(c, 43200.0), 720);
    EXPECT_EQ(Ts::Config::interval_index_of_ofday(c, 86399.999), 1439);
    // Index 1440 is one past the last of the 1440 intervals, numbered 0 to 1439, so which_slice
    // has to bring it back to the last. With 7000 seconds the quotient 12.34 already lands on 12,
    // the last of 13, and needs no such step.
    EXPECT_EQ(Ts::Config::interval_index_of_ofday(c, 86400.0), 1440);
    EXPECT_EQ(Ts::Config::interval_index_of_ofday(time_split_example(7000.0), 86400.0), 12);
    const auto split = Ts::create(time_split_date("2013-01-02"), c);
    // Times outside 0 to 86400 seconds raise an assertion failure rather than being moved to the
    // nearest interval.
    EXPECT_THROW(Ts::which_slice(split, 86400.001), parenlib::Assert_failure);
    EXPECT_THROW(Ts::which_slice(split, -60.0), parenlib::Assert_failure);
    EXPECT_NO_THROW(Ts::which_slice(split, 0.0));  // still usable
}

TEST(TimeSplit, SeedsAndReproducibility) {
    // Pins the hash itself: fingerprints seed the generator, so a different value here would
    // reshuffle assignments for existing salts.
    EXPECT_EQ(Ts::detail::fingerprint("2013-01-02"), 455032740);
    Ts_config c = time_split_example();
    const auto day1 = Ts::Config::slice_assignments(c, time_split_date("2013-01-02"));
    // With changes_daily false the date plays no part, so two distant days agree.
    EXPECT_EQ(Ts::Config::slice_assignments(c, time_split_date("2020-07-15")), day1);
    c.changes_daily = true;
    const auto daily1 = Ts::Config::slice_assignments(c, time_split_date("2013-01-02"));
    EXPECT_NE(Ts::Config::slice_assignments(c, time_split_date("2013-01-03")), daily1);
    EXPECT_EQ(Ts::Config::slice_assignments(c, time_split_date("2013-01-02")), daily1);

    // Another process computes the same assignment.
    int fds[2];
    // The pipe is opened before the fork so that both processes hold its ends.
    ASSERT_EQ(pipe(fds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(fds[0]);
        std::string bytes;
        for (const std::string& s :
             Ts::Config::slice_assignments(c, time_split_date("2013-01-02"))) {
            // One letter per interval is enough, as asdf, qwer and zxcv start differently; at 60
            // seconds that makes 1440 bytes.
            bytes += s.front();
        }
        const bool ok =
            write(fds[1], bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
        // Leaves at once, without running exit handlers or flushing stdio buffers copied from the
        // parent, and keeps the child from going on with the rest of the tests.
        _exit(ok ? 0 : 1);
    }
    // The parent must drop its own write end, or the read loop would never see end of file and
    // would block.
    close(fds[1]);
    std::string got;
    char buf[4096];
    // A read may return only part of the data, so pieces are gathered until it returns 0.
    for (ssize_t k; (k = read(fds[0], buf, sizeof buf)) > 0;) {
        got.append(buf, static_cast<size_t>(k));
    }
    close(fds[0]);
    int status = 0;
    // Waiting after the pipe is drained reaps the child, and the exit status shows whether its
    // write was complete.
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    std::string expected;
    for (const std::string& s : daily1) {
        expected += s.front();
    }
    EXPECT_EQ(got, expected);

    // A single pair takes every interval.
    const Ts_config single{"", {{"only", 5}}, 3600.0, true};
    for (const std::string& s :
         Ts::Config::slice_assignments(single, time_split_date("2013-01-02"))) {
        EXPECT_EQ(s, "only");
    }
}

// The assignment drawn through a table repeating each slice by its weight.
std::vector<int64_t> time_split_by_table(const std::vector<int64_t>& weights, int64_t n,
                                         int64_t s1) {
    // Weights {2, 0, 1} expand to {0, 0, 2}: slice 0 twice, slice 1 not at all, slice 2 once. A
    // uniform index into the table thus picks each slice in proportion to its weight. Weights must
    // not be negative, and at least one must be positive, or there is nothing to draw from.
    std::vector<int64_t> table;
    for (size_t j = 0; j < weights.size(); ++j) {
        table.insert(table.end(), static_cast<size_t>(weights[j]), static_cast<int64_t>(j));
    }
    // The second seed is 0, which matches configurations whose changes_daily is false; the caller
    // uses only those.
    auto state = plinth::Plinth_random::State::make({s1, 0});
    std::vector<int64_t> out;
    for (int64_t i = 0; i < n; ++i) {
        // Exactly one draw per interval, in order; an extra or missing draw would shift all later
        // slices.
        out.push_back(table[static_cast<size_t>(
            plinth::Plinth_random::State::int_(state, static_cast<int64_t>(table.size())))]);
    }
    return out;
}

TEST(TimeSplit, SearchMatchesExpansionTable) {
    // A fixed seed makes the 200 random configurations the same on each run, so a failing round
    // can be repeated.
    auto gen = plinth::Plinth_random::State::make({81});
    for (int round = 0; round < 200; ++round) {
        SCOPED_TRACE(round);
        const auto k = 1 + plinth::Plinth_random::State::int_(gen, 6);
        // The round number serves as salt, giving each round its own seed, and also stretches the
        // interval, so the count falls from 24 at 3600 seconds to 23 at 3799.
        Ts::Config::t<int64_t> c{std::to_string(round), {}, 3600.0 + round, false};
        std::vector<int64_t> weights;
        // The first weight is drawn from 1 to 9 and the others from 0 to 8, which keeps the total
        // above zero.
        for (int64_t j = 0; j < k; ++j) {
            // Zero weights too, beside at least one positive.
            const int64_t w = j == 0 ? 1 + plinth::Plinth_random::State::int_(gen, 9)
                                     : plinth::Plinth_random::State::int_(gen, 9);
            weights.push_back(w);
            c.slices_and_weights.emplace_back(j, w);
        }
        const auto date = time_split_date("2013-01-02");
        EXPECT_EQ(Ts::Config::slice_assignments(c, date),
                  time_split_by_table(weights,
                                      static_cast<int64_t>(std::ceil(86400.0 / c.interval_length)),
                                      Ts::detail::fingerprint(c.salt)));
    }
}

TEST(TimeSplit, Validation) {
    const double nan = std::nan("");
    struct row {
        const char* name;
        Ts_config config;
        std::vector<std::string> errors;
    };
    // Both bounds on the length are strict, and NaN fails both because a comparison with it is
    // false. Positions of bad weights count from 1, so b in second place is reported as 2. All
    // errors are collected, with interval_length ahead of slices_and_weights.
    const std::vector<row> rows = {
        {"valid", time_split_example(86399.0), {}},
        {"empty", {"", {}, 60.0, false}, {"slices_and_weights: slices_and_weights is empty"}},
        {"a zero weight",
         {"", {{"a", 1}, {"b", 0}, {"c", 2}}, 60.0, false},
         {"slices_and_weights.2: value 0 <= bound 0"}},
        {"two bad weights",
         {"", {{"a", -1}, {"b", 0}}, 60.0, false},
         {"slices_and_weights.1: value -1 <= bound 0", "slices_and_weights.2: value 0 <= bound 0"}},
        {"zero interval", time_split_example(0.0), {"interval_length: value 0s <= bound 0s"}},
        {"a day", time_split_example(86400.0), {"interval_length: value 1d >= bound 1d"}},
        {"NaN interval",
         time_split_example(nan),
         {"interval_length: value nan <= bound 0s", "interval_length: value nan >= bound 1d"}},
        {"interval before pairs",
         {"", {}, 0.0, false},
         {"interval_length: value 0s <= bound 0s",
          "slices_and_weights: slices_and_weights is empty"}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(time_split_errors(r.config), r.errors);
    }
    // Unlike create, create_exn validates, and it puts its own name in front of the message.
    EXPECT_EQ(
        plinth::test::raised([] {
            Ts::Config::create_exn<std::string>("", {{"a", 1}, {"b", 0}, {"c", 2}}, 60.0, false);
        }),
        "(validate.Failed(\"Time_split.create.slices_and_weights.2: value 0 <= bound 0\"))");
}

TEST(TimeSplit, UnusableConfigurations) {
    const auto date = time_split_date("2013-01-02");
    const auto failure = [&](const Ts_config& c) {
        // No validation happens on this path, so each failure below comes from the arithmetic, the
        // generator or the array sizes.
        return plinth::test::message_of<parenlib::Invalid_argument>([&] { Ts::create(date, c); });
    };
    // The weights total 0, and the generator refuses a bound that is not positive.
    EXPECT_EQ(failure({"", {{"a", 0}, {"b", 0}}, 60.0, false}), "Random.int");
    // 86400 / 0 is infinite and cannot become an interval count.
    EXPECT_EQ(failure(time_split_example(0.0)), "Float.to_int on nan or inf");
    // The total is -2, but the negative weight is reported first, as a length.
    EXPECT_EQ(failure({"", {{"a", 1}, {"b", -3}}, 60.0, false}),
              "Array.create ~len:-3: invalid length");
    // Beyond a day, a negative length's quotient rounds to 0: still no day.
    for (const double length : {-60.0, -1e6, -std::numeric_limits<double>::infinity()}) {
        SCOPED_TRACE(length);
        // 86400 / -60 gives -1440 intervals, while 86400 / -1e6 is about -0.09 and rounds up to
        // zero.
        EXPECT_EQ(failure(time_split_example(length)), "Array.make");
    }
    // Totals past the generator's bound, without overflow, and no table of that size.
    EXPECT_EQ(failure({"", {{"a", int64_t{1} << 30}}, 60.0, false}), "Random.int");
    EXPECT_EQ(failure({"", {{"a", INT64_MAX}, {"b", INT64_MAX}}, 60.0, false}), "Random.int");
    // The total is 2^30 - 1, the largest bound the generator takes; one more is refused above.
    const Ts_config widest{"", {{"a", (int64_t{1} << 30) - 2}, {"b", 1}}, 60.0, false};
    EXPECT_EQ(Ts::Config::slice_assignments(widest, date).size(), 1440u);
    // Too fine a day is refused before anything is allocated.
    EXPECT_EQ(failure(time_split_example(0.005)),
              "Time_split.create: interval_length 5ms gives more than 16777216 intervals a day");
    // The quotient is still finite but far beyond any 64-bit count. Only the 35 characters before
    // the printed length are compared.
    EXPECT_EQ(failure(time_split_example(1e-300)).substr(0, 35),
              "Time_split.create: interval_length ");
    // A day or more is a single interval; a zero weight beside positive ones is never drawn.
    EXPECT_EQ(Ts::Config::slice_assignments(time_split_example(90000.0), date).size(), 1u);
    // So is an infinite length, whose quotient is 0: every time of the day has a slice.
    const auto endless =
        Ts::create(date, time_split_example(std::numeric_limits<double>::infinity()));
    for (const double ofday : {0.0, 43200.0, 86400.0}) {
        EXPECT_EQ(Ts::which_slice(endless, ofday),
                  Ts::Config::slice_assignments(endless.config, date)[0]);
    }
    // The zero weight comes first, so even a draw of 0 must pass over a and land on b.
    for (const auto& s :
         Ts::Config::slice_assignments(Ts_config{"", {{"a", 0}, {"b", 4}}, 60.0, false}, date)) {
        EXPECT_EQ(s, "b");
    }
}

}  // namespace
