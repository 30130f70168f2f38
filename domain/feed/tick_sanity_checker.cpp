/*
 * Judges ticks one at a time against a configuration and the ticks accepted before. `add_tick` has
 * `get_prescription` run the checks on an unchanged checker and choose flush, skip or use, then
 * hands that verdict to `adjust_t`, which updates the references and the skip count. A limit that
 * is absent makes its predicate pass, so a configuration without limits leaves the fixed checks,
 * such as halted or insane prices. Since the references come from earlier verdicts, the same tick
 * can be judged differently depending on what was fed before it. The rest builds a checker from a
 * valid configuration and converts it to text and binary.
 */
#include "domain/feed/tick_sanity_checker.hpp"

#include <algorithm>
#include <cmath>
#include <exception>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/plinth/lib/numbers/float.hpp"
#include "base/plinth/lib/text/string.hpp"
#include "base/sexp/conv/forwarders.hpp"
#include "base/sexp/core/conv.hpp"
#include "base/sexp/core/exception.hpp"
#include "base/sexp/core/printer.hpp"
#include "base/sexp/core/sexp.hpp"
#include "domain/feed/tick_sanity_bin.hpp"
#include "domain/feed/tick_sanity_checker_bin.hpp"
#include "domain/market/field_conv.hpp"
#include "domain/tick/tick_bin.hpp"

namespace tolvar::Tick_sanity {

namespace Prescription {
parenlib::Sexp::t sexp_of_t(const t& x) {
    using parenlib::Sexp::atom;
    if (const auto* u = std::get_if<Use>(&x)) {
        return parenlib::Sexp::list({atom("Use"), Tick::sexp_of_t(u->tick)});
    }
    if (const auto* f = std::get_if<Flush>(&x)) {
        return parenlib::Sexp::list({atom("Flush"), atom(f->reason)});
    }
    return atom("Skip");
}
}  // namespace Prescription

PARENLIB_DERIVED_SEXP_CONVERTERS(t)

plinth::Or_error::t<t> create(const Config::t& config) {
    const std::vector<std::string> failures = Validate::errors(Config::validate(config));
    if (!failures.empty()) {
        return plinth::Or_error::error_string("validation failed - " +
                                              plinth::String::concat(failures, {.sep = ", "}));
    }
    // Starts with no references and a zero skip count, so the checks that compare with an earlier
    // tick pass for the first tick.
    t checker;
    checker.config = config;
    return plinth::Result::Ok(std::move(checker));
}

namespace detail {
bool are_similar(double fraction, double a, double b) {
    // The absolute test comes first because zeros and tiny values of opposite sign have no usable
    // ratio: 0 and 0 are similar here, while 0 and 0.5 fall through to false. A NaN also ends in
    // false, as its comparisons all fail.
    if (std::abs(a - b) <= 1e-6) {
        return true;
    }
    if ((a > 0.0 && b > 0.0) || (a < 0.0 && b < 0.0)) {
        // Taking the larger ratio makes the result independent of argument order, and works for
        // two negatives too. With fraction 0.05 and b = 100, a = 104 gives 1.04 and passes, while
        // a = 95 gives about 1.053 and fails, so the room downwards is a little under 5%.
        return std::max(a / b, b / a) <= 1.0 + fraction;
    }
    return false;
}
}  // namespace detail

namespace {

namespace Tpt = Config::Trade_price_test;

// A side missing in either tick cannot be compared and counts as passing.
bool at_least_one_is_none_or_are_similar(double fraction, const std::optional<double>& a,
                                         const std::optional<double>& b) {
    return !a || !b || detail::are_similar(fraction, *a, *b);
}

// Only a price above 0 is sane, unless the tick allows negative prices.
bool insane_price(const Tick::t& tick, double price) {
    // Written as a negated `>` so that NaN is insane along with zero and negatives; `price <= 0.0`
    // would let NaN through.
    return !tick.allow_negative_prices && !(price > 0.0);
}
bool insane_price_opt(const Tick::t& tick, const std::optional<double>& price) {
    return price && insane_price(tick, *price);
}

// With an ask, last - ask <=. limit; then with a bid, bid - last <=. limit.
bool is_within_trade_through(const Tick::t& tick, double last, double limit) {
    // Only the side the trade lies beyond can fail. With bid 10, ask 10.5 and limit 0.25, a last
    // of 10.75 is 0.25 over the ask and passes, while 9.5 is 0.5 under the bid and fails. A tick
    // with neither side passes.
    if (tick.ask && !plinth::Float::robustly_le(last - *tick.ask, limit)) {
        return false;
    }
    return !tick.bid || plinth::Float::robustly_le(*tick.bid - last, limit);
}

// Without a reference trade the test passes, as after a flush; a reference trade that has no last
// makes it fail instead.
bool is_within_max_trade_to_trade_move(const Tick_sanity::t& checker, double last, double limit) {
    if (!checker.most_recent_sane_trade_tick) {
        return true;
    }
    const std::optional<double>& previous = checker.most_recent_sane_trade_tick->last;
    return previous && plinth::Float::robustly_le(std::abs(last - *previous), limit);
}

bool passes_trade_price_test(const Tick_sanity::t& checker, const Tick::t& tick, double last) {
    if (!checker.config.trade_price_test) {
        return true;
    }
    // The handlers stand in the order of the constructors. The first two take the same parameters,
    // so swapping them would still compile but exchange the two tests.
    return Tpt::Cases::map(
        *checker.config.trade_price_test,
        [&](const auto&, double limit) {
            return is_within_max_trade_to_trade_move(checker, last, limit);
        },
        [&](const auto&, double limit) { return is_within_trade_through(tick, last, limit); },
        [&](const auto&, const std::pair<Tpt::trade_to_trade, Tpt::trade_through>& limits) {
            // Either test is enough: a trade that jumps past the move limit still passes if it
            // lies close enough to the quotes, and is refused only when both fail.
            return is_within_max_trade_to_trade_move(checker, last,
                                                     std::get<0>(limits.first).limit) ||
                   is_within_trade_through(tick, last, std::get<0>(limits.second).limit);
        });
}

// Applies to trades only. A staleness that cannot be computed fails, and so does one equal to the
// limit, since the comparison is strict.
bool is_within_flush_max_trade_lag(const Tick::t& tick, const Tick_sanity::t& checker) {
    const auto& limit = checker.config.flush_max_trade_lag;
    if (!limit || !tick.is_trade) {
        return true;
    }
    const std::optional<plinth::Span::t> staleness = Tick::trade_staleness(tick);
    return staleness && *staleness < *limit;
}

bool is_within_flush_max_time_since_sane_tick(const Tick::t& tick, const Tick_sanity::t& checker) {
    const auto& limit = checker.config.flush_max_time_since_sane_tick;
    // A gap equal to the limit still passes, unlike in the trade-lag check.
    return !limit || !checker.most_recent_sane_tick ||
           !(plinth::Time::diff(tick.time, checker.most_recent_sane_tick->time) > *limit);
}

bool skipped_fewer_than_flush_max_skipped_ticks(const Tick_sanity::t& checker) {
    const auto& limit = checker.config.flush_max_skipped_ticks;
    // The count covers the skips before the current tick, and reaching the limit is still allowed.
    // With limit 3, four ticks in a row can be skipped; the fifth then sees 4 > 3 and flushes,
    // whatever its own contents.
    return !limit || !(checker.ticks_skipped > *limit);
}

bool is_probably_null(const Tick::t& tick) {
    return !tick.bid && !tick.ask && !tick.last && !tick.exch_time &&
           tick.trade_time == plinth::Ofday::start_of_day;
}

bool is_within_max_cross(const Tick_sanity::t& checker, double bid, double ask) {
    const auto& limit = checker.config.max_cross;
    // A bid above the ask passes up to the limit: bid 10.5 against ask 10.25 is allowed with limit
    // 0.25.
    return !limit || plinth::Float::robustly_le(bid, ask + *limit);
}

bool is_within_max_last_outside_market(const Tick_sanity::t& checker, const Tick::t& tick,
                                       double last) {
    const auto& limit = checker.config.flush_max_last_outside_market;
    // Same distance test as the trade-through limit, but the caller flushes on failure and applies
    // it to quotes as well as trades.
    return !limit || is_within_trade_through(tick, last, *limit);
}

bool skip_trade_tick_with_lsize_zero(const Tick::t& tick, const Tick_sanity::t& checker) {
    return checker.config.on_lsize_zero == Config::On_lsize_zero::t::skip && tick.is_trade &&
           tick.lsize == 0;
}

bool is_within_max_bid_or_offer_move_pct(const Tick_sanity::t& checker, const Tick::t& tick) {
    const auto& limit = checker.config.flush_max_bid_or_offer_move_pct;
    if (!limit || !checker.most_recent_sane_tick) {
        return true;
    }
    const double fraction = Percent::to_float(*limit);
    // The reference is the last used tick of any kind, not the last used trade.
    const Tick::t& reference = *checker.most_recent_sane_tick;
    return at_least_one_is_none_or_are_similar(fraction, tick.bid, reference.bid) &&
           at_least_one_is_none_or_are_similar(fraction, tick.ask, reference.ask);
}

// The tick's machine form, for a reason. Its time is written in calendar form, which a NaN,
// an infinite or an out-of-calendar time has not; such a time is shown as the tick shows a
// time of day it cannot write, (failure building sexp <exn>), so the reason is still made.
std::string reason_tick_text(const Tick::t& tick) {
    // Converts the time just to find out whether it throws; the result is dropped. Exceptions of
    // other types pass through to the caller.
    try {
        (void)Field_conv::time::sexp_of(tick.time);
    } catch (const parenlib::Invalid_argument&) {
        const parenlib::Sexp::t failure =
            parenlib::Conv::sexp_of_failure_building_sexp(std::current_exception());
        // The epoch stands in for the time so that the rest of the tick can be written; the loop
        // below then replaces that field's value with the failure and keeps its name.
        parenlib::Sexp::items_t fields =
            Tick::sexp_of_t(Tick::update(tick, {.time = plinth::Time::epoch})).items();
        for (parenlib::Sexp::t& field : fields) {
            if (field.items().front().text() == "time") {
                field = parenlib::Sexp::list({field.items().front(), failure});
            }
        }
        return parenlib::Sexp::to_string_mach(parenlib::Sexp::list(std::move(fields)));
    }
    return Tick::to_string(tick);
}

// Reads the checker without changing it. The checks have no early exit, so one tick can collect
// several flush reasons and a skip as well.
Prescription::t get_prescription(const Tick::t& tick, const Tick_sanity::t& checker) {
    const Config::t& c = checker.config;
    std::vector<std::string> reasons;
    bool skip = false;
    const auto flush_if = [&](bool condition, std::string_view reason, bool with_tick) {
        if (!condition) {
            return;
        }
        std::string text(reason);
        if (with_tick) {
            text += ' ';
            text += reason_tick_text(tick);
        }
        // Inserting at the front means the order of the checks below fixes the text: a tick that
        // is halted and probably null reads "probably null, halted".
        reasons.insert(reasons.begin(), std::move(text));
    };
    const auto skip_if = [&](bool condition) { skip = skip || condition; };

    flush_if(!is_within_flush_max_trade_lag(tick, checker),
             "flush_max_trade_lag exceeded (or cannot be computed)", true);
    flush_if(!is_within_flush_max_time_since_sane_tick(tick, checker),
             "not within flush_max_time_since_sane_tick", false);
    flush_if(!skipped_fewer_than_flush_max_skipped_ticks(checker), "reached max skipped ticks",
             false);
    flush_if(Tick::halted(tick), "halted", false);
    flush_if(is_probably_null(tick), "probably null", false);
    flush_if(insane_price_opt(tick, tick.prev_close), "prev close is insane", false);
    // Depends on the tick's flag and the configuration alone, so under a percentage limit each
    // tick allowing negative prices is flushed, whatever its prices.
    flush_if(tick.allow_negative_prices && c.flush_max_bid_or_offer_move_pct.has_value(),
             "can have negative prices but flush_max_bid_or_offer_move_pct is Some", false);
    if (tick.bid && tick.ask) {
        flush_if(insane_price(tick, *tick.bid) || insane_price(tick, *tick.ask),
                 "bid or ask insane", false);
        skip_if(!is_within_max_cross(checker, *tick.bid, *tick.ask));
    } else {
        // At least one side is missing here; a side that is present is still checked.
        flush_if(insane_price_opt(tick, tick.bid) || insane_price_opt(tick, tick.ask),
                 "bid or ask insane", false);
        if (c.on_bid_ask_none == Config::On_bid_ask_none::t::flush) {
            flush_if(true, "bid or ask undefined", false);
        } else {
            // Together with the flush above, this means a tick lacking a bid or an ask is never
            // used.
            skip_if(true);
        }
    }
    if (tick.last) {
        const double last = *tick.last;
        flush_if(insane_price(tick, last), "last is insane", false);
        flush_if(!is_within_max_last_outside_market(checker, tick, last),
                 "not within flush_max_last_outside_market", true);
        // A failed trade-price test only skips, so the references survive and the next trade is
        // compared with the same earlier one.
        skip_if(tick.is_trade && !passes_trade_price_test(checker, tick, last));
        skip_if(skip_trade_tick_with_lsize_zero(tick, checker));
    } else {
        // With `possibly_use` a missing last has no effect, and a trade without one bypasses the
        // trade-price and zero-size checks.
        flush_if(c.on_last_none == Config::On_last_none::t::flush, "last is none", false);
    }
    flush_if(!is_within_max_bid_or_offer_move_pct(checker, tick),
             "not within flush_max_bid_or_offer_move_pct", true);

    // Flush outranks skip: a tick that meets both conditions clears the references.
    if (!reasons.empty()) {
        return Prescription::Flush{plinth::String::concat(reasons, {.sep = ", "})};
    }
    if (skip) {
        return Prescription::Skip{};
    }
    return Prescription::Use{tick};
}

void adjust_t(Tick_sanity::t& checker, const Prescription::t& prescription, const Tick::t& tick) {
    if (std::holds_alternative<Prescription::Skip>(prescription)) {
        ++checker.ticks_skipped;
    } else if (std::holds_alternative<Prescription::Flush>(prescription)) {
        // The flushing tick is not kept either, so the next tick is judged with no references. The
        // configuration stays.
        checker.most_recent_sane_tick.reset();
        checker.most_recent_sane_trade_tick.reset();
        checker.ticks_skipped = 0;
    } else {
        checker.most_recent_sane_tick = tick;
        if (tick.is_trade) {
            checker.most_recent_sane_trade_tick = tick;
        }
        checker.ticks_skipped = 0;
    }
}

using Opt_tick = wirepack::Form::option<Tick::Bin_form>;
using Config_form = wirepack::Bin<Config::t>;

}  // namespace

Prescription::t add_tick(const Tick::t& tick, t& checker) {
    // The verdict must come before the update, or the tick would be compared with itself. It also
    // means that an exception while judging leaves the checker untouched.
    Prescription::t p = get_prescription(tick, checker);
    adjust_t(checker, p, tick);
    return p;
}

// Must add up the same four parts that `write` emits, in the same forms.
int64_t Bin_form::size(const t& x) {
    return Opt_tick::size(x.most_recent_sane_tick) + Opt_tick::size(x.most_recent_sane_trade_tick) +
           wirepack::Bin<int64_t>::size(x.ticks_skipped) + Config_form::size(x.config);
}

wirepack::sptr Bin_form::write(wirepack::sptr p, wirepack::eptr e, const t& x) {
    // Each call returns the position where the next part starts. The order is the binary layout,
    // so changing it here requires the same change in `read`.
    p = Opt_tick::write(p, e, x.most_recent_sane_tick);
    p = Opt_tick::write(p, e, x.most_recent_sane_trade_tick);
    p = wirepack::Bin<int64_t>::write(p, e, x.ticks_skipped);
    return Config_form::write(p, e, x.config);
}

t Bin_form::read(wirepack::sptr_ptr c, wirepack::eptr e) {
    t x;
    // Each read moves the shared cursor on, so these stay separate statements in the order of
    // `write`.
    x.most_recent_sane_tick = Opt_tick::read(c, e);
    x.most_recent_sane_trade_tick = Opt_tick::read(c, e);
    x.ticks_skipped = wirepack::Bin<int64_t>::read(c, e);
    x.config = Config_form::read(c, e);
    return x;
}

}  // namespace tolvar::Tick_sanity
