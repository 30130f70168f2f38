/*
 * Tests a tick from its null value through updates and price and staleness readers to its text,
 * binary and hash forms. Ticks are built by Tick::update on a null tick or on another tick, and
 * each call returns a new value, so a case can derive several variants from one base. The binary
 * and record tests reach into fixed byte offsets and list positions; these depend on the field
 * order and on a five-letter symbol, and must move together with them. The staleness test changes
 * the process-wide TZ, which its guard puts back.
 */
#include "domain/tick/tick.hpp"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/plinth/lib/core/info.hpp"
#include "base/plinth/lib/core/test/bin_test_util.hpp"
#include "base/plinth/lib/core/test/test_util.hpp"
#include "base/plinth/lib/time/date.hpp"
#include "base/plinth/lib/time/zone.hpp"
#include "base/sexp/core/printer.hpp"
#include "base/sexp/core/reader.hpp"
#include "base/sexp/core/test/conv_test_util.hpp"
#include "base/wirepack/lib/common.hpp"
#include "domain/market/test/read_refusal.hpp"
#include "domain/tick/test/tick_bytes.hpp"
#include "domain/tick/tick_bin.hpp"

namespace {

namespace Tick = tolvar::Tick;
namespace Taf = tolvar::Tick_abstract_fields;
using tolvar::Dir::t::Buy;
using tolvar::Dir::t::Sell;
using opt = std::optional<double>;

// Everything but the symbol stays at the null values. The symbol has five characters, so it takes
// six bytes in the binary form, a length and the text; the byte count in the null test relies on
// that.
Tick::t tick_null() {
    return Tick::null(tolvar::Symbol::Reuters::of_string("IBM.N"));
}
// The sizes are set even when a price is missing, and they differ, so a reader that mixed up the
// sides would not pass. An empty bid or ask is handed on as an explicit empty value.
Tick::t tick_with(opt bid, opt ask) {
    return Tick::update(tick_null(), {.bid = bid, .ask = ask, .bsize = 100, .asize = 200});
}
// The text of the Info::Exn that `f` raises; "none" if it returns.
std::string tick_exn_text(const std::function<void()>& f) {
    // Only Info::Exn is turned into text. Another exception leaves this function and fails the
    // calling test, so a wrong exception type cannot pass for a matching message.
    try {
        f();
    } catch (const plinth::Info::Exn& e) {
        return plinth::Info::to_string_hum(e.info());
    }
    return "none";
}

// `TZ` set for the object's life, the machine zone refreshed on both ends.
class tick_scoped_tz {
public:
    explicit tick_scoped_tz(const char* zone) {
        // The old value is copied into a string before setenv runs, since the pointer from getenv
        // refers to the environment that setenv is about to change.
        if (const char* old = std::getenv("TZ")) {
            old_ = old;
        }
        setenv("TZ", zone, 1);
        // tzset makes the C library read the new TZ and the refresh makes the machine zone follow.
        // Both must come after setenv, or they would read the old zone.
        tzset();
        plinth::Zone::machine_zone({.refresh = true});
    }
    ~tick_scoped_tz() {
        // A TZ that was not set before is removed again, because an empty TZ is not the same as
        // none.
        old_ ? setenv("TZ", old_->c_str(), 1) : unsetenv("TZ");
        tzset();
        plinth::Zone::machine_zone({.refresh = true});
    }
    // A copy would restore TZ a second time, perhaps after another object had set it.
    tick_scoped_tz(const tick_scoped_tz&) = delete;
    tick_scoped_tz& operator=(const tick_scoped_tz&) = delete;

private:
    std::optional<std::string> old_;
};

// Pins the null tick twice, field by field and as exact bytes, so that both a changed default and
// an added field show up.
TEST(Tick, NullTickAndItsBytes) {
    const Tick::t n = tick_null();
    EXPECT_EQ(n.sym.text(), "IBM.N");
    EXPECT_FALSE(n.allow_negative_prices);
    EXPECT_EQ(n.bid, std::nullopt);
    EXPECT_EQ(n.last, std::nullopt);
    EXPECT_EQ(n.prev_close, std::nullopt);
    EXPECT_EQ(n.acvol, 0);
    EXPECT_EQ(n.time, plinth::Time::epoch);
    EXPECT_EQ(n.trade_time, plinth::Ofday::start_of_day);
    EXPECT_TRUE(n.bids.get().empty() && n.ask_sizes.get().empty());
    EXPECT_EQ(n.exch_time, std::nullopt);
    EXPECT_EQ(tick_test::bytes(n.trade_exchange),
              tick_test::bytes(Tick::Trade_exchange::named::Unspecified));
    EXPECT_EQ(parenlib::Sexp::to_string_mach(Taf::sexp_of_t(n.abstract_fields)), "()");
    // After the six symbol bytes come zeros up to offset 37: eight for each of the two times and
    // one for each of the 15 other fields. 26 is the index of Unspecified and the last 0 stands
    // for the empty optional fields, 39 bytes in all.
    bin_test::Bytes bytes = {5, 'I', 'B', 'M', '.', 'N'};
    bytes.resize(37, 0);
    bytes.push_back(26);
    bytes.push_back(0);
    EXPECT_EQ(bin_test::dump<Tick::Bin_io>(n), bytes);
    EXPECT_EQ(bytes.size(), 39U);
    EXPECT_EQ(tick_test::bytes(bin_test::load<Tick::Bin_io>(bytes)), bytes);

    // The two options of null set only their own fields: putting both back gives the plain null
    // bytes. It also shows that false and the epoch count as given values in an update, not as
    // fields left out.
    const Tick::t given = Tick::null(n.sym, {.time = 1.5e9, .allow_negative_prices = true});
    EXPECT_EQ(tick_test::bytes(Tick::update(
                  given, {.allow_negative_prices = false, .time = plinth::Time::epoch})),
              bytes);
}

// A field left out of the update keeps the base's value, while a field given as an empty optional
// is cleared. The two differ only in whether the field is named in the call.
TEST(Tick, UpdateReplacesOnlyTheGivenFieldsAndSharesTheRest) {
    const Tick::t base =
        Tick::update(tick_with(10.0, 11.0), {.bids = std::vector<double>{10.0, 9.0},
                                             .abstract_fields = Taf::create({.halted = true})});
    EXPECT_EQ(tick_test::bytes(Tick::update(base, {})), tick_test::bytes(base));
    const Tick::t traded = Tick::update(base, {.last = 10.5});
    EXPECT_EQ(traded.last, 10.5);
    EXPECT_EQ(tick_test::bytes(Tick::update(traded, {.last = opt()})), tick_test::bytes(base));
    // Asks for more than equal contents: lists and optional fields that the update does not name
    // are to be shared with the base, not copied.
    EXPECT_TRUE(traded.bids.shares(base.bids));
    EXPECT_TRUE(Taf::detail::access::shares(traded.abstract_fields, base.abstract_fields));
    const Tick::t no_bid = Tick::update(base, {.bid = opt()});
    EXPECT_EQ(no_bid.bid, std::nullopt);
    EXPECT_EQ(no_bid.ask, 11.0);
    EXPECT_TRUE(Tick::halted(no_bid));
}

// market is the price on the direction's own side and take the price on the opposite one: for Buy
// they are the bid 10 and the ask 11, for Sell the reverse. The sizes 100 and 200 follow the same
// rule.
TEST(Tick, MarketsPerDirectionAndBothSides) {
    const Tick::t x = tick_with(10.0, 11.0);
    EXPECT_EQ(Tick::market(x, Buy), 10.0);
    EXPECT_EQ(Tick::take(x, Buy), 11.0);
    EXPECT_EQ(Tick::market(x, Sell), 11.0);
    EXPECT_EQ(Tick::take(x, Sell), 10.0);
    EXPECT_EQ(Tick::market_size(x, Buy), 100);
    EXPECT_EQ(Tick::take_size(x, Buy), 200);
    EXPECT_EQ(Tick::sizes(x), (std::pair<int64_t, int64_t>(100, 200)));
    EXPECT_EQ(Tick::markets_exn(x), std::pair(10.0, 11.0));
    // The asks have one level more than the bids, so reading the wrong side gives a list of
    // another length.
    const Tick::t book = Tick::update(x, {.bids = std::vector<double>{10.0},
                                          .bid_sizes = std::vector<int64_t>{1},
                                          .asks = std::vector<double>{11.0, 12.0},
                                          .ask_sizes = std::vector<int64_t>{2, 3}});
    EXPECT_EQ(Tick::book_prices(book, Sell), (std::vector<double>{11.0, 12.0}));
    EXPECT_EQ(Tick::book_sizes(book, Buy), (std::vector<int64_t>{1}));
}

// A small tolerance decides between crossed and locked. A bid of 10.00000005 over an ask of 10 is
// 5e-8 too high and still counts as locked; 10.1 over 10 is crossed. With a side missing, spread
// and mid are empty and both flags are false.
TEST(Tick, SpreadsAndTolerantCrossedAndLockedBooks) {
    struct row {
        opt bid, ask;
        opt spread, mid;
        bool crossed, crossed_or_locked;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The spread is ask minus bid and is compared exactly, so the expected values are written as
    // the same subtraction: 10.0 - 10.1 is not the double nearest to -0.1.
    const row rows[] = {
        {10.0, 11.0, 1.0, 10.5, false, false},
        {10.0, 10.0, 0.0, 10.0, false, true},
        {10.00000005, 10.0, 10.0 - 10.00000005, 10.000000025, false, true},
        {10.1, 10.0, 10.0 - 10.1, 10.05, true, true},
        {10.0, std::nullopt, std::nullopt, std::nullopt, false, false},
        {std::nullopt, 10.0, std::nullopt, std::nullopt, false, false},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.bid.value_or(-1) << " " << r.ask.value_or(-1));
        const Tick::t x = tick_with(r.bid, r.ask);
        EXPECT_EQ(Tick::spread(x), r.spread);
        EXPECT_EQ(Tick::midmarket(x), r.mid);
        EXPECT_EQ(Tick::crossed(x), r.crossed);
        EXPECT_EQ(Tick::crossed_or_locked(x), r.crossed_or_locked);
        EXPECT_EQ(Tick::valid_markets(x), r.spread.has_value());
        EXPECT_EQ(Tick::both_markets(x).has_value(), r.spread.has_value());
    }
    // NaN is a present price, so the rule for a missing side does not cover it; neither flag may
    // be raised for it.
    const Tick::t with_nan = tick_with(nan, 10.0);
    EXPECT_FALSE(Tick::crossed(with_nan));
    EXPECT_FALSE(Tick::crossed_or_locked(with_nan));
}

TEST(Tick, MissingPricesRaiseTheirTexts) {
    const Tick::t bid_only = tick_with(10.0, std::nullopt);
    struct row {
        std::function<void()> f;
        const char* text;
    };
    // The market and take texts name what the caller asked for, not the missing side: with only a
    // bid, market for Sell and take for Buy both need the ask. The last row needs just the bid, so
    // it returns and gives "none".
    const row rows[] = {
        {[&] { Tick::ask_exn(bid_only); }, "missing ask"},
        {[&] { Tick::bid_exn(tick_null()); }, "missing bid"},
        {[&] { Tick::last_exn(bid_only); }, "missing last"},
        {[&] { Tick::prev_close_exn(bid_only); }, "missing prev close"},
        {[&] { Tick::market_exn(bid_only, Sell); }, "missing market"},
        {[&] { Tick::take_exn(bid_only, Buy); }, "missing take"},
        {[&] { Tick::take_exn(tick_null(), Sell); }, "missing take"},
        {[&] { Tick::markets_exn(bid_only); }, "missing market"},
        {[&] { Tick::spread_exn(bid_only); }, "missing bid or offer"},
        {[&] { Tick::midmarket_exn(bid_only); }, "missing bid or offer"},
        {[&] { Tick::market_exn(bid_only, Buy); }, "none"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.text);
        EXPECT_EQ(tick_exn_text(r.f), r.text);
    }
    // markets does not raise: each side is its own optional, so a present bid survives a missing
    // ask.
    EXPECT_EQ(Tick::markets(bid_only), std::pair(opt(10.0), opt()));
}

// Lag is the stamp's local time of day minus the given one, folded by whole hours to within half
// an hour either way. From 10:00:05, a trade at 9:00:00 is 3605 s back and gives 5, and one at
// 10:40:05 gives -2400 + 3600 = 1200. Exactly 1800 stays, while 1801 becomes 1801 - 3600 = -1799.
TEST(Tick, LagAndStalenessInTheLocalZone) {
    // The stamp is made from a local date and time, so the zone must be fixed before it. Declared
    // first, the guard is also destroyed last.
    const tick_scoped_tz tz("America/New_York");
    const plinth::Date::t day = plinth::Date::of_string("2026-03-02");
    const plinth::Time::t stamp =
        plinth::Time::of_local_date_ofday(day, plinth::Ofday::create({.hours = 10, .seconds = 5}));
    struct row {
        int64_t h, m, s;
        double lag;
    };
    const row rows[] = {
        {10, 0, 0, 5},    {9, 0, 0, 5},      {10, 40, 5, 1200}, {9, 20, 5, -1200},
        {9, 30, 5, 1800}, {9, 30, 4, -1799}, {15, 0, 5, 0},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.h << ":" << r.m << ":" << r.s);
        const plinth::Ofday::t ofday =
            plinth::Ofday::create({.hours = r.h, .minutes = r.m, .seconds = r.s});
        const Tick::t x = Tick::update(tick_null(), {.time = stamp, .trade_time = ofday});
        // The margin allows for rounding: a double counting seconds since the epoch has steps of
        // about 2e-7 at this size.
        EXPECT_NEAR(*Tick::trade_staleness(x), r.lag, 1e-6);
        EXPECT_NEAR(*Tick::lag(stamp, ofday), r.lag, 1e-6);
    }
    // The trade time is 3 s after the stamp and the exchange time 1 s before it, so the two
    // staleness readers cannot be taken for each other.
    const Tick::t trade = Tick::update(
        tick_null(), {.time = stamp,
                      .is_trade = true,
                      .trade_time = plinth::Ofday::create({.hours = 10, .seconds = 8}),
                      .exch_time = plinth::Ofday::create({.hours = 10, .seconds = 4})});
    EXPECT_NEAR(*Tick::exch_staleness(trade), 1.0, 1e-6);
    EXPECT_TRUE(Tick::is_stale_trade(trade, 2.0));  // |-3 s| > 2 s
    // The limit is strict: a lag of exactly 3 s is not yet stale.
    EXPECT_FALSE(Tick::is_stale_trade(trade, 3.0));
    EXPECT_FALSE(Tick::is_stale_trade(Tick::update(trade, {.is_trade = false}), 2.0));
    // Age is the given current time minus the stamp, again with a strict limit: 5 s is accepted at
    // a limit of 5, 5.001 s is not.
    EXPECT_FALSE(Tick::is_stale(trade, 5.0, stamp + 5.0));
    EXPECT_TRUE(Tick::is_stale(trade, 5.0, stamp + 5.001));
    EXPECT_EQ(Tick::exch_staleness(Tick::update(trade, {.exch_time = std::optional<double>()})),
              std::nullopt);

    // Not stamped: no staleness; a trade tick is stale, and no tick is stale by age.
    const Tick::t unstamped = Tick::update(trade, {.time = plinth::Time::epoch});
    EXPECT_EQ(Tick::trade_staleness(unstamped), std::nullopt);
    EXPECT_EQ(Tick::exch_staleness(unstamped), std::nullopt);
    EXPECT_EQ(Tick::lag(plinth::Time::epoch, 0.0), std::nullopt);
    // Even a limit of 1e9 s does not excuse a trade whose lag cannot be worked out, and even a
    // limit of 0 does not make a tick that is no trade stale.
    EXPECT_TRUE(Tick::is_stale_trade(unstamped, 1e9));
    EXPECT_FALSE(Tick::is_stale_trade(Tick::update(unstamped, {.is_trade = false}), 0.0));
    EXPECT_FALSE(Tick::is_stale(unstamped, 0.0, stamp));
}

TEST(Tick, OptionalFieldReadersForwardToTheContainer) {
    // Each pair read below has only its ask half set, so a reader that swapped the halves would
    // fail. A flag left out reads as false in nyse_lrp, but short_sale_restricted keeps the
    // difference and reads as empty.
    const Tick::t x = Tick::update(
        tick_null(), {.abstract_fields = Taf::create({.ask_lrp = true,
                                                      .halted = true,
                                                      .ask_condition = "A",
                                                      .middle_bid = 1.25,
                                                      .mkt_ask_size = 7,
                                                      .providing_side = Sell,
                                                      .deltas = {Taf::Delta::Bid_size{3}},
                                                      .seller_id = "S"})});
    EXPECT_TRUE(Tick::halted(x));
    EXPECT_EQ(Tick::nyse_lrp(x), std::pair(false, true));
    EXPECT_EQ(Tick::market_condition(x),
              std::pair(std::optional<std::string>(), std::optional<std::string>("A")));
    EXPECT_EQ(Tick::tse_market_order_sizes(x),
              std::pair(std::optional<int64_t>(), std::optional<int64_t>(7)));
    EXPECT_EQ(Tick::tse_middle_bid(x), 1.25);
    EXPECT_EQ(Tick::tse_middle_ask(x), std::nullopt);
    EXPECT_EQ(Tick::providing_side(x), Sell);
    EXPECT_EQ(Tick::deltas(x), (std::vector<Taf::Delta::t>{Taf::Delta::Bid_size{3}}));
    EXPECT_EQ(Tick::seller_id(x), "S");
    EXPECT_EQ(Tick::buyer_id(x), std::nullopt);
    EXPECT_EQ(Tick::short_sale_restricted(x), std::nullopt);
}

// The (name value) pairs of the tick's record.
std::vector<parenlib::Sexp::t> tick_fields_of(const Tick::t& x) {
    // The pairs are copied out so that they outlive the record and a test can replace or erase one
    // by position.
    const parenlib::Sexp::t s = Tick::sexp_of_t(x);
    return std::vector<parenlib::Sexp::t>(s.items().begin(), s.items().end());
}

// Gives each field but the symbol and allow_negative_prices a value other than the null tick's, so
// a round trip that dropped one would show. The trade and exchange times are a second apart to
// tell them from each other.
Tick::t tick_full() {
    return Tick::update(
        tick_with(10.0, 11.0),
        {.last = 10.5,
         .lsize = 3,
         .acvol = 1000,
         .time = 1.7e9,
         .is_trade = true,
         .prev_close = 9.75,
         .trade_time = plinth::Ofday::create({.hours = 9, .minutes = 31}),
         .bids = std::vector<double>{10.0, 9.5},
         .bid_sizes = std::vector<int64_t>{100, 50},
         .asks = std::vector<double>{11.0},
         .ask_sizes = std::vector<int64_t>{200},
         .exch_time = plinth::Ofday::create({.hours = 9, .minutes = 30, .seconds = 59}),
         .trade_exchange = Tick::Trade_exchange::Unknown_exchange{"XNAS"},
         .abstract_fields = Taf::create({.halted = true, .buyer_id = "B"})});
}

TEST(Tick, SexpRecordRoundTripsAndReadsTheExchangeLeniently) {
    const Tick::t x = tick_full();
    EXPECT_EQ(tick_test::bytes(Tick::t_of_sexp(Tick::sexp_of_t(x))), tick_test::bytes(x));
    EXPECT_EQ(tick_test::bytes(Tick::of_string(Tick::to_string(x))), tick_test::bytes(x));
    // So does a tick made by default, its symbol included.
    EXPECT_EQ(tick_test::bytes(Tick::t_of_sexp(Tick::sexp_of_t(Tick::t{}))),
              tick_test::bytes(Tick::t{}));
    // The positions used here and in the next test rest on the field order: 11 is prev_close, 12
    // trade_time, 16 ask_sizes, 17 exch_time and 18 trade_exchange.
    EXPECT_EQ(Tick::Fields::field_names().size(), 20U);
    EXPECT_EQ(Tick::Fields::field_names()[19], "abstract_fields");

    // The exchange's value is replaced by what the lenient reader makes of it.
    auto with_exchange = [&](const parenlib::Sexp::t& value) {
        std::vector<parenlib::Sexp::t> items = tick_fields_of(x);
        items[18] = parenlib::Sexp::list({parenlib::Sexp::atom("trade_exchange"), value});
        return Tick::t_of_sexp(parenlib::Sexp::list(items)).trade_exchange;
    };
    EXPECT_EQ(tick_test::bytes(with_exchange(parenlib::Sexp::atom("XYZ"))),
              tick_test::bytes(Tick::Trade_exchange::Unknown_exchange{"XYZ"}));
    EXPECT_EQ(tick_test::bytes(with_exchange(parenlib::Sexp::of_string("(a b)"))),
              tick_test::bytes(Tick::Trade_exchange::Unknown_exchange{"(a b)"}));

    std::vector<parenlib::Sexp::t> items = tick_fields_of(x);
    // Erases ask_sizes. A list that is absent is not read as an empty one: the reader raises and
    // names the field.
    items.erase(items.begin() + 16);
    const auto missing =
        parenlib::test::catch_conv([&] { (void)Tick::t_of_sexp(parenlib::Sexp::list(items)); });
    EXPECT_EQ(missing.message,
              "tick.T.t_of_sexp: the following record elements were undefined: ask_sizes");
}

// A time of day outside the day would be written as another one (-1 s as 00:00:01) or as one
// no reader takes: the writer puts its failure in the field's place and keeps the rest.
TEST(Tick, TimesOfDayThatCannotBeWrittenLeaveTheRestOfTheRecord) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    for (const double x : {1e6, 86400.5, -1.0, 1e10, nan, inf}) {
        SCOPED_TRACE(x);
        const Tick::t bad = Tick::update(tick_null(), {.trade_time = x});
        const std::vector<parenlib::Sexp::t> items = tick_fields_of(bad);
        // rfind from position 0 can match only at the beginning, so this is a prefix test that
        // leaves the rest of the failure's text open.
        EXPECT_EQ(parenlib::Sexp::to_string_mach(items[12].items()[1])
                      .rfind("(\"failure building sexp\"", 0),
                  0U);
        EXPECT_EQ(parenlib::Sexp::to_string_mach(items[11]), "(prev_close())");
        EXPECT_EQ(parenlib::Sexp::to_string_mach(items[17]), "(exch_time())");
        // Writing does not raise but reading does, since the failure text in the field's place is
        // not a time of day.
        EXPECT_TRUE(parenlib::test::catch_conv([&] {
                        (void)Tick::t_of_sexp(Tick::sexp_of_t(bad));
                    }).raised);
        const Tick::t bad_exch = Tick::update(tick_null(), {.exch_time = x});
        EXPECT_EQ(parenlib::Sexp::to_string_mach(tick_fields_of(bad_exch)[17].items()[1])
                      .rfind("(\"failure building sexp\"", 0),
                  0U);
    }
    // The day's two ends are written and read back.
    for (const double x : {0.0, 86400.0}) {
        // 86400 s is an inclusive end of the range, so it must come back as itself and not as 0.
        const Tick::t edge = Tick::update(tick_null(), {.trade_time = x, .exch_time = x});
        EXPECT_EQ(tick_test::bytes(Tick::t_of_sexp(Tick::sexp_of_t(edge))), tick_test::bytes(edge));
    }
}

TEST(Tick, BinaryRoundTripsAndRefusesTimesThatCannotBeWritten) {
    const Tick::t x = tick_full();
    const bin_test::Bytes bytes = tick_test::bytes(x);
    EXPECT_EQ(tick_test::bytes(bin_test::load<Tick::Bin_io>(bytes)), bytes);

    // The time of the null tick starts at byte 14, its trade time at 24, and a present exchange
    // time at 37, after its flag byte.
    auto refused = [](const bin_test::Bytes& b) { return tolvar::test::refused<Tick::Bin_io>(b); };
    // Plants a value the writer would refuse by copying the double's eight raw bytes over a
    // written form, which relies on the host's byte order being that of the format. The buffer is
    // taken by value, so one base serves several rows.
    auto with_float_at = [](bin_test::Bytes b, size_t at, double v) {
        std::memcpy(&b[at], &v, sizeof v);
        return b;
    };
    const Tick::t n = Tick::null(tolvar::Symbol::Reuters::of_string("IBM.N"));
    const bin_test::Bytes trade = bin_test::dump<Tick::Bin_io>(n);
    // A present time of 0.0 puts the flag byte and eight bytes of value in place, ready to be
    // overwritten. Without it, offset 37 would hold the trade exchange's index.
    const bin_test::Bytes exch = bin_test::dump<Tick::Bin_io>(Tick::update(n, {.exch_time = 0.0}));
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // A time of day outside the day is refused by the writer with the error its reader gives
    // the same bytes, before anything is written.
    struct row {
        double value;
        bool exchange;
        std::string error;
    };
    const std::vector<row> rows = {
        {86400.5, false, "Ofday out of range: 86400.500000"},
        {-1.0, false, "Ofday out of range: -1.000000"},
        {1e10, false, "Ofday out of range: 10000000000.000000"},
        {nan, true, "Ofday.of_span_since_start_of_day: NaN value"},
        {-std::numeric_limits<double>::infinity(), true,
         "Ofday.of_span_since_start_of_day: infinite value"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.value);
        const Tick::t t = r.exchange ? Tick::update(n, {.exch_time = r.value})
                                     : Tick::update(n, {.trade_time = r.value});
        // The writer's error carries no position; the reader gives the same text plus the offset
        // where the bad value starts, as in "Ofday out of range: 86400.500000 at 24".
        EXPECT_EQ(plinth::test::message_of<parenlib::Invalid_argument>(
                      [&] { bin_test::dump<Tick::Bin_io>(t); }),
                  r.error);
        EXPECT_EQ(refused(r.exchange ? with_float_at(exch, 37, r.value)
                                     : with_float_at(trade, 24, r.value)),
                  r.error + (r.exchange ? " at 37" : " at 24"));
    }
    EXPECT_EQ(refused(bin_test::dump<Tick::Bin_io>(Tick::update(n, {.trade_time = 86400.0}))),
              "none");
    // The writer lets this time through: 1e300 is written without an error, and it is the reader
    // that refuses it, at the field's own offset.
    EXPECT_EQ(refused(bin_test::dump<Tick::Bin_io>(Tick::update(n, {.time = 1e300}))),
              "Time.to_date_ofday at 14");
}

// The accumulated volume is a native int: past its 63 bits neither form is written.
TEST(Tick, VolumePastTheNativeIntIsNotWritten) {
    // The range is -2^62 to 2^62 - 1, so the first two values lie one step outside either end and
    // the other two are the limits of int64_t.
    for (const int64_t v : {int64_t{1} << 62, -(int64_t{1} << 62) - 1, INT64_MAX, INT64_MIN}) {
        SCOPED_TRACE(v);
        const Tick::t t = Tick::update(tick_null(), {.acvol = v});
        EXPECT_EQ(plinth::test::message_of<parenlib::Failure>([&] { Tick::sexp_of_t(t); }),
                  "int_of_string");
        // The kind of exception is left open for the binary form, while the text form must fail
        // with the exact message above.
        EXPECT_ANY_THROW(bin_test::dump<Tick::Bin_io>(t));
    }
    const Tick::t top = Tick::update(tick_null(), {.acvol = (int64_t{1} << 62) - 1});
    EXPECT_EQ(Tick::t_of_sexp(Tick::sexp_of_t(top)).acvol, (int64_t{1} << 62) - 1);
}

TEST(Tick, HashTakesOnlyItsFiveFields) {
    const Tick::t x = tick_full();
    // Three fields change at once and the hash stays, so equal hashes do not mean equal ticks.
    EXPECT_EQ(Tick::hash(Tick::update(x, {.bid = 1.0, .last = opt(), .time = 5.0})),
              Tick::hash(x));  // exch_time stands for time
    EXPECT_NE(Tick::hash(Tick::update(x, {.exch_time = std::optional<double>()})), Tick::hash(x));
    EXPECT_NE(Tick::hash(Tick::update(x, {.acvol = 1001})), Tick::hash(x));
}

}  // namespace
