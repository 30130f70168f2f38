/*
 * Checks that a time-decayed average can be written out and read back, as text and as bytes,
 * without changing its later answers. The first tests fix the exact forms of a new average and of
 * one that has taken a single update, and the error texts for malformed input. The last test runs
 * a long random stream through an original and through copies restored along the way, and requires
 * identical results. An average is a configuration followed by its running state, and the expected
 * sizes and offsets build on that order.
 */
#include <array>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/plinth/lib/core/test/bin_test_util.hpp"
#include "base/plinth/lib/core/test/test_util.hpp"
#include "base/plinth/lib/lists/plinth_random.hpp"
#include "base/sexp/core/reader.hpp"
#include "domain/estimate/time_ewma.hpp"
#include "domain/estimate/time_ewma_bin.hpp"

namespace {

namespace Tp = tolvar::Time_ewma;
using Persist_avg = Tp::Float;
using Persist_bin = Tp::Bin_io<Tp::detail::float_value>;
using Persist_mode = tolvar::Time_ewma_intf::weighting_mode;

// The optional limits are all set, so the binary configuration has its full 39 bytes, and the
// offsets used in the tests below rely on that size.
Tp::Config::t time_ewma_persist_example(Persist_mode mode = Persist_mode::Back_fill) {
    auto c = Persist_avg::Config::create(30.0, mode);
    c.min_time_since_first_update = 15.0;
    c.flush_max_time_since_last_update = 180.0;
    c.jitter_tolerance = 1.0;
    return c;
}

TEST(TimeEwmaPersist, NewAverage) {
    const Persist_avg::t a = Persist_avg::create_exn(time_ewma_persist_example());
    const bin_test::Bytes config = bin_test::dump<Tp::Config::Bin_io>(a.cfg);
    bin_test::Bytes golden = config;
    // The state follows the configuration in the field order of the text form below: 16 bytes for
    // the sum and the weight, one byte each for the sample count and the absent times, then 16
    // bytes for the last value and its weight. That makes 39 + 16 + 2 + 16 = 73.
    golden.insert(golden.end(), 16, 0);
    golden.insert(golden.end(), {0x00, 0x00});
    golden.insert(golden.end(), 16, 0);
    ASSERT_EQ(golden.size(), 73u);
    EXPECT_EQ(bin_test::dump<Persist_bin>(a), golden);
    Persist_avg::t back = bin_test::load<Persist_bin>(golden);
    // A new average refuses to give a value but still answers a weight, which is 0.
    EXPECT_EQ(Persist_avg::get(back, 1e9), std::nullopt);
    EXPECT_EQ(Persist_avg::weight_exn(back, 1e9), 0.0);

    const std::string state = "(state((ewms 0)(weight 0)(samples 0)(first_and_last_update_times())"
                              "(last_update_value 0)(last_update_weight 0)))";
    const std::string text = plinth::test::mach(Persist_avg::sexp_of_t(a));
    EXPECT_EQ(text, "((cfg" + plinth::test::mach(Tp::Config::sexp_of_t(a.cfg)) + ")" + state + ")");
    Persist_avg::t read = Persist_avg::t_of_sexp(parenlib::Sexp::of_string(text));
    // Writing the parsed average again and comparing bytes covers the configuration and the state
    // in one check.
    EXPECT_EQ(bin_test::dump<Persist_bin>(read), golden);
}

TEST(TimeEwmaPersist, OneUpdate) {
    for (Persist_mode mode :
         {Persist_mode::Discrete, Persist_mode::Back_fill, Persist_mode::Forward_fill}) {
        Persist_avg::t a = Persist_avg::create_exn(time_ewma_persist_example(mode));
        const size_t fresh = bin_test::dump<Persist_bin>(a).size();
        Persist_avg::update_exn(a, 2e9, 123.0);
        const bin_test::Bytes bytes = bin_test::dump<Persist_bin>(a);
        // The growth is the first and the last update time, 8 bytes each. The sample count goes
        // from 0 to 1 and still takes one byte.
        EXPECT_EQ(bytes.size(), fresh + 16);
        EXPECT_EQ(bytes[39 + 17], 0x01);  // the times are present
        const std::string when = plinth::test::mach(plinth::Time::sexp_of_t(2e9));
        // Forward fill gives a value weight for the time after it, so the first update leaves the
        // sums at zero and is held as the last value and weight until time passes. The other modes
        // add it at once.
        const std::string sums =
            mode == Persist_mode::Forward_fill ? "(ewms 0)(weight 0)" : "(ewms 123)(weight 1)";
        EXPECT_EQ(plinth::test::mach(parenlib::derived_sexp_of(a.state)),
                  "(" + sums + "(samples 1)(first_and_last_update_times((" + when + when +
                      ")))(last_update_value 123)(last_update_weight 1))");
    }
}

TEST(TimeEwmaPersist, ReadErrors) {
    const Persist_avg::t a = Persist_avg::create_exn(time_ewma_persist_example());
    const std::string cfg = plinth::test::mach(Tp::Config::sexp_of_t(a.cfg));
    // A missing field and a times entry with one element instead of two are reported by the reader
    // of the state; the unknown field beside the state is reported by the reader of the whole
    // average.
    const std::vector<std::pair<std::string, std::string>> rows = {
        {"((cfg" + cfg +
             ")(state((ewms 0)(weight 0)(first_and_last_update_times())"
             "(last_update_value 0)(last_update_weight 0))))",
         "time_ewma.Make.poly_state_of_sexp: the following record elements were undefined: "
         "samples"},
        {"((cfg" + cfg +
             ")(state((ewms 0)(weight 0)(samples 1)(first_and_last_update_times((1)))"
             "(last_update_value 0)(last_update_weight 0))))",
         "time_ewma.Make.poly_state_of_sexp: tuple of size 2 expected"},
        {"((cfg" + cfg +
             ")(state((ewms 0)(weight 0)(samples 0)(first_and_last_update_times())"
             "(last_update_value 0)(last_update_weight 0)))(foo 1))",
         "time_ewma.Make.poly_t_of_sexp: extra fields: foo"},
    };
    for (const auto& [input, message] : rows) {
        EXPECT_EQ(plinth::test::of_sexp_message(
                      [&] { Persist_avg::t_of_sexp(parenlib::Sexp::of_string(input)); }),
                  message);
    }
    // Unchecked: a sample count without times and a minimum of 0 samples.
    auto cfg0 = time_ewma_persist_example();
    cfg0.min_samples_since_first_update = 0;
    cfg0.min_time_since_first_update.reset();
    Persist_avg::t odd{cfg0, {}};
    // Reading does not compare the count with the times. With a sample minimum of 0 and no minimum
    // time, neither limit refuses the read, so it goes on until it needs the missing times and
    // fails there.
    odd.state.samples = 3;
    Persist_avg::t back = bin_test::load<Persist_bin>(bin_test::dump<Persist_bin>(odd));
    EXPECT_EQ(back.state.samples, 3);
    EXPECT_EQ(plinth::test::raised([&] { Persist_avg::get_exn(back, 5.0); }),
              "\"Time_ewma: failed to get update times (should not happen)\"");
}

// A stream of updates and reads; a copy read back from the binary form at random points
// answers the rest of the stream exactly as the original.
TEST(TimeEwmaPersist, RoundTripMidStream) {
    // The fixed seed gives the same streams and copy points on each run, so a failure can be
    // repeated. The generator carries on from one mode to the next.
    auto gen = plinth::Plinth_random::State::make({203});
    namespace R = plinth::Plinth_random::State;
    for (Persist_mode mode :
         {Persist_mode::Discrete, Persist_mode::Back_fill, Persist_mode::Forward_fill}) {
        SCOPED_TRACE(static_cast<int>(mode));
        struct op {
            double now, x, weight;
            bool read;
        };
        std::vector<op> stream;
        double latest = 1.6e9;
        for (int i = 0; i < 10000; ++i) {
            // Mostly forward, sometimes back within the tolerance, rarely past the flush span.
            const int64_t kind = R::int_(gen, 20);
            // One step in twenty leaves the latest time alone and is stamped up to 1 s before it,
            // within the 1 s tolerance. Another one in twenty jumps 200 s, past the 180 s flush
            // span. The rest advance by up to 20 s.
            latest += kind == 0 ? 0.0 : kind == 1 ? 200.0 : R::float_(gen, 20.0);
            const double now = kind == 0 ? latest - R::float_(gen, 1.0) : latest;
            // About one update in ten has weight 0. The braces matter: their elements are
            // evaluated left to right, so the random draws happen in a fixed order.
            stream.push_back({now, R::float_(gen, 200.0) - 100.0,
                              R::int_(gen, 10) == 0 ? 0.0 : R::float_(gen, 3.0), R::bool_(gen)});
        }
        Persist_avg::t original = Persist_avg::create_exn(time_ewma_persist_example(mode));
        std::vector<Persist_avg::t> copies;
        std::vector<size_t> since;
        // Exact equality is intended. A restored copy holds the same doubles and does the same
        // arithmetic, so even a difference in the last bit is a failure.
        const auto same = [](const std::optional<double>& a, const std::optional<double>& b) {
            return a.has_value() == b.has_value() && (!a || *a == *b);
        };
        for (size_t i = 0; i < stream.size(); ++i) {
            // A copy is taken before update i is applied, so it goes through that update together
            // with the original.
            if (R::int_(gen, 1000) == 0) {
                copies.push_back(
                    bin_test::load<Persist_bin>(bin_test::dump<Persist_bin>(original)));
                since.push_back(i);
            }
            const op& o = stream[i];
            // Every op updates; half of them also read a little later.
            const auto step = [&](Persist_avg::t& a) {
                Persist_avg::update_exn(a, o.now, o.x, {.weight = o.weight});
                if (!o.read) {
                    return std::array<std::optional<double>, 2>{};
                }
                // Reading 16 s later clears the 15 s minimum even when the update has just started
                // the state again, and stays well inside the 180 s flush span.
                return std::array{Persist_avg::get(a, o.now + 16.0),
                                  Persist_avg::weight(a, o.now + 16.0)};
            };
            const auto want = step(original);
            for (size_t k = 0; k < copies.size(); ++k) {
                const auto got = step(copies[k]);
                ASSERT_TRUE(same(got[0], want[0]) && same(got[1], want[1]))
                    << "copy from " << since[k] << " at " << i;
            }
        }
        // With a chance of 1 in 1000 over 10000 steps about ten copies are expected. This guards
        // against a run that compared almost nothing.
        EXPECT_GE(copies.size(), 3u);
    }
}

}  // namespace
