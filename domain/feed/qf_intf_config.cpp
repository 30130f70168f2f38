/*
 * Defines the converters, orders and printers of the feed configurations, nearly all of them
 * derived from the record descriptions. Passwords take a separate path: when reading a record that
 * holds one fails, its marker function collects the password nodes of the input, and the error's
 * S-expression is rebuilt with those nodes replaced. Matching goes by node identity, so it relies
 * on the error sharing nodes with the input.
 */
#include "domain/feed/qf_intf_config.hpp"

#include <unordered_set>

#include "base/plinth/lib/core/pretty_printer.hpp"
#include "base/sexp/core/conv.hpp"
#include "domain/forms/record_compare.hpp"

namespace tolvar::Qf_intf::Config {

namespace Password {

std::string to_string(const t&) {
    return std::string(redacted);
}
void pp(std::ostream& out, const t&) {
    out << redacted;
}
// Writes the real text, unlike the printers above; with the marker here, reading the form back
// would yield "<redacted>" as the password.
parenlib::Sexp::t sexp_of_t(const t& p) {
    return parenlib::Conv::sexp_of_string(p.reveal());
}
t t_of_sexp(const parenlib::Sexp::t& s, parenlib::tag<t>) {
    return t(parenlib::Conv::string_of_sexp(s));
}
int compare(const t& a, const t& b) {
    return Record_compare::value(a.reveal(), b.reveal());
}

namespace detail {

namespace {
// Below the outermost record read (the feed set), a password value lies at most this deep:
// the feed set, its FeedOS pair, the FeedOS record, its feeds pair, the list, a feed, its
// pass pair, the value.
constexpr int password_depth = 8;

// Grows by one for each node visited and is not reset here, so a caller has to compare readings
// taken before and after.
thread_local int64_t tests = 0;

// The password nodes by identity.
using node_set = std::unordered_set<const void*>;

parenlib::Sexp::t redact_at(const parenlib::Sexp::t& s, const node_set& passwords, int depth) {
    ++tests;
    if (passwords.contains(s.node_id())) {
        return parenlib::Sexp::atom(redacted);
    }
    // The node at the depth limit is itself tested above; only its children are skipped.
    if (s.is_atom() || depth == password_depth) {
        return s;
    }
    parenlib::Sexp::items_t items;
    items.reserve(s.items().size());
    bool changed = false;
    for (const parenlib::Sexp::t& x : s.items()) {
        items.push_back(redact_at(x, passwords, depth + 1));
        changed = changed || !items.back().same_node(x);
    }
    // An untouched subtree is returned as the same node, which is how the caller's same_node check
    // learns that nothing below it changed.
    return changed ? parenlib::Sexp::list(std::move(items)) : s;
}
}  // namespace

void each_value(const parenlib::Sexp::t& record, std::string_view field,
                const std::function<void(const parenlib::Sexp::t&)>& f) {
    if (record.is_atom()) {
        return;
    }
    for (const parenlib::Sexp::t& pair : record.items()) {
        if (pair.is_list() && !pair.items().empty() && pair.items()[0].is_atom() &&
            pair.items()[0].text() == field) {
            // Starts after the field name and takes whatever follows: (pass a b) yields a and b,
            // while (pass) yields nothing.
            for (std::size_t i = 1; i < pair.items().size(); ++i) {
                f(pair.items()[i]);
            }
        }
    }
}

void values(const parenlib::Sexp::t& record, std::string_view field, nodes& out) {
    each_value(record, field, [&](const parenlib::Sexp::t& v) {
        // Every empty list is one shared node, and it holds no text.
        if (v.is_atom() || !v.items().empty()) {
            out.push_back(v);
        }
    });
}

// A password equal to the user name hides only the password, since nodes are matched and not their
// text.
parenlib::Sexp::t redact(const parenlib::Sexp::t& s, const nodes& passwords) {
    node_set ids;
    ids.reserve(passwords.size());
    for (const parenlib::Sexp::t& p : passwords) {
        ids.insert(p.node_id());
    }
    return redact_at(s, ids, 0);
}

int64_t password_tests() {
    return tests;
}

void init() {
    plinth::Pretty_printer::register_("Tolvar.Qf_intf.Config.Password.pp");
}

}  // namespace detail

}  // namespace Password

namespace Activ {

namespace Throttle_spec {
TOLVAR_DERIVED_CONVERTERS(t)
}  // namespace Throttle_spec

namespace Subscription_throttle {
PARENLIB_DERIVED_SEXP_CONVERTERS(t)
int compare(const t& a, const t& b) {
    const auto* x = std::get_if<Throttle>(&a);
    const auto* y = std::get_if<Throttle>(&b);
    // Specs are compared only when both sides are Throttle. Otherwise the variant index decides, 0
    // for No_throttle against 1 for Throttle, so reordering the alternatives would change the
    // order.
    if (x == nullptr || y == nullptr) {
        return Record_compare::detail::sign(a.index(), b.index());
    }
    return Throttle_spec::compare(x->spec, y->spec);
}
}  // namespace Subscription_throttle

namespace detail {
// The name must stay equal to the one in the record's description, or errors would keep the
// password's text.
void passwords(const parenlib::Sexp::t& s, Password::detail::nodes& out) {
    Password::detail::values(s, "pass", out);
}
}  // namespace detail

TOLVAR_QF_INTF_CONVERTERS_WITH_PASSWORDS(t, detail::passwords)

}  // namespace Activ

namespace Reuters {
TOLVAR_DERIVED_CONVERTERS(t)
}  // namespace Reuters

namespace Ouch_pricing {
TOLVAR_DERIVED_CONVERTERS(t)
}  // namespace Ouch_pricing

namespace Mama {
TOLVAR_DERIVED_CONVERTERS_OF(mw)
TOLVAR_DERIVED_CONVERTERS(t)
}  // namespace Mama

namespace Dart {
TOLVAR_DERIVED_CONVERTERS(t)
}  // namespace Dart

namespace Exegy {
namespace detail {
void passwords(const parenlib::Sexp::t& s, Password::detail::nodes& out) {
    Password::detail::values(s, "password", out);
}
}  // namespace detail
TOLVAR_QF_INTF_CONVERTERS_WITH_PASSWORDS(t, detail::passwords)
}  // namespace Exegy

// A present configuration with an empty id still gives one element, unlike an absent one.
std::vector<std::string> mama_user(const std::optional<Mama::t>& c) {
    return c ? std::vector<std::string>{c->altuserid} : std::vector<std::string>{};
}
std::vector<std::string> dart_user(const std::optional<Dart::t>& c) {
    return c ? std::vector<std::string>{c->userid} : std::vector<std::string>{};
}

}  // namespace tolvar::Qf_intf::Config
