/*
 * Checks which order prices Risk::validate_order_aggression accepts, refuses or cannot judge, down
 * to the wording of the message. The tests fill a risk_test::ticks source by symbol, or make one
 * that fails, and aggression hands its lookup to the validator and flattens the result to one
 * string, so acceptance, refusal and error compare alike. A refusal quotes the last tick, so
 * expected texts are built from the same source through aggression_tick_text and
 * aggression_refusal. References are tried in order: the two sides of the market, then the last
 * trade, then the previous close.
 */
#include "domain/order/risk_aggression.hpp"

#include <limits>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "base/plinth/lib/core/error.hpp"
#include "domain/order/test/risk_test_ticks.hpp"

namespace {

namespace Risk = tolvar::Risk;
using Reuters = tolvar::Symbol::Reuters;
using Limits = tolvar::Percent_and_dollars::t;
const tolvar::Dir::t aggression_buy = tolvar::Dir::t::Buy;
const tolvar::Dir::t aggression_sell = tolvar::Dir::t::Sell;

// Each pair is a fraction and a dollar amount, and a price is refused when it is past both. For a
// buy the same side is the bid and the opposite side the ask, so the looser same-side limits leave
// room for the width of the market. The b pairs have zero dollars, which any step past the
// reference exceeds, so there the fraction alone decides.
const Limits aggression_a_same{0.05, 1.0};
const Limits aggression_a_opposite{0.01, 0.1};
const Limits aggression_b_same{0.05, 0.0};
const Limits aggression_b_opposite{0.01, 0.0};

// "ok", or the error's text.
std::string aggression(const risk_test::ticks& source, tolvar::Dir::t dir, double price,
                       const Limits& same, const Limits& opposite, const char* sym = "X",
                       const Risk::Kind::t& kind = Risk::Kind::Domestic_equity{}) {
    // The lookup is handed over rather than a tick, so the validator fetches what it needs,
    // including the ticks of a spread's legs. The currency is fixed at US dollars for all tests
    // that use this helper.
    const auto r =
        Risk::validate_order_aggression(kind, dir, price, Reuters::of_string(sym), source.get(),
                                        same, opposite, tolvar::Symbol::Currency::usd);
    return r.is_ok() ? "ok" : plinth::Error::to_string_hum(r.error_value());
}

// Needs a symbol that was already added to the source, as ok_value is read without a check for an
// error.
std::string aggression_tick_text(const risk_test::ticks& source, const char* sym) {
    return tolvar::Tick::to_string(source.get()(Reuters::of_string(sym)).ok_value());
}

std::string aggression_refusal(const std::string& reference, const std::string& price,
                               const std::string& tick) {
    return "too aggressive in dollar and percent terms against " + reference + " of " + price +
           " (last_tick was " + tick + ")";
}

// For tables in which direction and price vary; the symbol and the limits come from the loop that
// runs them.
struct aggression_row {
    tolvar::Dir::t dir;
    double price;
    std::string expected;  // "ok", or the reference and price of the refusal ("last 33.")
};

TEST(RiskAggression, LimitsAAndB) {
    risk_test::ticks source;
    // The market is 0.05 wide and usable, so the refusals below name its two sides and not the
    // last or the close.
    source.add("X", {.bid = 33.30, .ask = 33.35, .last = 33.31, .prev_close = 33.08});
    const std::string tick = aggression_tick_text(source, "X");
    struct row {
        double price;
        std::string under_a, under_b;
    };
    const std::string invalid = "invalid price: 0";
    // The boundary is the ask plus 1 percent, 33.35 * 1.01 = 33.6835. At 33.68 the order is 0.33
    // over, past the 0.10 dollars of limits a, yet passes on the percentage; 33.69 is past both.
    // The bid does not refuse 33.69, since 5 percent over 33.30 is 34.965. A buy at 10 is below
    // the market and so not aggressive.
    const std::vector<row> rows = {
        {0.0, invalid, invalid},
        {33.33, "ok", "ok"},
        {10.0, "ok", "ok"},
        {33.68, "ok", "ok"},
        {33.69, aggression_refusal("opposite side market", "33.35", tick),
         aggression_refusal("opposite side market", "33.35", tick)},
    };
    for (const row& r : rows) {
        // Names the price in a failure, since all rows share the same two expectations.
        SCOPED_TRACE(r.price);
        EXPECT_EQ(
            aggression(source, aggression_buy, r.price, aggression_a_same, aggression_a_opposite),
            r.under_a);
        // The outcomes match limits a because at 33.68 and 33.69 the percentage is the limit that
        // decides.
        EXPECT_EQ(
            aggression(source, aggression_buy, r.price, aggression_b_same, aggression_b_opposite),
            r.under_b);
    }
    // Both sides fail: one error, the same side's first.
    EXPECT_EQ(aggression(source, aggression_buy, 80.0, aggression_a_same, aggression_a_opposite),
              aggression_refusal("same side market", "33.3", tick) + "; " +
                  aggression_refusal("opposite side market", "33.35", tick));
}

TEST(RiskAggression, OfferOnlyMarkets) {
    risk_test::ticks source;
    // There is no bid, but the ask of 0.05 is within the same side's 0.20 dollars, so the market
    // is read as bid at zero instead of being set aside.
    source.add("X", {.ask = 0.05, .last = 0.04, .prev_close = 0.03});
    const std::string tick = aggression_tick_text(source, "X");
    const Limits same{0.05, 0.20};
    const Limits opposite{0.01, 0.05};
    // A buy at 0.06 is 20 percent over the ask but within 0.05 dollars of it; 0.11 is 0.06 over
    // and past both limits. The same side does not add a second refusal there, as 0.11 is within
    // 0.20 of a zero bid. The sale at 0.01 is 0.04 under the ask, again within 0.20.
    const std::vector<aggression_row> rows = {
        {aggression_buy, 0.0, "invalid price: 0"},
        {aggression_sell, 0.0, "invalid price: 0"},
        {aggression_sell, 0.01, "ok"},
        {aggression_buy, 0.06, "ok"},
        {aggression_buy, 0.11, aggression_refusal("opposite side market", "0.05", tick)},
        {aggression_sell, 0.11, "ok"},
    };
    for (const aggression_row& r : rows) {
        SCOPED_TRACE(r.price);
        EXPECT_EQ(aggression(source, r.dir, r.price, same, opposite), r.expected);
    }
    // Offer above the same side's dollars: the last is used, under the opposite-side limits.
    const Limits tight_same{0.05, 0.04};
    // Against the last of 0.04 a buy at 0.06 is 0.02 over, within the opposite side's 0.05
    // dollars. At 0.1 it is 0.06 over and past both limits.
    EXPECT_EQ(aggression(source, aggression_buy, 0.06, tight_same, opposite), "ok");
    EXPECT_EQ(aggression(source, aggression_buy, 0.1, tight_same, opposite),
              aggression_refusal("last", "0.04", tick));
}

TEST(RiskAggression, UnusableMarketsFallBackToLastAndClose) {
    risk_test::ticks source;
    // Three markets that cannot be used for different reasons: one far too wide, one absent, and
    // one with a zero bid whose offer of 33.1 is above the same side's 1.0 dollars.
    source.add("wide", {.bid = 0.01, .ask = 1000.0, .last = 33.0, .prev_close = 33.0});
    source.add("none", {.last = 33.0, .prev_close = 33.0});
    source.add("zero", {.bid = 0.0, .ask = 33.1, .last = 33.0});
    // "last" is a marker, expanded in the loop because the full refusal quotes each symbol's own
    // tick. The last is held to the opposite-side limits: 1 percent over 33 is 33.33, so 33.32
    // passes and 34.34 does not, although the same side's 5 percent would reach 34.65.
    const std::vector<aggression_row> rows = {
        {aggression_buy, 0.0, "invalid price: 0"},
        {aggression_sell, 0.0, "invalid price: 0"},
        {aggression_buy, 33.05, "ok"},
        {aggression_sell, 33.05, "ok"},
        {aggression_buy, 90.0, "last"},
        {aggression_buy, 33.32, "ok"},
        {aggression_buy, 34.34, "last"},
        {aggression_sell, 34.34, "ok"},
    };
    for (const char* sym : {"wide", "none", "zero"}) {
        const std::string tick = aggression_tick_text(source, sym);
        for (const aggression_row& r : rows) {
            SCOPED_TRACE(testing::Message() << sym << " " << r.price);
            const std::string expected =
                r.expected == "last" ? aggression_refusal("last", "33.", tick) : r.expected;
            EXPECT_EQ(
                aggression(source, r.dir, r.price, aggression_a_same, aggression_a_opposite, sym),
                expected);
        }
    }
    // Without a last, the previous close under the same-side limits.
    source.add("close", {.prev_close = 10.0});
    // 10.45 is 4.5 percent over the close and passes. The opposite-side limits of 1 percent and
    // 0.10 dollars would both be exceeded, so this price tells the two pairs apart.
    EXPECT_EQ(aggression(source, aggression_buy, 10.45, aggression_a_same, aggression_a_opposite,
                         "close"),
              "ok");
    // 11.2 is 1.2 dollars and 12 percent over the close, past both same-side limits.
    EXPECT_EQ(
        aggression(source, aggression_buy, 11.2, aggression_a_same, aggression_a_opposite, "close"),
        aggression_refusal("previous close", "10.", aggression_tick_text(source, "close")));
    // A tick without prices is not a missing tick: the lookup succeeds, and the error says that
    // nothing on it can serve as a reference.
    source.add("nothing", {});
    EXPECT_EQ(aggression(source, aggression_buy, 10.0, aggression_a_same, aggression_a_opposite,
                         "nothing"),
              "No reasonable bid/offer, or last, or prev_close to validate against");
    // The order price is judged before the search for a reference, so this error wins over the one
    // above.
    EXPECT_EQ(aggression(source, aggression_buy, -1.0, aggression_a_same, aggression_a_opposite,
                         "nothing"),
              "invalid price: -1");
}

TEST(RiskAggression, CrossedMarkets) {
    risk_test::ticks source;
    // Crossed by less than 10% of the offer: used. By 10%: the last is used.
    source.add("slightly", {.bid = 10.9, .ask = 10.0, .last = 5.0});
    source.add("badly", {.bid = 11.0, .ask = 10.0, .last = 5.0});
    // A buy at 10 would be 100 percent over the last of 5, so passing shows that the ask of 10 was
    // the reference.
    EXPECT_EQ(aggression(source, aggression_buy, 10.0, aggression_b_same, aggression_b_opposite,
                         "slightly"),
              "ok");
    EXPECT_EQ(
        aggression(source, aggression_buy, 10.0, aggression_b_same, aggression_b_opposite, "badly"),
        aggression_refusal("last", "5.", aggression_tick_text(source, "badly")));
}

TEST(RiskAggression, FutureSpreads) {
    using risk_test::spread;
    risk_test::ticks source;
    // B and S have a last. C has only a close beside its market and D has neither, which matters
    // because a leg's reference price comes from its last.
    source.add("B", {.bid = 18.25, .ask = 18.3, .last = 18.35});
    source.add("S", {.bid = 20.8, .ask = 20.85, .last = 20.8});
    source.add("C", {.bid = 20.8, .ask = 20.85, .prev_close = 20.8});
    source.add("D", {.bid = 1.0, .ask = 1.1});
    source.add("SP", {.bid = -2.55, .ask = -2.5});
    const Limits same{0.002, 0.5};
    const Limits opposite{0.001, 0.25};
    const std::string tick = aggression_tick_text(source, "SP");
    struct row {
        Risk::Kind::t kind;
        double price;
        std::string expected;
    };
    // Against the ask of -2.5, a buy at -2.3 is 0.20 over and within 0.25 dollars, while -2.2 is
    // 0.30 over and refused; against the bid it is 0.35 over, still within 0.50. Negative prices
    // are valid for a spread. One leg with a last is enough, even if the other has no tick, but
    // with no last on either leg -2.3 is refused although it is near the market.
    const std::vector<row> rows = {
        {spread("B", "S"), -2.3, "ok"},
        {spread("B", "S"), -11.5, "ok"},
        {spread("B", "S"), -2.2, aggression_refusal("opposite side market", "-2.5", tick)},
        {spread("B", "S"), 11.5,
         aggression_refusal("same side market", "-2.55", tick) + "; " +
             aggression_refusal("opposite side market", "-2.5", tick)},
        {spread("B", "C"), -2.3, "ok"},
        {spread("B", "missing"), -2.3, "ok"},
        {spread("D", "C"), -2.3, "Could not determine last price of either leg of the spread"},
        {Risk::Kind::Future_spread{Risk::Kind::Other{}}, -2.3,
         "Can only calculate reference price for one-by-one calendar spreads"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.price);
        // The market is that of SP in each row; the kind decides which legs are consulted.
        EXPECT_EQ(aggression(source, aggression_buy, r.price, same, opposite, "SP", r.kind),
                  r.expected);
    }
}

// A tick's price that is NaN or infinite is no price: it neither passes an order nor refuses
// one, and the check goes on to the next reference as if the price were absent.
TEST(RiskAggression, NonFinitePricesCountAsAbsent) {
    using risk_test::spread;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    risk_test::ticks source;
    // The bad asks and lasts sit beside a finite close, so the outcome shows whether the check
    // moved on. The bad closes have nothing after them and must end in the error for no reference.
    source.add("nan_ask", {.ask = nan, .prev_close = 10.0});
    source.add("inf_ask", {.bid = 9.9, .ask = inf, .prev_close = 10.0});
    source.add("minus_inf_ask", {.ask = -inf, .prev_close = 10.0});
    source.add("nan_bid", {.bid = nan, .ask = 0.5, .last = 10.0});
    source.add("minus_inf_bid", {.bid = -inf, .ask = 0.5, .last = 10.0});
    source.add("nan_last", {.last = nan, .prev_close = 10.0});
    source.add("inf_last", {.last = inf, .prev_close = 10.0});
    source.add("minus_inf_last", {.last = -inf, .prev_close = 10.0});
    source.add("nan_close", {.prev_close = nan});
    source.add("inf_close", {.prev_close = inf});
    source.add("minus_inf_close", {.prev_close = -inf});
    source.add("B", {.last = 18.35});
    source.add("nan_leg", {.last = nan});
    source.add("inf_leg", {.last = inf});
    source.add("minus_inf_leg", {.last = -inf});
    source.add("SP", {.bid = -2.55, .ask = -2.5});
    const Limits spread_same{0.002, 0.5};
    const Limits spread_opposite{0.001, 0.25};
    const std::string nothing =
        "No reasonable bid/offer, or last, or prev_close to validate against";
    struct row {
        const char* sym;
        tolvar::Dir::t dir;
        double price;
        std::string expected;  // "ok", a message, or "close" for a refusal against the close of 10
        Risk::Kind::t kind = Risk::Kind::Domestic_equity{};
    };
    // Several rows would come out differently if the bad figure were used: a buy at 20 would pass
    // against an infinite last, but is 10 over the close and refused, and a sale at 5 would pass
    // against a last of minus infinity. With a bad bid, 0.55 is 0.05 over the ask and within 0.10
    // dollars.
    const std::vector<row> rows = {
        {"nan_ask", aggression_sell, 8.0, "close"},
        {"inf_ask", aggression_buy, 11.5, "close"},
        {"minus_inf_ask", aggression_sell, 8.0, "close"},
        // Without its bid, an offer within the same side's dollars is taken as bid at zero.
        {"nan_bid", aggression_buy, 0.55, "ok"},
        {"minus_inf_bid", aggression_buy, 0.55, "ok"},
        {"nan_last", aggression_buy, 10.0, "ok"},
        {"inf_last", aggression_buy, 20.0, "close"},
        {"minus_inf_last", aggression_sell, 5.0, "close"},
        {"nan_close", aggression_buy, 10.0, nothing},
        {"inf_close", aggression_buy, 20.0, nothing},
        {"minus_inf_close", aggression_sell, 5.0, nothing},
        // A spread's leg: the reference price comes from the other leg, or from none.
        {"SP", aggression_buy, -2.3, "ok", spread("nan_leg", "B")},
        {"SP", aggression_buy, -2.3, "ok", spread("minus_inf_leg", "B")},
        {"SP", aggression_buy, 11.5, "Could not determine last price of either leg of the spread",
         spread("inf_leg", "missing")},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.sym << " " << r.price);
        // The kind is a variant, so the row's own kind selects the limits and the table needs no
        // separate flag.
        const bool complex = std::holds_alternative<Risk::Kind::Future_spread>(r.kind);
        const std::string expected =
            r.expected == "close"
                ? aggression_refusal("previous close", "10.", aggression_tick_text(source, r.sym))
                : r.expected;
        EXPECT_EQ(aggression(source, r.dir, r.price, complex ? spread_same : aggression_a_same,
                             complex ? spread_opposite : aggression_a_opposite, r.sym, r.kind),
                  expected);
    }
}

TEST(RiskAggression, TickSourceErrors) {
    // The source's error must come back unchanged. Taken as an absent price, it would end in the
    // error for no reference instead.
    const risk_test::ticks failing = risk_test::ticks::failing("feed down");
    EXPECT_EQ(aggression(failing, aggression_buy, 10.0, aggression_a_same, aggression_a_opposite),
              "feed down");
    // The instrument's tick is fetched before the price is checked.
    EXPECT_EQ(aggression(failing, aggression_buy, 0.0, aggression_a_same, aggression_a_opposite),
              "feed down");
}

}  // namespace
