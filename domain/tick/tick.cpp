/*
 * Builds, queries and serialises ticks; no function here changes a tick passed to it. Reads that
 * depend on a direction start from the bid or ask side and get the opposite side by flipping the
 * direction. Quantities that need two prices go through `both_markets`, so they are absent as soon
 * as one price is. The raising price readers share `present`, which turns an absent price into an
 * error with a fixed text. Readers of the optional fields forward to `Tick_abstract_fields`. Size,
 * write and read of the binary form all come from one list of slots, so they agree on field order.
 */
#include "domain/tick/tick.hpp"

#include <cmath>

#include "base/plinth/lib/core/error.hpp"
#include "base/plinth/lib/numbers/float.hpp"
#include "base/plinth/lib/numbers/int.hpp"
#include "base/sexp/conv/forwarders.hpp"
#include "base/sexp/core/conv.hpp"
#include "domain/market/identifier_bin.hpp"
#include "domain/tick/tick_abstract_fields_bin.hpp"
#include "domain/tick/tick_bin.hpp"
#include "domain/tick/tick_trade_exchange_bin.hpp"

namespace tolvar::Tick {

// Supplies the two converters that `to_string` and `of_string` build on, driven by the field list
// in `describe`.
PARENLIB_DERIVED_SEXP_CONVERTERS(t)
std::string to_string(const t& x) {
    return parenlib::Conv::string_of__of__sexp_of(sexp_of_t)(x);
}
t of_string(std::string_view s) {
    // The lambda fills in the defaulted tag argument of `t_of_sexp`; a plain pointer to that
    // function would still need two arguments.
    return parenlib::Conv::of_string__of__of_sexp(
        [](const parenlib::Sexp::t& x) { return t_of_sexp(x); })(s);
}

// Sets three fields and leaves the rest to the member initialisers of `t`, so changing an
// initialiser there also changes what an empty tick is.
t null(Symbol::Reuters::t sym, const null_args& a) {
    t x;
    x.sym = std::move(sym);
    x.time = a.time;
    x.allow_negative_prices = a.allow_negative_prices;
    return x;
}

namespace {
template <typename A>
void given(A& field, const std::optional<A>& v) {
    // Tests the outer optional alone. For `bid`, A is itself `std::optional<double>`, so a given
    // but empty inner value passes the test and clears the field.
    if (v) {
        field = *v;
    }
}
}  // namespace

// Copies first, then overwrites what was given. A field added to `t` needs its own line here and a
// member in `update_args`, otherwise it silently keeps the value from `x`. Fields are replaced
// independently, so a caller that changes the length of `bids` has to give matching `bid_sizes` as
// well.
t update(const t& x, const update_args& a) {
    t y = x;
    given(y.sym, a.sym);
    given(y.allow_negative_prices, a.allow_negative_prices);
    given(y.bid, a.bid);
    given(y.ask, a.ask);
    given(y.last, a.last);
    given(y.bsize, a.bsize);
    given(y.asize, a.asize);
    given(y.lsize, a.lsize);
    given(y.acvol, a.acvol);
    given(y.time, a.time);
    given(y.is_trade, a.is_trade);
    given(y.prev_close, a.prev_close);
    given(y.trade_time, a.trade_time);
    given(y.bids, a.bids);
    given(y.bid_sizes, a.bid_sizes);
    given(y.asks, a.asks);
    given(y.ask_sizes, a.ask_sizes);
    given(y.exch_time, a.exch_time);
    given(y.trade_exchange, a.trade_exchange);
    given(y.abstract_fields, a.abstract_fields);
    return y;
}

namespace {
// The price, or Info::Exn with exactly `message`.
double present(const std::optional<double>& price, const char* message) {
    // Presence is what counts, not the value: a price of 0 or below is returned like any other.
    // The dereference below relies on `raise` not returning.
    if (!price) {
        plinth::Error::raise(plinth::Error::of_string(message));
    }
    return *price;
}
}  // namespace

double bid_exn(const t& x) {
    return present(x.bid, "missing bid");
}
double ask_exn(const t& x) {
    return present(x.ask, "missing ask");
}
double last_exn(const t& x) {
    return present(x.last, "missing last");
}
double prev_close_exn(const t& x) {
    return present(x.prev_close, "missing prev close");
}

// With a bid of 10.0 and an ask of 10.5, Buy gives 10.0 here and 10.5 from `take`.
std::optional<double> market(const t& x, Dir::t d) {
    return d == Dir::t::Buy ? x.bid : x.ask;
}
// Defined through `market` so that the two stay mirror images if the choice of side ever changes.
std::optional<double> take(const t& x, Dir::t d) {
    return market(x, Dir::flip(d));
}
double market_exn(const t& x, Dir::t d) {
    return present(market(x, d), "missing market");
}
// Calls `present` itself instead of `market_exn` with a flipped direction, so that the error names
// the take and not the market.
double take_exn(const t& x, Dir::t d) {
    return present(take(x, d), "missing take");
}
int64_t market_size(const t& x, Dir::t d) {
    return d == Dir::t::Buy ? x.bsize : x.asize;
}
int64_t take_size(const t& x, Dir::t d) {
    return market_size(x, Dir::flip(d));
}
// The result refers to the array held by the tick and is not a copy, so a tick sharing that array
// must outlive its use.
const std::vector<double>& book_prices(const t& x, Dir::t d) {
    return d == Dir::t::Buy ? x.bids.get() : x.asks.get();
}
const std::vector<int64_t>& book_sizes(const t& x, Dir::t d) {
    return d == Dir::t::Buy ? x.bid_sizes.get() : x.ask_sizes.get();
}

std::pair<std::optional<double>, std::optional<double>> markets(const t& x) {
    return {x.bid, x.ask};
}
std::pair<double, double> markets_exn(const t& x) {
    return {market_exn(x, Dir::t::Buy), market_exn(x, Dir::t::Sell)};
}
// The common gate for spread, midmarket and the crossed tests; past it both prices can be
// dereferenced without another check.
std::optional<std::pair<double, double>> both_markets(const t& x) {
    if (!x.bid || !x.ask) {
        return std::nullopt;
    }
    return std::pair{*x.bid, *x.ask};
}
bool valid_markets(const t& x) {
    return x.bid.has_value() && x.ask.has_value();
}
std::pair<int64_t, int64_t> sizes(const t& x) {
    return {x.bsize, x.asize};
}

// A bid of 10.0 and an ask of 10.5 give 0.5; with the two swapped the result is -0.5, which is
// returned as it is.
std::optional<double> spread(const t& x) {
    const auto both = both_markets(x);
    return both ? std::optional<double>(both->second - both->first) : std::nullopt;
}
double spread_exn(const t& x) {
    return present(spread(x), "missing bid or offer");
}
std::optional<double> midmarket(const t& x) {
    const auto both = both_markets(x);
    return both ? std::optional<double>((both->first + both->second) / 2.0) : std::nullopt;
}
double midmarket_exn(const t& x) {
    return present(midmarket(x), "missing bid or offer");
}
// A missing price ends the test before any comparison. The tolerance hides rounding noise: a bid
// of 10.00000005 over an ask of 10.0 is not crossed, but `crossed_or_locked` holds for it.
bool crossed(const t& x) {
    const auto both = both_markets(x);
    return both && plinth::Float::robustly_gt(both->first, both->second);
}
bool crossed_or_locked(const t& x) {
    const auto both = both_markets(x);
    return both && plinth::Float::robustly_ge(both->first, both->second);
}

// Dropping whole hours lets the two clocks be in different time zones that are whole hours apart.
// A local time of 14:30:05 against 09:30:02 differs by 5 h 3 s and gives 3 s. For the same reason
// a real delay of exactly one hour gives 0.
std::optional<plinth::Span::t> lag(plinth::Time::t time, plinth::Ofday::t ofday) {
    if (time == plinth::Time::epoch) {
        return std::nullopt;
    }
    return plinth::Ofday::diff_mod_hour(plinth::Time::to_local_ofday(time), ofday);
}
// `trade_time` has no absent state, so the result is empty just for an unstamped tick.
std::optional<plinth::Span::t> trade_staleness(const t& x) {
    return lag(x.time, x.trade_time);
}
std::optional<plinth::Span::t> exch_staleness(const t& x) {
    if (!x.exch_time) {
        return std::nullopt;
    }
    return lag(x.time, *x.exch_time);
}
// `lag` never exceeds 1800 s in size, so for a stamped tick `max` has an effect only below that.
bool is_stale_trade(const t& x, plinth::Span::t max) {
    if (!x.is_trade) {
        return false;
    }
    const auto staleness = trade_staleness(x);
    // The presence test must come first, as it guards the dereference. The absolute value matters
    // because a trade time ahead of the stamp gives a negative lag: with a `max` of 5 s, both 7 s
    // and -7 s are stale.
    return !staleness || std::fabs(*staleness) > max;
}
// Unstamped ticks count as fresh here, the opposite of `is_stale_trade`. The difference is signed,
// so a stamp later than `now` is not stale for a `max` of zero or more.
bool is_stale(const t& x, plinth::Span::t max, plinth::Time::t now) {
    return x.time != plinth::Time::epoch && now - x.time > max;
}

// This and the readers below look the value up in the item list on each call. A missing item reads
// as false for a flag, as an empty optional for a single value and as an empty vector for the
// deltas.
bool halted(const t& x) {
    return Tick_abstract_fields::halted(x.abstract_fields);
}
std::optional<bool> short_sale_restricted(const t& x) {
    return Tick_abstract_fields::short_sale_restricted(x.abstract_fields);
}
std::optional<std::string> trade_condition(const t& x) {
    return Tick_abstract_fields::trade_condition(x.abstract_fields);
}
std::optional<Dir::t> providing_side(const t& x) {
    return Tick_abstract_fields::providing_side(x.abstract_fields);
}
std::optional<Dir::t> imbalance_dir(const t& x) {
    return Tick_abstract_fields::imbalance_dir(x.abstract_fields);
}
std::optional<int64_t> matched_size(const t& x) {
    return Tick_abstract_fields::matched_size(x.abstract_fields);
}
std::optional<int64_t> imbalance_size(const t& x) {
    return Tick_abstract_fields::imbalance_size(x.abstract_fields);
}
std::optional<double> imbalance_reference_price(const t& x) {
    return Tick_abstract_fields::imbalance_reference_price(x.abstract_fields);
}
std::optional<double> continuous_clearing_price(const t& x) {
    return Tick_abstract_fields::continuous_clearing_price(x.abstract_fields);
}
std::optional<double> auction_only_clearing_price(const t& x) {
    return Tick_abstract_fields::auction_only_clearing_price(x.abstract_fields);
}
std::vector<Tick_abstract_fields::Delta::t> deltas(const t& x) {
    return Tick_abstract_fields::delta(x.abstract_fields);
}
std::optional<double> tse_middle_bid(const t& x) {
    return Tick_abstract_fields::middle_bid(x.abstract_fields);
}
std::optional<double> tse_middle_ask(const t& x) {
    return Tick_abstract_fields::middle_ask(x.abstract_fields);
}
std::optional<std::string> buyer_id(const t& x) {
    return Tick_abstract_fields::buyer_id(x.abstract_fields);
}
std::optional<std::string> seller_id(const t& x) {
    return Tick_abstract_fields::seller_id(x.abstract_fields);
}
std::pair<std::optional<int64_t>, std::optional<int64_t>> tse_market_order_sizes(const t& x) {
    return {Tick_abstract_fields::mkt_bid_size(x.abstract_fields),
            Tick_abstract_fields::mkt_ask_size(x.abstract_fields)};
}
std::pair<bool, bool> nyse_lrp(const t& x) {
    return {Tick_abstract_fields::bid_lrp(x.abstract_fields),
            Tick_abstract_fields::ask_lrp(x.abstract_fields)};
}
std::pair<std::optional<std::string>, std::optional<std::string>> market_condition(const t& x) {
    return {Tick_abstract_fields::bid_condition(x.abstract_fields),
            Tick_abstract_fields::ask_condition(x.abstract_fields)};
}

// Prices are not mixed in, so ticks that differ in price alone collide, and a match still needs a
// full comparison. Exclusive or ignores order: sizes of 100 by 300 hash like 300 by 100.
int64_t hash(const t& x) {
    const int64_t time_hash =
        x.exch_time ? plinth::Ofday::hash(*x.exch_time) : plinth::Time::hash(x.time);
    return Symbol::Reuters::hash(x.sym) ^ time_hash ^ plinth::Int::hash(x.acvol) ^
           plinth::Int::hash(x.asize) ^ plinth::Int::hash(x.bsize);
}

// ---- binary form ----

namespace {

// A shared array as the array form of its elements.
template <typename El>
struct shared_form {
    using value_type = Shared_array::t<typename El::value_type>;
    using Array = wirepack::Form::array<El>;
    // The bytes are those of a plain array; that copies of a tick share the array leaves no trace
    // in them.
    static int64_t size(const value_type& x) { return Array::size(x.get()); }
    static wirepack::sptr write(wirepack::sptr p, wirepack::eptr e, const value_type& x) {
        return Array::write(p, e, x.get());
    }
    static value_type read(wirepack::sptr_ptr c, wirepack::eptr e) { return Array::read(c, e); }
};

using Bin_fields::slot;
using Float = wirepack::Bin<double>;
using Opt_float = wirepack::Bin<std::optional<double>>;
using Int = wirepack::Bin<int64_t>;
using Bool = wirepack::Bin<bool>;
// The fields in declaration order with their forms.
using fields =
    Bin_fields::form<t, Bin_form::name, slot<&t::sym, Identifier::Bin_form<Symbol::Reuters>>,
                     slot<&t::allow_negative_prices, Bool>, slot<&t::bid, Opt_float>,
                     slot<&t::ask, Opt_float>, slot<&t::last, Opt_float>, slot<&t::bsize, Int>,
                     slot<&t::asize, Int>, slot<&t::lsize, Int>, slot<&t::acvol, Int>,
                     slot<&t::time, Field_conv::time_form>, slot<&t::is_trade, Bool>,
                     slot<&t::prev_close, Opt_float>, slot<&t::trade_time, Field_conv::ofday_form>,
                     slot<&t::bids, shared_form<Float>>, slot<&t::bid_sizes, shared_form<Int>>,
                     slot<&t::asks, shared_form<Float>>, slot<&t::ask_sizes, shared_form<Int>>,
                     slot<&t::exch_time, wirepack::Form::option<Field_conv::ofday_form>>,
                     slot<&t::trade_exchange, Tick_trade_exchange::Bin_form>,
                     slot<&t::abstract_fields, Tick_abstract_fields::Bin_form>>;

}  // namespace

// Reordering, adding or retyping a slot in `fields` changes the layout for all three functions at
// once, so they stay consistent with each other but no longer match bytes written earlier.
int64_t Bin_form::size(const t& x) {
    return fields::size(x);
}
wirepack::sptr Bin_form::write(wirepack::sptr p, wirepack::eptr e, const t& x) {
    return fields::write(p, e, x);
}
t Bin_form::read(wirepack::sptr_ptr c, wirepack::eptr e) {
    return fields::read(c, e);
}

}  // namespace tolvar::Tick
