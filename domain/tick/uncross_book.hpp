#pragma once

// The market left once a crossed book is matched level by level: the crossing bids and asks
// trade against each other, best first, and the result is the new top of book with the
// clearing price and the cleared size, a one-sided market when one side is used up, or
// nothing. A book that is not crossed is reported unchanged, with its mid price. Pure
// functions; a level is (price, size), a side is best first. Binary form: uncross_book_bin.hpp.

#include <cstdint>
#include <utility>
#include <variant>
#include <vector>

#include "base/plinth/lib/core/or_error.hpp"
#include "base/plinth/lib/numbers/float.hpp"
#include "base/sexp/conv/forwarders.hpp"
#include "base/sexp/conv/record.hpp"
#include "base/sexp/conv/variant.hpp"
#include "base/sexp/core/sexp.hpp"
#include "base/sexp/core/tag.hpp"
#include "domain/market/dir.hpp"
#include "domain/tick/tick.hpp"

namespace tolvar::Uncross_book {

using level = std::pair<double, int64_t>;

namespace detail {
// Eight significant digits ("%.8G"), read back as any float.
struct brief_conv {
    static parenlib::Sexp::t sexp_of(double x) { return plinth::Float::Brief::sexp_of_t(x); }
    static double of_sexp(const parenlib::Sexp::t& s) { return plinth::Float::Brief::t_of_sexp(s); }
};
}  // namespace detail

namespace Two_sided_market {
struct t {
    // The mid of the last pair of levels that traded; the mid price for a book not crossed.
    double clearing_price = 0;
    int64_t cleared_size = 0;
    double bid = 0;
    int64_t bsize = 0;
    double ask = 0;
    int64_t asize = 0;
    bool operator==(const t&) const = default;
};
constexpr auto describe(parenlib::tag<t>) {
    using parenlib::field;
    return parenlib::record<t>(
        "uncross_book.Two_sided_market.t",
        field("clearing_price", &t::clearing_price).conv<detail::brief_conv>(),
        field("cleared_size", &t::cleared_size), field("bid", &t::bid), field("bsize", &t::bsize),
        field("ask", &t::ask), field("asize", &t::asize));
}
PARENLIB_SEXP_CONVERTERS(t);
}  // namespace Two_sided_market

namespace One_sided_market {
struct t {
    double price = 0;
    int64_t size = 0;
    // Buy when bids are left, Sell when asks are.
    Dir::t side = Dir::t::Buy;
    bool operator==(const t&) const = default;
};
constexpr auto describe(parenlib::tag<t>) {
    using parenlib::field;
    return parenlib::record<t>("uncross_book.One_sided_market.t", field("price", &t::price),
                               field("size", &t::size), field("side", &t::side));
}
PARENLIB_SEXP_CONVERTERS(t);
}  // namespace One_sided_market

namespace Return {
// The cases that hold a market differ only by name: one struct, a tag type per case.
template <typename Tag, typename Market>
struct market_case {
    Market market;
    bool operator==(const market_case&) const = default;
};
// Crossed, and both sides have levels left after matching.
using two_sided_market = market_case<struct two_sided_market_tag, Two_sided_market::t>;
// Crossed, and matching used up one side.
using one_sided_market = market_case<struct one_sided_market_tag, One_sided_market::t>;
// Crossed, and matching used up both sides at the same step.
struct no_side_left {
    bool operator==(const no_side_left&) const = default;
};
// The best ask is above the best bid: nothing matched.
using book_is_not_crossed = market_case<struct book_is_not_crossed_tag, Two_sided_market::t>;
using t = std::variant<two_sided_market, one_sided_market, no_side_left, book_is_not_crossed>;

constexpr auto describe(parenlib::tag<t>) {
    using parenlib::case_;
    return parenlib::poly_variant<t>(
        "uncross_book.Return.t",
        case_<two_sided_market>("two_sided_market", &two_sided_market::market),
        case_<one_sided_market>("one_sided_market", &one_sided_market::market),
        case_<no_side_left>("no_side_left"),
        case_<book_is_not_crossed>("book_is_not_crossed", &book_is_not_crossed::market));
}
// "no_side_left", or (case payload).
PARENLIB_SEXP_CONVERTERS(t);
}  // namespace Return

// True with `allow_negative_prices`; else price > 0 (not for 0, negatives or NaN).
bool price_is_good(double price, bool allow_negative_prices);

// The sides with their good levels (good price, size > 0), in index order; the first of the
// errors "uncross_book: bids or asks empty", "uncross_book: prices and sizes differ in length",
// "uncross_book: good_entries is empty", "uncross_book: bids or asks are not monotone" (bids
// must not rise, asks not fall; equal prices pass).
plinth::Or_error::t<std::pair<std::vector<level>, std::vector<level>>>
get_good_bids_and_asks(bool allow_negative_prices, const std::vector<double>& bids,
                       const std::vector<int64_t>& bid_sizes, const std::vector<double>& asks,
                       const std::vector<int64_t>& ask_sizes);

// Matches a crossed book (equal prices and NaNs count as crossed). Invalid_argument
// "Uncross_book.uncross_crossed_book received an uncrossed book" when the best ask is above
// the best bid; "index out of bounds" for an empty side.
Return::t uncross_crossed_book(const std::vector<level>& asks, const std::vector<level>& bids);

// `book_is_not_crossed` when the best ask is above the best bid, else the matched book.
// Invalid_argument "index out of bounds" for an empty side.
Return::t of_good_bids_and_asks(const std::vector<level>& bids, const std::vector<level>& asks);

// The checked sides, then their matching; errors pass through.
plinth::Or_error::t<Return::t> of_bids_and_asks(bool allow_negative_prices,
                                                const std::vector<double>& bids,
                                                const std::vector<double>& asks,
                                                const std::vector<int64_t>& bid_sizes,
                                                const std::vector<int64_t>& ask_sizes);

// `of_bids_and_asks` of the tick's flag and book.
plinth::Or_error::t<Return::t> of_tick(const Tick::t& tick);

}  // namespace tolvar::Uncross_book
