/*
 * Builds one consolidated tick for a node from the latest ticks of its source nodes. The best bid
 * and ask start empty and are folded together source by source, the better price winning and equal
 * prices adding their sizes; trade data come from the most recent trade among the trade sources,
 * and the remaining fields from the incoming tick or the book source. Quotes, trades and volumes
 * are read from the nodes, so the incoming tick must already be stored in its own node before
 * consolidation. The result is then numbered by the engine's counter and stored in the target.
 */
#include "domain/tick/consolidated_tick.hpp"

#include <cmath>
#include <cstdint>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include "base/plinth/lib/numbers/float.hpp"
#include "base/plinth/lib/numbers/int63.hpp"
#include "base/plinth/lib/prelude/common.hpp"
#include "base/plinth/lib/time/time.hpp"
#include "domain/tick/uncross_book.hpp"

namespace tolvar::Consolidator {

// Empty when that side has no quote; this, not the size, tells whether a market exists there.
std::optional<double> Best_market::price(const t& m, Dir::t d) {
    return d == Dir::t::Buy ? m.bid.price : m.ask.price;
}
int64_t Best_market::size(const t& m, Dir::t d) {
    return d == Dir::t::Buy ? m.bid.size : m.ask.size;
}

namespace {

using Side_of = std::pair<Best_market::side, Best_market::side>;  // bid, ask

// The accumulated side (p1, s1) against the source's (p2, s2); a flagged source side counts as
// no price.
Best_market::side market_and_size(Dir::t d, const Best_market::side& acc,
                                  const Best_market::side& source, bool source_flag) {
    const std::optional<double> p2 = source_flag ? std::nullopt : source.price;
    // With no price on either side the result is a fresh empty side, so no leftover size survives
    // without a price.
    if (!acc.price && !p2) {
        return {};
    }
    if (!acc.price) {
        return {p2, source.size};
    }
    if (!p2) {
        return acc;
    }
    // Swapping the operands for Sell makes a positive c mean that the accumulated side is better
    // in both directions. For asks of 10.02 accumulated and 10.01 offered, compare(10.01, 10.02)
    // is negative and the source's lower ask replaces the old one.
    const int64_t c = d == Dir::t::Buy ? plinth::Float::compare(*acc.price, *p2)
                                       : plinth::Float::compare(*p2, *acc.price);
    if (c > 0) {
        return acc;
    }
    if (c < 0) {
        return {p2, source.size};
    }
    // Equal prices pool their sizes: 300 accumulated and 200 offered at one price give 500.
    return {acc.price, plinth::Int63::add(acc.size, source.size)};
}

// The sides a source offers: its quote, or what is left of its book once uncrossed.
Side_of maybe_uncross_book(bool uncross, const Tick::t& source) {
    if (!uncross) {
        return {{source.bid, source.bsize}, {source.ask, source.asize}};
    }
    // Once, for both sides.
    const auto r = Uncross_book::of_bids_and_asks(source.allow_negative_prices, source.bids.get(),
                                                  source.asks.get(), source.bid_sizes.get(),
                                                  source.ask_sizes.get());
    // A book that cannot be uncrossed offers neither side, so the source drops out and the
    // accumulated market stays as it was.
    if (r.is_error()) {
        return {};
    }
    return std::visit(
        [](const auto& m) -> Side_of {
            using M = std::decay_t<decltype(m)>;
            if constexpr (std::is_same_v<M, Uncross_book::Return::two_sided_market> ||
                          std::is_same_v<M, Uncross_book::Return::book_is_not_crossed>) {
                return {{m.market.bid, m.market.bsize}, {m.market.ask, m.market.asize}};
            } else if constexpr (std::is_same_v<M, Uncross_book::Return::one_sided_market>) {
                // Only one side is left after uncrossing; the other is returned empty, which the
                // fold treats as no quote.
                const Best_market::side left{m.market.price, m.market.size};
                return m.market.side == Dir::t::Buy ? Side_of{left, {}} : Side_of{{}, left};
            } else {
                // Covers the remaining outcomes of uncrossing, none of which leaves a side to
                // offer.
                return {};
            }
        },
        r.ok_value());
}

}  // namespace

void Best_market::detail::update(t& market, update_options o, const Tick::t& source) {
    const bool bid_lrp = Tick_abstract_fields::bid_lrp(source.abstract_fields);
    const bool ask_lrp = Tick_abstract_fields::ask_lrp(source.abstract_fields);
    const Side_of offered = maybe_uncross_book(o.uncross, source);
    const std::optional<double> last = source.last;
    // Widening needs a trade tick that carries a last price; a plain quote update passes through
    // unwidened.
    const bool widen = o.widen && source.is_trade && last.has_value();
    side bid = offered.first;
    side ask = offered.second;
    // A trade moves an existing side but does not create one. With a quote of 10.00 / 10.02 and a
    // last of 9.99 the bid drops to 9.99 and the ask stays; a last of 10.05 would raise only the
    // ask.
    if (widen && bid.price) {
        bid.price = plinth::Float::min(*bid.price, *last);
    }
    if (widen && ask.price) {
        ask.price = plinth::Float::max(*ask.price, *last);
    }
    // The flags are applied here, after widening, so a flagged side is dropped whatever price it
    // was given.
    market.bid = market_and_size(Dir::t::Buy, market.bid, bid, bid_lrp);
    market.ask = market_and_size(Dir::t::Sell, market.ask, ask, ask_lrp);
}

namespace {

bool is_uncrossed_and_unlocked(const Tick::t& tick) {
    const std::optional<double> bid = tick.bid;
    const std::optional<double> ask = tick.ask;
    // A quote with a side missing cannot be crossed and passes. A locked one, 10.00 / 10.00, fails
    // because the comparison is strict.
    return !bid || !ask || plinth::Float::robustly_lt(*bid, *ask);
}

// The later time; a NaN operand is ignored, so one bad tick cannot freeze the node's time.
plinth::Time::t later_time(plinth::Time::t a, plinth::Time::t b) {
    if (std::isnan(a)) {
        return b;
    }
    if (std::isnan(b)) {
        return a;
    }
    return plinth::Float::max(a, b);
}

}  // namespace

std::optional<Tick::t> detail::consolidate(t& engine, const Tick::t& incoming, node& target) {
    // An inactive target returns before anything is written, so its stored ticks and the engine's
    // counter stay as they were.
    if (!is_active_extension(engine, target.ric)) {
        return std::nullopt;
    }
    // Only a node defined by a classification has sources to combine; reaching this point with a
    // basic input is a caller's error and throws.
    const auto* c = std::get_if<classification>(&target.def);
    if (c == nullptr) {
        throw plinth::Common::Bug("target_node's definition was Basic_input");
    }
    const auto is_stale_tick = [&](const Tick::t& source) {
        // Age is measured against the incoming tick, not the clock. With a staleness of 5 seconds
        // a source 5 seconds older still counts and one 6 seconds older does not.
        return plinth::Time::diff(incoming.time, source.time) > c->staleness;
    };

    std::vector<const Counted_tick::t*> trade_candidates;
    trade_candidates.reserve(c->trades.size());
    int64_t acvol = 0;
    for (const node* n : c->trades) {
        trade_candidates.push_back(&n->last_trade_tick);
        // Volume is summed over all the trade sources with no staleness test, so a quiet source
        // keeps its share of the total: 1000 and 500 give 1500.
        acvol = plinth::Int63::add(acvol, n->last_trade_tick.tick.acvol);
    }
    // With no trade to choose from, a null tick under the target's own name stands in, so the
    // fields below can be read without further checks.
    const Tick::t trade =
        Counted_tick::most_recent_tick(trade_candidates).value_or(Tick::null(target.ric));
    // Without a dedicated source the previous close is taken from the chosen trade; an override in
    // the classification beats both when the tick is built.
    const Tick::t& prev = c->prev_close != nullptr ? c->prev_close->last_tick.tick : trade;

    Best_market::t market = Best_market::null();
    for (const node* n : c->markets) {
        if (!is_stale_tick(n->last_tick.tick)) {
            Best_market::detail::update(market, {}, n->last_tick.tick);
        }
    }
    for (const node* n : c->uncrossed_markets) {
        // This group and the next skip crossed or locked quotes entirely, where the plain markets
        // above are taken as quoted.
        if (is_uncrossed_and_unlocked(n->last_tick.tick) && !is_stale_tick(n->last_tick.tick)) {
            Best_market::detail::update(market, {}, n->last_tick.tick);
        }
    }
    for (const node* n : c->uncrossed_and_widened_on_trades_markets) {
        if (is_uncrossed_and_unlocked(n->last_tick.tick) && !is_stale_tick(n->last_tick.tick)) {
            Best_market::detail::update(market, {.widen = true}, n->last_tick.tick);
        }
    }
    // No test for crossing here, since update resolves it from the book when uncross is set.
    if (const node* n = c->markets_from_book_uncrossing;
        n != nullptr && !is_stale_tick(n->last_tick.tick)) {
        Best_market::detail::update(market, {.uncross = true}, n->last_tick.tick);
    }

    namespace Fields = Tick_abstract_fields;
    bool halted = false;
    for (const node* n : c->inputs) {
        // One halted input halts the result, even an input too stale for its quote to count.
        halted = halted || Fields::halted(n->last_tick.tick.abstract_fields);
    }
    // Named so that it outlives the reference bound to it on the next line.
    const Tick::t empty_book = Tick::null(target.ric);
    const Tick::t& book = c->book != nullptr ? c->book->last_tick.tick : empty_book;
    const Fields::t& in = incoming.abstract_fields;
    const Fields::t& traded = trade.abstract_fields;

    // The tick counts as a trade only if the incoming one is a trade and the chosen trade bears
    // the same symbol, so a trade from another source does not mark it. Time is the later of the
    // target's last and the incoming one, so it does not run backwards when a source lags; that
    // reads target.last_tick, which must not be overwritten until this is built.
    Tick::t consolidated{
        .sym = target.ric,
        .allow_negative_prices = target.allow_negative_prices,
        .bid = market.bid.price,
        .ask = market.ask.price,
        .last = trade.last,
        .bsize = market.bid.size,
        .asize = market.ask.size,
        .lsize = trade.lsize,
        .acvol = acvol,
        .time = later_time(target.last_tick.tick.time, incoming.time),
        // Only a trade of one of this node's trade sources.
        .is_trade = incoming.is_trade && trade.sym.text() == incoming.sym.text(),
        .prev_close = c->prev_close_override ? c->prev_close_override : prev.prev_close,
        .trade_time = trade.trade_time,
        .bids = book.bids,
        .bid_sizes = book.bid_sizes,
        .asks = book.asks,
        .ask_sizes = book.ask_sizes,
        .exch_time = incoming.exch_time,
        .trade_exchange = trade.trade_exchange,
        .abstract_fields = Fields::create({
            .bid_lrp = Fields::bid_lrp(in),
            .ask_lrp = Fields::ask_lrp(in),
            .halted = halted,
            .bid_condition = Fields::bid_condition(in),
            .ask_condition = Fields::ask_condition(in),
            .trade_condition = Fields::trade_condition(traded),
            .middle_bid = Fields::middle_bid(in),
            .middle_ask = Fields::middle_ask(in),
            .mkt_bid_size = Fields::mkt_bid_size(in),
            .mkt_ask_size = Fields::mkt_ask_size(in),
            .providing_side = Fields::providing_side(traded),
            .imbalance_dir = Fields::imbalance_dir(in),
            .matched_size = Fields::matched_size(in),
            .imbalance_size = Fields::imbalance_size(in),
            .imbalance_reference_price = Fields::imbalance_reference_price(in),
            .continuous_clearing_price = Fields::continuous_clearing_price(in),
            .auction_only_clearing_price = Fields::auction_only_clearing_price(in),
            .deltas = Fields::delta(in),
            .short_sale_restricted = std::nullopt,
            .buyer_id = Fields::buyer_id(traded),
            .seller_id = Fields::seller_id(traded),
        }),
    };

    target.last_tick = Counted_tick::count(engine.counter, consolidated);
    if (consolidated.is_trade) {
        // Both slots receive the same counted tick, so a node that uses this one as a trade source
        // ranks it by the same count; after a plain quote the last trade is kept.
        target.last_trade_tick = target.last_tick;
    }
    return consolidated;
}

}  // namespace tolvar::Consolidator
