/*
 * Builds, orders, converts and validates tick-sanity configurations. A price test is a variant of
 * three constructors that is shared by both versions, and its comparison goes by constructor tag
 * first and by limits second. `validate` walks the fields of a configuration with one check for
 * each, passing over absent limits and collecting all errors. Neither the builders nor
 * `single_tick` check their arguments, so a caller must run `validate` to learn whether a result
 * is within bounds.
 */
#include "domain/feed/tick_sanity.hpp"

#include <vector>

#include "base/plinth/lib/numbers/float.hpp"
#include "base/sexp/core/conv.hpp"
#include "base/wirepack/lib/encoding.hpp"
#include "domain/forms/converters.hpp"
#include "domain/forms/record_compare.hpp"

namespace tolvar::Tick_sanity {

namespace Stable::V1::Config::Trade_price_test {

namespace detail {
parenlib::Sexp::t both_conv::sexp_of(const std::pair<trade_to_trade, trade_through>& p) {
    return parenlib::Sexp::list({parenlib::sexp_of(p.first), parenlib::sexp_of(p.second)});
}
// Elements are matched by position, so the trade-to-trade member must come first. A list of any
// other length than two is refused with an error that carries `location`.
std::pair<trade_to_trade, trade_through> both_conv::of_sexp(const parenlib::Sexp::t& s) {
    auto [first, second] =
        parenlib::Conv::tuple_of_sexp<trade_to_trade, trade_through>(location, s);
    return {std::move(first), std::move(second)};
}
}  // namespace detail

t max_trade_to_trade_move(double limit) {
    return Max_trade_to_trade_move{limit};
}
t max_trade_through(double limit) {
    return Max_trade_through{limit};
}
// Arguments are two bare doubles in a fixed order; swapping them compiles and exchanges the
// limits.
t both(double trade_to_trade_limit, double trade_through_limit) {
    return Both{
        {Max_trade_to_trade_move{trade_to_trade_limit}, Max_trade_through{trade_through_limit}}};
}

PARENLIB_DERIVED_SEXP_CONVERTERS(t)

namespace {
// `names` is indexed by the variant's position, so it must list the constructors in the same order
// as the variant does. The names must also be spelled as on the wire, or the order would follow
// other hashes.
int64_t trade_price_test_tag(const t& x) {
    static constexpr std::string_view names[] = {"Max_trade_to_trade_move", "Max_trade_through",
                                                 "Both"};
    return wirepack::Encoding::hash_variant(names[x.index()]);
}
// The limits in written order; the second is 0 but in `Both`.
std::pair<double, double> trade_price_test_limits(const t& x) {
    if (const auto* m = std::get_if<Max_trade_to_trade_move>(&x)) {
        return {m->limit, 0.0};
    }
    if (const auto* m = std::get_if<Max_trade_through>(&x)) {
        return {m->limit, 0.0};
    }
    const auto& limits = std::get<Both>(x).limits;
    return {std::get<0>(limits.first).limit, std::get<0>(limits.second).limit};
}
}  // namespace

// Different constructors are ordered by signed tag, so a new one would land where its hash puts
// it, not where it is declared. For equal constructors `both(1, 2)` against `both(1, 3)` ties on
// the first limit and is settled by 2 against 3.
int compare(const t& a, const t& b) {
    if (a.index() != b.index()) {
        return Record_compare::detail::sign(trade_price_test_tag(a), trade_price_test_tag(b));
    }
    const auto [a1, a2] = trade_price_test_limits(a);
    const auto [b1, b2] = trade_price_test_limits(b);
    if (int c = Record_compare::value(a1, b1); c != 0) {
        return c;
    }
    return Record_compare::value(a2, b2);
}

}  // namespace Stable::V1::Config::Trade_price_test

namespace Stable::V1::Config {

TOLVAR_DERIVED_CONVERTERS(t)

}  // namespace Stable::V1::Config

namespace Stable::V2::Config {

TOLVAR_DERIVED_CONVERTERS(t)

}  // namespace Stable::V2::Config

namespace Config {

namespace {
using Validate::Maybe_bound::Excl;
using Validate::Maybe_bound::Incl;

// An absent limit passes; a present one is checked under "some".
template <typename A, typename C>
Validate::t tick_sanity_if_present(C check, const std::optional<A>& o) {
    return Validate::option([] { return Validate::pass; }, check, o);
}
template <typename C>
auto tick_sanity_limit(C check) {
    // `check` is captured by value because the returned function outlives this call. Its generic
    // parameter lets one wrapper serve doubles, counts and price tests.
    return [check](const auto& o) { return tick_sanity_if_present(check, o); };
}
}  // namespace

// A trade-to-trade limit must be above 0, while a trade-through limit may be 0. Neither has an
// upper bound.
Validate::t validate_trade_price_test(const trade_price_test& x) {
    const auto trade_to_trade = [](double limit) {
        return Validate::Float::lbound(Excl<double>{0.0}, limit);
    };
    const auto trade_through = [](double limit) {
        return Validate::Float::lbound(Incl<double>{0.0}, limit);
    };
    return Trade_price_test::Cases::map(
        x, [&](const auto&, double limit) { return trade_to_trade(limit); },
        [&](const auto&, double limit) { return trade_through(limit); },
        [&](const auto&, const std::pair<Trade_price_test::trade_to_trade,
                                         Trade_price_test::trade_through>& limits) {
            // Both members are checked before the results are joined, so `both(NaN, -1)` reports
            // two errors.
            return Validate::of_list({trade_to_trade(std::get<0>(limits.first).limit),
                                      trade_through(std::get<0>(limits.second).limit)});
        });
}

Validate::t validate(const t& c) {
    using Span = Validate::Time::Span;
    // Used for the three enumerations, which have no range to check.
    const auto pass = [](const auto&) { return Validate::pass; };
    const auto max_cross = [](double x) {
        // The lower bound is exclusive: -0.01 itself fails, while -0.005 and 1.0 pass.
        return Validate::Float::bound(Excl<double>{-0.01}, Incl<double>{1.0}, x);
    };
    const auto trade_lag = [](plinth::Span::t x) {
        return Span::bound(Excl<double>{0.0}, Incl<double>{plinth::Span::of_min(1.0)}, x);
    };
    const auto move_pct = [](Percent::t x) {
        // The value is a fraction, so 0.05 means 5% and is still accepted.
        return Validate::Float::bound(Excl<double>{0.0}, Incl<double>{0.05}, x);
    };
    const auto since_sane = [](plinth::Span::t x) {
        return Span::bound(Excl<double>{0.0}, Incl<double>{plinth::Span::of_min(30.0)}, x);
    };
    const auto outside_market = [](double x) {
        return Validate::Float::bound(Incl<double>{0.0}, Excl<double>{1000000.0}, x);
    };
    const auto skipped = [](int64_t n) {
        return Validate::Int::bound(Incl<int64_t>{0}, Excl<int64_t>{10000}, n);
    };
    // Checks are matched to fields by position, in declared order. Exchanging two of the same
    // type, such as `trade_lag` and `since_sane`, would still compile but apply a one-minute
    // maximum where thirty minutes is meant.
    return Validate::of_list(Fields::fold(
        std::vector<Validate::t>{}, Validate::field_folder(c, tick_sanity_limit(max_cross)),
        Validate::field_folder(c, tick_sanity_limit(validate_trade_price_test)),
        Validate::field_folder(c, pass), Validate::field_folder(c, pass),
        Validate::field_folder(c, pass), Validate::field_folder(c, tick_sanity_limit(trade_lag)),
        Validate::field_folder(c, tick_sanity_limit(move_pct)),
        Validate::field_folder(c, tick_sanity_limit(since_sane)),
        Validate::field_folder(c, tick_sanity_limit(outside_market)),
        Validate::field_folder(c, tick_sanity_limit(skipped))));
}

// Passes `validate` because every limit is absent. `single_tick` starts from this value, so a
// change here reaches its results too.
const t always_succeeds{.max_cross = std::nullopt,
                        .trade_price_test = std::nullopt,
                        .on_bid_ask_none = On_bid_ask_none::t::skip,
                        .on_last_none = On_last_none::t::possibly_use,
                        .on_lsize_zero = On_lsize_zero::t::as_normal,
                        .flush_max_trade_lag = std::nullopt,
                        .flush_max_bid_or_offer_move_pct = std::nullopt,
                        .flush_max_time_since_sane_tick = std::nullopt,
                        .flush_max_last_outside_market = std::nullopt,
                        .flush_max_skipped_ticks = std::nullopt};

t single_tick(On_last_none::t on_last_none, On_lsize_zero::t on_lsize_zero,
              const single_tick_options& o) {
    t c = always_succeeds;
    c.flush_max_trade_lag = o.flush_max_trade_lag;
    c.max_cross = o.max_cross;
    c.on_last_none = on_last_none;
    c.on_lsize_zero = on_lsize_zero;
    // Tests for presence, not for a nonzero value: a limit of 0.0 still creates a price test. When
    // absent, the test stays absent as in the base.
    if (o.max_trade_through) {
        c.trade_price_test = Trade_price_test::max_trade_through(*o.max_trade_through);
    }
    return c;
}

}  // namespace Config

}  // namespace tolvar::Tick_sanity
