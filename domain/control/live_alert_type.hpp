#pragma once

// Alerts raised by live components: when, on which topic, from which source, how urgent,
// for whom, and the message, one of a few kinds. S-expression forms only; messages also
// render as short texts, concatenated as they are (no quoting). The priority here is a
// four-level type of its own.

#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "base/plinth/lib/time/span.hpp"
#include "base/plinth/lib/time/time.hpp"
#include "base/sexp/conv/forwarders.hpp"
#include "base/sexp/conv/record.hpp"
#include "base/sexp/conv/variant.hpp"
#include "base/sexp/core/sexp.hpp"
#include "base/sexp/core/tag.hpp"
#include "domain/forms/constant_case.hpp"
#include "domain/forms/field_case.hpp"
#include "domain/market/field_conv.hpp"

namespace tolvar::Live_alert_type {

enum class priority { Info, Low, Medium, High };
constexpr auto describe(parenlib::tag<priority>) {
    return parenlib::enumeration<priority>("live_alert_type.priority", "Info", "Low", "Medium",
                                           "High");
}

enum class dest { Systems, Trader, All };
constexpr auto describe(parenlib::tag<dest>) {
    return parenlib::enumeration<dest>("live_alert_type.dest", "Systems", "Trader", "All");
}

namespace Pts {

struct System : Constant_case<System> {};
struct Signoff : Constant_case<Signoff> {};
TOLVAR_FIELD_CASE(Arb, std::string, name);
using msg_type = std::variant<System, Signoff, Arb>;
constexpr auto describe(parenlib::tag<msg_type>) {
    return parenlib::variant<msg_type>(
        "live_alert_type.Pts.msg_type", parenlib::case_<System>("System"),
        parenlib::case_<Signoff>("Signoff"), parenlib::case_<Arb>("Arb", &Arb::name));
}

struct msg {
    msg_type kind;
    std::string text;
    bool operator==(const msg&) const = default;
};
constexpr auto describe(parenlib::tag<msg>) {
    return parenlib::record<msg>("live_alert_type.Pts.msg", parenlib::field("kind", &msg::kind),
                                 parenlib::field("text", &msg::text));
}

enum class heartbeat { Heartbeat_v0 };
constexpr auto describe(parenlib::tag<heartbeat>) {
    return parenlib::enumeration<heartbeat>("live_alert_type.Pts.heartbeat", "Heartbeat_v0");
}

PARENLIB_SEXP_CONVERTERS_OF(msg_type);
PARENLIB_SEXP_CONVERTERS_OF(msg);
PARENLIB_SEXP_CONVERTERS_OF(heartbeat);

// "heartbeat".
std::string string_of_heartbeat(heartbeat h);
// "system: <text>", "signoff: <text>" or "<name>: <text>".
std::string string_of_msg(const msg& m);

}  // namespace Pts

namespace Slow {

namespace detail {
// (name duration) pairs; a pair of another size fails with the location of Slow.msg.
struct which_conv {
    static parenlib::Sexp::t sexp_of(const std::vector<std::pair<std::string, plinth::Span::t>>& w);
    static std::vector<std::pair<std::string, plinth::Span::t>> of_sexp(const parenlib::Sexp::t& s);
};
}  // namespace detail

struct msg {
    std::string who;
    std::string what;
    std::vector<std::pair<std::string, plinth::Span::t>> which;
    bool operator==(const msg&) const = default;
};
constexpr auto describe(parenlib::tag<msg>) {
    return parenlib::record<msg>("live_alert_type.Slow.msg", parenlib::field("who", &msg::who),
                                 parenlib::field("what", &msg::what),
                                 parenlib::field("which", &msg::which).conv<detail::which_conv>());
}

PARENLIB_SEXP_CONVERTERS_OF(msg);
// "<who>: <what> [<name>, <name>, ...]"; the durations are not shown.
std::string string_of_msg(const msg& m);

}  // namespace Slow

namespace Msg {
TOLVAR_FIELD_CASE(Pts, Live_alert_type::Pts::msg, m);
struct Pts_heartbeat {
    Live_alert_type::Pts::heartbeat h = Live_alert_type::Pts::heartbeat::Heartbeat_v0;
    bool operator==(const Pts_heartbeat&) const = default;
};
TOLVAR_FIELD_CASE(Slow, Live_alert_type::Slow::msg, m);
TOLVAR_FIELD_CASE(Plain, std::string, text);
TOLVAR_FIELD_CASE(Shutdown, std::string, text);
TOLVAR_FIELD_CASE(Foe, std::string, text);
struct Heartbeat : Constant_case<Heartbeat> {};
}  // namespace Msg
using msg = std::variant<Msg::Pts, Msg::Pts_heartbeat, Msg::Slow, Msg::Plain, Msg::Shutdown,
                         Msg::Foe, Msg::Heartbeat>;
namespace Msg {
// Beside the constructors, where the converters look for it.
constexpr auto describe(parenlib::tag<Live_alert_type::msg>) {
    using parenlib::case_;
    return parenlib::variant<Live_alert_type::msg>(
        "live_alert_type.msg", case_<Pts>("Pts", &Pts::m),
        case_<Pts_heartbeat>("Pts_heartbeat", &Pts_heartbeat::h), case_<Slow>("Slow", &Slow::m),
        case_<Plain>("Plain", &Plain::text), case_<Shutdown>("Shutdown", &Shutdown::text),
        case_<Foe>("Foe", &Foe::text), case_<Heartbeat>("Heartbeat"));
}
}  // namespace Msg

struct alert {
    plinth::Time::t time = 0.0;
    std::string topic;
    std::string source;
    Live_alert_type::priority priority = Live_alert_type::priority::Info;
    Live_alert_type::dest dest = Live_alert_type::dest::Systems;
    Live_alert_type::msg msg;
    bool operator==(const alert&) const = default;
};
constexpr auto describe(parenlib::tag<alert>) {
    return parenlib::record<alert>(
        "live_alert_type.alert", parenlib::field("time", &alert::time).conv<Field_conv::time>(),
        parenlib::field("topic", &alert::topic), parenlib::field("source", &alert::source),
        parenlib::field("priority", &alert::priority), parenlib::field("dest", &alert::dest),
        parenlib::field("msg", &alert::msg));
}

PARENLIB_SEXP_CONVERTERS_OF(priority);
PARENLIB_SEXP_CONVERTERS_OF(dest);
PARENLIB_SEXP_CONVERTERS_OF(msg);
PARENLIB_SEXP_CONVERTERS_OF(alert);

// The pts or slowness message's text; the carried text of Plain, Shutdown and Foe; "heartbeat"
// for both heartbeats.
std::string string_of_msg(const msg& m);

}  // namespace tolvar::Live_alert_type
