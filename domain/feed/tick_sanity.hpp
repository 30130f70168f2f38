#pragma once

// What steers the judgement of incoming ticks: optional limits (an absent one switches its
// check off), the trade-price test and the choices for missing or zero data. Two frozen forms:
// version 1 (nine fields) stays only as a readable and writable form with no conversion to
// version 2, which is the current `Config`. Every field is required in both forms; an absent
// limit is written "()". Enumerations are name-tagged: the 4-byte tag of the name's hash in
// binary, order by that tag as a signed number, only the exact spelling read.

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <variant>

#include "base/plinth/lib/time/span.hpp"
#include "base/sexp/conv/record.hpp"
#include "base/sexp/conv/variant.hpp"
#include "base/sexp/core/sexp.hpp"
#include "base/sexp/core/tag.hpp"
#include "domain/forms/converters.hpp"
#include "domain/market/field_conv.hpp"
#include "domain/market/percent.hpp"
#include "domain/market/validate.hpp"

namespace tolvar::Tick_sanity {

namespace Stable::V1::Config::Trade_price_test {

inline constexpr std::string_view location = "tick_sanity.Stable.V1.Config.Trade_price_test.t";

// Limit on the change of the trade price from the previous sane trade.
struct Max_trade_to_trade_move {
    double limit = 0.0;
};
// Limit on how far a trade may lie beyond the quoted bid or ask.
struct Max_trade_through {
    double limit = 0.0;
};
// The members of `Both` carry their own constructor names, so only this order is written.
using trade_to_trade = std::variant<Max_trade_to_trade_move>;
using trade_through = std::variant<Max_trade_through>;
struct Both {
    std::pair<trade_to_trade, trade_through> limits;
};
using t = std::variant<Max_trade_to_trade_move, Max_trade_through, Both>;

namespace detail {
// `Both`'s argument: a list of exactly the two members.
struct both_conv {
    static parenlib::Sexp::t sexp_of(const std::pair<trade_to_trade, trade_through>& p);
    static std::pair<trade_to_trade, trade_through> of_sexp(const parenlib::Sexp::t& s);
};
}  // namespace detail

constexpr auto describe(parenlib::tag<trade_to_trade>) {
    return parenlib::poly_variant<trade_to_trade>(
        location, parenlib::case_<Max_trade_to_trade_move>("Max_trade_to_trade_move",
                                                           &Max_trade_to_trade_move::limit));
}
constexpr auto describe(parenlib::tag<trade_through>) {
    return parenlib::poly_variant<trade_through>(
        location,
        parenlib::case_<Max_trade_through>("Max_trade_through", &Max_trade_through::limit));
}
constexpr auto describe(parenlib::tag<t>) {
    return parenlib::poly_variant<t>(
        location,
        parenlib::case_<Max_trade_to_trade_move>("Max_trade_to_trade_move",
                                                 &Max_trade_to_trade_move::limit),
        parenlib::case_<Max_trade_through>("Max_trade_through", &Max_trade_through::limit),
        parenlib::case_<Both>("Both", parenlib::arg<detail::both_conv>(&Both::limits)));
}
using Cases = parenlib::Cases<t>;

t max_trade_to_trade_move(double limit);
t max_trade_through(double limit);
t both(double trade_to_trade_limit, double trade_through_limit);

PARENLIB_SEXP_CONVERTERS(t);
// Same constructor: the limits by the total float order (`Both`'s first members first);
// else the constructors' tags, so Max_trade_to_trade_move < Max_trade_through < Both.
int compare(const t& a, const t& b);

}  // namespace Stable::V1::Config::Trade_price_test

namespace Stable::V1::Config {

inline constexpr std::string_view location = "tick_sanity.Stable.V1.Config.t";

namespace On_bid_ask_zero {
enum class t { skip, flush };
constexpr auto describe(parenlib::tag<t>) {
    return parenlib::poly_enumeration<t>(location, "skip", "flush");
}
}  // namespace On_bid_ask_zero
namespace On_last_zero {
enum class t { possibly_use, dont_use };
constexpr auto describe(parenlib::tag<t>) {
    return parenlib::poly_enumeration<t>(location, "possibly_use", "dont_use");
}
}  // namespace On_last_zero

struct t {
    std::optional<double> max_cross;
    std::optional<Trade_price_test::t> trade_price_test;
    On_bid_ask_zero::t on_bid_ask_zero = On_bid_ask_zero::t::skip;
    On_last_zero::t on_last_zero = On_last_zero::t::possibly_use;
    std::optional<plinth::Span::t> flush_max_trade_lag;
    std::optional<Percent::t> flush_max_bid_or_offer_move_pct;
    std::optional<plinth::Span::t> flush_max_time_since_sane_tick;
    std::optional<double> flush_max_last_outside_market;
    std::optional<int64_t> flush_max_skipped_ticks;
};
constexpr auto describe(parenlib::tag<t>) {
    using Field_conv::percent_option;
    using Field_conv::span_option;
    return parenlib::record<t>(
        location, parenlib::field("max_cross", &t::max_cross),
        parenlib::field("trade_price_test", &t::trade_price_test),
        parenlib::field("on_bid_ask_zero", &t::on_bid_ask_zero),
        parenlib::field("on_last_zero", &t::on_last_zero),
        parenlib::field("flush_max_trade_lag", &t::flush_max_trade_lag).conv<span_option>(),
        parenlib::field("flush_max_bid_or_offer_move_pct", &t::flush_max_bid_or_offer_move_pct)
            .conv<percent_option>(),
        parenlib::field("flush_max_time_since_sane_tick", &t::flush_max_time_since_sane_tick)
            .conv<span_option>(),
        parenlib::field("flush_max_last_outside_market", &t::flush_max_last_outside_market),
        parenlib::field("flush_max_skipped_ticks", &t::flush_max_skipped_ticks));
}
using Fields = parenlib::Fields<t>;

PARENLIB_SEXP_CONVERTERS(t);
// Field by field; a present limit before an absent one, floats by the total order,
// enumerations by their tags.
int compare(const t& a, const t& b);

}  // namespace Stable::V1::Config

namespace Stable::V2::Config {

inline constexpr std::string_view location = "tick_sanity.Stable.V2.Config.t";

namespace Trade_price_test = V1::Config::Trade_price_test;

namespace On_bid_ask_none {
enum class t { skip, flush };
constexpr auto describe(parenlib::tag<t>) {
    return parenlib::poly_enumeration<t>(location, "skip", "flush");
}
}  // namespace On_bid_ask_none
namespace On_last_none {
enum class t { possibly_use, flush };
constexpr auto describe(parenlib::tag<t>) {
    return parenlib::poly_enumeration<t>(location, "possibly_use", "flush");
}
}  // namespace On_last_none
namespace On_lsize_zero {
enum class t { skip, as_normal };
constexpr auto describe(parenlib::tag<t>) {
    return parenlib::poly_enumeration<t>(location, "skip", "as_normal");
}
}  // namespace On_lsize_zero

struct t {
    std::optional<double> max_cross;
    std::optional<Trade_price_test::t> trade_price_test;
    On_bid_ask_none::t on_bid_ask_none = On_bid_ask_none::t::skip;
    On_last_none::t on_last_none = On_last_none::t::possibly_use;
    On_lsize_zero::t on_lsize_zero = On_lsize_zero::t::as_normal;
    std::optional<plinth::Span::t> flush_max_trade_lag;
    std::optional<Percent::t> flush_max_bid_or_offer_move_pct;
    std::optional<plinth::Span::t> flush_max_time_since_sane_tick;
    std::optional<double> flush_max_last_outside_market;
    std::optional<int64_t> flush_max_skipped_ticks;
};
constexpr auto describe(parenlib::tag<t>) {
    using Field_conv::percent_option;
    using Field_conv::span_option;
    return parenlib::record<t>(
        location, parenlib::field("max_cross", &t::max_cross),
        parenlib::field("trade_price_test", &t::trade_price_test),
        parenlib::field("on_bid_ask_none", &t::on_bid_ask_none),
        parenlib::field("on_last_none", &t::on_last_none),
        parenlib::field("on_lsize_zero", &t::on_lsize_zero),
        parenlib::field("flush_max_trade_lag", &t::flush_max_trade_lag).conv<span_option>(),
        parenlib::field("flush_max_bid_or_offer_move_pct", &t::flush_max_bid_or_offer_move_pct)
            .conv<percent_option>(),
        parenlib::field("flush_max_time_since_sane_tick", &t::flush_max_time_since_sane_tick)
            .conv<span_option>(),
        parenlib::field("flush_max_last_outside_market", &t::flush_max_last_outside_market),
        parenlib::field("flush_max_skipped_ticks", &t::flush_max_skipped_ticks));
}
using Fields = parenlib::Fields<t>;

TOLVAR_CONVERTERS(t);

}  // namespace Stable::V2::Config

// The current configuration: everything of version 2, and its checks and ready-made values.
namespace Config {

using namespace Stable::V2::Config;

using trade_price_test = Trade_price_test::t;
inline parenlib::Sexp::t sexp_of_trade_price_test(const trade_price_test& x) {
    return Trade_price_test::sexp_of_t(x);
}
inline trade_price_test trade_price_test_of_sexp(const parenlib::Sexp::t& s) {
    return Trade_price_test::t_of_sexp(s);
}

// A trade-to-trade limit must be finite and above 0, a trade-through limit finite and at
// least 0; `Both` reports the trade-to-trade failures first.
Validate::t validate_trade_price_test(const trade_price_test& x);
// Field by field, each failure under its field name (and "some" for a present limit); the
// last field's failures come first. Never raises.
Validate::t validate(const t& c);

// No limit, no trade-price test; skip on a missing bid or ask, otherwise use the tick.
extern const t always_succeeds;

struct single_tick_options {
    std::optional<plinth::Span::t> flush_max_trade_lag;
    std::optional<double> max_cross;
    // Becomes a `Max_trade_through` test.
    std::optional<double> max_trade_through;
};
// `always_succeeds` with these fields replaced.
t single_tick(On_last_none::t on_last_none, On_lsize_zero::t on_lsize_zero,
              const single_tick_options& o = {});

}  // namespace Config

}  // namespace tolvar::Tick_sanity
