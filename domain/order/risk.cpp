/*
 * Works out how many dollars one unit of an order puts at risk. The main function checks the order
 * price and multiplier, picks a risk price by instrument and direction, converts it to dollars,
 * then raises it to the VWAP of the fills where that applies and to the direction's minimum.
 * Future spreads take a path without direction, built on absolute prices. Other instruments use
 * the order price on a buy and a high fair value on a sale, with options valued from their strike
 * or underlying. Failures are passed along as error values, and a last check refuses a figure that
 * is not finite.
 */
#include "domain/order/risk.hpp"

#include <cmath>
#include <utility>
#include <variant>

#include "base/plinth/lib/numbers/float.hpp"
#include "base/sexp/core/conv.hpp"
#include "domain/contract/options_contract.hpp"
#include "domain/contract/options_underlying.hpp"

namespace tolvar::Risk {

namespace {
using plinth::Or_error::error;
using plinth::Or_error::error_string;
using plinth::Result::Ok;
using Contract = Options::Kind_contract<Symbol::Reuters>::C;

// The underlying's price for options on the KOSPI index, whose futures may be closed while
// the options trade.
constexpr double risk_kospi_floor = 280.0;
constexpr double risk_multiplier_floor = 0.01;

// The contract's symbols written as "_" in errors.
struct risk_hidden_symbol : Options::Identifier_symbol<Symbol::Reuters> {
    // This hides the base's printer by name and is not virtual, so it takes effect only in
    // templates instantiated with this struct.
    static parenlib::Sexp::t sexp_of_t(const t&) { return parenlib::Sexp::atom("_"); }
};

parenlib::Sexp::t risk_contract_without_symbols(const Kind::contract& c) {
    using Hidden = Options::Make_contract<Options::Double_quantity, risk_hidden_symbol>;
    // Both symbol forms share one underlying type, so the mapping returns each symbol unchanged;
    // only the static type changes, and with it the printer that is chosen.
    return Hidden::sexp_of_t(
        Contract::map<risk_hidden_symbol>(c, [](const risk_hidden_symbol::t& s) { return s; }));
}

parenlib::Sexp::t risk_sexp_of_symbol(const Symbol::Reuters::t& s) {
    return Symbol::Reuters::sexp_of_t(s);
}

bool risk_is_future_spread(const Kind::t& kind) {
    return std::holds_alternative<Kind::Future_spread>(kind);
}

// `x`, unless no limit could be checked against it: "invalid price" for NaN or an infinity.
plinth::Or_error::t<double> finite_figure(double x) {
    // With negative prices allowed, only the finiteness test is left, so zero and negative figures
    // pass.
    const auto valid = detail::price_is_valid(x, detail::negative_prices::Allowed);
    if (valid.is_error()) {
        return plinth::Result::Error(valid.error_value());
    }
    return Ok(x);
}

// ---- instruments that cannot trade below zero ----

std::optional<double> largest_known_of_last_and_prev_close(const Tick::t& tick) {
    // NaN and infinite prices count as absent: a NaN last beside a close of 50 gives 50. When both
    // are known the larger wins, so 48 and 50 also give 50.
    const std::optional<double> last = detail::known_price(tick.last);
    const std::optional<double> prev_close = detail::known_price(tick.prev_close);
    if (last && prev_close) {
        return plinth::Float::max(*last, *prev_close);
    }
    return last ? last : prev_close;
}

// A rough fair value that errs high; the market is consulted only without a trade or close.
plinth::Or_error::t<double> conservative_fair_value_for_selling(const Tick::t& tick,
                                                                ask_fallback fallback) {
    if (const auto v = largest_known_of_last_and_prev_close(tick)) {
        return Ok(*v);
    }
    // Refused before the bid and ask are looked at, so even a good market does not help under this
    // setting.
    if (fallback == ask_fallback::Refuse) {
        return error("No trade or prev_close", tick.sym, risk_sexp_of_symbol);
    }
    const std::optional<double> bid = detail::known_price(tick.bid);
    const std::optional<double> ask = detail::known_price(tick.ask);
    // The ask is required and the bid is not, because a bid alone would value the instrument at
    // the low side of the market.
    if (!ask) {
        return error("No trade, prev_close or ask", tick.sym, risk_sexp_of_symbol);
    }
    if (!bid) {
        return Ok(*ask);
    }
    // The larger is normally the ask; in a crossed market, with a bid of 10.2 over an ask of 10.0,
    // it is the bid.
    return Ok(plinth::Float::max(*bid, *ask));
}

// A buyer of something that cannot trade below zero can lose no more than the price paid, so the
// order price is itself the risk price. The kinds for which this does not hold are refused first.
plinth::Or_error::t<double> risk_price_on_buy(double order_price, const Kind::t& kind) {
    if (std::holds_alternative<Kind::Index>(kind)) {
        return error_string("can't send orders in an index");
    }
    if (risk_is_future_spread(kind)) {
        return error_string("Future spreads are not positively priced instruments");
    }
    return Ok(order_price);
}

plinth::Or_error::t<double> maybe_adjust_underlying_price_for_KOSPI(const Kind::contract& c,
                                                                    double price) {
    using S = Options::Identifier_symbol<Symbol::Reuters>;
    if (const auto* index = std::get_if<Options::Underlying::Index_underlying<S>>(&c.underlying)) {
        if (index->info.index == Options::Underlying::Index::t::KOSPI) {
            // An index price of 250 is taken as 280, and one of 300 stays as it is.
            return Ok(plinth::Float::max(price, risk_kospi_floor));
        }
        return Ok(price);
    }
    if (std::holds_alternative<Options::Underlying::Unspecified<S>>(c.underlying)) {
        return error("Options contract with unspecified underlying", c,
                     risk_contract_without_symbols);
    }
    return Ok(price);
}

// A rising price has no upper bound, so a sale is measured by a fair value that errs high: the
// underlying's for an option, the symbol's own otherwise. The order price is used here only for
// options; for the rest the caller compares it with the result.
plinth::Or_error::t<double> risk_price_on_sale(double order_price, const Symbol::Reuters::t& symbol,
                                               const Kind::t& kind, const tick_source& get_tick,
                                               ask_fallback fallback) {
    if (std::holds_alternative<Kind::Forward>(kind)) {
        return error_string("we don't trade forwards");
    }
    if (std::holds_alternative<Kind::Index>(kind)) {
        return error_string("BUG: can't send orders in an index");
    }
    if (risk_is_future_spread(kind)) {
        return error_string(
            "BUG: Positively_priced_instruments.risk_price_on_sale called for future spread");
    }
    const auto fair_value = [&](const Symbol::Reuters::t& s) -> plinth::Or_error::t<double> {
        auto tick = get_tick(s);
        if (tick.is_error()) {
            return plinth::Result::Error(std::move(tick).error_value());
        }
        return conservative_fair_value_for_selling(tick.ok_value(), fallback);
    };
    if (const auto* option = std::get_if<Kind::Option>(&kind)) {
        const auto underlying = Contract::risk_pricing_symbol_for_underlying(option->c);
        // A failure to price the underlying is handed on as a value and not returned here, because
        // a put's payout does not need that price. Only a call fails because of it.
        const plinth::Or_error::t<double> price =
            underlying.is_error() ? plinth::Result::Error(underlying.error_value())
                                  : fair_value(underlying.ok_value());
        return options_risk_price_on_sale(option->c, price, order_price);
    }
    return fair_value(symbol);
}

// ---- instruments that can trade below zero ----

plinth::Or_error::t<double> abs_last_or_prev_close(const Symbol::Reuters::t& symbol,
                                                   const tick_source& get_tick) {
    auto got = get_tick(symbol);
    if (got.is_error()) {
        return plinth::Result::Error(std::move(got).error_value());
    }
    const std::optional<double> last = detail::known_price(got.ok_value().last);
    const std::optional<double> prev_close = detail::known_price(got.ok_value().prev_close);
    if (last && prev_close) {
        // Magnitudes are taken before the larger is chosen: a last of -3 and a close of 2 give 3,
        // where the plain maximum would give 2.
        return Ok(plinth::Float::max(std::fabs(*last), std::fabs(*prev_close)));
    }
    if (last || prev_close) {
        return Ok(std::fabs(last ? *last : *prev_close));
    }
    return error_string("No last or prev close");
}

double max4(double a, double b, double c, double d) {
    return plinth::Float::max(plinth::Float::max(a, b), plinth::Float::max(c, d));
}

// Direction-free: each leg counts at half its magnitude, the spread and the order in full.
plinth::Or_error::t<double> risk_price(double order_price, const Symbol::Reuters::t& symbol,
                                       const Kind::t& kind, const tick_source& get_tick) {
    const auto* spread = std::get_if<Kind::Future_spread>(&kind);
    if (spread == nullptr) {
        return error("Bug: This kind of security can't be negatively priced", Kind::flatten(kind),
                     [](Symbol::Kind::Flat::t f) { return Symbol::Kind::Flat::sexp_of_t(f); });
    }
    const auto* legs = std::get_if<Kind::One_by_one_calendar_spread>(&spread->spread);
    if (legs == nullptr) {
        return error_string("Cannot calculate risk for non-one-by-one calendar spreads");
    }
    // Both legs and the spread itself need a last or previous close; unlike a plain sale, nothing
    // here falls back to the bid and ask.
    const auto x1 = abs_last_or_prev_close(Dirpair::get(legs->legs, Dir::t::Buy), get_tick);
    if (x1.is_error()) {
        return x1;
    }
    const auto x2 = abs_last_or_prev_close(Dirpair::get(legs->legs, Dir::t::Sell), get_tick);
    if (x2.is_error()) {
        return x2;
    }
    const auto x3 = abs_last_or_prev_close(symbol, get_tick);
    if (x3.is_error()) {
        return x3;
    }
    // With legs at 100 and 98, the spread at -2 and an order at 2.5, this is the largest of 50,
    // 49, 2 and 2.5, which is 50.
    return Ok(
        max4(x1.ok_value() / 2.0, x2.ok_value() / 2.0, x3.ok_value(), std::fabs(order_price)));
}
}  // namespace

plinth::Or_error::t<plinth::unit> detail::price_is_valid(double price,
                                                         detail::negative_prices negative) {
    // Finiteness is required in both modes. Where negative prices are refused, the tolerance also
    // refuses zero and prices too small to tell from it.
    const bool valid = std::isfinite(price) && (price > plinth::Float::comparison_tolerance ||
                                                negative == detail::negative_prices::Allowed);
    if (!valid) {
        return error("invalid price", price, parenlib::Conv::sexp_of_float);
    }
    return plinth::Result::ok_unit;
}

std::optional<double> detail::known_price(const std::optional<double>& p) {
    // A price that is present but NaN or infinite becomes an empty one, so callers need to test
    // only for presence.
    return p && std::isfinite(*p) ? p : std::nullopt;
}

plinth::Or_error::t<double>
options_risk_price_on_sale(const Kind::contract& contract,
                           const plinth::Or_error::t<double>& underlying_price,
                           double order_price) {
    const double k = contract.strike.value;
    // A put pays at most its strike, when the underlying falls to zero. This value stands for
    // puts, and an error in the underlying's price is then never looked at.
    double payout = k;
    if (contract.opt_type == Options::Type::t::Call) {
        if (underlying_price.is_error()) {
            return underlying_price;
        }
        const auto adjusted =
            maybe_adjust_underlying_price_for_KOSPI(contract, underlying_price.ok_value());
        if (adjusted.is_error()) {
            return adjusted;
        }
        const double s = adjusted.ok_value();
        const double m = contract.multiplier.value;
        const double n = contract.shares_per_contract.value;
        const double c = contract.cash_per_contract.value;
        // The underlying is taken to rise by its own price or by the strike per delivered share,
        // whichever is larger. With s = 100, k = 110, m = n = 100 and c = 0 the rise is 110, so
        // the payout is (100 + 110) * 100 / 100 - 110 = 100. An order price of 5 received for the
        // option then leaves 95.
        payout = ((s + plinth::Float::max(s, k * m / n)) * n + c) / m - k;
    }
    // The contract's terms may make the payout NaN or infinite.
    return finite_figure(payout - order_price);
}

plinth::Or_error::t<Dollars::t> risk_dollars_per_order_size_1(
    Dir::t dir, double order_price, const Symbol::Reuters::t& symbol,
    const Symbol::Currency::t& currency, double multiplier, const tick_source& get_tick,
    const Kind::t& kind, std::optional<Dollars::t> vwap_of_fills, ask_fallback fallback,
    const Dirpair::t<Dollars::t>& minimum_risk_per_order_size_1, risk_for rf) {
    const bool spread = risk_is_future_spread(kind);
    // Only a future spread may have an order price of zero or below; for other kinds such a price
    // is an error.
    const auto valid = detail::price_is_valid(
        order_price, spread ? detail::negative_prices::Allowed : detail::negative_prices::Refused);
    if (valid.is_error()) {
        return plinth::Result::Error(valid.error_value());
    }
    // Written so that a NaN multiplier is refused too.
    if (!(multiplier >= risk_multiplier_floor)) {
        return error_string("multiplier was < 0.01");
    }
    const auto to_dollars = [&](double price) {
        // A price of 50 with a multiplier of 100 is 5000 in the instrument's currency, which is
        // then converted.
        return Dollars::of_other_currency_rough(1.0 * price * multiplier, currency);
    };
    const auto with_vwap = [&](Dollars::t d) {
        // The VWAP is already in dollars, so it is compared after conversion and without the
        // multiplier. Its magnitude is used because a negative fill price carries risk too.
        return vwap_of_fills ? plinth::Float::max(d, std::fabs(*vwap_of_fills)) : d;
    };
    // The starting zero is never used, since each branch below assigns a price.
    plinth::Or_error::t<double> price = plinth::Result::Ok(0.0);
    bool vwap_applies = true;
    if (spread) {
        price = risk_price(order_price, symbol, kind, get_tick);
    } else if (dir == Dir::t::Buy) {
        price = risk_price_on_buy(order_price, kind);
        // On a buy the VWAP counts only when the figure is for a position; for spreads and sales
        // it counts whatever the figure is for.
        vwap_applies = rf == risk_for::Position;
    } else {
        price = risk_price_on_sale(order_price, symbol, kind, get_tick, fallback);
        if (price.is_ok()) {
            // The order price is a lower bound on a sale: an order at 105 against a fair value of
            // 100 gives 105. It works for options too: a put with strike 10 sold at 8 has 2 left
            // after the order price is taken off, and is raised to 8.
            price = Ok(plinth::Float::max(order_price, price.ok_value()));
        }
    }
    if (price.is_error()) {
        return plinth::Result::Error(price.error_value());
    }
    // Converted before the comparisons below, because the VWAP and the minimum are dollar amounts.
    const Dollars::t figure = to_dollars(price.ok_value());
    // An infinite multiplier, a NaN or infinite VWAP or minimum, or an overflow shows here.
    return finite_figure(plinth::Float::max(vwap_applies ? with_vwap(figure) : figure,
                                            Dirpair::get(minimum_risk_per_order_size_1, dir)));
}

}  // namespace tolvar::Risk
