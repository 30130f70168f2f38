#pragma once

// Timing on clock events: deferreds determined at a time or after a span, a race against a
// timeout, repeated runs with a pause measured from the end of each run, and ticking streams.
// Relative targets are computed from the wall clock when they are requested; whether a target
// has come is decided against the scheduler's clock, advanced at the start of each cycle.

#include <optional>
#include <utility>
#include <variant>

#include "base/plinth/lib/time/span.hpp"
#include "base/plinth/lib/time/time.hpp"
#include "concurrency/kernel/core/clock_event.hpp"
#include "concurrency/kernel/core/deferred.hpp"
#include "concurrency/kernel/core/tail.hpp"

namespace nimbic::Clock {

using plinth::unit;

namespace Event {
using t = Clock_event::t;
using Clock_event::abort;
using Clock_event::status;
}  // namespace Event

std::pair<Deferred::t<Clock_event::ready_value>, Event::t> at_event(plinth::Time::t time);
std::pair<Deferred::t<Clock_event::ready_value>, Event::t> after_event(plinth::Span::t span);
Deferred::t<unit> at(plinth::Time::t time);
Deferred::t<unit> after(plinth::Span::t span);

struct Timeout {};
template <typename T>
struct Result {
    T value;
};
template <typename T>
using timeout_result = std::variant<Timeout, Result<T>>;

// When `d` and the timeout are both determined by the time of the choice, Timeout wins.
template <typename T>
Deferred::t<timeout_result<T>> with_timeout(plinth::Span::t span, const Deferred::t<T>& d) {
    Deferred::t<unit> timeout = after(span);
    return Deferred::choose(std::vector<Deferred::choice<timeout_result<T>>>{
        Deferred::make_choice(d, [](const T& v) { return timeout_result<T>(Result<T>{v}); }),
        Deferred::make_choice(timeout, [](const unit&) { return timeout_result<T>(Timeout{}); })});
}

struct every_options {
    std::optional<Deferred::t<unit>> start = std::nullopt;
    std::optional<Deferred::t<unit>> stop = std::nullopt;
    bool continue_on_error = true;
};
// `every'`: runs `f` when `start` is determined, then again `span` after each run's deferred
// is determined, until `stop`. Error "Clock.every got nonpositive span" when span <= 0.
void every_(plinth::Span::t span, std::function<Deferred::t<unit>()> f,
            const every_options& o = {});
void every(plinth::Span::t span, std::function<void()> f, const every_options& o = {});

struct at_intervals_options {
    std::optional<plinth::Time::t> start = std::nullopt;
    std::optional<Deferred::t<unit>> stop = std::nullopt;
};
// Ticks on the grid start + k * span; a tick passed while the previous one was handled is
// skipped.
Nimbic_stream::t<unit> at_intervals(plinth::Span::t span, const at_intervals_options& o = {});
// Each tick `f()` after the previous one was handled.
Nimbic_stream::t<unit> at_varying_intervals(std::function<plinth::Span::t()> f,
                                            std::optional<Deferred::t<unit>> stop = std::nullopt);

}  // namespace nimbic::Clock
