/*
 * Validation fetches the instrument's tick once, settles how percentages are measured for its
 * kind, checks the order price, then picks the references to compare it with. Each comparison is
 * one-directional: the distance is signed, so with positive limits an order priced behind its
 * reference passes. The percentage test runs first and the dollar test is its fallback, so an
 * order is refused only when both fail. The same percentage test also decides whether the bid and
 * offer are close enough together to be used as references.
 */
#include "domain/order/risk_aggression.hpp"

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "base/plinth/lib/core/info.hpp"
#include "base/plinth/lib/numbers/float.hpp"
#include "base/sexp/core/format.hpp"

namespace tolvar::Risk {

namespace {
using plinth::Or_error::error_string;
using plinth::Result::Ok;

// The offer may exceed the bid by less than 39 times the smaller of the two: a stub-quote
// filter, not a width rule.
constexpr double aggression_ordinary_width_limit = 39.0;
// For a spread, the width against the price of its legs.
constexpr double aggression_complex_width_limit = 0.1;
// How far the bid may stand above the offer, as a fraction: 10.5 over 10 gives 0.05 and is
// accepted, 11.5 over 10 gives 0.15 and makes the market unusable.
constexpr double aggression_crossed_limit = 0.1;

// Percentage test of (direction, price, reference, percent limit); staged, so that a
// spread's leg price is looked up once per validation.
using percent_check = std::function<bool(Dir::t, double, double, double)>;

// Positive when the order is through the reference.
double more_aggressive_by(Dir::t dir, double price, double reference) {
    return dir == Dir::t::Buy ? price - reference : reference - price;
}

// The limit is a fraction and is exclusive. A buy at 103 against 100 with denominator 100 gives
// 0.03, which passes a limit of 0.05; a buy at 97 gives -0.03 and passes too.
bool within_percent_more_aggressive(Dir::t dir, double price, double reference, double denominator,
                                    double percent_limit) {
    // Written as a negated comparison so that NaN is refused along with zero and negative values.
    // A negative denominator would flip the sign of the ratio and let an aggressive order through.
    // Returning false here still leaves the order its dollar test.
    if (!(denominator > 0.0)) {
        return false;
    }
    return more_aggressive_by(dir, price, reference) / denominator < percent_limit;
}

// The smaller leg's last trade; a leg whose tick or last is missing or not finite is left out.
plinth::Or_error::t<double>
conservatively_small_future_spread_reference_price(const Dirpair::t<Symbol::Reuters::t>& legs,
                                                   const tick_source& get_tick) {
    // An error from the tick source is dropped here, not passed on: one leg that cannot be fetched
    // must not stop the other from serving.
    const auto leg_last = [&](Dir::t d) -> std::optional<double> {
        const auto tick = get_tick(Dirpair::get(legs, d));
        return tick.is_ok() ? detail::known_price(tick.ok_value().last) : std::nullopt;
    };
    const std::optional<double> buy = leg_last(Dir::t::Buy);
    const std::optional<double> sell = leg_last(Dir::t::Sell);
    // The smaller price is the stricter denominator, since it makes every ratio larger: with legs
    // at 50 and 48, a distance of 2 is measured against 48.
    if (buy && sell) {
        return Ok(plinth::Float::min(*buy, *sell));
    }
    if (buy || sell) {
        return Ok(buy ? *buy : *sell);
    }
    return error_string("Could not determine last price of either leg of the spread");
}

plinth::Or_error::t<double> reference_price_for_complex_instrument(const Kind::t& kind,
                                                                   const tick_source& get_tick) {
    const auto* spread = std::get_if<Kind::Future_spread>(&kind);
    if (spread == nullptr) {
        return error_string("Bug: Risk.reference_price called with non-complex kind");
    }
    const auto* legs = std::get_if<Kind::One_by_one_calendar_spread>(&spread->spread);
    if (legs == nullptr) {
        return error_string("Can only calculate reference price for one-by-one calendar spreads");
    }
    return conservatively_small_future_spread_reference_price(legs->legs, get_tick);
}

// For an ordinary instrument the denominator is the smaller of the two prices, so a sale at 80
// against 100 counts as 20/80 = 0.25, not 0.20. For a spread it is fixed here, once, and does not
// depend on the prices compared later.
plinth::Or_error::t<percent_check> select_percent_check(const Kind::t& kind,
                                                        const tick_source& get_tick, bool complex) {
    if (!complex) {
        return Ok(percent_check([](Dir::t dir, double price, double reference, double limit) {
            return within_percent_more_aggressive(dir, price, reference,
                                                  plinth::Float::min(price, reference), limit);
        }));
    }
    const auto reference = reference_price_for_complex_instrument(kind, get_tick);
    if (reference.is_error()) {
        return plinth::Result::Error(reference.error_value());
    }
    // The leg price is copied into the closure, because `reference` is gone once this function
    // returns.
    return Ok(percent_check(
        [denominator = reference.ok_value()](Dir::t dir, double price, double ref, double limit) {
            return within_percent_more_aggressive(dir, price, ref, denominator, limit);
        }));
}

// Inclusive, with a tolerance added so that rounding in the currency conversion does not refuse a
// figure that sits on the limit.
bool within_dollars(Dollars::t figure, Dollars::t limit) {
    return figure <= limit + plinth::Float::comparison_tolerance;
}

plinth::Or_error::t<plinth::unit>
within_aggression_bounds(Dir::t dir, double order_price, const Tick::t& tick,
                         const Symbol::Currency::t& currency, const percent_check& percent_ok,
                         const char* reference_name, double reference,
                         const Percent_and_dollars::t& limits) {
    // Either limit is enough. A buy at 10.30 against 10.00 in US dollars, with limits of 0.02 and
    // 0.50, fails the first at 0.03 but passes the second at 0.30. Against a reference of zero an
    // ordinary order can pass only by dollars.
    if (percent_ok(dir, order_price, reference, limits.percent)) {
        return plinth::Result::ok_unit;
    }
    const Dollars::t through =
        Dollars::of_other_currency_rough(more_aggressive_by(dir, order_price, reference), currency);
    if (within_dollars(through, limits.dollars)) {
        return plinth::Result::ok_unit;
    }
    // The thunk holds its own copy of the tick, so it does not depend on the caller's.
    // `reference_name` is copied only as a pointer, so callers must pass text that outlives the
    // error, such as a string literal.
    return plinth::Result::Error(plinth::Info::of_thunk([reference_name, reference, tick] {
        return parenlib::format(
            "too aggressive in dollar and percent terms against %s of %s (last_tick was %s)",
            std::string(reference_name), plinth::Float::to_string(reference),
            Tick::to_string(tick));
    }));
}

// The (bid, offer) to compare with, when the market is neither too wide nor crossed; an
// offer-only market within the same-side dollars is taken as bid at zero.
std::optional<std::pair<double, double>>
good_markets_not_too_wide(const Tick::t& tick, const Symbol::Currency::t& currency,
                          const Percent_and_dollars::t& same_side_limits, bool complex,
                          const percent_check& percent_ok) {
    const std::optional<double> ask = detail::known_price(tick.ask);
    if (!ask) {
        return std::nullopt;
    }
    const double offer = *ask;
    if (const std::optional<double> known_bid = detail::known_price(tick.bid)) {
        const double bid = *known_bid;
        const double width_limit =
            complex ? aggression_complex_width_limit : aggression_ordinary_width_limit;
        // The first test bounds the width, the second the crossing. An ordinary bid of 1 with an
        // offer of 39 gives 38 and passes; an offer of 40 gives 39 and fails. A known bid of zero
        // fails as well, having no positive denominator.
        if (percent_ok(Dir::t::Buy, offer, bid, width_limit) &&
            percent_ok(Dir::t::Buy, bid, offer, aggression_crossed_limit)) {
            return std::pair{bid, offer};
        }
        return std::nullopt;
    }
    // A spread can trade below zero, so zero is no floor to stand in for its missing bid.
    if (complex) {
        return std::nullopt;
    }
    if (within_dollars(Dollars::of_other_currency_rough(offer, currency),
                       same_side_limits.dollars)) {
        return std::pair{0.0, offer};
    }
    return std::nullopt;
}
}  // namespace

plinth::Or_error::t<plinth::unit> validate_order_aggression(
    const Kind::t& kind, Dir::t dir, double order_price, const Symbol::Reuters::t& symbol,
    const tick_source& get_tick, const Percent_and_dollars::t& same_side_limits,
    const Percent_and_dollars::t& opposite_side_limits, const Symbol::Currency::t& currency) {
    const auto got = get_tick(symbol);
    if (got.is_error()) {
        return plinth::Result::Error(got.error_value());
    }
    const Tick::t& tick = got.ok_value();
    const bool complex = std::holds_alternative<Kind::Future_spread>(kind);
    const auto selected = select_percent_check(kind, get_tick, complex);
    if (selected.is_error()) {
        return plinth::Result::Error(selected.error_value());
    }
    const percent_check& percent_ok = selected.ok_value();
    // This follows the choice of percentage test, so a spread without a usable leg price reports
    // that error even when its order price is invalid too.
    const auto valid = detail::price_is_valid(
        order_price, complex ? detail::negative_prices::Allowed : detail::negative_prices::Refused);
    if (valid.is_error()) {
        return valid;
    }
    const auto check = [&](const char* name, double reference,
                           const Percent_and_dollars::t& limits) {
        return within_aggression_bounds(dir, order_price, tick, currency, percent_ok, name,
                                        reference, limits);
    };
    // A buy has the bid on its own side and the offer opposite; a sale has them reversed. Once a
    // market is usable its verdict is final, and the last trade is not consulted after a failure.
    if (const auto market =
            good_markets_not_too_wide(tick, currency, same_side_limits, complex, percent_ok)) {
        const auto [bid, offer] = *market;
        const bool buy = dir == Dir::t::Buy;
        return plinth::Or_error::combine_errors_unit(
            {check("same side market", buy ? bid : offer, same_side_limits),
             check("opposite side market", buy ? offer : bid, opposite_side_limits)});
    }
    if (const std::optional<double> last = detail::known_price(tick.last)) {
        return check("last", *last, opposite_side_limits);
    }
    if (const std::optional<double> prev_close = detail::known_price(tick.prev_close)) {
        return check("previous close", *prev_close, same_side_limits);
    }
    return error_string("No reasonable bid/offer, or last, or prev_close to validate against");
}

}  // namespace tolvar::Risk
