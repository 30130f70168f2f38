/*
 * Keeps one mutable state per client in a table and judges from it how fresh each client is.
 * `create` validates the connections before it builds the table. `saw` looks up a client's state
 * and hands the sighting to `State::update`, which may refuse it. `get_status` applies
 * `State::status` to the states, and `Status::check` reduces that report to a single outcome. The
 * converters write and read whole states, so sightings and switch times survive a round trip.
 */
#include "domain/rpc/required_connection.hpp"

#include <utility>

#include "base/plinth/lib/time/time_internal.hpp"
#include "base/plinth/lib/utility/interval_forms.hpp"
#include "base/sexp/conv/forwarders.hpp"
#include "base/sexp/core/conv.hpp"

namespace tolvar::Required_connection {

namespace {
using Window = plinth::Interval::Ofday;

parenlib::Sexp::t sexp_of_id(const std::optional<int64_t>& id) {
    return parenlib::Conv::sexp_of_option(parenlib::Conv::sexp_of_int, id);
}
}  // namespace

namespace detail {

parenlib::Sexp::t window_conv::sexp_of(const plinth::Interval::t<plinth::Ofday::t>& w) {
    return plinth::Interval::sexp_of_t(plinth::Ofday::sexp_of_t, w);
}
plinth::Interval::t<plinth::Ofday::t> window_conv::of_sexp(const parenlib::Sexp::t& s) {
    return plinth::Interval::t_of_sexp(plinth::Ofday::t_of_sexp, s);
}

Validate::t check(const Connection::t& c) {
    const auto pass = [](const auto&) { return Validate::pass; };
    // A window whose bounds coincide, such as 09:00 to 09:00, is refused with the same message as
    // an empty one.
    const Validate::check<plinth::Interval::t<plinth::Ofday::t>> non_empty =
        Validate::booltest<plinth::Interval::t<plinth::Ofday::t>>(
            [](const auto& w) { return !Window::is_empty_or_singleton(w); },
            "required connection must be non-empty");
    // Zero passes: with a zero timeout, a sighting counts as recent only while its age is not
    // above zero.
    const auto non_negative = [](plinth::Span::t s) {
        return Validate::Time::Span::non_negative(s);
    };
    // The folders are matched to the record's fields by position, so their order must follow
    // `describe`: client, during, timeout. A field added there needs a folder here as well.
    return Validate::of_list(parenlib::Fields<Connection::t>::fold(
        std::vector<Validate::t>{}, Validate::field_folder(c, pass),
        Validate::field_folder(c, non_empty), Validate::field_folder(c, non_negative)));
}

}  // namespace detail

namespace Connection {

int compare(const t& a, const t& b) {
    return static_cast<int>(plinth::String::compare(a.client, b.client));
}
PARENLIB_DERIVED_SEXP_CONVERTERS(t)

namespace Status {
PARENLIB_DERIVED_SEXP_CONVERTERS(t)
}  // namespace Status

}  // namespace Connection

namespace detail {
namespace State {

// There are two levels of option: the outer tells whether a sighting was accepted, the inner
// whether that sighting carried a session id. A client seen without an id therefore stays distinct
// from one never seen.
parenlib::Sexp::t detail::time_and_id_conv::sexp_of(const std::optional<time_and_id>& x) {
    return parenlib::Conv::sexp_of_option(
        [](const time_and_id& p) {
            return parenlib::Sexp::list({plinth::Time::sexp_of_t(p.first), sexp_of_id(p.second)});
        },
        x);
}
std::optional<time_and_id> detail::time_and_id_conv::of_sexp(const parenlib::Sexp::t& s) {
    return parenlib::Conv::option_of_sexp(
        [](const parenlib::Sexp::t& p) {
            return parenlib::Conv::pair_of_sexp(
                [](const parenlib::Sexp::t& x) { return plinth::Time::t_of_sexp(x); },
                [](const parenlib::Sexp::t& x) {
                    return parenlib::Conv::option_of_sexp(parenlib::Conv::int_of_sexp, x);
                },
                p);
        },
        s);
}

t create(const Connection::t& c) {
    return {c, std::nullopt, std::nullopt};
}

// The guard is tested before the state is touched. With a timeout of 60 s, take id 1 at 0 s and id
// 2 at 10 s: both are accepted, as the first switch has no predecessor. Id 1 at 20 s comes 10 s
// after that switch and is refused. Id 1 at 45 s is refused too, being 25 s after the refused
// switch, but at 76 s the gap is 31 s and it is accepted.
plinth::Or_error::t<plinth::unit> update(t& state, std::string_view guard,
                                         std::optional<int64_t> id, plinth::Time::t time) {
    if (guard != guard_phrase) {
        return plinth::Or_error::error(
            "wrong snarky string",
            parenlib::Sexp::list({parenlib::Sexp::atom(state.connection.client),
                                  parenlib::Sexp::atom(guard), parenlib::Sexp::atom(guard_phrase)}),
            [](const parenlib::Sexp::t& s) { return s; });
    }
    // The first sighting is never a switch. A change between having an id and having none does
    // count as one, since the optionals are compared whole.
    if (state.last_time_and_id && state.last_time_and_id->second != id) {
        // The old switch time is saved before being overwritten, because the gap is measured from
        // it. The overwrite happens even if the switch is then refused, so each refused attempt
        // restarts the wait.
        const std::optional<plinth::Time::t> previous_switch = state.last_id_switch_time;
        state.last_id_switch_time = time;
        if (previous_switch) {
            const plinth::Span::t elapsed = plinth::Time_internal::diff(time, *previous_switch);
            const plinth::Span::t half = plinth::Span::scale(state.connection.timeout, 0.5);
            // A gap of exactly half the timeout is refused, and so is a negative one, when `time`
            // lies before the previous switch.
            if (!(elapsed > half)) {
                return plinth::Or_error::error(
                    "session id switching too quickly -- multiple concurrent pingers?",
                    parenlib::Sexp::list({parenlib::Sexp::atom(state.connection.client),
                                          sexp_of_id(state.last_time_and_id->second),
                                          sexp_of_id(id)}),
                    [](const parenlib::Sexp::t& s) { return s; });
            }
        }
    }
    // Only accepted sightings get here. A refused one leaves the old time and id, so it does not
    // make the client look fresh, and the id accepted last can go on pinging without causing a
    // switch.
    state.last_time_and_id = time_and_id{time, id};
    return plinth::Result::Ok(plinth::unit{});
}

Connection::Status::t status(const t& state, plinth::Time::t now) {
    // The window is tested first, so outside it neither a missing nor an old sighting is reported.
    if (!Window::contains(state.connection.during, plinth::Time::to_local_ofday(now))) {
        return Connection::Status::Outside_interval{};
    }
    if (!state.last_time_and_id) {
        return Connection::Status::Never_saw_connection{};
    }
    const plinth::Span::t age = plinth::Time_internal::diff(now, state.last_time_and_id->first);
    // An age equal to the timeout still counts as recent, as does a negative age, when the
    // sighting is later than `now`.
    if (age > state.connection.timeout) {
        return Connection::Status::Too_old{age};
    }
    return Connection::Status::Seen_recently{age};
}

PARENLIB_DERIVED_SEXP_CONVERTERS(t)

}  // namespace State
}  // namespace detail

plinth::Or_error::t<t> create(const std::vector<Connection::t>& connections) {
    // Failures are gathered over the whole list, so one error names all the invalid connections.
    // Duplicates are looked for only once every connection has passed.
    std::vector<parenlib::Sexp::t> invalid;
    for (const Connection::t& c : connections) {
        const auto r = Validate::result(detail::check(c));
        if (r.is_error()) {
            invalid.push_back(parenlib::Sexp::list(
                {Connection::sexp_of_t(c), plinth::Error::sexp_of_t(r.error_value())}));
        }
    }
    if (!invalid.empty()) {
        return plinth::Or_error::error("invalid connections", parenlib::Sexp::list(invalid),
                                       [](const parenlib::Sexp::t& s) { return s; });
    }
    std::vector<std::pair<std::string, std::shared_ptr<detail::State::t>>> rows;
    rows.reserve(connections.size());
    for (const Connection::t& c : connections) {
        rows.emplace_back(c.client, std::make_shared<detail::State::t>(detail::State::create(c)));
    }
    auto made = table::of_alist(rows);
    // A repeated client comes back from `of_alist` as a value of the variant, which has to be
    // ruled out before the table is taken from it below.
    if (auto* dup = std::get_if<plinth::Plinth_hashtbl::Duplicate_key<std::string>>(&made)) {
        return plinth::Or_error::error("duplicate client", dup->key, [](const std::string& k) {
            return parenlib::Sexp::atom(k);
        });
    }
    return plinth::Result::Ok(std::move(std::get<plinth::Plinth_hashtbl::Ok<t>>(made).value));
}

Saw::t saw(t& monitor, std::string_view client, std::string_view guard, std::optional<int64_t> id,
           plinth::Time::t time) {
    // The constness covers the shared pointer and not the state behind it, so `update` changes the
    // state in place while the table's entries stay as they are.
    const auto* state = plinth::Plinth_hashtbl::find_ptr(monitor, std::string(client));
    if (state == nullptr) {
        return Saw::Unknown_client{};
    }
    auto r = detail::State::update(**state, guard, id, time);
    // An error does not always mean an unchanged state: a switch refused as too quick has already
    // moved the switch time.
    if (r.is_error()) {
        return Saw::Error{r.error_value()};
    }
    return Saw::Ok{};
}

Status::t get_status(const t& monitor, plinth::Time::t now) {
    Status::t report;
    for (const auto& state : plinth::Plinth_hashtbl::data(monitor)) {
        // The connection is copied into the report, which thus remains a snapshot that later calls
        // of `saw` do not alter.
        report.emplace_back(detail::State::status(*state, now), state->connection);
    }
    return report;
}

namespace Status {

outcome check(const t& report) {
    // This has to come first: `all_outside` starts out true, so an empty report would otherwise
    // pass for one whose clients are all outside their windows.
    if (report.empty()) {
        return outcome::No_connections;
    }
    bool all_outside = true;
    bool some_recent = false;
    for (const auto& [status, connection] : report) {
        all_outside =
            all_outside && std::holds_alternative<Connection::Status::Outside_interval>(status);
        some_recent =
            some_recent || std::holds_alternative<Connection::Status::Seen_recently>(status);
    }
    if (all_outside) {
        return outcome::All_outside_interval;
    }
    // At least one client is inside its window here. One recent client is enough for
    // `Some_seen_recently`, even beside others that are too old; one outside and one too old give
    // `None_seen_recently`.
    return some_recent ? outcome::Some_seen_recently : outcome::None_seen_recently;
}

parenlib::Sexp::t sexp_of_t(const t& report) {
    return parenlib::sexp_of(report);
}
t t_of_sexp(const parenlib::Sexp::t& s, parenlib::tag<t>) {
    return parenlib::of_sexp<t>(s);
}

}  // namespace Status

parenlib::Sexp::t sexp_of_t(const t& monitor) {
    // The state itself is written, not the pointer that holds it.
    return table::sexp_of_t(
        [](const std::shared_ptr<detail::State::t>& s) { return detail::State::sexp_of_t(*s); },
        monitor);
}
t t_of_sexp(const parenlib::Sexp::t& s) {
    return table::t_of_sexp(
        [](const parenlib::Sexp::t& x) {
            // Each state read gets an object of its own, so the new monitor shares no state with
            // the one that was written.
            return std::make_shared<detail::State::t>(detail::State::t_of_sexp(x));
        },
        s);
}

}  // namespace tolvar::Required_connection
