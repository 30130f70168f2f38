#pragma once

// What a quote feed reports to its consumer: ticks, the first tick of an instrument, the
// acknowledgement of a subscription, or an error, each in a time-stamped event naming the feed.
// A feed calls the per-kind callbacks as data arrives; the builders turn one event handler
// into those callbacks, building one event per call and passing it on at once. No comparison
// or hash. Binary form: qf_intf_event_bin.hpp.

#include <functional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "base/plinth/lib/time/time.hpp"
#include "base/sexp/conv/record.hpp"
#include "base/sexp/conv/variant.hpp"
#include "base/sexp/core/sexp.hpp"
#include "base/sexp/core/tag.hpp"
#include "domain/control/live_alert_priority.hpp"
#include "domain/control/live_query_args.hpp"
#include "domain/market/field_conv.hpp"
#include "domain/market/identifier_field.hpp"
#include "domain/symbol/identifier/reuters.hpp"
#include "domain/tick/tick.hpp"

namespace tolvar::Qf_intf::Event {

namespace detail {
using instruments_conv = Live_query::detail::list_conv<Identifier_field::conv<Symbol::Reuters>>;
// The tick in its own forms (its binary reader checks the times of day).
struct tick_conv {
    static parenlib::Sexp::t sexp_of(const Tick::t& x) { return Tick::sexp_of_t(x); }
    static Tick::t of_sexp(const parenlib::Sexp::t& s) { return Tick::t_of_sexp(s); }
};
}  // namespace detail

namespace Data {
// A problem of the given severity, with the instruments concerned (possibly none).
struct Error {
    Live_alert_priority::t priority = Live_alert_priority::t::Info;
    std::string message;
    std::vector<Symbol::Reuters::t> instruments;
};
// The subscription is in place.
struct Subscribed {};
// The first tick of an instrument.
struct Initial_tick {
    tolvar::Tick::t tick;
};
// An update.
struct Tick {
    tolvar::Tick::t tick;
};

// Declaration order fixes the binary index (Error 0 to Tick 3).
using t = std::variant<Error, Subscribed, Initial_tick, Tick>;
constexpr auto describe(parenlib::tag<t>) {
    using parenlib::arg;
    using parenlib::case_;
    return parenlib::variant<t>(
        "qf_intf.Event.data",
        case_<Error>("Error", &Error::priority, &Error::message,
                     arg<detail::instruments_conv>(&Error::instruments)),
        case_<Subscribed>("Subscribed"),
        case_<Initial_tick>("Initial_tick", arg<detail::tick_conv>(&Initial_tick::tick)),
        case_<Tick>("Tick", arg<detail::tick_conv>(&Tick::tick)));
}
}  // namespace Data

using data = Data::t;

parenlib::Sexp::t sexp_of_data(const data& x);
// Also reads the constructors with a lower-case first letter.
data data_of_sexp(const parenlib::Sexp::t& s);

struct t {
    plinth::Time::t time = plinth::Time::epoch;
    // Qualified: the member shares the type's name.
    Event::data data;
    std::string source_name;
};
constexpr auto describe(parenlib::tag<t>) {
    using parenlib::field;
    return parenlib::record<t>("qf_intf.Event.t", field("time", &t::time).conv<Field_conv::time>(),
                               field("data", &t::data), field("source_name", &t::source_name));
}

parenlib::Sexp::t sexp_of_t(const t& x);
// Fields in any order, all required, no others.
t t_of_sexp(const parenlib::Sexp::t& s, parenlib::tag<t> = {});

// The entry points a feed calls. Each of the first four takes the feed's source name and gives
// the function of the rest (batch, time, payload), so a feed binds its name once.
template <typename Batch>
struct callbacks {
    using error_fn =
        std::function<void(Batch&, plinth::Time::t, Live_alert_priority::t, const std::string&,
                           const std::vector<Symbol::Reuters::t>&)>;
    using subscribed_fn = std::function<void(Batch&, plinth::Time::t)>;
    using tick_fn = std::function<void(Batch&, plinth::Time::t, const tolvar::Tick::t&)>;

    std::function<error_fn(std::string)> error;
    std::function<subscribed_fn(std::string)> subscribed;
    std::function<tick_fn(std::string)> initial_tick;
    std::function<tick_fn(std::string)> tick;
    std::function<void(Batch&)> flush;
};

// Each callback builds one event and calls `event_handler` with the very batch it was given,
// before returning; `flush` is carried, never called. Exceptions pass through.
template <typename Batch>
callbacks<Batch> build_callbacks_gen(std::function<void(Batch&, const t&)> event_handler,
                                     std::function<void(Batch&)> flush) {
    using C = callbacks<Batch>;
    const auto emit = [event_handler](Batch& batch, plinth::Time::t time, data d,
                                      const std::string& source_name) {
        event_handler(batch, t{.time = time, .data = std::move(d), .source_name = source_name});
    };
    const auto tick_with = [emit](auto make) {
        return [emit, make](std::string source_name) -> typename C::tick_fn {
            return [emit, make, source_name = std::move(source_name)](
                       Batch& batch, plinth::Time::t time, const tolvar::Tick::t& x) {
                emit(batch, time, make(x), source_name);
            };
        };
    };
    return C{
        .error = [emit](std::string source_name) -> typename C::error_fn {
            return [emit, source_name = std::move(source_name)](
                       Batch& batch, plinth::Time::t time, Live_alert_priority::t priority,
                       const std::string& message,
                       const std::vector<Symbol::Reuters::t>& instruments) {
                emit(batch, time, Data::Error{priority, message, instruments}, source_name);
            };
        },
        .subscribed = [emit](std::string source_name) -> typename C::subscribed_fn {
            return
                [emit, source_name = std::move(source_name)](Batch& batch, plinth::Time::t time) {
                    emit(batch, time, Data::Subscribed{}, source_name);
                };
        },
        .initial_tick =
            tick_with([](const tolvar::Tick::t& x) -> data { return Data::Initial_tick{x}; }),
        .tick = tick_with([](const tolvar::Tick::t& x) -> data { return Data::Tick{x}; }),
        .flush = std::move(flush),
    };
}

// Batches ignored: every event goes to `event_handler`, and `flush` does nothing.
template <typename Batch>
callbacks<Batch> build_callbacks_nobatch(std::function<void(const t&)> event_handler) {
    return build_callbacks_gen<Batch>(
        [event_handler](Batch&, const t& event) { event_handler(event); }, [](Batch&) {});
}

}  // namespace tolvar::Qf_intf::Event
