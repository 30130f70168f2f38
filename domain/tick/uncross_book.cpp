/*
 * Matches the crossed part of a book and reports what remains. Data flows from a tick's price and
 * size arrays through get_good_bids_and_asks, which pairs and checks them, to
 * of_good_bids_and_asks, which either reports an uncrossed book at once or hands over to the
 * matching loop in uncross_crossed_book. Bad market data comes back as an Or_error, while calling
 * the later stages directly with an empty side throws Invalid_argument.
 */
#include "domain/tick/uncross_book.hpp"

#include <algorithm>
#include <optional>

#include "base/plinth/lib/numbers/int63.hpp"
#include "base/sexp/core/exception.hpp"
#include "domain/tick/uncross_book_bin.hpp"

namespace tolvar::Uncross_book {

namespace Two_sided_market {
PARENLIB_DERIVED_SEXP_CONVERTERS(t)
}
namespace One_sided_market {
PARENLIB_DERIVED_SEXP_CONVERTERS(t)
}
namespace Return {
PARENLIB_DERIVED_SEXP_CONVERTERS(t)
}

// With the flag set every price passes, zero included; without it zero is refused along with the
// negatives.
bool price_is_good(double price, bool allow_negative_prices) {
    return allow_negative_prices || price > 0.0;
}

namespace {

using side_result = plinth::Or_error::t<std::vector<level>>;

// The good levels of one side, which must be sorted under `cmp` (equal prices pass).
side_result interleave(int64_t (*cmp)(double, double), bool allow_negative_prices,
                       const std::vector<double>& prices, const std::vector<int64_t>& sizes) {
    if (prices.size() != sizes.size()) {
        return plinth::Or_error::error_string("uncross_book: prices and sizes differ in length");
    }
    std::vector<level> good;
    for (size_t i = 0; i < prices.size(); ++i) {
        if (price_is_good(prices[i], allow_negative_prices) && sizes[i] > 0) {
            good.emplace_back(prices[i], sizes[i]);
        }
    }
    if (good.empty()) {
        return plinth::Or_error::error_string("uncross_book: good_entries is empty");
    }
    // The order is checked only after filtering, so a dropped level cannot break it: bids 10, 0, 9
    // pass as 10, 9 when negative prices are not allowed.
    for (size_t i = 0; i + 1 < good.size(); ++i) {
        if (cmp(good[i].first, good[i + 1].first) > 0) {
            return plinth::Or_error::error_string("uncross_book: bids or asks are not monotone");
        }
    }
    return plinth::Result::Ok(std::move(good));
}

[[noreturn]] void raise_uncrossed() {
    throw parenlib::Invalid_argument(
        "Uncross_book.uncross_crossed_book received an uncrossed book");
}

// Both callers read element 0 of each side straight after this check.
void require_levels(const std::vector<level>& bids, const std::vector<level>& asks) {
    if (bids.empty() || asks.empty()) {
        throw parenlib::Invalid_argument("index out of bounds");
    }
}

// One side's position: its level index and the size standing there.
struct position {
    size_t index;
    int64_t standing;
};

// The side after `m` traded at its level: the remainder, or the next level's full size, or
// none when the side is used up.
std::optional<position> subtract_min_size(const std::vector<level>& side, position p, int64_t m) {
    // The caller passes the smaller of the two standing sizes as m, so the remainder is never
    // negative. With 5 standing, m = 3 leaves 2 at the same level and m = 5 moves to the next.
    if (p.standing - m > 0) {
        return position{p.index, p.standing - m};
    }
    if (p.index + 1 < side.size()) {
        return position{p.index + 1, side[p.index + 1].second};
    }
    return std::nullopt;
}

}  // namespace

plinth::Or_error::t<std::pair<std::vector<level>, std::vector<level>>>
get_good_bids_and_asks(bool allow_negative_prices, const std::vector<double>& bids,
                       const std::vector<int64_t>& bid_sizes, const std::vector<double>& asks,
                       const std::vector<int64_t>& ask_sizes) {
    if (bids.empty() || asks.empty()) {
        return plinth::Or_error::error_string("uncross_book: bids or asks empty");
    }
    // Bids are checked first, and an error there is returned without looking at the asks.
    return plinth::Result::bind(
        interleave(plinth::Float::descending, allow_negative_prices, bids, bid_sizes),
        [&](const std::vector<level>& good_bids) {
            return plinth::Result::map(
                interleave(plinth::Float::ascending, allow_negative_prices, asks, ask_sizes),
                [&](const std::vector<level>& good_asks) {
                    return std::pair{good_bids, good_asks};
                });
        });
}

// Takes asks before bids, unlike its neighbours; both have the same type, so a swap would compile.
// Both sides must be sorted best price first. Bids (10, 5), (9, 4) against asks (8, 3), (9.5, 6)
// trade 3 and then 2, leaving bid 9 and ask 9.5 with 4 standing on each. The result is price 9.75,
// the midpoint of the last traded pair 10 and 9.5, with 5 cleared.
Return::t uncross_crossed_book(const std::vector<level>& asks, const std::vector<level>& bids) {
    require_levels(bids, asks);
    position b{0, bids[0].second};
    position a{0, asks[0].second};
    int64_t cleared = 0;
    std::optional<std::pair<double, double>> last_pair;
    // Each step uses up at least one level, so this ends within bids + asks steps.
    while (true) {
        const double bid = bids[b.index].first;
        const double ask = asks[a.index].first;
        // Equal prices still trade; only an ask strictly above the bid stops the loop.
        if (ask > bid) {
            // No pair has traded only on the first pass, so this means the book was not crossed on
            // entry.
            if (!last_pair) {
                raise_uncrossed();
            }
            return Return::two_sided_market{{(last_pair->first + last_pair->second) / 2.0, cleared,
                                             bid, b.standing, ask, a.standing}};
        }
        const int64_t m = std::min(b.standing, a.standing);
        const std::optional<position> next_b = subtract_min_size(bids, b, m);
        const std::optional<position> next_a = subtract_min_size(asks, a, m);
        // The trade is counted only when both sides still have a level afterwards. The other
        // outcomes return at once, and the one-sided result holds just the remaining level's
        // price, size and direction, without a clearing price or cleared size.
        if (next_b && next_a) {
            cleared = plinth::Int63::add(cleared, m);
            last_pair = std::pair{bid, ask};
            b = *next_b;
            a = *next_a;
        } else if (next_b) {
            return Return::one_sided_market{
                {bids[next_b->index].first, next_b->standing, Dir::t::Buy}};
        } else if (next_a) {
            return Return::one_sided_market{
                {asks[next_a->index].first, next_a->standing, Dir::t::Sell}};
        } else {
            return Return::no_side_left{};
        }
    }
}

Return::t of_good_bids_and_asks(const std::vector<level>& bids, const std::vector<level>& asks) {
    require_levels(bids, asks);
    const level& b = bids[0];
    const level& a = asks[0];
    // The same strict comparison as in the loop, so a book passed on always trades at least once
    // and cannot raise the uncrossed error. Bid 9 and ask 10 give price 9.5 with 0 cleared.
    if (a.first > b.first) {
        return Return::book_is_not_crossed{
            {(a.first + b.first) / 2.0, 0, b.first, b.second, a.first, a.second}};
    }
    return uncross_crossed_book(asks, bids);
}

plinth::Or_error::t<Return::t> of_bids_and_asks(bool allow_negative_prices,
                                                const std::vector<double>& bids,
                                                const std::vector<double>& asks,
                                                const std::vector<int64_t>& bid_sizes,
                                                const std::vector<int64_t>& ask_sizes) {
    // The argument order changes here: this function takes both price arrays and then both size
    // arrays, while the callee wants each side's prices followed by its sizes.
    return plinth::Result::map(
        get_good_bids_and_asks(allow_negative_prices, bids, bid_sizes, asks, ask_sizes),
        [](const auto& sides) { return of_good_bids_and_asks(sides.first, sides.second); });
}

plinth::Or_error::t<Return::t> of_tick(const Tick::t& tick) {
    return of_bids_and_asks(tick.allow_negative_prices, tick.bids.get(), tick.asks.get(),
                            tick.bid_sizes.get(), tick.ask_sizes.get());
}

}  // namespace tolvar::Uncross_book
