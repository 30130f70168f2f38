/*
 * Drives the checker that judges each incoming tick as Use, Skip or Flush against configurable
 * limits, and checks both its answers and its saved forms. Answers depend on earlier ticks,
 * because the checker remembers the last sane tick, the last sane trade tick and a count of
 * skipped ones, so the order of calls within a test matters. Fixtures pin the time zone and stamp
 * ticks at one fixed moment, leaving price, size and trade flag to vary. Scenario tests feed lists
 * of steps through one checker and compare answer letters and, for a flush, the reason text.
 */
#include "domain/feed/tick_sanity_checker.hpp"

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/plinth/lib/core/test/bin_test_util.hpp"
#include "base/plinth/lib/core/test/test_util.hpp"
#include "base/plinth/lib/time/date.hpp"
#include "base/plinth/lib/time/zone.hpp"
#include "base/sexp/core/printer.hpp"
#include "base/sexp/core/reader.hpp"
#include "base/sexp/core/test/conv_test_util.hpp"
#include "domain/feed/tick_sanity_checker_bin.hpp"

namespace {

namespace Ts = tolvar::Tick_sanity;
namespace Cfg = tolvar::Tick_sanity::Config;
namespace Tick = tolvar::Tick;
using opt = std::optional<double>;

// `TZ` set for the object's life (staleness reads the local time of day).
class checker_scoped_tz {
public:
    // The old value is copied into a string before setenv runs, as the pointer from getenv may not
    // outlive that call. Changing the variable is not enough: tzset updates the C library and the
    // refresh renews the machine zone held by plinth, so both must follow.
    explicit checker_scoped_tz(const char* zone) {
        if (const char* old = std::getenv("TZ")) {
            old_ = old;
        }
        setenv("TZ", zone, 1);
        tzset();
        plinth::Zone::machine_zone({.refresh = true});
    }
    ~checker_scoped_tz() {
        // An unset variable is restored by unsetting it, which differs from setting it to an empty
        // string. The two refresh calls are repeated so that later tests do not keep New York
        // time.
        old_ ? setenv("TZ", old_->c_str(), 1) : unsetenv("TZ");
        tzset();
        plinth::Zone::machine_zone({.refresh = true});
    }
    // A copy would restore the environment a second time, possibly while the first object still
    // relies on its own zone.
    checker_scoped_tz(const checker_scoped_tz&) = delete;
    checker_scoped_tz& operator=(const checker_scoped_tz&) = delete;

private:
    // Empty when TZ was not set before construction.
    std::optional<std::string> old_;
};

class TickSanityChecker : public ::testing::Test {
protected:
    // Must be declared before stamp_: members are initialised in declaration order, and stamp_ is
    // computed from a local date and time, so the zone has to be in place first.
    checker_scoped_tz tz_{"America/New_York"};
    plinth::Time::t stamp_ = plinth::Time::of_local_date_ofday(
        plinth::Date::of_string("2026-03-02"), plinth::Ofday::create({.hours = 10, .seconds = 5}));

    // Stamped at `stamp_` with a trade time of its local time of day (staleness 0).
    Tick::t tick(opt bid, opt ask, opt last, bool trade = true, int64_t lsize = 100) const {
        // Starts from a null tick, so a price passed as nullopt is absent in the result. The trade
        // time is derived from stamp_ itself, which keeps the trade lag at 0 unless a test
        // overrides one of the two.
        return Tick::update(
            Tick::null(tolvar::Symbol::Reuters::of_string("IBM.N"), {.time = stamp_}),
            {.bid = bid,
             .ask = ask,
             .last = last,
             .lsize = lsize,
             .is_trade = trade,
             .trade_time = plinth::Time::to_local_ofday(stamp_)});
    }
};

// 'U', 'S' or 'F'.
char checker_kind(const Ts::Prescription::t& p) {
    // Indexes by the variant's position, so the letters must stay in the order in which Use, Skip
    // and Flush are declared.
    return "USF"[p.index()];
}
std::string checker_reason(const Ts::Prescription::t& p) {
    // A flush with an empty reason and an answer that is no flush both give "", so tests that care
    // about the difference also look at the kind.
    const auto* f = std::get_if<Ts::Prescription::Flush>(&p);
    return f ? f->reason : "";
}
// A reason text with "@" standing for a blank and the tick's machine form.
std::string checker_expand(const char* reason, const Tick::t& x) {
    // Lets a step table written as constants name a reason that includes the tick, whose text is
    // known just once the tick is built.
    std::string out;
    for (const char* c = reason; *c; ++c) {
        out += *c == '@' ? " " + Tick::to_string(x) : std::string(1, *c);
    }
    return out;
}

Ts::t checker_create(const Cfg::t& c) {
    // Meant for configurations that must be accepted; the test of refused ones calls Ts::create
    // directly.
    auto r = Ts::create(c);
    EXPECT_TRUE(r.is_ok());
    return r.ok_value();
}

// The scenario configuration.
Cfg::t checker_config_c() {
    // Base of the other scenario configurations, which override single limits. Scenario ticks
    // share one stamp and have no trade lag, so the two time limits here do not fire, and the
    // answers come from the price, size and missing-value rules.
    return {.max_cross = 0.02,
            .trade_price_test = Cfg::Trade_price_test::both(0.03, 0.04),
            .on_bid_ask_none = Cfg::On_bid_ask_none::t::flush,
            .on_last_none = Cfg::On_last_none::t::flush,
            .on_lsize_zero = Cfg::On_lsize_zero::t::as_normal,
            .flush_max_trade_lag = 2.0,
            .flush_max_bid_or_offer_move_pct = 0.05,
            .flush_max_time_since_sane_tick = 5.0,
            .flush_max_last_outside_market = 0.1,
            .flush_max_skipped_ticks = 3};
}

TEST(TickSanityCheckerSimilarity, Table) {
    struct row {
        double fraction, a, b;
        bool similar;
    };
    // The tolerance is relative: at 1e10 a fraction of 0.001 allows 1e7, so a difference of 1e5 is
    // similar and 1e8 is not. Zero is similar to zero alone, even with a fraction of 2, opposite
    // signs at 0.01 are not similar, and NaN is similar to nothing it is compared with here.
    const row rows[] = {
        {2.0, 0.0, 0.0, true},
        {2.0, 0.0, 1.0, false},
        {2.0, 1.0, 0.0, false},
        {0.001, 1.0, 1.0, true},
        {0.001, 100.0, 100.000000000001, true},
        {0.001, 1e10, 1e10 + 1e5, true},
        {0.001, 1e10, 1e10 + 1e8, false},
        {0.01, -100.0, -101.0, true},
        {0.01, -1.0, 1.0, false},
        {2.0, std::nan(""), 1.0, false},
    };
    for (const row& r : rows) {
        EXPECT_EQ(Ts::detail::are_similar(r.fraction, r.a, r.b), r.similar)
            << r.fraction << " " << r.a << " " << r.b;
    }
}

TEST(TickSanityCheckerCreate, RefusesAnInvalidConfiguration) {
    Cfg::t c = Cfg::always_succeeds;
    // The bound is exclusive: 10000 itself is refused. In contrast, the message for max_cross
    // below uses ">", so a value equal to 1 is not what it complains about.
    c.flush_max_skipped_ticks = 10000;
    const auto r = Ts::create(c);
    ASSERT_FALSE(r.is_ok());
    EXPECT_EQ(plinth::Error::to_string_hum(r.error_value()),
              "validation failed - flush_max_skipped_ticks.some: value 10000 >= bound 10000");
    // The bad skip limit is still in place, so this checks that both failures are gathered into
    // one message and not just the first.
    c.max_cross = 2.0;
    EXPECT_EQ(plinth::Error::to_string_hum(Ts::create(c).error_value()),
              "validation failed - flush_max_skipped_ticks.some: value 10000 >= bound 10000, "
              "max_cross.some: value 2 > bound 1");

    // A new checker has no reference tick, so limits on movement or elapsed time have nothing to
    // compare with until a tick has been used.
    const Ts::t fresh = checker_create(Cfg::always_succeeds);
    EXPECT_FALSE(fresh.most_recent_sane_tick);
    EXPECT_FALSE(fresh.most_recent_sane_trade_tick);
    EXPECT_EQ(fresh.ticks_skipped, 0);
}

TEST_F(TickSanityChecker, SingleTicks) {
    // Has no prices but is marked halted, which gets a flush with its own reason instead of the
    // answer for a missing side.
    const Tick::t null_halted =
        Tick::update(Tick::null(tolvar::Symbol::Reuters::of_string("IBM.N"), {.time = stamp_}),
                     {.abstract_fields = tolvar::Tick_abstract_fields::create({.halted = true})});
    struct row {
        Tick::t x;
        const char* answer;
    };
    // A price of zero counts as insane, not just a negative one, and an insane bid wins over a
    // missing ask. Allowing negative prices lifts the check for bid, ask and last, as the two "U"
    // rows show.
    const row rows[] = {
        {tick(0.00, 0.01, 0.01), "F bid or ask insane"},
        {tick(0.01, 0.00, 0.01), "F bid or ask insane"},
        {tick(0.01, 0.02, 0.00), "F last is insane"},
        {tick(-1.0, opt(), 0.01), "F bid or ask insane"},
        {tick(std::nan(""), 0.02, 0.01), "F bid or ask insane"},
        {Tick::update(tick(0.00, 0.01, 0.01), {.allow_negative_prices = true}), "U"},
        {Tick::update(tick(0.01, 0.02, -5.0), {.allow_negative_prices = true}), "U"},
        {Tick::update(tick(0.01, 0.02, 0.01), {.prev_close = 0.0}), "F prev close is insane"},
        {null_halted, "F probably null, halted"},
        // A missing side alone only skips under `always_succeeds`.
        {tick(opt(), 0.02, opt()), "S"},
    };
    for (const row& r : rows) {
        // A new checker per row keeps one row's tick from becoming the reference for the next.
        Ts::t c = checker_create(Cfg::always_succeeds);
        const Ts::Prescription::t p = Ts::add_tick(r.x, c);
        const std::string got = std::string(1, checker_kind(p)) +
                                (checker_reason(p).empty() ? "" : " ") + checker_reason(p);
        EXPECT_EQ(got, r.answer) << Tick::to_string(r.x);
    }
}

TEST_F(TickSanityChecker, TradeLagIsStrictAndNeedsAStamp) {
    Cfg::t c = Cfg::always_succeeds;
    c.flush_max_trade_lag = 2.0;
    // An epoch time stands for a tick without a stamp, so no lag can be computed. For a trade that
    // is a flush; with is_trade off, the same tick passes because the limit concerns trades.
    const Tick::t unstamped = Tick::update(tick(1.0, 1.0, 1.0), {.time = plinth::Time::epoch});
    Ts::t k = checker_create(c);
    EXPECT_EQ(checker_reason(Ts::add_tick(unstamped, k)),
              "flush_max_trade_lag exceeded (or cannot be computed) " + Tick::to_string(unstamped));
    EXPECT_EQ(checker_kind(Ts::add_tick(Tick::update(unstamped, {.is_trade = false}), k)), 'U');

    const plinth::Ofday::t local = plinth::Time::to_local_ofday(stamp_);
    struct row {
        double behind;
        char answer;
    };
    // The trade time is set this many seconds before the stamp. A lag equal to the 2.0 limit
    // already flushes, 1.999 passes, and a trade time ahead of the stamp, here by 10 seconds, is
    // accepted.
    const row rows[] = {{2.0, 'F'}, {1.999, 'U'}, {-10.0, 'U'}, {0.0, 'U'}};
    for (const row& r : rows) {
        const Tick::t x = Tick::update(tick(1.0, 1.0, 1.0), {.trade_time = local - r.behind});
        EXPECT_EQ(checker_kind(Ts::add_tick(x, k)), r.answer) << r.behind;
    }
}

// A time with no calendar reading cannot be written in calendar form; a reason that shows
// the tick shows that time as the failure to write it. These raised "Time.to_date_ofday".
TEST_F(TickSanityChecker, TimesWithoutACalendarReading) {
    Cfg::t c = Cfg::always_succeeds;
    // Both limits produce reasons that contain the tick, which forces the unprintable time to be
    // written. Lag is kept in a separate configuration because there the time is needed for a
    // calculation, not just for display.
    c.flush_max_last_outside_market = 0.1;
    c.flush_max_bid_or_offer_move_pct = 0.01;
    Cfg::t lag = Cfg::always_succeeds;
    lag.flush_max_trade_lag = 2.0;
    // The exact text of the time field for an epoch tick, used below as the piece to cut out.
    const std::string epoch_pair = parenlib::Sexp::to_string_mach(parenlib::Sexp::list(
        {parenlib::Sexp::atom("time"), plinth::Time::sexp_of_t(plinth::Time::epoch)}));
    const double inf = std::numeric_limits<double>::infinity();
    for (const double time : {std::nan(""), inf, -inf, 1e17, 1e300, -1e300}) {
        SCOPED_TRACE(time);
        const auto at = [&](const Tick::t& x) { return Tick::update(x, {.time = time}); };
        // Builds the expected text by printing the tick with a printable epoch time and swapping
        // that one field for the failure text. If the field were not found, replace would throw
        // std::out_of_range and the test would fail.
        const auto shown = [&](const Tick::t& x) {
            std::string text = Tick::to_string(Tick::update(x, {.time = plinth::Time::epoch}));
            return text.replace(
                text.find(epoch_pair), epoch_pair.size(),
                "(time(\"failure building sexp\"(Invalid_argument Time.to_date_ofday)))");
        };
        // The last price is 10 above a 100/100 market, far past the 0.1 limit.
        const Tick::t outside = at(tick(100.0, 100.0, 110.0, false));
        // The market and last price agree, so the outside-market limit is satisfied and the 10%
        // jump from 100 is what flushes it.
        const Tick::t moved = at(tick(110.0, 110.0, 110.0, false));
        Ts::t k = checker_create(c);
        EXPECT_EQ(checker_reason(Ts::add_tick(outside, k)),
                  "not within flush_max_last_outside_market " + shown(outside));
        // Supplies the reference quote at 100 that the next tick's move is measured from.
        EXPECT_EQ(checker_kind(Ts::add_tick(tick(100.0, 100.0, 100.0, false), k)), 'U');
        EXPECT_EQ(checker_reason(Ts::add_tick(moved, k)),
                  "not within flush_max_bid_or_offer_move_pct " + shown(moved));
        // The odd time does no harm when no limit needs it and no reason has to print it.
        EXPECT_EQ(checker_kind(Ts::add_tick(at(tick(100.0, 100.0, 100.0, false)), k)), 'U');

        // Under a trade-lag limit a trade tick's staleness needs the local time of day: the
        // conversion's error passes, and the checker stays as it was.
        Ts::t t = checker_create(lag);
        // Leaves a sane trade tick in the checker, whose survival after the exception is checked
        // at the end.
        EXPECT_EQ(checker_kind(Ts::add_tick(tick(1.0, 1.0, 1.0), t)), 'U');
        EXPECT_EQ(plinth::test::raised([&] { Ts::add_tick(at(tick(1.0, 1.0, 1.0)), t); }),
                  "(Invalid_argument Time.to_date_ofday)");
        EXPECT_TRUE(t.most_recent_sane_trade_tick);
    }
}

TEST_F(TickSanityChecker, NegativePricesUnderAMoveLimit) {
    Cfg::t c = Cfg::always_succeeds;
    c.flush_max_bid_or_offer_move_pct = 0.01;
    Ts::t k = checker_create(c);
    // The prices are positive, so it is the permission for negative ones, combined with a
    // percentage move limit, that causes the flush.
    const Tick::t x = Tick::update(tick(1.0, 1.0, 1.0), {.allow_negative_prices = true});
    EXPECT_EQ(checker_reason(Ts::add_tick(x, k)),
              "can have negative prices but flush_max_bid_or_offer_move_pct is Some");
}

TEST_F(TickSanityChecker, SkipLimit) {
    Cfg::t c = Cfg::always_succeeds;
    c.max_cross = 0.0;
    c.flush_max_skipped_ticks = 3;
    Ts::t k = checker_create(c);
    const Tick::t good = tick(1.0, 1.1, 1.0);
    // The bid is 0.1 above the ask, over the cross limit of 0.
    const Tick::t crossed = tick(1.2, 1.1, 1.1);
    EXPECT_EQ(checker_kind(Ts::add_tick(good, k)), 'U');
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(checker_kind(Ts::add_tick(crossed, k)), 'S');
    }
    // A used tick clears the count. Without that, the four skips below would start from 3, and the
    // flush would come early.
    EXPECT_EQ(checker_kind(Ts::add_tick(good, k)), 'U');
    // Four skips pass although the limit is 3: the count is compared when a tick arrives, so the
    // flush comes on the fifth, when 4 already exceeds 3.
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(checker_kind(Ts::add_tick(crossed, k)), 'S') << i;
    }
    EXPECT_EQ(k.ticks_skipped, 4);
    EXPECT_EQ(checker_reason(Ts::add_tick(crossed, k)), "reached max skipped ticks");
    // The flush also resets the checker: the count returns to 0 and the reference tick is dropped,
    // so the next tick is judged as if it were the first.
    EXPECT_EQ(k.ticks_skipped, 0);
    EXPECT_FALSE(k.most_recent_sane_tick);
}

TEST_F(TickSanityChecker, TimeSinceSaneTick) {
    Cfg::t c = Cfg::always_succeeds;
    c.flush_max_time_since_sane_tick = 5.0;
    Ts::t k = checker_create(c);
    const Tick::t x = tick(1.0, 1.0, 1.0);
    const auto later = [&](double s) {
        return Tick::update(x, {.time = plinth::Time::add(stamp_, s)});
    };
    EXPECT_EQ(checker_kind(Ts::add_tick(x, k)), 'U');
    // An elapsed time equal to the 5 second limit is still accepted.
    EXPECT_EQ(checker_kind(Ts::add_tick(later(5.0), k)), 'U');
    // Going back in time passes and moves the reference to -3, so the next tick, at +5, is 8
    // seconds later and flushes. The same stamp passed earlier, when the reference was 0.
    EXPECT_EQ(checker_kind(Ts::add_tick(later(-3.0), k)), 'U');
    EXPECT_EQ(checker_reason(Ts::add_tick(later(5.0), k)),
              "not within flush_max_time_since_sane_tick");
}

// One tick of a scenario and its answer: 'U', 'S', or 'F' with the reason ("@" for the tick).
struct checker_step {
    opt bid, ask, last;
    bool trade;
    int64_t lsize;
    // The reason is read just for 'F', so tables may carry any text beside the other letters.
    char answer;
    const char* reason;
};

// Adds two ways to run a list of steps: on a checker owned by the caller, which keeps its state
// between runs, or on a new one made from a configuration. Rows are reported counting from 1, to
// match the tables.
class TickSanityScenario : public TickSanityChecker {
protected:
    // Feeds the steps to `k` in order; the answers as 'U'/'S'/'F' letters.
    void run(Ts::t& k, const std::vector<checker_step>& steps, const char* label) const {
        for (std::size_t i = 0; i < steps.size(); ++i) {
            const checker_step& s = steps[i];
            const Tick::t x = tick(s.bid, s.ask, s.last, s.trade, s.lsize);
            const Ts::Prescription::t p = Ts::add_tick(x, k);
            EXPECT_EQ(checker_kind(p), s.answer) << label << " row " << i + 1;
            if (s.answer == 'F') {
                EXPECT_EQ(checker_reason(p), checker_expand(s.reason, x))
                    << label << " row " << i + 1;
            }
        }
    }
    void run(const Cfg::t& c, const std::vector<checker_step>& steps, const char* label) const {
        Ts::t k = checker_create(c);
        run(k, steps, label);
    }
};

constexpr const char* outside = "not within flush_max_last_outside_market@";
constexpr const char* moved = "not within flush_max_bid_or_offer_move_pct@";

TEST_F(TickSanityScenario, CrossLimit) {
    // Normal quotes alternate with locked or crossed ones, so each suspicious quote follows a sane
    // one. Bid minus ask grows from 0 to 0.03 against a limit of 0.02.
    const double pairs[][2] = {{100.00, 100.01}, {100.01, 100.01}, {100.00, 100.01},
                               {100.01, 100.00}, {100.00, 100.01}, {100.02, 100.00},
                               {100.00, 100.01}, {100.03, 100.00}};
    std::vector<checker_step> steps;
    for (const auto& p : pairs) {
        steps.push_back({p[0], p[1], 100.01, false, 100, 'U', ""});
    }
    // Crossing by 0.03 is the sole step over the limit; the others were filled in as 'U' above.
    steps.back().answer = 'S';
    Ts::t k = checker_create(checker_config_c());
    run(k, steps, "first pass");
    // The second pass goes on with the same checker, showing that the skipped tick at the end of
    // the first did not disturb what follows.
    run(k, steps, "second pass");
}

TEST_F(TickSanityScenario, TradePriceTests) {
    struct row {
        double bid, ask;
        double last[3];
        bool trade[3];
        char answer[3];
    };
    constexpr bool Y = true, N = false;
    // Columns: Both 0.03/0.04, trade-to-trade 0.03, trade-through 0.04.
    const row rows[] = {
        {100.00, 100.10, {100.00, 100.00, 100.00}, {Y, Y, Y}, {'U', 'U', 'U'}},
        {100.00, 100.10, {100.10, 100.10, 100.10}, {Y, Y, Y}, {'U', 'S', 'U'}},
        {100.00, 100.10, {100.00, 100.00, 100.00}, {Y, Y, Y}, {'U', 'U', 'U'}},
        {100.05, 100.10, {100.00, 100.00, 100.00}, {Y, Y, Y}, {'U', 'U', 'S'}},
        {100.00, 100.10, {99.97, 99.97, 99.97}, {Y, Y, Y}, {'U', 'U', 'U'}},
        {100.05, 100.10, {100.15, 100.15, 100.15}, {Y, Y, Y}, {'S', 'S', 'S'}},
        {100.05, 100.10, {100.15, 100.15, 100.15}, {Y, Y, Y}, {'S', 'S', 'S'}},
        {100.05, 100.10, {100.15, 100.15, 100.15}, {N, N, N}, {'U', 'U', 'U'}},
        {100.05, 100.10, {100.15, 100.15, 100.15}, {Y, Y, Y}, {'S', 'S', 'S'}},
        {100.05, 100.15, {100.15, 100.00, 100.00}, {Y, Y, Y}, {'U', 'U', 'S'}},
        {99.99, 100.00, {100.20, 100.20, 100.20}, {Y, Y, Y}, {'F', 'F', 'F'}},
        {99.99, 100.00, {100.20, 100.20, 100.20}, {N, N, N}, {'F', 'F', 'F'}},
        {99.99, 100.20, {100.20, 100.20, 100.20}, {N, N, Y}, {'U', 'U', 'U'}},
    };
    const Cfg::trade_price_test tests[] = {Cfg::Trade_price_test::both(0.03, 0.04),
                                           Cfg::Trade_price_test::max_trade_to_trade_move(0.03),
                                           Cfg::Trade_price_test::max_trade_through(0.04)};
    const char* labels[] = {"Both", "Max_trade_to_trade_move", "Max_trade_through"};
    for (int col = 0; col < 3; ++col) {
        Cfg::t c = checker_config_c();
        c.flush_max_last_outside_market = 0.12;
        c.trade_price_test = tests[col];
        std::vector<checker_step> steps;
        for (const row& r : rows) {
            // The same reason goes into each step because the flushes in this table are all for
            // the last price lying outside the market.
            steps.push_back({r.bid, r.ask, r.last[col], r.trade[col], 100, r.answer[col], outside});
        }
        run(c, steps, labels[col]);
    }
}

// C with a move limit of 1% and a last-outside-market limit of 0.12.
Cfg::t checker_config_moves() {
    // The move limit is a fraction, 0.01 being 1%, whereas the outside-market limit is in price
    // units.
    Cfg::t c = checker_config_c();
    c.flush_max_bid_or_offer_move_pct = 0.01;
    c.flush_max_last_outside_market = 0.12;
    return c;
}

TEST_F(TickSanityScenario, MovesAndMissingSides) {
    const Cfg::t c = checker_config_moves();
    // The ask goes from 100 to 101, exactly 1%, and then to 102, about 0.99%, and both pass.
    // Falling from 102 to 100 is about 1.96% and flushes.
    run(c,
        {{100.00, 100.00, 100.00, false, 100, 'U', ""},
         {100.01, 101.00, 100.00, false, 100, 'U', ""},
         {100.00, 102.00, 100.00, false, 100, 'U', ""},
         {100.00, 100.00, 100.00, false, 100, 'F', moved},
         {100.01, 101.00, 100.00, false, 100, 'U', ""}},
        "moves");
    run(c,
        {{100.00, 100.00, 100.00, false, 100, 'U', ""},
         {opt(), 100.00, 100.00, false, 100, 'F', "bid or ask undefined"}},
        "missing bid");

    Cfg::t skip = c;
    skip.on_bid_ask_none = Cfg::On_bid_ask_none::t::skip;
    // A missing side does not hide the other one: an ask of 102 after 100 flushes before the skip
    // applies. After that flush the old reference is gone, so 100/102 passes. A last price of 110
    // is not flushed while the ask is missing, but is once 102 is there to compare with.
    run(skip,
        {{100.00, 100.00, 100.00, false, 100, 'U', ""},
         {opt(), 100.00, 100.00, false, 100, 'S', ""},
         {100.00, 100.00, 100.00, false, 100, 'U', ""},
         {opt(), 102.00, 100.00, false, 100, 'F', moved},
         {100.00, 102.00, 100.00, false, 100, 'U', ""},
         {100.00, opt(), 110.00, false, 100, 'S', ""},
         {100.00, 102.00, 110.00, false, 100, 'F', outside}},
        "skip on a missing side");

    Cfg::t no_last = skip;
    no_last.on_last_none = Cfg::On_last_none::t::possibly_use;
    // A tick without a last price is used, even with size 0. The final trade at 99.95 is 0.05
    // below the bid and from the last trade, over both the 0.03 and 0.04 limits, hence a skip.
    run(no_last,
        {{100, 100, 100, true, 100, 'U', ""},
         {100, 100, opt(), true, 0, 'U', ""},
         {100, 100, 100, true, 100, 'U', ""},
         {100, 100, 10, false, 100, 'F', outside},
         {100, 100, 100, true, 100, 'U', ""},
         {100, 102, 100, true, 100, 'F', moved},
         {100, 102, 100, true, 100, 'U', ""},
         {100, 102, 99.95, true, 100, 'S', ""}},
        "possibly use without last");
}

// The zero-last-size sequence under `skip`; every tick quotes 100/100.
std::vector<checker_step> checker_lsize_skip_steps() {
    // A zero-size trade is skipped even at a normal price, but one far outside the market still
    // flushes, so that test takes precedence. Without the trade flag, size 0 does not matter. The
    // trade at 100.08 with size 100 is skipped for its price, not its size, and 100.13 flushes for
    // being 0.13 above the ask, over 0.12. Three skips precede it, which is not yet past the skip
    // limit.
    return {{100, 100, 100.00, true, 100, 'U', ""},     {100, 100, 100.00, true, 0, 'S', ""},
            {100, 100, 60.00, true, 0, 'F', outside},   {100, 100, 100.00, false, 0, 'U', ""},
            {100, 100, 60.00, true, 0, 'F', outside},   {100, 100, 60.00, false, 0, 'F', outside},
            {100, 100, 100.00, true, 100, 'U', ""},     {100, 100, 100.04, true, 0, 'S', ""},
            {100, 100, 100.08, true, 0, 'S', ""},       {100, 100, 100.08, true, 100, 'S', ""},
            {100, 100, 100.13, true, 100, 'F', outside}};
}
Cfg::t checker_config_lsize(Cfg::On_lsize_zero::t on_lsize_zero) {
    Cfg::t c = checker_config_moves();
    c.on_lsize_zero = on_lsize_zero;
    return c;
}

TEST_F(TickSanityScenario, ZeroLastSize) {
    run(checker_config_lsize(Cfg::On_lsize_zero::t::skip), checker_lsize_skip_steps(), "skip");
    // Zero-size trades are judged by the price rules here: 100.00 passes where the sequence above
    // skips it, 100.10 is skipped as 0.10 through the market, and 60.00 flushes.
    run(checker_config_lsize(Cfg::On_lsize_zero::t::as_normal),
        {{100, 100, 100.00, true, 100, 'U', ""},
         {100, 100, 100.00, true, 0, 'U', ""},
         {100, 100, 60.00, true, 0, 'F', outside},
         {100, 100, 100.00, true, 100, 'U', ""},
         {100, 100, 100.10, true, 0, 'S', ""},
         {100, 100, 100.00, true, 0, 'U', ""},
         {100, 100, 60.00, true, 0, 'F', outside}},
        "as_normal");
}

// Saved after any tick and read back, a checker answers the rest of the stream as the
// original does, in both forms.
TEST_F(TickSanityScenario, SavedMidStreamAnswersTheRestIdentically) {
    const std::vector<checker_step> steps = checker_lsize_skip_steps();
    // Covers saving before the first step and after the last; in the latter case there is nothing
    // left to feed, and just the saved forms are compared.
    for (std::size_t cut = 0; cut <= steps.size(); ++cut) {
        Ts::t k = checker_create(checker_config_lsize(Cfg::On_lsize_zero::t::skip));
        for (std::size_t i = 0; i < cut; ++i) {
            const checker_step& s = steps[i];
            Ts::add_tick(tick(s.bid, s.ask, s.last, s.trade, s.lsize), k);
        }
        const std::string text = parenlib::Sexp::to_string_mach(Ts::sexp_of_t(k));
        Ts::t from_text = Ts::t_of_sexp(parenlib::Sexp::of_string(text));
        Ts::t from_bytes = bin_test::load<Ts::Bin_io>(bin_test::dump<Ts::Bin_io>(k));
        // Checks the restored state itself before going on, so that a lost field shows here and
        // not just through a later answer.
        EXPECT_EQ(parenlib::Sexp::to_string_mach(Ts::sexp_of_t(from_text)), text);
        EXPECT_EQ(parenlib::Sexp::to_string_mach(Ts::sexp_of_t(from_bytes)), text);
        for (std::size_t i = cut; i < steps.size(); ++i) {
            const checker_step& s = steps[i];
            const Tick::t x = tick(s.bid, s.ask, s.last, s.trade, s.lsize);
            // Feeding the original advances its state, so it is called once per step and its
            // answer kept, leaving all three checkers one tick further on. The printed answer
            // covers the kind and also the tick or reason it carries.
            const std::string want =
                parenlib::Sexp::to_string_mach(Ts::Prescription::sexp_of_t(Ts::add_tick(x, k)));
            EXPECT_EQ(parenlib::Sexp::to_string_mach(
                          Ts::Prescription::sexp_of_t(Ts::add_tick(x, from_text))),
                      want)
                << "cut " << cut << " row " << i + 1;
            EXPECT_EQ(parenlib::Sexp::to_string_mach(
                          Ts::Prescription::sexp_of_t(Ts::add_tick(x, from_bytes))),
                      want)
                << "cut " << cut << " row " << i + 1;
        }
    }
}

TEST_F(TickSanityChecker, FormsOfANewCheckerAndOfPrescriptions) {
    const Ts::t k = checker_create(Cfg::always_succeeds);
    const std::string config_text =
        parenlib::Sexp::to_string_mach(Cfg::sexp_of_t(Cfg::always_succeeds));
    // Absent ticks are written as empty lists and not left out, and no blank precedes the
    // configuration because machine form needs none before a parenthesis.
    EXPECT_EQ(parenlib::Sexp::to_string_mach(Ts::sexp_of_t(k)),
              "((most_recent_sane_tick())(most_recent_sane_trade_tick())(ticks_skipped 0)(config" +
                  config_text + "))");
    // Two absent ticks, the count, then the 19-byte configuration.
    const bin_test::Bytes bytes = bin_test::dump<Ts::Bin_io>(k);
    // Asserted, not merely expected, since the lines below index into the bytes. The three leading
    // bytes are 0 for two absent ticks and a count of zero.
    ASSERT_EQ(bytes.size(), 22U);
    EXPECT_EQ(bytes[0], 0);
    EXPECT_EQ(bytes[1], 0);
    EXPECT_EQ(bytes[2], 0);
    // The first byte is the presence tag of the most recent sane tick, so 2 is refused at offset
    // 0.
    EXPECT_EQ(bin_test::read_failure<Ts::Bin_io>({2}), "Option_code at 0");
    try {
        (void)Ts::Bin_form::read_after_tag(nullptr, nullptr, 0);
        ADD_FAILURE();
    } catch (const std::exception& e) {
        EXPECT_NE(std::string(e.what()).find("tick_sanity.t"), std::string::npos) << e.what();
    }

    // Even with both ticks and the count given, the configuration is required: a saved checker
    // carries its own limits and no default stands in for them.
    const auto missing = parenlib::test::catch_conv([] {
        (void)Ts::t_of_sexp(parenlib::Sexp::of_string(
            "((most_recent_sane_tick())(most_recent_sane_trade_tick())(ticks_skipped 0))"));
    });
    EXPECT_EQ(missing.message,
              "tick_sanity.t_of_sexp: the following record elements were undefined: config");

    const Tick::t x = tick(1.0, 2.0, 1.5);
    EXPECT_EQ(parenlib::Sexp::to_string_mach(Ts::Prescription::sexp_of_t(Ts::Prescription::Skip{})),
              "Skip");
    // The reason is quoted because it contains blanks, and the quote, like a parenthesis, needs no
    // blank before it.
    EXPECT_EQ(parenlib::Sexp::to_string_mach(
                  Ts::Prescription::sexp_of_t(Ts::Prescription::Flush{"probably null, halted"})),
              "(Flush\"probably null, halted\")");
    EXPECT_EQ(parenlib::Sexp::to_string_mach(Ts::Prescription::sexp_of_t(Ts::Prescription::Use{x})),
              "(Use" + Tick::to_string(x) + ")");
}

}  // namespace
