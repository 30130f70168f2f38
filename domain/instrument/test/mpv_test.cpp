/*
 * Tests tick-size regimes, lists of steps that pair a price barrier with the tick applying from it
 * upward. A regime is built by create or read back from text or bytes, then checked through
 * rounding, printing, byte dumps and comparison. Expected bytes hold prices as whole counts of a
 * 1e-7 grid stored in doubles, so 1.0 appears as 1e7 and 0.01 as 1e5. Error cases compare exact
 * message text, which makes both the wording and the order of the checks part of what is pinned.
 */
#include "domain/instrument/mpv.hpp"

#include <cstring>
#include <exception>
#include <functional>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "base/plinth/lib/core/test/bin_test_util.hpp"
#include "base/plinth/lib/core/test/test_util.hpp"
#include "base/sexp/core/exception.hpp"
#include "base/sexp/core/reader.hpp"
#include "base/wirepack/lib/common.hpp"
#include "domain/instrument/mpv_bin.hpp"

namespace {

namespace Mpv = tolvar::Mpv;
using tolvar::Dir::t::Buy;
using tolvar::Dir::t::Sell;

// Each pair is {barrier, tick}, listed from the lowest barrier up. Every barrier sits on the grid
// of the tick below it as well as its own: 0.25 is 250 ticks of 0.001 and 50 of 0.005. Changing a
// row also changes the rounding table and the byte and text goldens that use this regime.
Mpv::t mpv_regime_r() {
    return Mpv::create({{0.0, 0.001},
                        {0.25, 0.005},
                        {0.5, 0.01},
                        {10.0, 0.02},
                        {20.0, 0.05},
                        {100.0, 0.1},
                        {200.0, 0.2},
                        {500.0, 0.5},
                        {1000.0, 1.0},
                        {2000.0, 2.0},
                        {5000.0, 5.0}});
}

// The message of what `f` raises, through a binary reader's wrapping; "none" if nothing.
std::string mpv_raised(const std::function<void()>& f) {
    try {
        f();
    } catch (const wirepack::Common::Read_exc& e) {
        try {
            // The inner exception is thrown again so that its type can be matched. If it is not a
            // Text_exception it leaves this function, because the outer handlers do not cover an
            // exception thrown from inside one of them.
            std::rethrow_exception(e.inner());
        } catch (const parenlib::Text_exception& inner) {
            return inner.message();
        }
    } catch (const parenlib::Text_exception& e) {
        return e.message();
    }
    return "none";
}

// Copies the double in the host's own byte order, so expectations built from it match only where
// the host lays out doubles as the wire form does.
bin_test::Bytes mpv_double_bytes(double x) {
    bin_test::Bytes b(8);
    std::memcpy(b.data(), &x, 8);
    return b;
}

TEST(Mpv, RoundingOnRegimeR) {
    const Mpv::t r = mpv_regime_r();
    struct rounding_case {
        std::string what;
        double got;
        double expected;
    };
    // Around 10.0 the tick changes from 0.01 to 0.02. So 10.011 lies between 10.0 and 10.02, the
    // midpoint 10.01 rounds up, and 9.999 still uses the 0.01 tick and lands on the barrier.
    // Negative prices use the lowest step's tick, and up means toward plus infinity: -0.0013
    // becomes -0.001. In the _agg forms Buy keeps the named direction and Sell reverses it.
    const std::vector<rounding_case> cases = {
        {"round_up 10.011", Mpv::round_up(r, 10.011), 10.02},
        {"round_down 10.011", Mpv::round_down(r, 10.011), 10.0},
        {"round_nearest 10.011", Mpv::round_nearest(r, 10.011), 10.02},
        {"round_nearest tie 10.01", Mpv::round_nearest(r, 10.01), 10.02},
        {"round_up 9.999 below a barrier", Mpv::round_up(r, 9.999), 10.0},
        {"round_up on the barrier", Mpv::round_up(r, 10.0), 10.0},
        {"round_up on grid", Mpv::round_up(r, 0.3), 0.3},
        {"round_down on grid", Mpv::round_down(r, 0.3), 0.3},
        {"round_up negative", Mpv::round_up(r, -0.0013), -0.001},
        {"round_down negative", Mpv::round_down(r, -0.0013), -0.002},
        {"penny_up_agg Buy", Mpv::penny_up_agg(r, Buy, 10.02), 10.04},
        {"penny_up_agg Sell", Mpv::penny_up_agg(r, Sell, 10.02), 10.0},
        {"penny_down_agg Buy", Mpv::penny_down_agg(r, Buy, 10.02), 10.0},
        {"penny_down_agg Sell", Mpv::penny_down_agg(r, Sell, 10.02), 10.04},
        {"round_up_agg Buy", Mpv::round_up_agg(r, Buy, 10.011), 10.02},
        {"round_up_agg Sell", Mpv::round_up_agg(r, Sell, 10.011), 10.0},
        {"round_down_agg Buy", Mpv::round_down_agg(r, Buy, 10.011), 10.0},
        {"round_down_agg Sell", Mpv::round_down_agg(r, Sell, 10.011), 10.02},
        {"current_mpv on a barrier", Mpv::current_mpv(r, 200.0), 0.2},
        {"current_mpv below it", Mpv::current_mpv(r, 199.9999999), 0.1},
        {"current_mpv top", Mpv::current_mpv(r, 1e6), 5.0},
        {"round_up top step", Mpv::round_up(r, 5001.0), 5005.0},
        {"canonicalize", Mpv::canonicalize(1.23456789), 1.2345679},
        {"canonicalize 0.1", Mpv::canonicalize(0.1), 0.1},
    };
    for (const rounding_case& c : cases) {
        // Equality is exact, with no tolerance: a result must be the very double its decimal
        // literal gives, so leftover arithmetic error in the last bit fails the case.
        EXPECT_EQ(c.got, c.expected) << c.what;
    }
}

TEST(Mpv, CreateErrors) {
    struct create_case {
        std::vector<Mpv::Unrounded_barrier::t> steps;
        std::string raised;
    };
    // The cases fix which check wins. 1.005 is 100.5 ticks of 0.01, so the regimes don't meet
    // there, and that mismatch is reported even when a duplicate barrier is also present. A tick
    // of 0.00000004 is 0.4 of a grid unit, rounds to zero and is refused as not positive. With
    // both a negative barrier and a zero tick, the tick is reported.
    const std::vector<create_case> cases = {
        {{}, "Empty MPV regime"},
        {{{1.0, 0.01}}, "No zero MPV provided"},
        {{{0.0, 0.01}, {1.005, 0.05}}, "MPV regimes don't match up"},
        {{{0.0, 0.01}, {1.0, 0.01}, {1.0, 0.02}}, "MPV barrier 1.000000 appears twice"},
        {{{0.0, 0.01}, {1.0, 0.01}, {1.0, 0.02}, {1.005, 0.05}}, "MPV regimes don't match up"},
        {{{-1.0, 0.01}}, "Mpv.Rounded_barrier: barrier must be positive or zero"},
        {{{0.0, 0.00000004}}, "Mpv.Rounded_barrier: mpv must be positive"},
        {{{-1.0, 0.0}}, "Mpv.Rounded_barrier: mpv must be positive"},
    };
    for (const create_case& c : cases) {
        EXPECT_EQ(mpv_raised([&] { Mpv::create(c.steps); }), c.raised) << c.raised;
    }
    // The list comes back highest barrier first, the reverse of the order given to create.
    EXPECT_EQ(Mpv::to_list(Mpv::create({{0.0, 0.01}, {1.0, 0.05}})),
              (std::vector<Mpv::Unrounded_barrier::t>{{1.0, 0.05}, {0.0, 0.01}}));
    EXPECT_EQ(mpv_raised([] { Mpv::uniform(0.0); }), "Mpv.Rounded_barrier: mpv must be positive");
    // The product would be the whole number 1.0, yet the call is refused: the check is on the
    // arguments, and 0.5 is not whole.
    EXPECT_EQ(mpv_raised([] { Mpv::Rfloat::mul(0.5, 2.0); }),
              "Mpv.Rfloat.( * ) requires a round argument");
}

TEST(Mpv, Goldens) {
    const Mpv::t two = Mpv::create({{0.0, 0.0001}, {1.0, 0.01}});
    EXPECT_EQ(plinth::test::mach(Mpv::sexp_of_t(two)),
              "(((barrier 1.0000000)(mpv 0.0100000))((barrier 0.0000000)(mpv 0.0001000)))");
    const bin_test::Bytes two_bytes = {0x02, 0x00, 0x00, 0x00, 0x00, 0xD0, 0x12, 0x63, 0x41,
                                       0x00, 0x00, 0x00, 0x00, 0x00, 0x6A, 0xF8, 0x40, 0x00,
                                       0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                                       0x00, 0x00, 0x00, 0x40, 0x8F, 0x40};
    // Written through the stable form and read through the plain one, so the two must share a
    // single byte layout.
    EXPECT_EQ(bin_test::dump<Mpv::Stable::V1::Bin_io>(two), two_bytes);
    EXPECT_EQ(bin_test::load<Mpv::Bin_io>(two_bytes), two);

    const Mpv::t r = mpv_regime_r();
    // The leading byte is the number of steps, here eleven; the doubles follow it.
    bin_test::Bytes r_bytes = {0x0B};
    // The same regime as scaled counts, highest barrier first, barrier before tick: 0.25 with tick
    // 0.005 becomes 2.5e6 and 5e4.
    const double steps[][2] = {{5e10, 5e7}, {2e10, 2e7},  {1e10, 1e7}, {5e9, 5e6},
                               {2e9, 2e6},  {1e9, 1e6},   {2e8, 5e5},  {1e8, 2e5},
                               {5e6, 1e5},  {2.5e6, 5e4}, {0.0, 1e4}};
    for (const auto& s : steps) {
        for (double x : s) {
            const bin_test::Bytes b = mpv_double_bytes(x);
            r_bytes.insert(r_bytes.end(), b.begin(), b.end());
        }
    }
    // One count byte plus 11 steps of two 8-byte doubles gives 1 + 176 = 177. A mismatch stops the
    // test here, before the dump is compared with a wrongly built expectation.
    ASSERT_EQ(r_bytes.size(), 177u);
    EXPECT_EQ(bin_test::dump<Mpv::Bin_io>(r), r_bytes);
    EXPECT_EQ(bin_test::load<Mpv::Bin_io>(r_bytes), r);
    const std::string r_text = plinth::test::mach(Mpv::sexp_of_t(r));
    // The first 40 characters are exactly the top step; the round trip below covers the rest of
    // the text.
    EXPECT_EQ(r_text.substr(0, 40), "(((barrier 5000.0000000)(mpv 5.0000000))");
    EXPECT_EQ(Mpv::t_of_sexp(parenlib::Sexp::of_string(r_text)), r);
    EXPECT_EQ(plinth::test::mach(Mpv::sexp_of_t(Mpv::uniform(0.01))),
              "(((barrier 0.0000000)(mpv 0.0100000)))");
}

// Both stable readers check and sort: an unsorted regime is read sorted, an empty or
// inconsistent one is refused with `create`'s message.
TEST(Mpv, ReadersCheckAndSort) {
    const std::string unsorted =
        "(((barrier 0.0000000)(mpv 0.0001000))((barrier 1.0000000)(mpv 0.0100000)))";
    const Mpv::t sorted = Mpv::create({{0.0, 0.0001}, {1.0, 0.01}});
    EXPECT_EQ(Mpv::t_of_sexp(parenlib::Sexp::of_string(unsorted)), sorted);
    EXPECT_EQ(Mpv::Stable::V1::t_of_sexp(parenlib::Sexp::of_string(unsorted)), sorted);
    EXPECT_EQ(mpv_raised([] { Mpv::Stable::V1::t_of_sexp(parenlib::Sexp::of_string("()")); }),
              "Empty MPV regime");
    EXPECT_EQ(
        mpv_raised([] { Mpv::t_of_sexp(parenlib::Sexp::of_string("(((barrier 0)(mpv 0)))")); }),
        "Mpv.Rounded_barrier: mpv must be positive");

    // Builds wire bytes from values that are already scaled, in the order given, so a test can
    // encode regimes that create would refuse. The count is written as a single byte, which suits
    // the very short lists used here.
    auto bytes_of = [](std::vector<std::vector<double>> steps) {
        bin_test::Bytes b = {static_cast<uint8_t>(steps.size())};
        for (const auto& s : steps) {
            for (double x : s) {
                const bin_test::Bytes d = mpv_double_bytes(x);
                b.insert(b.end(), d.begin(), d.end());
            }
        }
        return b;
    };
    EXPECT_EQ(bin_test::load<Mpv::Bin_io>(bytes_of({{0.0, 1e3}, {1e7, 1e5}})), sorted);
    // A barrier of -0.0 must read as plain zero. The texts are compared because -0.0 == 0.0 holds
    // for doubles, so an equality check on the values could miss a surviving minus sign.
    const Mpv::t negative_zero = bin_test::load<Mpv::Bin_io>(bytes_of({{-0.0, 1e3}, {1e7, 1e5}}));
    EXPECT_EQ(plinth::test::mach(Mpv::sexp_of_t(negative_zero)),
              plinth::test::mach(Mpv::sexp_of_t(sorted)));
    struct bytes_case {
        std::vector<std::vector<double>> steps;
        std::string raised;
    };
    // Values here are grid counts: 1.005e7 is 100.5 ticks of 1e5, so the steps don't meet. A tick
    // of 0.5 fails for not being whole, while -1e5 is whole and fails only the sign check.
    const std::vector<bytes_case> cases = {
        {{}, "Empty MPV regime"},
        {{{1e7, 1e5}}, "No zero MPV provided"},
        {{{0.0, 1e5}, {1.005e7, 5e5}}, "MPV regimes don't match up"},
        {{{0.0, 0.5}}, "Mpv.Rfloat: not a whole count of the grid"},
        {{{0.0, -1e5}}, "Mpv.Rounded_barrier: mpv must be positive"},
    };
    for (const bytes_case& c : cases) {
        EXPECT_EQ(mpv_raised([&] { bin_test::load<Mpv::Bin_io>(bytes_of(c.steps)); }), c.raised)
            << c.raised;
    }
}

TEST(Mpv, Compare) {
    const Mpv::t a = Mpv::uniform(0.01);
    const Mpv::t b = Mpv::create({{0.0, 0.01}, {1.0, 0.05}});
    EXPECT_EQ(Mpv::compare(a, a), 0);
    EXPECT_LT(Mpv::compare(a, b), 0);
    EXPECT_GT(Mpv::compare(b, a), 0);
    // The empty regime is made by default construction, since create refuses an empty list; it
    // orders before a regime with a step.
    EXPECT_LT(Mpv::compare({}, a), 0);
    // With the barriers equal, the smaller tick orders first.
    EXPECT_LT(Mpv::compare(a, Mpv::uniform(0.02)), 0);
}

// A scaled value must be a whole count of the grid; infinities have no fractional part.
TEST(Mpv, RfloatInvariant) {
    const double inf = std::numeric_limits<double>::infinity();
    struct row {
        double value;
        std::string raised;
    };
    // There is no tolerance: 1e-300 is refused although it is almost zero. NaN is refused too,
    // while negative whole values and -0.0 pass.
    const std::vector<row> rows = {
        {0.0, "no exception"},
        {-0.0, "no exception"},
        {1e7, "no exception"},
        {-3.0, "no exception"},
        {inf, "no exception"},
        {1.5, "mpv"},
        {-0.25, "mpv"},
        {1e-300, "mpv"},
        {std::numeric_limits<double>::quiet_NaN(), "mpv"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.value);
        EXPECT_EQ(plinth::test::raised<parenlib::Assert_failure>(
                      [&] { Mpv::Rfloat::invariant(r.value); }),
                  r.raised);
    }
    // These decimals have no exact binary form apart from 5000.0, so of_float has to land on a
    // whole count after scaling; 10.02, for example, becomes 100200000.
    for (const double price : {0.0001, 10.02, 5000.0, -0.0013}) {
        EXPECT_EQ(plinth::test::raised<parenlib::Assert_failure>(
                      [&] { Mpv::Rfloat::invariant(Mpv::Rfloat::of_float(price)); }),
                  "no exception")
            << price;
    }
}

// The frozen step is the step: its record text and two 8-byte doubles, read with the checks.
TEST(Mpv, RoundedBarrierStableForm) {
    namespace V1 = Mpv::Rounded_barrier::Stable::V1;
    const V1::t step = Mpv::Rounded_barrier::round({1.0, 0.01});
    EXPECT_EQ(plinth::test::mach(V1::sexp_of_t(step)), "((barrier 1.0000000)(mpv 0.0100000))");
    EXPECT_EQ(V1::t_of_sexp(V1::sexp_of_t(step)), step);
    EXPECT_EQ(V1::compare(step, step), 0);
    // A lone step has no count byte in front: just the scaled barrier 1e7, then the scaled tick
    // 1e5.
    bin_test::Bytes bytes = mpv_double_bytes(1e7);
    const bin_test::Bytes mpv = mpv_double_bytes(1e5);
    bytes.insert(bytes.end(), mpv.begin(), mpv.end());
    EXPECT_EQ(bin_test::dump<V1::Bin_io>(step), bytes);
    EXPECT_EQ(bin_test::load<V1::Bin_io>(bytes), step);
    EXPECT_EQ(
        mpv_raised([] { V1::t_of_sexp(parenlib::Sexp::of_string("((barrier 1.0)(mpv 0.0))")); }),
        "Mpv.Rounded_barrier: mpv must be positive");
}

// Steps order by barrier, then by tick size; their sets and maps keep that order.
TEST(Mpv, RoundedBarrierComparison) {
    namespace RB = Mpv::Rounded_barrier;
    using C = RB::Comparable;
    const auto step = [](double barrier, double mpv) { return RB::round({barrier, mpv}); };
    // Reduces a comparison result to -1, 0 or 1, so the checks depend on its sign and not its
    // size.
    const auto sign = [](int c) { return (c > 0) - (c < 0); };
    struct row {
        RB::t a, b;
        int order;
    };
    // The barrier decides first: 2.0 with tick 0.01 is above 1.0 with tick 0.05 despite the
    // smaller tick. The tick matters only when barriers are equal, as in the first row.
    const std::vector<row> rows = {
        {step(1.0, 0.01), step(1.0, 0.05), -1},
        {step(2.0, 0.01), step(1.0, 0.05), 1},
        {step(0.0, 0.05), step(0.25, 0.001), -1},
        {step(0.5, 0.01), step(0.5, 0.01), 0},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(plinth::test::mach(RB::sexp_of_t(r.a)) + " " +
                     plinth::test::mach(RB::sexp_of_t(r.b)));
        EXPECT_EQ(sign(C::compare(r.a, r.b)), r.order);
        EXPECT_EQ(sign(C::comparator().compare(r.a, r.b)), r.order);
        EXPECT_EQ(C::equal(r.a, r.b), r.order == 0);
        EXPECT_EQ(C::lt(r.a, r.b), r.order < 0);
        EXPECT_EQ(C::gt(r.a, r.b), r.order > 0);
        // On a tie both steps are equal, so it makes no difference which one min or max returns.
        EXPECT_EQ(C::min(r.a, r.b), r.order <= 0 ? r.a : r.b);
        EXPECT_EQ(C::max(r.a, r.b), r.order <= 0 ? r.b : r.a);
        EXPECT_EQ(sign(C::ascending(r.a, r.b)), r.order);
        EXPECT_EQ(sign(C::descending(r.a, r.b)), -r.order);
    }
    // The value comes first, then the low and high bounds. Barrier 1.0 with tick 0.05 lies above
    // the low bound on tick size alone; barrier 0.5 falls below it.
    EXPECT_TRUE(C::between(step(1.0, 0.05), step(1.0, 0.01), step(2.0, 0.01)));
    EXPECT_FALSE(C::between(step(0.5, 0.05), step(1.0, 0.01), step(2.0, 0.01)));

    // Given out of order, so the sorted text shows that the set does the ordering. Two steps share
    // barrier 1.0 and both stay, because their ticks differ.
    const auto set =
        C::Set::of_list(std::vector<RB::t>{step(1.0, 0.05), step(0.0, 0.01), step(1.0, 0.01)});
    EXPECT_EQ(plinth::test::mach(C::Set::sexp_of_t(set)),
              "(((barrier 0.0000000)(mpv 0.0100000))((barrier 1.0000000)(mpv 0.0100000))"
              "((barrier 1.0000000)(mpv 0.0500000)))");
    using alist = std::vector<std::pair<RB::t, int64_t>>;
    EXPECT_EQ(plinth::test::raised([&] {
                  // The keys are equal while the values 1 and 2 differ, so the key alone makes a
                  // duplicate, and the message carries that key's text.
                  C::Map::of_alist_exn(alist{{step(0.5, 0.01), 1}, {step(0.5, 0.01), 2}});
              }),
              "(\"Map.of_alist_exn: duplicate key\"((barrier 0.5000000)(mpv 0.0100000)))");
    // Read as a step is read: checked.
    EXPECT_EQ(plinth::test::raised<parenlib::Invalid_argument>(
                  [] { C::Set::t_of_sexp(parenlib::Sexp::of_string("(((barrier 1)(mpv 0)))")); }),
              "Mpv.Rounded_barrier: mpv must be positive");
}

}  // namespace
