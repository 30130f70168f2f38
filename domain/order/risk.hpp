#pragma once

// Judging an order before it is sent: the US dollars that one unit of order size could lose.
// The answer rests on a risk price, a conservative per-unit price in the instrument's own
// currency and unmultiplied, chosen by direction and instrument kind. Pure: every tick comes
// from the caller's tick source, and every refusal is an error value (the first failing step
// decides), never an exception. A tick's price that is NaN or infinite counts as absent, and no
// answer is a NaN or infinite amount. Order aggression checks: risk_aggression.hpp.

#include <functional>
#include <optional>

#include "base/plinth/lib/core/or_error.hpp"
#include "base/plinth/lib/core/result.hpp"
#include "domain/contract/dollars.hpp"
#include "domain/contract/options_kind_contract.hpp"
#include "domain/market/dir.hpp"
#include "domain/market/dirpair.hpp"
#include "domain/symbol/currency.hpp"
#include "domain/symbol/identifier/reuters.hpp"
#include "domain/tick/tick.hpp"

namespace tolvar::Risk {

using Kind = Options::Reuters_kind;
// The caller's ticks by quote symbol; its errors are passed on unchanged.
using tick_source = std::function<plinth::Or_error::t<Tick::t>(const Symbol::Reuters::t&)>;

// Whether a sale without a last trade or previous close may be priced from the offer.
enum class ask_fallback { Refuse, Use_ask };
// Whether a buy's risk is that of a new order or of a position already held.
enum class risk_for { Order, Position };

// The dollars at risk for one unit of order size: the risk price times `multiplier`, roughly
// converted from `currency`, raised to |vwap_of_fills| when given (not for a buy priced as a
// new order), then to the direction's minimum. Errors: "invalid price" (with the order price, or
// with the figure when it is not finite), "multiplier was < 0.01" (also for NaN), the risk
// price's own and the tick source's.
[[nodiscard]] plinth::Or_error::t<Dollars::t> risk_dollars_per_order_size_1(
    Dir::t dir, double order_price, const Symbol::Reuters::t& symbol,
    const Symbol::Currency::t& currency, double multiplier, const tick_source& get_tick,
    const Kind::t& kind, std::optional<Dollars::t> vwap_of_fills, ask_fallback fallback,
    const Dirpair::t<Dollars::t>& minimum_risk_per_order_size_1, risk_for rf);

// The risk price of selling an option, the premium (`order_price`) already subtracted: for a
// put the strike (the underlying's price, even an error, is not consulted); for a call, with S
// the underlying's price (at least 280 for the KOSPI index), ((S + max(S, K M / N)) N + C) / M
// - K. Errors: the underlying price's own, "Options contract with unspecified underlying",
// "invalid price" with the result when it is not finite.
[[nodiscard]] plinth::Or_error::t<double>
options_risk_price_on_sale(const Kind::contract& contract,
                           const plinth::Or_error::t<double>& underlying_price, double order_price);

namespace detail {
// The steps the risk checks share.
enum class negative_prices { Refused, Allowed };
// Passes a finite price above 1e-7, or any finite price when negative prices are allowed;
// otherwise "invalid price" with the price.
[[nodiscard]] plinth::Or_error::t<plinth::unit> price_is_valid(double price,
                                                               negative_prices negative);

// A tick's price, or none when it is absent or not finite: such a price can neither pass an
// order nor push another price out.
std::optional<double> known_price(const std::optional<double>& p);
}  // namespace detail

}  // namespace tolvar::Risk
