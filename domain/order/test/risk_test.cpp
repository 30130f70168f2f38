/*
 * Checks the dollars at risk that Risk::risk_dollars_per_order_size_1 reports for an order, and
 * its errors when it can give no figure. A risk_order holds the arguments with defaults,
 * risk_dollars passes them on with a ticks source, and risk_outcome turns the result into one
 * string, so a table can mix figures and errors. Outside spreads, a purchase starts from the order
 * price and a sale from a fair value looked up in the ticks, if that is higher; spreads are
 * charged alike in both directions. The rule for option sales, options_risk_price_on_sale, is also
 * called directly.
 */
#include "domain/order/risk.hpp"

#include <limits>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/plinth/lib/core/error.hpp"
#include "base/plinth/lib/time/time.hpp"
#include "base/sexp/core/printer.hpp"
#include "domain/order/test/risk_test_ticks.hpp"

namespace {

namespace Risk = tolvar::Risk;
using risk_test::ticks;
using Reuters = tolvar::Symbol::Reuters;
using Contract = tolvar::Options::Kind_contract<Reuters>::C;

// The figure, or the error's text.
std::string risk_outcome(const plinth::Or_error::t<tolvar::Dollars::t>& r) {
    // Figures are printed with a dollar sign, such as "$3.141" or "$100.", which keeps them apart
    // from error texts in the tables.
    if (r.is_error()) {
        return plinth::Error::to_string_hum(r.error_value());
    }
    return tolvar::Dollars::to_string(r.ok_value());
}

// The tables fill the fields by position or by designator, and C++ wants designators in
// declaration order, so moving a field breaks rows of both kinds. The defaults describe a US
// dollar share order in inst1 with no VWAP, no minimum and no fallback to the ask.
struct risk_order {
    tolvar::Dir::t dir;
    double price;
    const char* sym = "inst1";
    Risk::Kind::t kind = Risk::Kind::Domestic_equity{};
    // This scales the result, not the multiplier inside an option contract: the sale of a put
    // whose contract has a multiplier of 100 still gives $0.75 at the default of 1.
    double multiplier = 1.0;
    // Compared after the multiplier has been applied, so with a multiplier of 1000 a VWAP of 12000
    // gives $12000. and is not scaled again. Its sign is dropped: -5.5 counts as 5.5.
    std::optional<tolvar::Dollars::t> vwap = std::nullopt;
    Risk::ask_fallback fallback = Risk::ask_fallback::Refuse;
    // Compared with the figure after multiplication: 4.5 * 2 = 9 stays at 9 with a minimum of 5
    // and becomes 10 with a minimum of 10.
    double minimum = 0.0;
    // Decides whether the VWAP counts for the purchase of a stock: Order ignores it, Position uses
    // it.
    Risk::risk_for rf = Risk::risk_for::Order;
    tolvar::Symbol::Currency::t currency = tolvar::ISO_currency::t::USD;
};

std::string risk_dollars(const ticks& source, const risk_order& o) {
    // The minimum goes into both halves of the pair, so it applies whichever way the order goes.
    return risk_outcome(Risk::risk_dollars_per_order_size_1(
        o.dir, o.price, Reuters::of_string(o.sym), o.currency, o.multiplier, source.get(), o.kind,
        o.vwap, o.fallback, tolvar::Dirpair::create(o.minimum, o.minimum), o.rf));
}

Risk::Kind::t risk_option(tolvar::Options::Type::t type, double strike,
                          const Contract::t* base = nullptr) {
    if (base != nullptr) {
        return Risk::Kind::Option{*base};
    }
    // The option is on inst1, the symbol that risk_stock_ticks prices, so the sale of a call finds
    // an underlying at 4.5.
    return Risk::Kind::Option{Contract::create_domestic(Reuters::of_string("inst1"), 0.0, type,
                                                        strike, {.multiplier = 100.0})};
}

const tolvar::Dir::t risk_buy = tolvar::Dir::t::Buy;
const tolvar::Dir::t risk_sell = tolvar::Dir::t::Sell;

// The last of 4.5 differs from the bid, the ask and their midpoint, so a result shows which price
// was used. Tests also rely on inst2 having no tick here.
ticks risk_stock_ticks() {
    ticks t;
    t.add("inst1", {.bid = 3.0, .ask = 5.0, .last = 4.5});
    return t;
}

TEST(Risk, StocksAndOptions) {
    const ticks source = risk_stock_ticks();
    const auto put = tolvar::Options::Type::t::Put;
    const auto call = tolvar::Options::Type::t::Call;
    struct row {
        risk_order order;
        std::string expected;
    };
    // A purchase needs no tick, so inst2 works at $100., while its sale fails. A stock sale takes
    // the larger of price and fair value: 4.5 for an order at 4, 5 for one at 5. Selling a put
    // gives strike less premium, 10 - 3 = 7. Selling a call gives S + max(S, K) - K - premium,
    // here 4.5 + 4.5 - 1 - 0.25 = 7.75. An index is refused in both directions with different
    // texts, a forward when it is sold.
    const std::vector<row> rows = {
        {{risk_buy, 3.141}, "$3.141"},
        {{risk_buy, 100.0, "inst2"}, "$100."},
        {{risk_sell, 4.0}, "$4.5"},
        {{risk_sell, 5.0}, "$5."},
        {{risk_sell, 100.0, "inst2"}, "no tick for inst2"},
        {{risk_sell, 4.0, "inst1", Risk::Kind::Domestic_equity{}, 2.0}, "$9."},
        {{.dir = risk_sell, .price = 4.0, .multiplier = 2.0, .minimum = 5.0}, "$9."},
        {{.dir = risk_sell, .price = 4.0, .multiplier = 2.0, .minimum = 10.0}, "$10."},
        {{.dir = risk_buy, .price = 3.141, .vwap = 3.5}, "$3.141"},
        {{.dir = risk_buy, .price = 3.141, .vwap = 3.5, .rf = Risk::risk_for::Position}, "$3.5"},
        {{.dir = risk_sell, .price = 5.141, .vwap = 5.5}, "$5.5"},
        {{.dir = risk_sell, .price = 5.141, .vwap = -5.5, .rf = Risk::risk_for::Position}, "$5.5"},
        {{.dir = risk_sell, .price = 0.25, .kind = risk_option(put, 1.0)}, "$0.75"},
        {{.dir = risk_buy, .price = 0.25, .kind = risk_option(put, 1.0)}, "$0.25"},
        {{.dir = risk_sell, .price = 3.0, .kind = risk_option(put, 10.0)}, "$7."},
        {{.dir = risk_buy, .price = 3.0, .kind = risk_option(put, 10.0)}, "$3."},
        {{.dir = risk_sell, .price = 0.25, .kind = risk_option(call, 1.0)}, "$7.75"},
        {{.dir = risk_sell, .price = 3.0, .kind = risk_option(call, 1.0)}, "$5."},
        {{.dir = risk_buy, .price = 3.0, .kind = risk_option(call, 1.0)}, "$3."},
        {{risk_buy, 0.0}, "invalid price: 0"},
        {{risk_sell, std::nan("")}, "invalid price: NAN"},
        {{.dir = risk_buy, .price = 1.0, .multiplier = 0.01}, "$0.01"},
        {{.dir = risk_buy, .price = 1.0, .multiplier = 0.0099}, "multiplier was < 0.01"},
        // The price is checked before the multiplier.
        {{.dir = risk_buy, .price = -1.0, .multiplier = 0.0}, "invalid price: -1"},
        {{risk_buy, 1.0, "inst1", Risk::Kind::Index{}}, "can't send orders in an index"},
        {{risk_sell, 1.0, "inst1", Risk::Kind::Index{}}, "BUG: can't send orders in an index"},
        {{risk_buy, 1.0, "inst1", Risk::Kind::Forward{}}, "$1."},
        {{risk_sell, 1.0, "inst1", Risk::Kind::Forward{}}, "we don't trade forwards"},
        {{risk_sell, 1.0, "inst1", Risk::Kind::Future{}}, "$4.5"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.expected);
        EXPECT_EQ(risk_dollars(source, r.order), r.expected);
    }
}

TEST(Risk, SaleFairValueAndAskFallback) {
    ticks source;
    source.add("close", {.bid = 3.0, .ask = 5.0, .prev_close = 4.0});
    // The sale is charged at the close of 4.2, so a last trade does not push the close aside when
    // both are known.
    source.add("both", {.last = 4.0, .prev_close = 4.2});
    // A crossed market, with the bid above the ask. With the fallback the larger of the two is
    // charged, 3.0.
    source.add("market", {.bid = 3.0, .ask = 2.5});
    source.add("offer", {.ask = 2.5});
    // A bid alone yields no figure even with the fallback, which needs an ask.
    source.add("bid", {.bid = 2.0});
    const auto use_ask = Risk::ask_fallback::Use_ask;
    struct row {
        risk_order order;
        std::string expected;
    };
    // The order price of 1.0 is below each price on the ticks, so a figure here is a fair value
    // and not the order price. The market counts when there is neither last nor close and the
    // caller passed Use_ask; the error text tells which setting was in force.
    const std::vector<row> rows = {
        // A known close wins over the market.
        {{.dir = risk_sell, .price = 1.0, .sym = "close"}, "$4."},
        {{.dir = risk_sell, .price = 1.0, .sym = "both"}, "$4.2"},
        {{.dir = risk_sell, .price = 1.0, .sym = "market"}, "No trade or prev_close: market"},
        {{.dir = risk_sell, .price = 1.0, .sym = "market", .fallback = use_ask}, "$3."},
        {{.dir = risk_sell, .price = 1.0, .sym = "offer", .fallback = use_ask}, "$2.5"},
        {{.dir = risk_sell, .price = 1.0, .sym = "bid", .fallback = use_ask},
         "No trade, prev_close or ask: bid"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.expected);
        EXPECT_EQ(risk_dollars(source, r.order), r.expected);
    }
}

TEST(Risk, CurrenciesConvertRoughly) {
    const tolvar::Symbol::Currency::t gbp = tolvar::ISO_currency::t::GBP;
    // Uses the library's own rough rate, so the expected figures can be written in dollars and
    // hold whatever the rate is.
    const auto in_gbp = [&](double usd) {
        return tolvar::Dollars::to_other_currency_rough(usd, gbp);
    };
    ticks source;
    // The tick is in pounds like the order price, so the two can be compared directly; the result
    // comes back in dollars.
    source.add("inst1", {.bid = in_gbp(3.0), .ask = in_gbp(5.0), .last = in_gbp(4.5)});
    const auto r = Risk::risk_dollars_per_order_size_1(
        risk_sell, in_gbp(4.0), Reuters::of_string("inst1"), gbp, 1.0, source.get(),
        Risk::Kind::Domestic_equity{}, std::nullopt, Risk::ask_fallback::Refuse,
        tolvar::Dirpair::create(0.0, 0.0), Risk::risk_for::Order);
    // Ends the test on an error, so that ok_value is not read from a failed result.
    ASSERT_TRUE(r.is_ok());
    // A sale at 4 against a last of 4.5 gives 4.5 dollars. The tolerance is needed because a
    // conversion to pounds and back need not give the same double.
    EXPECT_NEAR(r.ok_value(), 4.5, 1e-9);
    // Minor units are a currency of their own: 250 cents times the multiplier of 2 is 500 cents,
    // or 5 dollars.
    const auto cents = Risk::risk_dollars_per_order_size_1(
        risk_buy, 250.0, Reuters::of_string("inst1"),
        tolvar::Symbol::Currency::t{tolvar::Symbol::Currency::Minor::t::USDcent}, 2.0, source.get(),
        Risk::Kind::Domestic_equity{}, std::nullopt, Risk::ask_fallback::Refuse,
        tolvar::Dirpair::create(0.0, 0.0), Risk::risk_for::Order);
    ASSERT_TRUE(cents.is_ok());
    EXPECT_NEAR(cents.ok_value(), 5.0, 1e-9);
}

TEST(Risk, OptionSales) {
    using tolvar::Options::Type::t::Call;
    using tolvar::Options::Type::t::Put;
    namespace U = tolvar::Options::Underlying;
    using S = tolvar::Options::Identifier_symbol<Reuters>;
    const ticks source = risk_stock_ticks();
    // A put is priced without its underlying, even an unknown one.
    const Contract::t unspecified_put =
        Contract::create(U::unspecified<S>(Reuters::of_string("X")), 0.0, Put, 10.0, 100.0, 100.0,
                         0.0, tolvar::Options::Exercise_type::t::American);
    // The sale of a put can lose at most the strike less the premium, 10 - 3 = 7, when the
    // underlying falls to zero, so no price has to be looked up.
    EXPECT_EQ(
        risk_dollars(source,
                     {.dir = risk_sell, .price = 3.0, .kind = Risk::Kind::Option{unspecified_put}}),
        "$7.");
    // A copy that differs in its type alone, so the change from a figure to an error comes from
    // its being a call.
    Contract::t unspecified_call = unspecified_put;
    unspecified_call.opt_type = Call;
    EXPECT_EQ(
        risk_dollars(
            source, {.dir = risk_sell, .price = 3.0, .kind = Risk::Kind::Option{unspecified_call}}),
        "can't generate risk pricing symbol for unspecified underlying");
    // inst2 has no tick in this source, so a lookup would have ended in an error and not in $7.
    const Contract::t missing_put =
        Contract::create_domestic(Reuters::of_string("inst2"), 0.0, Put, 10.0);
    EXPECT_EQ(
        risk_dollars(source,
                     {.dir = risk_sell, .price = 3.0, .kind = Risk::Kind::Option{missing_put}}),
        "$7.");

    // The KOSPI index's price is at least 280; other indexes are taken as they are.
    ticks index_ticks;
    // 268.25 is below 280, so the floor makes a difference for KOSPI.
    index_ticks.add("KS200", {.last = 268.25});
    // Both indexes are priced from KS200, so the two results differ through the index alone. The
    // orders carry the symbol K, which has no tick here: the price comes from the contract's
    // underlying and not from the order's symbol.
    const auto index_call = [](U::Index::t index) {
        return Contract::create(U::index<S>(index, Reuters::of_string("KS200")), 0.0, Call, 300.0,
                                1.0, 1.0, 0.0, tolvar::Options::Exercise_type::t::European);
    };
    // ((280 + max(280, 300)) - 300) - 10
    EXPECT_EQ(
        risk_dollars(index_ticks, {.dir = risk_sell,
                                   .price = 10.0,
                                   .sym = "K",
                                   .kind = Risk::Kind::Option{index_call(U::Index::t::KOSPI)}}),
        "$270.");
    // Without the floor: 268.25 + max(268.25, 300) - 300 - 10 = 258.25.
    EXPECT_EQ(
        risk_dollars(index_ticks, {.dir = risk_sell,
                                   .price = 10.0,
                                   .sym = "K",
                                   .kind = Risk::Kind::Option{index_call(U::Index::t::NIFTY)}}),
        "$258.25");

    // The public rule: a put ignores an erroneous underlying price; a call passes it on.
    const auto failed = plinth::Or_error::t<double>(plinth::Or_error::error_string("no price"));
    // The same 10 - 3 as on the order path, although the price passed in is an error.
    const auto put_price = Risk::options_risk_price_on_sale(unspecified_put, failed, 3.0);
    EXPECT_EQ(put_price.ok_value(), 7.0);
    const Contract::t call = Contract::create_domestic(Reuters::of_string("inst1"), 0.0, Call, 1.0);
    EXPECT_EQ(plinth::Error::to_string_hum(
                  Risk::options_risk_price_on_sale(call, failed, 3.0).error_value()),
              "no price");
    // With cash per contract: ((S + max(S, K M / N)) N + C) / M - K - premium.
    const Contract::t cash =
        Contract::create(U::domestic_equity<S>(Reuters::of_string("inst1")), 0.0, Call, 2.0, 100.0,
                         50.0, 200.0, tolvar::Options::Exercise_type::t::American);
    // S is 3, K 2, M 100, N 50 and C 200. K M / N is 4, more than S, so (3 + 4) * 50 + 200 = 550;
    // divided by 100 that is 5.5, and less the strike of 2 and the premium of 1 it is 2.5.
    EXPECT_DOUBLE_EQ(Risk::options_risk_price_on_sale(
                         cash, plinth::Or_error::t<double>(plinth::Result::Ok(3.0)), 1.0)
                         .ok_value(),
                     2.5);
    // A good price does not help here, as the contract itself is refused. The text differs from
    // the one on the order path, which stops earlier, for want of a pricing symbol.
    const auto unspecified_call_error = Risk::options_risk_price_on_sale(
        unspecified_call, plinth::Or_error::t<double>(plinth::Result::Ok(3.0)), 1.0);
    // The expiration goes through Time's own conversion, so the expected text holds however that
    // time is written out; the other terms are spelled out literally.
    EXPECT_EQ(plinth::Error::to_string_hum(unspecified_call_error.error_value()),
              "Options contract with unspecified underlying: ((underlying(Unspecified _))"
              "(expiration" +
                  parenlib::Sexp::to_string(plinth::Time::sexp_of_t(0.0)) +
                  ")(opt_type Call)(strike 10)(multiplier 100)(shares_per_contract 100)"
                  "(cash_per_contract 0)(exercise_type American))");
}

TEST(Risk, FutureSpreads) {
    using risk_test::spread;
    ticks source;
    source.add("L1", {.last = 18.35});
    source.add("L2", {.last = 20.8});
    source.add("L3", {.last = 18.3});
    source.add("L4", {.prev_close = 20.9});
    source.add("L5", {.last = 20.8, .prev_close = 20.9});
    // A market without a last or close, which serves neither as a leg nor as the spread's own
    // tick.
    source.add("L6", {.bid = 1.0, .ask = 2.0});
    source.add("SP", {.last = 11.0});
    // A spread's last can be negative, and then its size is what counts.
    source.add("SN", {.last = -11.0});
    source.add("SM", {.last = -2.45});
    struct row {
        double price;
        const char* sym;
        Risk::Kind::t kind;
        std::string expected;
    };
    // The charge is the largest of the order price, the spread's own last and half the dearer leg,
    // all without sign, times 1000. For SP, 11.5 beats 11 and 20.8 / 2 = 10.4; for SN, 11 beats
    // 10.4; for SM the legs decide, with 18.35 / 2 = 9.175 or 10.4. The close of L4 stands in for
    // its missing last and gives 10.45, and L5 is charged at its close too, not at its lower last.
    // Zero is a valid price for a spread.
    const std::vector<row> rows = {
        {11.5, "SP", spread("L1", "L2"), "$11500."},
        {-11.5, "SP", spread("L1", "L2"), "$11500."},
        {-2.3, "SN", spread("L1", "L2"), "$11000."},
        {-2.3, "SM", spread("L1", "L3"), "$9175."},
        {-2.3, "SM", spread("L1", "L2"), "$10400."},
        {-2.3, "SM", spread("L1", "L4"), "$10450."},
        {-2.3, "SM", spread("L1", "L5"), "$10450."},
        {0.0, "SM", spread("L1", "L2"), "$10400."},
        {-2.3, "L6", spread("L1", "L2"), "No last or prev close"},
        {-2.3, "SM", spread("L6", "L2"), "No last or prev close"},
        // Legs first: the buy leg, then the sell leg, then the spread.
        {-2.3, "nowhere", spread("L1", "gone"), "no tick for gone"},
        {-2.3, "nowhere", spread("L1", "L2"), "no tick for nowhere"},
        {-2.3, "SM", Risk::Kind::Future_spread{Risk::Kind::Other{}},
         "Cannot calculate risk for non-one-by-one calendar spreads"},
        {std::nan(""), "SM", spread("L1", "L2"), "invalid price: NAN"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.expected);
        // A spread buys one leg and sells the other whichever way it is traded, so each row must
        // hold for both directions, errors included.
        for (const tolvar::Dir::t dir : {risk_buy, risk_sell}) {
            EXPECT_EQ(risk_dollars(source, {.dir = dir,
                                            .price = r.price,
                                            .sym = r.sym,
                                            .kind = r.kind,
                                            .multiplier = 1000.0,
                                            .vwap = std::nullopt}),
                      r.expected);
        }
    }
    // A VWAP counts for spreads in either direction and either use.
    EXPECT_EQ(risk_dollars(source, {.dir = risk_buy,
                                    .price = 11.5,
                                    .sym = "SP",
                                    .kind = spread("L1", "L2"),
                                    .multiplier = 1000.0,
                                    .vwap = 12000.0}),
              "$12000.");
}

// A price that is not finite is no price on a tick, and refused anywhere else: no order
// passes on a NaN or infinite figure.
TEST(Risk, NonFiniteInputsNeverPass) {
    using risk_test::spread;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Rows that name no symbol use the default inst1, whose tick is entirely finite, so their
    // errors come from the order and not from the tick.
    ticks source = risk_stock_ticks();
    // These six symbols have one bad figure beside a good 4.0, so $4. shows that the good one was
    // used, be it the last or the close.
    source.add("nan_last", {.last = nan, .prev_close = 4.0});
    source.add("inf_last", {.last = inf, .prev_close = 4.0});
    source.add("minus_inf_last", {.last = -inf, .prev_close = 4.0});
    source.add("nan_close", {.last = 4.0, .prev_close = nan});
    source.add("inf_close", {.last = 4.0, .prev_close = inf});
    source.add("minus_inf_close", {.last = 4.0, .prev_close = -inf});
    // Beside two bad figures this tick has an ask, so the fallback can still reach 2.5. The next
    // two have nothing left to fall back on.
    source.add("only_nan", {.ask = 2.5, .last = nan, .prev_close = nan});
    source.add("only_inf", {.last = inf, .prev_close = inf});
    source.add("only_minus_inf", {.last = -inf, .prev_close = -inf});
    // A bad bid is passed over and the ask of 2.5 used; a bad ask leaves a bid alone, which is not
    // enough.
    source.add("nan_bid", {.bid = nan, .ask = 2.5});
    source.add("inf_bid", {.bid = inf, .ask = 2.5});
    source.add("nan_ask", {.bid = 2.0, .ask = nan});
    source.add("inf_ask", {.bid = 2.0, .ask = inf});
    source.add("L1", {.last = 18.35});
    source.add("SM", {.last = -2.45});
    const auto use_ask = Risk::ask_fallback::Use_ask;
    // The row chooses the underlying while the order keeps inst1 with its good tick, so an error
    // in these rows comes from the underlying.
    const auto call_on = [](const char* underlying) -> Risk::Kind::t {
        return Risk::Kind::Option{Contract::create_domestic(Reuters::of_string(underlying), 0.0,
                                                            tolvar::Options::Type::t::Call, 1.0,
                                                            {.multiplier = 100.0})};
    };
    // A put needs no underlying price, so the strike is the one bad input in its rows.
    const auto put_struck_at = [](double strike) -> Risk::Kind::t {
        return Risk::Kind::Option{Contract::create_domestic(Reuters::of_string("inst1"), 0.0,
                                                            tolvar::Options::Type::t::Put, strike)};
    };
    struct row {
        risk_order order;
        std::string expected;
    };
    // Bad figures on a tick are skipped, while bad order terms are errors, except a minimum of
    // minus infinity, which raises nothing and leaves $4.5. NaN needs care because it compares
    // false: a plain test for less than 0.01 would let a NaN multiplier through. Finite inputs are
    // not enough either, as 1e300 * 1e10 is beyond the largest double and becomes infinite. A VWAP
    // of minus infinity is reported as INF because its sign is dropped first.
    const std::vector<row> rows = {
        // The last trade or previous close of the instrument.
        {{.dir = risk_sell, .price = 1.0, .sym = "nan_last"}, "$4."},
        {{.dir = risk_sell, .price = 1.0, .sym = "inf_last"}, "$4."},
        {{.dir = risk_sell, .price = 1.0, .sym = "minus_inf_last"}, "$4."},
        {{.dir = risk_sell, .price = 1.0, .sym = "nan_close"}, "$4."},
        {{.dir = risk_sell, .price = 1.0, .sym = "inf_close"}, "$4."},
        {{.dir = risk_sell, .price = 1.0, .sym = "minus_inf_close"}, "$4."},
        {{.dir = risk_sell, .price = 1.0, .sym = "only_nan"}, "No trade or prev_close: only_nan"},
        {{.dir = risk_sell, .price = 1.0, .sym = "only_inf"}, "No trade or prev_close: only_inf"},
        {{.dir = risk_sell, .price = 1.0, .sym = "only_minus_inf"},
         "No trade or prev_close: only_minus_inf"},
        // The market, with the ask fallback.
        {{.dir = risk_sell, .price = 1.0, .sym = "only_nan", .fallback = use_ask}, "$2.5"},
        {{.dir = risk_sell, .price = 1.0, .sym = "only_inf", .fallback = use_ask},
         "No trade, prev_close or ask: only_inf"},
        {{.dir = risk_sell, .price = 1.0, .sym = "nan_bid", .fallback = use_ask}, "$2.5"},
        {{.dir = risk_sell, .price = 1.0, .sym = "inf_bid", .fallback = use_ask}, "$2.5"},
        {{.dir = risk_sell, .price = 1.0, .sym = "nan_ask", .fallback = use_ask},
         "No trade, prev_close or ask: nan_ask"},
        {{.dir = risk_sell, .price = 1.0, .sym = "inf_ask", .fallback = use_ask},
         "No trade, prev_close or ask: inf_ask"},
        // An option's underlying: 4 + max(4, 1) - 1 - 0.25.
        {{.dir = risk_sell, .price = 0.25, .kind = call_on("nan_last")}, "$6.75"},
        {{.dir = risk_sell, .price = 0.25, .kind = call_on("only_minus_inf")},
         "No trade or prev_close: only_minus_inf"},
        {{.dir = risk_sell, .price = 0.25, .kind = call_on("only_inf")},
         "No trade or prev_close: only_inf"},
        // A spread's legs and its own tick.
        {{.dir = risk_buy, .price = 1.0, .sym = "SM", .kind = spread("L1", "nan_last")}, "$9.175"},
        {{.dir = risk_buy, .price = 1.0, .sym = "SM", .kind = spread("L1", "only_inf")},
         "No last or prev close"},
        {{.dir = risk_buy, .price = 1.0, .sym = "only_minus_inf", .kind = spread("L1", "L1")},
         "No last or prev close"},
        // The order price.
        {{risk_buy, inf}, "invalid price: INF"},
        {{risk_sell, -inf}, "invalid price: -INF"},
        {{.dir = risk_buy, .price = nan, .kind = spread("L1", "L1")}, "invalid price: NAN"},
        {{.dir = risk_buy, .price = inf, .kind = spread("L1", "L1")}, "invalid price: INF"},
        // The multiplier.
        {{.dir = risk_buy, .price = 1.0, .multiplier = nan}, "multiplier was < 0.01"},
        {{.dir = risk_buy, .price = 1.0, .multiplier = inf}, "invalid price: INF"},
        {{.dir = risk_buy, .price = 1.0, .multiplier = -inf}, "multiplier was < 0.01"},
        // A finite price and multiplier whose product is not.
        {{.dir = risk_buy, .price = 1e300, .multiplier = 1e10}, "invalid price: INF"},
        // The VWAP of the fills.
        {{.dir = risk_sell, .price = 1.0, .vwap = nan}, "invalid price: NAN"},
        {{.dir = risk_sell, .price = 1.0, .vwap = inf}, "invalid price: INF"},
        {{.dir = risk_sell, .price = 1.0, .vwap = -inf}, "invalid price: INF"},
        // The minimum.
        {{.dir = risk_sell, .price = 1.0, .minimum = nan}, "invalid price: NAN"},
        {{.dir = risk_sell, .price = 1.0, .minimum = inf}, "invalid price: INF"},
        {{.dir = risk_sell, .price = 1.0, .minimum = -inf}, "$4.5"},
        // The option's own terms.
        {{.dir = risk_sell, .price = 3.0, .kind = put_struck_at(nan)}, "invalid price: NAN"},
        {{.dir = risk_sell, .price = 3.0, .kind = put_struck_at(inf)}, "invalid price: INF"},
        {{.dir = risk_sell, .price = 3.0, .kind = put_struck_at(-inf)}, "invalid price: -INF"},
    };
    for (const row& r : rows) {
        // Many rows expect the same text, so the trace adds the symbol, price and multiplier to
        // tell them apart.
        SCOPED_TRACE(testing::Message() << r.order.sym << " " << r.order.price << " "
                                        << r.order.multiplier << ": " << r.expected);
        EXPECT_EQ(risk_dollars(source, r.order), r.expected);
    }
    // The public option rule: a call on a non-finite underlying price, a put on a non-finite
    // strike.
    for (const double bad : {nan, inf, -inf}) {
        SCOPED_TRACE(bad);
        const Contract::t call = Contract::create_domestic(Reuters::of_string("inst1"), 0.0,
                                                           tolvar::Options::Type::t::Call, 1.0);
        // Strike and premium are finite here, so the error can come from the underlying price
        // alone.
        EXPECT_TRUE(Risk::options_risk_price_on_sale(
                        call, plinth::Or_error::t<double>(plinth::Result::Ok(bad)), 1.0)
                        .is_error());
        const Contract::t put = Contract::create_domestic(Reuters::of_string("inst1"), 0.0,
                                                          tolvar::Options::Type::t::Put, bad);
        // Now the underlying is a finite 1.0 and the strike is bad. A put ignores the underlying,
        // so its own terms must be checked as well.
        EXPECT_TRUE(Risk::options_risk_price_on_sale(
                        put, plinth::Or_error::t<double>(plinth::Result::Ok(1.0)), 1.0)
                        .is_error());
    }
}

TEST(Risk, FailingTickSource) {
    // Lookups on this source fail, so a figure below shows that the order could be valued without
    // a tick.
    const ticks failing = ticks::failing("feed down");
    // A purchase rests on its own price, so it can still be valued when the feed is down.
    EXPECT_EQ(risk_dollars(failing, {risk_buy, 3.0}), "$3.");
    EXPECT_EQ(risk_dollars(failing, {risk_sell, 3.0}), "feed down");
    // Strike less premium, 1 - 0.25, with no need of the feed.
    EXPECT_EQ(risk_dollars(failing, {.dir = risk_sell,
                                     .price = 0.25,
                                     .kind = risk_option(tolvar::Options::Type::t::Put, 1.0)}),
              "$0.75");
    // The same sale as a call needs the underlying's price, so the feed's error comes back
    // unchanged.
    EXPECT_EQ(risk_dollars(failing, {.dir = risk_sell,
                                     .price = 0.25,
                                     .kind = risk_option(tolvar::Options::Type::t::Call, 1.0)}),
              "feed down");
}

}  // namespace
