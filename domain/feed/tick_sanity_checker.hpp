#pragma once

// The judge of one instrument's ticks, fed in arrival order: each tick is used (it becomes the
// reference), skipped (the references stay, the skip count grows) or a reason to flush (the
// references go). Every check runs; flush reasons are prepended, so the latest check's reason
// comes first. The checker is a plain mutable record owned by one thread; the ticks it keeps
// are shared values. Binary form: tick_sanity_checker_bin.hpp.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "base/plinth/lib/core/or_error.hpp"
#include "base/sexp/conv/forwarders.hpp"
#include "base/sexp/conv/record.hpp"
#include "base/sexp/core/sexp.hpp"
#include "base/sexp/core/tag.hpp"
#include "domain/feed/tick_sanity.hpp"
#include "domain/tick/tick.hpp"

namespace tolvar::Tick_sanity {

namespace Prescription {
// The tick is sane and becomes the reference.
struct Use {
    Tick::t tick;
};
// Ignore the tick, keep the references.
struct Skip {};
// Forget the references; the reasons of every failed flush check, joined with ", ".
struct Flush {
    std::string reason;
};
using t = std::variant<Use, Skip, Flush>;

// (Use tick), Skip or (Flush reason); there is no reader.
parenlib::Sexp::t sexp_of_t(const t& x);
}  // namespace Prescription

struct t {
    std::optional<Tick::t> most_recent_sane_tick;
    // The latest used tick that was a trade: the same as the above or an earlier one.
    std::optional<Tick::t> most_recent_sane_trade_tick;
    // Skips in a row since the last use or flush.
    int64_t ticks_skipped = 0;
    Config::t config;
};
constexpr auto describe(parenlib::tag<t>) {
    using parenlib::field;
    return parenlib::record<t>(
        "tick_sanity.t", field("most_recent_sane_tick", &t::most_recent_sane_tick),
        field("most_recent_sane_trade_tick", &t::most_recent_sane_trade_tick),
        field("ticks_skipped", &t::ticks_skipped), field("config", &t::config));
}

// Every field required; errors under "tick_sanity.t" and those of ticks and configurations.
PARENLIB_SEXP_CONVERTERS(t);

// A new checker, or "validation failed - " and the configuration's failures joined with ", ".
plinth::Or_error::t<t> create(const Config::t& config);

// Judges the tick against the checker's references and updates them. Never fails but for
// the local time-of-day conversion of a trade tick under a trade-lag limit, which leaves the
// checker unchanged. A reason that shows the tick shows a time without a calendar reading
// (NaN, infinite, out of the calendar) as (failure building sexp <exn>).
Prescription::t add_tick(const Tick::t& tick, t& checker);

namespace detail {
// |a - b| <= 1e-6, or both of one sign with max(a/b, b/a) <= 1 + fraction.
bool are_similar(double fraction, double a, double b);
}  // namespace detail

}  // namespace tolvar::Tick_sanity
