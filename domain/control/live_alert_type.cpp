/*
 * Turns alerts and their parts into S-expressions and back, and renders messages as short texts.
 * Most converters are derived from the descriptions in the header; the name and duration pairs of
 * Slow are converted by hand. The general string_of_msg picks the alternative held and hands Pts
 * and Slow messages to their own renderers.
 */
#include "domain/control/live_alert_type.hpp"

#include "base/sexp/conv/forwarders.hpp"
#include "base/sexp/core/conv.hpp"
#include "base/sexp/core/conv_error.hpp"

namespace tolvar::Live_alert_type {

namespace Pts {
PARENLIB_DERIVED_SEXP_CONVERTERS_OF(msg_type)
PARENLIB_DERIVED_SEXP_CONVERTERS_OF(msg)
PARENLIB_DERIVED_SEXP_CONVERTERS_OF(heartbeat)

std::string string_of_heartbeat(heartbeat) {
    return "heartbeat";
}
std::string string_of_msg(const msg& m) {
    std::string label;
    if (std::holds_alternative<System>(m.kind)) {
        label = "system";
    } else if (std::holds_alternative<Signoff>(m.kind)) {
        label = "signoff";
    } else {
        // Arb is the one kind left, so the get succeeds; a fourth kind without its own branch
        // would throw here.
        label = std::get<Arb>(m.kind).name;
    }
    return label + ": " + m.text;
}
}  // namespace Pts

namespace Slow {
namespace detail {
using which_t = std::vector<std::pair<std::string, plinth::Span::t>>;

parenlib::Sexp::t which_conv::sexp_of(const which_t& w) {
    std::vector<parenlib::Sexp::t> items;
    items.reserve(w.size());
    for (const auto& [name, span] : w) {
        items.push_back(parenlib::Sexp::list(
            {parenlib::Conv::sexp_of_string(name), plinth::Span::sexp_of_t(span)}));
    }
    return parenlib::Sexp::list(std::move(items));
}
which_t which_conv::of_sexp(const parenlib::Sexp::t& s) {
    return parenlib::Conv::list_of_sexp(
        [](const parenlib::Sexp::t& pair) {
            // The size is checked before either item is indexed.
            if (!pair.is_list() || pair.items().size() != 2) {
                parenlib::Conv_error::tuple_of_size_n_expected("live_alert_type.Slow.msg", 2, pair);
            }
            // Converted in its own statement so that a bad name is reported before a bad duration.
            std::string name = parenlib::Conv::string_of_sexp(pair.items()[0]);
            return std::pair(std::move(name), plinth::Span::t_of_sexp(pair.items()[1]));
        },
        s);
}
}  // namespace detail

PARENLIB_DERIVED_SEXP_CONVERTERS_OF(msg)
std::string string_of_msg(const msg& m) {
    // With who "a", what "late" and pairs named x and y the result is "a: late [x, y]"; without
    // pairs it is "a: late []".
    std::string out = m.who + ": " + m.what + " [";
    for (std::size_t i = 0; i < m.which.size(); ++i) {
        if (i > 0) {
            out += ", ";
        }
        out += m.which[i].first;
    }
    return out + "]";
}
}  // namespace Slow

PARENLIB_DERIVED_SEXP_CONVERTERS_OF(priority)
PARENLIB_DERIVED_SEXP_CONVERTERS_OF(dest)
PARENLIB_DERIVED_SEXP_CONVERTERS_OF(msg)
PARENLIB_DERIVED_SEXP_CONVERTERS_OF(alert)

std::string string_of_msg(const msg& m) {
    return std::visit(
        [](const auto& c) -> std::string {
            using C = std::decay_t<decltype(c)>;
            if constexpr (std::is_same_v<C, Msg::Pts>) {
                return Pts::string_of_msg(c.m);
            } else if constexpr (std::is_same_v<C, Msg::Pts_heartbeat>) {
                return Pts::string_of_heartbeat(c.h);
            } else if constexpr (std::is_same_v<C, Msg::Slow>) {
                return Slow::string_of_msg(c.m);
            } else if constexpr (std::is_same_v<C, Msg::Heartbeat>) {
                return "heartbeat";
            } else {
                // Plain, Shutdown and Foe end up here. A new alternative without a text member
                // stops this from compiling, so it can't be forgotten.
                return c.text;
            }
        },
        m);
}

}  // namespace tolvar::Live_alert_type
