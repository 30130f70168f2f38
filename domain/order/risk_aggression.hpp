#pragma once

// Whether an order's limit price is too far through the price it is compared with: the
// instrument's market when it is usable, else its last trade, else its previous close. Each
// comparison passes within a percentage or within a dollar limit of the reference; the limits
// differ for the reference on the order's own side and the one on the opposite side. Future
// spreads, which may trade at or below zero, measure percentages against a price taken from
// their legs. A tick's price that is NaN or infinite counts as absent. Pure apart from the
// caller's tick source; refusals are error values.

#include "base/plinth/lib/core/or_error.hpp"
#include "base/plinth/lib/core/result.hpp"
#include "domain/order/percent_and_dollars.hpp"
#include "domain/order/risk.hpp"

namespace tolvar::Risk {

// Succeeds when the order passes against the usable market's two sides (both checked, the
// same side's failure listed first when both fail), else against the last trade (opposite-side
// limits), else against the previous close (same-side limits). Errors, first failing step
// first: the tick source's, a spread's leg price ("Can only calculate reference price for
// one-by-one calendar spreads", "Could not determine last price of either leg of the
// spread"), "invalid price", "too aggressive in dollar and percent terms against <reference>
// of <price> (last_tick was <tick>)", "No reasonable bid/offer, or last, or prev_close to
// validate against".
[[nodiscard]] plinth::Or_error::t<plinth::unit> validate_order_aggression(
    const Kind::t& kind, Dir::t dir, double order_price, const Symbol::Reuters::t& symbol,
    const tick_source& get_tick, const Percent_and_dollars::t& same_side_limits,
    const Percent_and_dollars::t& opposite_side_limits, const Symbol::Currency::t& currency);

}  // namespace tolvar::Risk
