#pragma once

// A monitor of clients required to ping again and again during a daily window of times of
// day. Each client has a state (its latest accepted sighting and the time of the latest
// switch of session id); `saw` records a sighting and `get_status` reports, per client,
// whether it is outside its window, never seen, seen recently or seen too long ago. Two pingers
// reporting one client under alternating session ids are caught: a switch no more than half
// the timeout after the previous switch is refused.
//
// Times come from the caller; nothing reads the clock, a file or the network. A monitor is
// mutated in place by `saw` and is not safe for concurrent use.

#include <compare>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "base/plinth/lib/containers/comparable.hpp"
#include "base/plinth/lib/containers/hashtbl.hpp"
#include "base/plinth/lib/core/or_error.hpp"
#include "base/plinth/lib/text/string.hpp"
#include "base/plinth/lib/time/ofday.hpp"
#include "base/plinth/lib/time/span.hpp"
#include "base/plinth/lib/time/time.hpp"
#include "base/plinth/lib/utility/interval.hpp"
#include "base/sexp/conv/forwarders.hpp"
#include "base/sexp/conv/record.hpp"
#include "base/sexp/conv/variant.hpp"
#include "base/sexp/core/sexp.hpp"
#include "base/sexp/core/tag.hpp"
#include "domain/forms/constant_case.hpp"
#include "domain/forms/module_description.hpp"
#include "domain/market/field_conv.hpp"
#include "domain/market/validate.hpp"

namespace tolvar::Required_connection {

// What a caller must pass to record a sighting: it marks the path as one that ordinary code is
// not meant to take.
inline constexpr std::string_view guard_phrase = "PLEASE-AVOID-THIS-CALL-IN-ORDINARY-CODE-PATHS";

namespace detail {
// A daily window: the generic interval form with times of day as bounds, a start after the
// end refused on reading.
struct window_conv {
    static parenlib::Sexp::t sexp_of(const plinth::Interval::t<plinth::Ofday::t>& w);
    static plinth::Interval::t<plinth::Ofday::t> of_sexp(const parenlib::Sexp::t& s);
};
}  // namespace detail

namespace Connection {
// A required client, its daily window and the longest allowed age of its latest sighting.
// Connections compare (and are equal) by client name only.
struct t {
    std::string client;
    plinth::Interval::t<plinth::Ofday::t> during;
    plinth::Span::t timeout = 0.0;

    friend bool operator==(const t& a, const t& b) { return a.client == b.client; }
    friend std::strong_ordering operator<=>(const t& a, const t& b) {
        return plinth::String::compare(a.client, b.client) <=> 0;
    }
};
constexpr auto describe(parenlib::tag<t>) {
    return parenlib::record<t>("required_connection.Connection.T.t",
                               parenlib::field("client", &t::client),
                               parenlib::field("during", &t::during).conv<detail::window_conv>(),
                               parenlib::field("timeout", &t::timeout).conv<Field_conv::span>());
}
int compare(const t& a, const t& b);
PARENLIB_SEXP_CONVERTERS(t);

using description = Module_description<t, compare, sexp_of_t, t_of_sexp>;
// `ge` ... `between`, `Replace_polymorphic_compare`, the comparator, `Map`, `Set`: all by
// client name, so a set holds one connection per client.
PLINTH_COMPARABLE(plinth::Comparable::Make<description>);

namespace Status {
// Inside the window and no sighting accepted yet.
struct Never_saw_connection : Constant_case<Never_saw_connection> {};
// The time of day is outside the window.
struct Outside_interval : Constant_case<Outside_interval> {};
// Inside the window, the latest sighting's age not above the timeout.
struct Seen_recently {
    plinth::Span::t age = 0.0;
    bool operator==(const Seen_recently&) const = default;
};
// Inside the window, the latest sighting's age above the timeout.
struct Too_old {
    plinth::Span::t age = 0.0;
    bool operator==(const Too_old&) const = default;
};
using t = std::variant<Never_saw_connection, Outside_interval, Seen_recently, Too_old>;
constexpr auto describe(parenlib::tag<t>) {
    using parenlib::arg;
    using parenlib::case_;
    return parenlib::variant<t>(
        "required_connection.Connection.Status.t",
        case_<Never_saw_connection>("Never_saw_connection"),
        case_<Outside_interval>("Outside_interval"),
        case_<Seen_recently>("Seen_recently", arg<Field_conv::span>(&Seen_recently::age)),
        case_<Too_old>("Too_old", arg<Field_conv::span>(&Too_old::age)));
}
PARENLIB_SEXP_CONVERTERS(t);
}  // namespace Status

}  // namespace Connection

namespace detail {
// The monitoring state of one connection, which only the monitor's operations use;
// S-expression form only.
namespace State {
using connection = Connection::t;
using time_and_id = std::pair<plinth::Time::t, std::optional<int64_t>>;
namespace detail {
struct time_and_id_conv {
    static parenlib::Sexp::t sexp_of(const std::optional<time_and_id>& x);
    static std::optional<time_and_id> of_sexp(const parenlib::Sexp::t& s);
};
}  // namespace detail
struct t {
    Connection::t connection;
    // The latest accepted sighting.
    std::optional<time_and_id> last_time_and_id;
    // The latest sighting whose session id differed from the one last accepted.
    std::optional<plinth::Time::t> last_id_switch_time;
};
constexpr auto describe(parenlib::tag<t>) {
    return parenlib::record<t>("required_connection.Connection.State.t",
                               parenlib::field("connection", &t::connection),
                               parenlib::field("last_time_and_id", &t::last_time_and_id)
                                   .conv<detail::time_and_id_conv>()
                                   .mutable_(),
                               parenlib::field("last_id_switch_time", &t::last_id_switch_time)
                                   .conv<Field_conv::time_option>()
                                   .mutable_());
}
// No sighting and no switch yet.
t create(const connection& c);
// Records a sighting: "wrong snarky string" for another guard (nothing changes); "session id
// switching too quickly -- multiple concurrent pingers?" for a switch no more than half the
// timeout after the previous one (only the switch time moves).
[[nodiscard]] plinth::Or_error::t<plinth::unit>
update(t& state, std::string_view guard, std::optional<int64_t> id, plinth::Time::t time);
// The connection's status at `now`, the window read in the machine's zone.
Connection::Status::t status(const t& state, plinth::Time::t now);
PARENLIB_SEXP_CONVERTERS(t);
}  // namespace State
}  // namespace detail

// The monitor: one state per client, keyed by client name; the clients are fixed at creation.
using table = plinth::Plinth_hashtbl::Make<plinth::String::description>;
using t = table::t<std::shared_ptr<detail::State::t>>;

// "invalid connections" with the (connection validation-error) pairs of those that fail their
// checks; else "duplicate client" with a repeated name; else the monitor.
plinth::Or_error::t<t> create(const std::vector<Connection::t>& connections);

namespace Saw {
struct Ok {};
struct Error {
    plinth::Error::t error;
};
struct Unknown_client {};
using t = std::variant<Ok, Error, Unknown_client>;
}  // namespace Saw
// Records a sighting of `client`; an unknown client is looked up before the guard is read.
Saw::t saw(t& monitor, std::string_view client, std::string_view guard, std::optional<int64_t> id,
           plinth::Time::t time);

// A report: (status, connection) per client.
namespace Status {
using t = std::vector<std::pair<Connection::Status::t, Connection::t>>;
enum class outcome { No_connections, All_outside_interval, Some_seen_recently, None_seen_recently };
outcome check(const t& report);
PARENLIB_SEXP_CONVERTERS(t);
}  // namespace Status
// Each client's status at `now`, in the table's data order; changes nothing.
Status::t get_status(const t& monitor, plinth::Time::t now);

// The list of (client state) pairs; reading checks nothing against the states.
parenlib::Sexp::t sexp_of_t(const t& monitor);
t t_of_sexp(const parenlib::Sexp::t& s);

namespace detail {
// The validation of a connection: the timeout's, the window's, then the client's failures.
Validate::t check(const Connection::t& c);
}  // namespace detail

}  // namespace tolvar::Required_connection
