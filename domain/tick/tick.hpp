#pragma once

// One market-data update for one instrument, keyed by its Reuters symbol: best bid and ask
// with sizes, the last trade, the volume, the stamp time, the book depth on both sides, the
// trade's exchange and the optional extra fields. Ticks are immutable values: a modified tick
// is a copy, and copies share the book arrays and the optional-field container, so a copy
// costs a few words. A missing price is an absent value, never 0; a `time` equal to the epoch
// means the tick is not stamped. Binary form: tick_bin.hpp.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/plinth/lib/time/ofday.hpp"
#include "base/plinth/lib/time/span.hpp"
#include "base/plinth/lib/time/time.hpp"
#include "base/sexp/conv/record.hpp"
#include "base/sexp/core/sexp.hpp"
#include "base/sexp/core/tag.hpp"
#include "domain/market/dir.hpp"
#include "domain/market/field_conv.hpp"
#include "domain/market/identifier_field.hpp"
#include "domain/symbol/identifier/reuters.hpp"
#include "domain/tick/shared_array.hpp"
#include "domain/tick/tick_abstract_fields.hpp"
#include "domain/tick/tick_trade_exchange.hpp"

namespace tolvar::Tick {

namespace Trade_exchange = Tick_trade_exchange;
namespace Abstract_fields = Tick_abstract_fields;

namespace detail {
using exchange_conv = Tick_abstract_fields::detail::exchange_conv;
}  // namespace detail

// The 20 fields in declaration order (the order of both serialised forms and of the field
// reflection). A tick is built with every field named (`Fields::create`, or an initialiser
// that names them all), with `null` or with `update`.
struct t {
    Symbol::Reuters::t sym = Identifier_field::placeholder<Symbol::Reuters>();
    // Carried for the consumers (book uncrossing); read by nothing here.
    bool allow_negative_prices = false;
    std::optional<double> bid;
    std::optional<double> ask;
    std::optional<double> last;
    int64_t bsize = 0;
    int64_t asize = 0;
    int64_t lsize = 0;
    int64_t acvol = 0;
    plinth::Time::t time = plinth::Time::epoch;
    bool is_trade = false;
    std::optional<double> prev_close;
    plinth::Ofday::t trade_time = plinth::Ofday::start_of_day;
    // Parallel arrays, neither checked for equal lengths nor for order here.
    Shared_array::t<double> bids;
    Shared_array::t<int64_t> bid_sizes;
    Shared_array::t<double> asks;
    Shared_array::t<int64_t> ask_sizes;
    std::optional<plinth::Ofday::t> exch_time;
    Tick_trade_exchange::t trade_exchange = Tick_trade_exchange::named::Unspecified;
    Tick_abstract_fields::t abstract_fields;
};

// The S-expression record; `trade_time` and `exch_time` are written through `no_raise`, and
// `trade_exchange` is read leniently, so it never fails the record.
constexpr auto describe(parenlib::tag<t>) {
    using parenlib::field;
    return parenlib::record<t>(
        "tick.T.t", field("sym", &t::sym).conv<Identifier_field::conv<Symbol::Reuters>>(),
        field("allow_negative_prices", &t::allow_negative_prices), field("bid", &t::bid),
        field("ask", &t::ask), field("last", &t::last), field("bsize", &t::bsize),
        field("asize", &t::asize), field("lsize", &t::lsize), field("acvol", &t::acvol),
        field("time", &t::time).conv<Field_conv::time>(), field("is_trade", &t::is_trade),
        field("prev_close", &t::prev_close),
        field("trade_time", &t::trade_time).conv<Field_conv::ofday>().no_raise(),
        field("bids", &t::bids).conv<Shared_array::conv<double>>(),
        field("bid_sizes", &t::bid_sizes).conv<Shared_array::conv<int64_t>>(),
        field("asks", &t::asks).conv<Shared_array::conv<double>>(),
        field("ask_sizes", &t::ask_sizes).conv<Shared_array::conv<int64_t>>(),
        field("exch_time", &t::exch_time).conv<Field_conv::option<Field_conv::ofday>>().no_raise(),
        field("trade_exchange", &t::trade_exchange).conv<detail::exchange_conv>(),
        field("abstract_fields", &t::abstract_fields));
}
// Names, getters, functional setters, `create`, `iter`, `fold`, `map`, ... in field order.
using Fields = parenlib::Fields<t>;

parenlib::Sexp::t sexp_of_t(const t& x);
// Fails with the record reader's errors under "tick.T.t" and the fields' own.
t t_of_sexp(const parenlib::Sexp::t& s, parenlib::tag<t> = {});
// The machine form of the S-expression, and back ("of_string failed on ..." on any failure).
std::string to_string(const t& x);
t of_string(std::string_view s);

// ---- construction ----

struct null_args {
    plinth::Time::t time = plinth::Time::epoch;
    bool allow_negative_prices = false;
};
// The empty tick of `sym`: no prices, zero sizes, midnight trade time, empty books, no
// exchange time, `Unspecified`, no optional fields.
t null(Symbol::Reuters::t sym, const null_args& a = {});

// One member per field; a member not given keeps the tick's value. For the optional fields the
// value is itself optional: `.bid = 10.0` sets the bid, `.bid = std::optional<double>()` removes
// it, `.bid = std::nullopt` (the default) keeps it.
struct update_args {
    std::optional<Symbol::Reuters::t> sym = std::nullopt;
    std::optional<bool> allow_negative_prices = std::nullopt;
    std::optional<std::optional<double>> bid = std::nullopt;
    std::optional<std::optional<double>> ask = std::nullopt;
    std::optional<std::optional<double>> last = std::nullopt;
    std::optional<int64_t> bsize = std::nullopt;
    std::optional<int64_t> asize = std::nullopt;
    std::optional<int64_t> lsize = std::nullopt;
    std::optional<int64_t> acvol = std::nullopt;
    std::optional<plinth::Time::t> time = std::nullopt;
    std::optional<bool> is_trade = std::nullopt;
    std::optional<std::optional<double>> prev_close = std::nullopt;
    std::optional<plinth::Ofday::t> trade_time = std::nullopt;
    std::optional<Shared_array::t<double>> bids = std::nullopt;
    std::optional<Shared_array::t<int64_t>> bid_sizes = std::nullopt;
    std::optional<Shared_array::t<double>> asks = std::nullopt;
    std::optional<Shared_array::t<int64_t>> ask_sizes = std::nullopt;
    std::optional<std::optional<plinth::Ofday::t>> exch_time = std::nullopt;
    std::optional<Tick_trade_exchange::t> trade_exchange = std::nullopt;
    std::optional<Tick_abstract_fields::t> abstract_fields = std::nullopt;
};
// A copy of `x` with the given fields replaced; the others are shared with `x`.
t update(const t& x, const update_args& a);

// ---- prices that must be present: Info::Exn with exactly the text given ----

double bid_exn(const t& x);         // "missing bid"
double ask_exn(const t& x);         // "missing ask"
double last_exn(const t& x);        // "missing last"
double prev_close_exn(const t& x);  // "missing prev close"

// ---- per direction: Buy is the bid side, Sell the ask side ----

// The best price on the direction's own side.
std::optional<double> market(const t& x, Dir::t d);
// The best price on the opposite side, the one an order of the direction would take.
std::optional<double> take(const t& x, Dir::t d);
double market_exn(const t& x, Dir::t d);  // "missing market"
double take_exn(const t& x, Dir::t d);    // "missing take"
int64_t market_size(const t& x, Dir::t d);
int64_t take_size(const t& x, Dir::t d);
const std::vector<double>& book_prices(const t& x, Dir::t d);
const std::vector<int64_t>& book_sizes(const t& x, Dir::t d);

// ---- both sides, the bid side first ----

std::pair<std::optional<double>, std::optional<double>> markets(const t& x);
// "missing market" when a side is missing.
std::pair<double, double> markets_exn(const t& x);
// Present only when both the bid and the ask are.
std::optional<std::pair<double, double>> both_markets(const t& x);
bool valid_markets(const t& x);
std::pair<int64_t, int64_t> sizes(const t& x);

// ---- derived quantities; the `_exn` forms fail with "missing bid or offer" ----

// Ask minus bid (negative for a crossed book).
std::optional<double> spread(const t& x);
double spread_exn(const t& x);
std::optional<double> midmarket(const t& x);
double midmarket_exn(const t& x);
// The bid above the ask by more than the float tolerance (1e-7); false without both prices or
// with a NaN.
bool crossed(const t& x);
// The bid within the tolerance of the ask, or above it.
bool crossed_or_locked(const t& x);

// ---- times and staleness ----

// Absent for the epoch; else the local time of day of `time` minus `ofday`, modulo one hour,
// in (-1800 s, 1800 s]: whole hours of difference vanish.
std::optional<plinth::Span::t> lag(plinth::Time::t time, plinth::Ofday::t ofday);
std::optional<plinth::Span::t> trade_staleness(const t& x);
// Absent without `exch_time`.
std::optional<plinth::Span::t> exch_staleness(const t& x);
// False for a non-trade tick; true for an unstamped trade tick; else |staleness| > max.
bool is_stale_trade(const t& x, plinth::Span::t max);
// False for an unstamped tick; else now - time > max.
bool is_stale(const t& x, plinth::Span::t max, plinth::Time::t now);

// ---- the optional fields ----

bool halted(const t& x);
std::optional<bool> short_sale_restricted(const t& x);
std::optional<std::string> trade_condition(const t& x);
std::optional<Dir::t> providing_side(const t& x);
std::optional<Dir::t> imbalance_dir(const t& x);
std::optional<int64_t> matched_size(const t& x);
std::optional<int64_t> imbalance_size(const t& x);
std::optional<double> imbalance_reference_price(const t& x);
std::optional<double> continuous_clearing_price(const t& x);
std::optional<double> auction_only_clearing_price(const t& x);
std::vector<Tick_abstract_fields::Delta::t> deltas(const t& x);
std::optional<double> tse_middle_bid(const t& x);
std::optional<double> tse_middle_ask(const t& x);
std::optional<std::string> buyer_id(const t& x);
std::optional<std::string> seller_id(const t& x);
// (bid side, ask side).
std::pair<std::optional<int64_t>, std::optional<int64_t>> tse_market_order_sizes(const t& x);
std::pair<bool, bool> nyse_lrp(const t& x);
std::pair<std::optional<std::string>, std::optional<std::string>> market_condition(const t& x);

// Exclusive or of the hashes of `sym`, of `exch_time` (else `time`), `acvol`, `asize` and
// `bsize`.
int64_t hash(const t& x);

}  // namespace tolvar::Tick
