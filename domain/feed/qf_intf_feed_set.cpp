/*
 * Defines the converters of the feed-set records and the rules that tie the feeds together.
 * Records that hold passwords, directly or deeper down, are read with a collector that walks the
 * raw s-expression for the password nodes. The collectors nest: the feed set's calls the FeedOS
 * one, which calls the one for a single feed. `validate` works on a finished record and returns
 * its failures as a value.
 */
#include "domain/feed/qf_intf_feed_set.hpp"

#include <algorithm>

#include "domain/forms/converters.hpp"
#include "domain/forms/record_compare.hpp"

namespace tolvar::Qf_intf::Config {

namespace Exegy_repeater {
TOLVAR_DERIVED_CONVERTERS(t)
}  // namespace Exegy_repeater

namespace Fromlog {
TOLVAR_DERIVED_CONVERTERS(t)
}  // namespace Fromlog

namespace Feedos {

namespace {
void feedos_feed_passwords(const parenlib::Sexp::t& s, Password::detail::nodes& out) {
    Password::detail::values(s, "pass", out);
}
// The passwords of every feed entry of a FeedOS record.
void feedos_passwords(const parenlib::Sexp::t& s, Password::detail::nodes& out) {
    // The list check comes before `items()`: an atom under "feeds" contributes no passwords here.
    Password::detail::each_value(s, "feeds", [&](const parenlib::Sexp::t& feeds) {
        if (feeds.is_list()) {
            for (const parenlib::Sexp::t& f : feeds.items()) {
                feedos_feed_passwords(f, out);
            }
        }
    });
}
}  // namespace

parenlib::Sexp::t sexp_of_feed(const feed& x) {
    return parenlib::derived_sexp_of(x);
}
feed feed_of_sexp(const parenlib::Sexp::t& s) {
    return Password::detail::reading(s, feedos_feed_passwords,
                                     [&] { return parenlib::derived_of_sexp<feed>(s); });
}
int compare_feed(const feed& a, const feed& b) {
    return Record_compare::fields(a, b);
}

namespace Error_levels {
TOLVAR_DERIVED_CONVERTERS(t)
}  // namespace Error_levels

namespace Trace_all_areas {
TOLVAR_DERIVED_CONVERTERS(t)
}  // namespace Trace_all_areas

TOLVAR_QF_INTF_CONVERTERS_WITH_PASSWORDS(t, feedos_passwords)

}  // namespace Feedos

namespace {
// An entry type that gains a password needs its walk added here too, or its nodes never reach
// `out` when a whole feed set is read.
void feed_set_passwords(const parenlib::Sexp::t& s, Password::detail::nodes& out) {
    Password::detail::each_value(
        s, "activ", [&](const parenlib::Sexp::t& v) { Activ::detail::passwords(v, out); });
    Password::detail::each_value(
        s, "feedos", [&](const parenlib::Sexp::t& v) { Feedos::feedos_passwords(v, out); });
    Password::detail::each_value(
        s, "exegy", [&](const parenlib::Sexp::t& v) { Exegy::detail::passwords(v, out); });
}
}  // namespace

TOLVAR_QF_INTF_CONVERTERS_WITH_PASSWORDS(t, feed_set_passwords)

const t empty{};

Validate::t validate(const t& c) {
    Validate::t exegy_needs_dart;
    if ((c.exegy || !c.exegy_repeaters.empty()) && !c.dart) {
        exegy_needs_dart = Validate::fail("must specify dart to use exegy");
    }
    Validate::t one_simulated_feed;
    if (c.synthetic && c.fromlog) {
        one_simulated_feed = Validate::fail("cannot use both synthetic and fromlog");
    }
    std::vector<std::string> ids = mama_user(c.mama_lbm);
    for (const auto& more : {mama_user(c.mama_wmw), dart_user(c.dart)}) {
        ids.insert(ids.end(), more.begin(), more.end());
    }
    // `std::unique` drops only adjacent repeats, so the ids are sorted first: a, b, a becomes a,
    // a, b and counts as 2, a failure, while a, a counts as 1 and no ids as 0, both of which pass.
    std::sort(ids.begin(), ids.end());
    Validate::t one_user;
    if (std::unique(ids.begin(), ids.end()) - ids.begin() > 1) {
        one_user = Validate::fail(
            "dart.userid, mama_lbm.altuserid, and mama_wmw.altuserid must be the same");
    }
    return Validate::of_list({exegy_needs_dart, one_simulated_feed, one_user});
}

}  // namespace tolvar::Qf_intf::Config
