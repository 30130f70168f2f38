// The tick-sanity checker against a plain-struct baseline applying the same rules: a stream
// of ticks for a hundred instruments, mostly sane with a few failing each rule, judged by one
// checker per instrument (two configurations between them) into use, skip or flush with its
// reasons. Both sides take a trade's local time of day from the library's zone.

#include "domain/feed/tick_sanity.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <benchmark/benchmark.h>

#include "base/plinth/lib/core/or_error.hpp"
#include "base/plinth/lib/lists/plinth_random.hpp"
#include "base/plinth/lib/time/time.hpp"
#include "bench/ratio_reporter.hpp"
#include "domain/feed/tick_sanity_checker.hpp"
#include "domain/init.hpp"
#include "domain/tick/tick.hpp"
#include "domain/tick/tick_abstract_fields.hpp"

namespace {

namespace Random = plinth::Plinth_random::State;
namespace Ts = tolvar::Tick_sanity;
namespace Tick = tolvar::Tick;

// Sizes the walks and both checker vectors, which an instrument number indexes directly; its
// parity picks the configuration.
constexpr int instrument_count = 100;
// A floor, not an exact size: a skipped run adds five ticks in one pass of the loop, so a stream
// at 399,999 can end at 400,004.
constexpr size_t tick_count = 400'000;
// Seconds between ticks of the stream.
constexpr double tick_interval = 0.01;

// ---- the configurations, as both sides hold them ----

// Of two configurations, even instruments take the first: a missing bid or ask, a last of
// size 0 and a trade outside both trade tests skip. The odd ones flush on a missing side or
// last and test trades against the market only.
struct plain_config {
    // An empty limit turns its rule off in judge. This one is how far the bid may stand above the
    // ask before the tick is skipped.
    std::optional<double> max_cross;
    // The two trade tests are alternatives: a trade that passes either one is accepted, and with
    // both empty every trade price is accepted.
    std::optional<double> max_trade_to_trade_move;
    std::optional<double> max_trade_through;
    bool flush_on_bid_ask_none = false;
    bool flush_on_last_none = false;
    bool skip_on_lsize_zero = false;
    std::optional<double> flush_max_trade_lag;
    std::optional<double> flush_max_move_fraction;
    std::optional<double> flush_max_time_since_sane_tick;
    std::optional<double> flush_max_last_outside_market;
    // The count of skipped ticks has to exceed this before a tick is flushed; reaching it is not
    // enough.
    std::optional<int64_t> flush_max_skipped_ticks;
};

plain_config plain_config_of(int instrument) {
    const bool even = instrument % 2 == 0;
    plain_config c;
    c.max_cross = 0.05;
    // Odd instruments leave this empty, and config_of reads that emptiness as the choice of the
    // market test alone.
    if (even) {
        c.max_trade_to_trade_move = 0.5;
    }
    c.max_trade_through = 0.02;
    c.flush_on_bid_ask_none = !even;
    c.flush_on_last_none = !even;
    c.skip_on_lsize_zero = even;
    c.flush_max_trade_lag = 60.0;
    c.flush_max_move_fraction = 0.05;
    c.flush_max_time_since_sane_tick = 120.0;
    // Far wider than the trade-through limit of 0.02, so the two rules can be told apart: a trade
    // 0.8 above the ask can be skipped, one 1.5 above it is flushed.
    c.flush_max_last_outside_market = 1.0;
    // After four skips in a row the counter is 4, which exceeds 3, so the fifth tick is flushed
    // whatever its own prices are.
    c.flush_max_skipped_ticks = 3;
    return c;
}

// Translates the baseline's configuration instead of stating the limits again, so a limit changed
// in plain_config_of reaches both sides.
Ts::Config::t config_of(int instrument) {
    namespace Cfg = Ts::Config;
    const plain_config p = plain_config_of(instrument);
    Cfg::t c = Cfg::always_succeeds;
    c.max_cross = p.max_cross;
    // The trade-through limit is dereferenced without a test, which holds because plain_config_of
    // sets it for every instrument. The move fraction below relies on the same thing.
    c.trade_price_test =
        p.max_trade_to_trade_move
            ? Cfg::Trade_price_test::both(*p.max_trade_to_trade_move, *p.max_trade_through)
            : Cfg::Trade_price_test::max_trade_through(*p.max_trade_through);
    c.on_bid_ask_none =
        p.flush_on_bid_ask_none ? Cfg::On_bid_ask_none::t::flush : Cfg::On_bid_ask_none::t::skip;
    c.on_last_none =
        p.flush_on_last_none ? Cfg::On_last_none::t::flush : Cfg::On_last_none::t::possibly_use;
    c.on_lsize_zero =
        p.skip_on_lsize_zero ? Cfg::On_lsize_zero::t::skip : Cfg::On_lsize_zero::t::as_normal;
    c.flush_max_trade_lag = p.flush_max_trade_lag;
    c.flush_max_bid_or_offer_move_pct = tolvar::Percent::of_float(*p.flush_max_move_fraction);
    c.flush_max_time_since_sane_tick = p.flush_max_time_since_sane_tick;
    c.flush_max_last_outside_market = p.flush_max_last_outside_market;
    c.flush_max_skipped_ticks = p.flush_max_skipped_ticks;
    return c;
}

// ---- inputs ----

// What the baseline reads of a tick: the fields the rules look at and those its text shows.
struct plain_tick {
    // Index of the instrument's checker on both sides; tick_of does not carry it over, so our side
    // reads it from the plain tick too.
    int instrument = 0;
    std::string sym;
    bool allow_negative_prices = false;
    std::optional<double> bid;
    std::optional<double> ask;
    std::optional<double> last;
    int64_t bsize = 0;
    int64_t asize = 0;
    int64_t lsize = 0;
    int64_t acvol = 0;
    // Absolute seconds, while trade_time is seconds into the local day. The lag rule has to
    // convert this one before it can compare them.
    double time = 0;
    bool is_trade = false;
    std::optional<double> prev_close;
    // Zero counts as absent in the probably-null rule.
    double trade_time = 0;
    // The generator leaves this empty, so the probably-null rule turns on the prices and
    // trade_time.
    std::optional<double> exch_time;
    bool halted = false;
};

// Both sides must judge the same values, so a field added to plain_tick for a rule has to be
// copied here as well, or check_agreement will report a difference.
Tick::t tick_of(const plain_tick& p) {
    Tick::t t = Tick::null(tolvar::Symbol::Reuters::of_string(p.sym),
                           {.time = p.time, .allow_negative_prices = p.allow_negative_prices});
    t.bid = p.bid;
    t.ask = p.ask;
    t.last = p.last;
    t.bsize = p.bsize;
    t.asize = p.asize;
    t.lsize = p.lsize;
    t.acvol = p.acvol;
    t.is_trade = p.is_trade;
    t.prev_close = p.prev_close;
    t.trade_time = p.trade_time;
    t.exch_time = p.exch_time;
    if (p.halted) {
        t.abstract_fields = tolvar::Tick_abstract_fields::create({.halted = true});
    }
    return t;
}

// What one instrument carries from tick to tick. A quote repeats the last price, volume and trade
// time of the latest generated trade.
struct instrument_walk {
    double mid = 0;
    double last = 0;
    double trade_time = 0;
    double prev_close = 0;
    int64_t acvol = 0;
};

// How a generated tick departs from a sane one; each departure fails one rule or more.
enum class fault {
    // Has to stay first, with count last: the generator turns a draw into a fault by adding one,
    // which steps over this value.
    none,
    crossed,
    ask_missing,
    lsize_zero,
    trade_lag,
    bid_jump,
    future_stamp,
    skipped_run,
    halted,
    null,
    prev_close_zero,
    negative_prices_allowed,
    bid_zero,
    last_zero,
    last_far_outside,
    trade_through,
    last_missing,
    // Not a fault but the bound for the draw. Its value is 17, so draws 0 to 15 pick the sixteen
    // faults and 16 to 399 leave the tick sane.
    count
};

// Parallel vectors: the same index is the same tick in both, which check_agreement and our
// benchmark depend on.
struct stream {
    std::vector<plain_tick> plain;
    std::vector<Tick::t> ticks;
};

// Ticks a hundredth of a second apart on random instruments, each instrument's mid walking by a
// cent; three in ten are trades inside the market. One tick in 400 has each fault; a skipped
// run is five crossed ticks in a row.
const stream& ticks() {
    // Built once, on the first call, and shared by the agreement check and both benchmarks, so all
    // of them see identical ticks.
    static const stream s = [] {
        // The seed is fixed, so the stream repeats from run to run. Adding or reordering a draw
        // below changes every tick after it.
        Random::t rng = Random::make({2028});
        std::vector<instrument_walk> walks(instrument_count);
        for (instrument_walk& w : walks) {
            // Starting mids run from 50.00 to 149.99 in whole cents.
            w.mid = 50.0 + static_cast<double>(Random::int_(rng, 10000)) / 100.0;
            w.last = w.prev_close = w.mid;
        }
        const double start = 1'710'169'200.0;
        for (instrument_walk& w : walks) {
            w.trade_time = plinth::Time::to_local_ofday(start) - 1.0;
        }
        stream out;
        double now = start;
        // Advances the instrument's walk and returns a tick that fits it. Faults are applied to
        // the returned copy, so a faulty price does not leak into the instrument's later ticks.
        auto sane = [&](int i) {
            instrument_walk& w = walks[i];
            // Draws of 0, 1 and 2 move the mid by -0.01, 0 and +0.01. The floor of 1.0 keeps the
            // bid, at most two cents lower, above zero, where it would count as insane.
            w.mid = std::max(1.0, w.mid + 0.01 * static_cast<double>(Random::int_(rng, 3) - 1));
            plain_tick p;
            p.instrument = i;
            char sym[16];
            std::snprintf(sym, sizeof sym, "I%03d.N", i);
            p.sym = sym;
            p.time = now;
            // Each side stands one or two cents from the mid, so the spread is two to four cents
            // and the market is not crossed.
            p.bid = w.mid - 0.01 * static_cast<double>(1 + Random::int_(rng, 2));
            p.ask = w.mid + 0.01 * static_cast<double>(1 + Random::int_(rng, 2));
            p.bsize = 100 * (1 + Random::int_(rng, 10));
            p.asize = 100 * (1 + Random::int_(rng, 10));
            p.prev_close = w.prev_close;
            p.is_trade = Random::int_(rng, 10) < 3;
            if (p.is_trade) {
                const int64_t at = Random::int_(rng, 3);
                // A trade prints at the bid, the ask or halfway between, so it passes the
                // trade-through test with nothing to spare needed.
                w.last = at == 0 ? *p.bid : at == 1 ? *p.ask : (*p.bid + *p.ask) / 2.0;
                p.lsize = 100 * (1 + Random::int_(rng, 5));
                w.acvol += p.lsize;
                // A lag of 0.2 seconds, well inside the limit of 60.
                w.trade_time = plinth::Time::to_local_ofday(now) - 0.2;
            }
            p.last = w.last;
            p.acvol = w.acvol;
            p.trade_time = w.trade_time;
            return p;
        };
        // Leaves the bid 0.10 above the ask, twice the permitted cross of 0.05, so the tick is
        // skipped unless another rule flushes it.
        auto crossed = [&](plain_tick& p) {
            const double mid = walks[p.instrument].mid;
            p.bid = mid + 0.05;
            p.ask = mid - 0.05;
        };
        while (out.plain.size() < tick_count) {
            const int i = static_cast<int>(Random::int_(rng, instrument_count));
            const int64_t draw = Random::int_(rng, 400);
            const auto f = draw < static_cast<int64_t>(fault::count) - 1
                               ? static_cast<fault>(draw + 1)
                               : fault::none;
            // Called for faulty ticks too, so the walk moves on whichever fault was drawn.
            plain_tick p = sane(i);
            switch (f) {
            case fault::none:
            case fault::count:
                break;
            case fault::crossed:
                crossed(p);
                break;
            // The same fault tests both settings: even instruments skip a missing side and odd
            // ones flush on it.
            case fault::ask_missing:
                p.ask.reset();
                p.asize = 0;
                break;
            // Even instruments skip a trade of size 0. Odd ones have that rule off and judge it on
            // its price like another trade.
            case fault::lsize_zero:
                p.is_trade = true;
                p.lsize = 0;
                break;
            // A trade reported 300 seconds late, against a limit of 60.
            case fault::trade_lag:
                p.is_trade = true;
                p.lsize = 100;
                p.trade_time = plinth::Time::to_local_ofday(now) - 300.0;
                break;
            case fault::bid_jump:
                p.bid = *p.bid * 1.3;
                // Reads the bid just raised, so the pair jumps together and stays uncrossed. The
                // ratio of 1.3 to the old bid is far over the 1.05 allowed.
                p.ask = *p.bid + 0.02;
                break;
            case fault::future_stamp:
                // Only the stamp moves, not the stream's clock. With a sane tick a second or so
                // back, 300 seconds exceeds the limit of 120.
                p.time = now + 300.0;
                break;
            case fault::skipped_run:
                // Four crossed ticks are pushed here and the fifth by the push after the switch.
                // They belong to one instrument with no other tick between them, so from a counter
                // of 0 the first four are skipped and the fifth is flushed for the count.
                for (int k = 0; k < 4; ++k) {
                    crossed(p);
                    out.plain.push_back(p);
                    now += tick_interval;
                    p = sane(i);
                }
                crossed(p);
                break;
            case fault::halted:
                p.halted = true;
                break;
            // The rule needs bid, ask, last and exchange time all empty and a trade time of zero;
            // clearing the prices alone would not trigger it.
            case fault::null:
                p.bid.reset();
                p.ask.reset();
                p.last.reset();
                p.trade_time = 0.0;
                break;
            case fault::prev_close_zero:
                p.prev_close = 0.0;
                break;
            case fault::negative_prices_allowed:
                // Enough to flush whatever the prices are, because both configurations set a move
                // limit and the two do not go together.
                p.allow_negative_prices = true;
                break;
            case fault::bid_zero:
                p.bid = 0.0;
                break;
            case fault::last_zero:
                p.last = 0.0;
                break;
            case fault::last_far_outside:
                p.is_trade = true;
                p.lsize = 100;
                // Beyond the 1.0 a last may lie outside the market, so this flushes.
                p.last = *p.ask + 1.5;
                break;
            case fault::trade_through:
                p.is_trade = true;
                p.lsize = 100;
                // Inside the 1.0 flush limit but past the 0.02 trade-through limit, so the trade
                // is normally skipped. An even instrument with no sane trade since its last flush
                // has nothing to compare with and accepts it.
                p.last = *p.ask + 0.8;
                break;
            case fault::last_missing:
                // Odd instruments flush on this. Even ones have no rule against it and can still
                // use the tick.
                p.last.reset();
                break;
            }
            out.plain.push_back(std::move(p));
            now += tick_interval;
        }
        // Converted once the plain stream is complete, in the same order, which keeps the indexes
        // aligned.
        for (const plain_tick& p : out.plain) {
            out.ticks.push_back(tick_of(p));
        }
        return out;
    }();
    return s;
}

// ---- the baseline ----

// The flush reasons in the order the rules are checked; the text shows the latest first.
enum class reason : uint8_t {
    // The values index reason_texts and the counts in check_agreement, so a new reason needs its
    // text at the same position.
    trade_lag,
    time_since_sane_tick,
    skipped_ticks,
    halted,
    probably_null,
    prev_close_insane,
    negative_prices_with_move_limit,
    bid_or_ask_insane,
    bid_or_ask_undefined,
    last_insane,
    last_outside_market,
    last_none,
    move_pct,
};
struct reason_text {
    const char* text;
    // The tick's text follows the reason.
    bool with_tick;
};
// One entry for each reason, in the enum's order. The wording has to equal the library's exactly,
// since check_agreement compares whole strings.
constexpr reason_text reason_texts[] = {
    {"flush_max_trade_lag exceeded (or cannot be computed)", true},
    {"not within flush_max_time_since_sane_tick", false},
    {"reached max skipped ticks", false},
    {"halted", false},
    {"probably null", false},
    {"prev close is insane", false},
    {"can have negative prices but flush_max_bid_or_offer_move_pct is Some", false},
    {"bid or ask insane", false},
    {"bid or ask undefined", false},
    {"last is insane", false},
    {"not within flush_max_last_outside_market", true},
    {"last is none", false},
    {"not within flush_max_bid_or_offer_move_pct", true},
};

struct verdict {
    // The order matters: check_agreement compares these values with the index of the library's
    // prescription variant.
    enum kind_t { use, skip, flush };
    kind_t kind = use;
    int count = 0;
    // Large enough without a bounds check: there are 13 reasons and one call of judge adds each at
    // most once.
    reason reasons[16] = {};
    // Filled for a flush only; it stays empty for use and skip.
    std::string text;
};

void append_double(std::string& out, std::optional<double> x) {
    if (!x) {
        out += "()";
        return;
    }
    // The shortest form that reads back to the same double takes at most 24 characters, so the
    // conversion cannot run out of room and its error code is left unread.
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, *x);
    out.append(buf, r.ptr);
}
void append_int(std::string& out, int64_t x) {
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, x);
    out.append(buf, r.ptr);
}

// The baseline's own text of a tick, every field it holds.
void append_tick(std::string& out, const plain_tick& t) {
    out += "((sym ";
    out += t.sym;
    out += ")(allow_negative_prices ";
    out += t.allow_negative_prices ? "true" : "false";
    // Each name starts with the bracket that closes the field before it, so the fields must be
    // appended in sequence; the final two brackets close the last field and the whole tick.
    const std::pair<const char*, std::optional<double>> prices[] = {
        {")(bid ", t.bid}, {")(ask ", t.ask}, {")(last ", t.last}};
    for (const auto& [name, x] : prices) {
        out += name;
        append_double(out, x);
    }
    const std::pair<const char*, int64_t> sizes[] = {
        {")(bsize ", t.bsize}, {")(asize ", t.asize}, {")(lsize ", t.lsize}, {")(acvol ", t.acvol}};
    for (const auto& [name, x] : sizes) {
        out += name;
        append_int(out, x);
    }
    out += ")(time ";
    append_double(out, t.time);
    out += ")(is_trade ";
    out += t.is_trade ? "true" : "false";
    out += ")(prev_close ";
    append_double(out, t.prev_close);
    out += ")(trade_time ";
    append_double(out, t.trade_time);
    out += ")(exch_time ";
    append_double(out, t.exch_time);
    out += ")(halted ";
    out += t.halted ? "true" : "false";
    out += "))";
}

// Slack for binary rounding: a difference meant to be exactly 0.02 may come out a hair above it
// and should still be within the limit.
constexpr double tolerance = 1e-7;
bool robustly_le(double x, double y) {
    return y >= x - tolerance;
}

// Compares by ratio in both directions, so a fall is judged a little more strictly than a rise.
// With a fraction of 0.05, 50 to 52.4 gives 1.048 and passes, while 50 to 47.5 gives 1.053 and
// fails.
bool are_similar(double fraction, double a, double b) {
    // Settles equal prices first, two zeros included, before anything is divided.
    if (std::abs(a - b) <= 1e-6) {
        return true;
    }
    if ((a > 0.0 && b > 0.0) || (a < 0.0 && b < 0.0)) {
        return std::max(a / b, b / a) <= 1.0 + fraction;
    }
    // Opposite signs, or a zero against a real price, have no usable ratio and count as a move too
    // large.
    return false;
}

struct plain_checker {
    plain_config config;
    // Guards the sane fields below. A flush clears this flag but leaves sane_time as it was, so
    // that field means nothing while the flag is false.
    bool has_sane = false;
    std::optional<double> sane_bid;
    std::optional<double> sane_ask;
    double sane_time = 0;
    bool has_sane_trade = false;
    // Can be empty although has_sane_trade is true: an even instrument may use a trade tick that
    // has no last.
    std::optional<double> sane_trade_last;
    // Skips since the latest use or flush.
    int64_t skipped = 0;

    // Measures how far the price lies above the ask or below the bid; a price inside the market
    // gives negative distances and passes. A missing side sets no bound.
    bool within_trade_through(const plain_tick& t, double last, double limit) const {
        if (t.ask && !robustly_le(last - *t.ask, limit)) {
            return false;
        }
        return !t.bid || robustly_le(*t.bid - last, limit);
    }

    bool passes_trade_price_test(const plain_tick& t, double last) const {
        const auto& move = config.max_trade_to_trade_move;
        const auto& through = config.max_trade_through;
        if (!move && !through) {
            return true;
        }
        // With no sane trade to compare, the move test accepts any price. If the latest sane trade
        // had no last it rejects every price, and the decision falls to the market test.
        const bool within_move =
            move && (!has_sane_trade ||
                     (sane_trade_last && robustly_le(std::abs(last - *sane_trade_last), *move)));
        return within_move || (through && within_trade_through(t, last, *through));
    }

    // Leaves the state alone and runs every rule without stopping at the first failure, because a
    // flush reports all its reasons. One reason is enough to flush, even when another rule asked
    // for a skip.
    verdict judge(const plain_tick& t) const {
        const plain_config& c = config;
        verdict v;
        bool skip = false;
        const auto flush_if = [&](bool condition, reason r) {
            if (condition) {
                v.reasons[v.count++] = r;
            }
        };
        if (c.flush_max_trade_lag && t.is_trade) {
            bool within = false;
            // A tick with no time has no computable lag, and that is flushed like an excessive
            // one.
            if (t.time != 0.0) {
                // The difference is taken modulo an hour and folded to at most half an hour either
                // way, so whole-hour offsets between the two clocks drop out. A difference of
                // 3,300 seconds becomes -300 and passes; 300 stays 300 and fails. A trade time
                // ahead of the tick gives a negative lag, which is within the limit.
                const double d =
                    std::fmod(plinth::Time::to_local_ofday(t.time) - t.trade_time, 3600.0);
                double lag = std::fmod(d + 3600.0, 3600.0);
                lag = lag > 1800.0 ? lag - 3600.0 : lag;
                within = lag < *c.flush_max_trade_lag;
            }
            flush_if(!within, reason::trade_lag);
        }
        flush_if(c.flush_max_time_since_sane_tick && has_sane &&
                     t.time - sane_time > *c.flush_max_time_since_sane_tick,
                 reason::time_since_sane_tick);
        flush_if(c.flush_max_skipped_ticks && skipped > *c.flush_max_skipped_ticks,
                 reason::skipped_ticks);
        flush_if(t.halted, reason::halted);
        flush_if(!t.bid && !t.ask && !t.last && !t.exch_time && t.trade_time == 0.0,
                 reason::probably_null);
        // Written as not greater than zero so that NaN is insane as well as zero and negatives. A
        // tick that allows negative prices has no insane price.
        const auto insane = [&](double p) { return !t.allow_negative_prices && !(p > 0.0); };
        const auto insane_opt = [&](const std::optional<double>& p) { return p && insane(*p); };
        flush_if(insane_opt(t.prev_close), reason::prev_close_insane);
        flush_if(t.allow_negative_prices && c.flush_max_move_fraction.has_value(),
                 reason::negative_prices_with_move_limit);
        if (t.bid && t.ask) {
            flush_if(insane(*t.bid) || insane(*t.ask), reason::bid_or_ask_insane);
            // The cross can be tested only when both sides are present.
            skip = skip || (c.max_cross && !robustly_le(*t.bid, *t.ask + *c.max_cross));
        } else {
            flush_if(insane_opt(t.bid) || insane_opt(t.ask), reason::bid_or_ask_insane);
            if (c.flush_on_bid_ask_none) {
                flush_if(true, reason::bid_or_ask_undefined);
            } else {
                // A missing side leads to a flush or a skip, so a tick that is used has both a bid
                // and an ask.
                skip = true;
            }
        }
        if (t.last) {
            const double last = *t.last;
            flush_if(insane(last), reason::last_insane);
            // Applies to quotes as well as trades, unlike the price and size tests after it.
            flush_if(c.flush_max_last_outside_market &&
                         !within_trade_through(t, last, *c.flush_max_last_outside_market),
                     reason::last_outside_market);
            skip = skip || (t.is_trade && !passes_trade_price_test(t, last));
            skip = skip || (c.skip_on_lsize_zero && t.is_trade && t.lsize == 0);
        } else {
            flush_if(c.flush_on_last_none, reason::last_none);
        }
        if (c.flush_max_move_fraction && has_sane) {
            const double f = *c.flush_max_move_fraction;
            // A side missing now or in the sane tick cannot have moved too far. The reference is
            // the last tick used, so skipped prices do not shift it.
            const bool bid_ok = !t.bid || !sane_bid || are_similar(f, *t.bid, *sane_bid);
            const bool ask_ok = !t.ask || !sane_ask || are_similar(f, *t.ask, *sane_ask);
            flush_if(!(bid_ok && ask_ok), reason::move_pct);
        }
        if (v.count > 0) {
            v.kind = verdict::flush;
            // Walks the reasons backwards, since the text shows the one found last first.
            for (int k = v.count - 1; k >= 0; --k) {
                const reason_text& r = reason_texts[static_cast<int>(v.reasons[k])];
                if (k != v.count - 1) {
                    v.text += ", ";
                }
                v.text += r.text;
                if (r.with_tick) {
                    v.text += ' ';
                    append_tick(v.text, t);
                }
            }
        } else if (skip) {
            v.kind = verdict::skip;
        }
        return v;
    }

    // Judges first and updates afterwards, so a tick is compared with the state before it. Ticks
    // of one instrument must arrive in stream order, once each.
    verdict add(const plain_tick& t) {
        verdict v = judge(t);
        // The sane fields stay, so the next tick is still measured against the last used one and
        // the time since it keeps growing.
        if (v.kind == verdict::skip) {
            ++skipped;
        } else if (v.kind == verdict::flush) {
            // A flush forgets everything, so the next tick is judged without the move,
            // elapsed-time and trade-to-trade comparisons.
            has_sane = has_sane_trade = false;
            sane_bid = sane_ask = sane_trade_last = std::nullopt;
            skipped = 0;
        } else {
            has_sane = true;
            sane_bid = t.bid;
            sane_ask = t.ask;
            sane_time = t.time;
            // A quote renews the market reference but leaves the last sane trade in place.
            if (t.is_trade) {
                has_sane_trade = true;
                sane_trade_last = t.last;
            }
            skipped = 0;
        }
        return v;
    }
};

// Returns checkers with no history, one per instrument in index order.
std::vector<Ts::t> our_checkers() {
    std::vector<Ts::t> out;
    for (int i = 0; i < instrument_count; ++i) {
        out.push_back(plinth::Or_error::ok_exn(Ts::create(config_of(i))));
    }
    return out;
}

std::vector<plain_checker> peer_checkers() {
    std::vector<plain_checker> out(instrument_count);
    for (int i = 0; i < instrument_count; ++i) {
        out[i].config = plain_config_of(i);
    }
    return out;
}

// ---- the outcomes agree ----

[[noreturn]] void disagree(const char* what, size_t i) {
    std::fprintf(stderr, "tick_sanity_bench: %s differ at tick %zu\n", what, i);
    std::abort();
}

// Every fault occurs, and the two sides reach the same prescriptions with the same reasons (the
// tick's text in a reason is each side's own).
void check_agreement() {
    const stream& s = ticks();
    std::vector<Ts::t> ours = our_checkers();
    std::vector<plain_checker> peer = peer_checkers();
    std::vector<int64_t> reason_counts(std::size(reason_texts));
    int64_t skips = 0;
    for (size_t i = 0; i < s.ticks.size(); ++i) {
        const int k = s.plain[i].instrument;
        // Both checkers are stateful, so each tick goes to both exactly once and in the same
        // order.
        const Ts::Prescription::t p = Ts::add_tick(s.ticks[i], ours[k]);
        const verdict v = peer[k].add(s.plain[i]);
        if (static_cast<int>(p.index()) != static_cast<int>(v.kind)) {
            disagree("prescriptions", i);
        }
        skips += v.kind == verdict::skip ? 1 : 0;
        if (const auto* f = std::get_if<Ts::Prescription::Flush>(&p)) {
            std::string expected;
            // Rebuilds the text from the reasons because the verdict's own text holds the
            // baseline's form of the tick; here the library's form is put in its place.
            for (int r = v.count - 1; r >= 0; --r) {
                const reason_text& t = reason_texts[static_cast<int>(v.reasons[r])];
                ++reason_counts[static_cast<size_t>(v.reasons[r])];
                expected += r == v.count - 1 ? "" : ", ";
                expected += t.text;
                expected += t.with_tick ? " " + Tick::to_string(s.ticks[i]) : "";
            }
            if (f->reason != expected) {
                disagree("flush reasons", i);
            }
        }
    }
    // A reason that did not occur would mean its rule was compared on no failing tick, so the
    // program stops before timing anything.
    for (size_t r = 0; r < reason_counts.size(); ++r) {
        if (reason_counts[r] == 0) {
            std::fprintf(stderr, "tick_sanity_bench: no tick flushed for \"%s\"\n",
                         reason_texts[r].text);
            std::abort();
        }
    }
    if (skips == 0) {
        std::fprintf(stderr, "tick_sanity_bench: no tick skipped\n");
        std::abort();
    }
}

// ---- the runs ----

void BM_check_ticks_ours(benchmark::State& state) {
    // Taken before the loop so that generating the stream is not timed.
    const stream& s = ticks();
    std::vector<Ts::t> checkers;
    for (auto _ : state) {
        state.PauseTiming();
        // Each pass needs checkers without history; otherwise the end of the stream would be the
        // reference for its beginning. Building them, and destroying the old ones, happens with
        // the clock stopped.
        checkers = our_checkers();
        state.ResumeTiming();
        for (size_t i = 0; i < s.ticks.size(); ++i) {
            Ts::Prescription::t p = Ts::add_tick(s.ticks[i], checkers[s.plain[i].instrument]);
            benchmark::DoNotOptimize(p);
        }
    }
    // Counts ticks, not passes, so the reported rate is ticks per second.
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(s.ticks.size()));
}

void BM_check_ticks_peer(benchmark::State& state) {
    const stream& s = ticks();
    std::vector<plain_checker> checkers;
    for (auto _ : state) {
        state.PauseTiming();
        checkers = peer_checkers();
        state.ResumeTiming();
        for (const plain_tick& t : s.plain) {
            // On a flush this includes building the reason text, as the library does for its own
            // reason.
            verdict v = checkers[t.instrument].add(t);
            benchmark::DoNotOptimize(v);
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(s.plain.size()));
}

BENCHMARK(BM_check_ticks_ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_check_ticks_peer)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    tolvar::init();
    check_agreement();
    // The strings repeat the names the macros above register, so renaming a benchmark function
    // means changing them too.
    return bench::run_with_ratios(argc, argv,
                                  {{"check_ticks", "BM_check_ticks_ours", "BM_check_ticks_peer"}});
}
