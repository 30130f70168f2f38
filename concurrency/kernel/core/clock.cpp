/*
 * Builds deferreds, repeated runs and ticking streams on top of one-shot clock events. Timed waits
 * go through `at_event`; `at` drops the event handle and turns the answer into a plain unit. A
 * repetition alternates between `loop`, which waits for the pause or for stop, and `run_attempt`,
 * which calls the function under the repetition's own monitor and goes back to `loop` once the
 * run's deferred is determined. The streams make the same choice between a wait and stop in
 * `ticker::step`, which extends a tail and then starts over.
 */
#include "concurrency/kernel/core/clock.hpp"

#include <memory>

#include "base/plinth/lib/core/error.hpp"
#include "base/sexp/core/exception.hpp"
#include "concurrency/kernel/core/debug.hpp"
#include "concurrency/kernel/core/monitor.hpp"
#include "concurrency/kernel/core/scheduler.hpp"

namespace nimbic::Clock {

std::pair<Deferred::t<Clock_event::ready_value>, Event::t> at_event(plinth::Time::t time) {
    auto [event, ready] = Clock_event::at(time);
    if (Debug::clock()) {
        Debug::log_sexp("Clock.at_event", parenlib::Sexp::list({Events::sexp_of_time(time),
                                                                Clock_event::sexp_of_t(event)}));
    }
    return {Ivar::read(ready), std::move(event)};
}

std::pair<Deferred::t<Clock_event::ready_value>, Event::t> after_event(plinth::Span::t span) {
    return at_event(Wall_clock::now() + span);
}

Deferred::t<unit> at(plinth::Time::t time) {
    return Deferred::map(at_event(time).first, [](const Clock_event::ready_value& v) {
        // The event handle from `at_event` was dropped above, so no caller of `at` can abort the
        // event, and a value other than Happened means a broken invariant.
        if (v != Clock_event::ready_value::Happened) {
            throw parenlib::Assert_failure("clock", __LINE__, 0);
        }
        return unit{};
    });
}

Deferred::t<unit> after(plinth::Span::t span) {
    return at(Wall_clock::now() + span);
}

namespace {

enum class wake { Stop, Continue };
enum class attempt { Stop, Ran };

// One repetition of `every'`: its stop, its function and the monitor of its runs.
struct repetition final : Kernel_object::t {
    repetition(plinth::Span::t span, std::function<Deferred::t<unit>()> f, Deferred::t<unit> stop,
               bool continue_on_error)
        : span(span), f(std::move(f)), stop(std::move(stop)), continue_on_error(continue_on_error) {
    }
    const plinth::Span::t span;
    const std::function<Deferred::t<unit>()> f;
    const Deferred::t<unit> stop;
    const bool continue_on_error;
    // Shared with the reader of the monitor's errors, which must not hold the repetition (the
    // monitor's stream would then hold the monitor).
    const std::shared_ptr<bool> saw_error = std::make_shared<bool>(false);
    // Both are set by `every_` when `start` is determined, before the first `loop`, because
    // `run_attempt` reads them.
    Monitor::t caller;
    Monitor::t monitor;
};
using rep = Kernel_object::ref<repetition>;

void loop(const rep& r, const Deferred::t<unit>& wait);

// One run of `f`. The context is like the current one but carries the repetition's monitor, so
// errors that are not delivered as the run's outcome reach the reader attached in `every_`.
void run_attempt(const rep& r) {
    Execution_context::t c = Execution_context::create_like(
        Raw_scheduler::current_execution_context(Raw_scheduler::t_()), {.monitor = r->monitor});
    auto started = Monitor::within_context(c, [&r] {
        return Monitor::try_with(
            [r]() -> Deferred::t<attempt> {
                // Stop is tested again right before the call, because both choices in `loop` may
                // be determined by the time it wakes. If it is determined here, `f` is not called
                // and the repetition ends.
                if (Deferred::is_determined(r->stop)) {
                    return Deferred::return_(attempt::Stop);
                }
                return Deferred::map(r->f(), [](const unit&) { return attempt::Ran; });
            },
            {.rest = Monitor::rest::Raise});
    });
    if (started.is_error()) {
        return;  // the error went to the repetition's monitor; no further run
    }
    Deferred::upon(started.ok_value(), [r](const Monitor::detail::outcome<attempt>& o) {
        if (o.is_ok()) {
            // The pause starts when the run's deferred is determined: with a span of 5 s and runs
            // of 2 s, runs begin at about 0, 7 and 14 s.
            if (o.ok_value() == attempt::Ran) {
                loop(r, after(r->span));
            }
            return;
        }
        // A failed run is reported to the monitor that was current at the start. The repetition
        // then pauses as after a good run, or ends simply because `loop` is not called.
        Monitor::send_exn(r->caller, o.error_value());
        if (r->continue_on_error) {
            loop(r, after(r->span));
        }
    });
}

void loop(const rep& r, const Deferred::t<unit>& wait) {
    Deferred::t<wake> w = Deferred::choose(std::vector<Deferred::choice<wake>>{
        Deferred::make_choice(r->stop, [](const unit&) { return wake::Stop; }),
        Deferred::make_choice(wait, [](const unit&) { return wake::Continue; })});
    Deferred::upon(w, [r](const wake& k) {
        // `saw_error` covers errors that came through the monitor and not as a run's outcome, for
        // example from a job that `f` left behind. Without `continue_on_error` they prevent the
        // next run, but this is noticed only when the wait is over.
        if (k == wake::Stop || (!r->continue_on_error && *r->saw_error)) {
            return;
        }
        run_attempt(r);
    });
}

// The ticking streams: each tick at `next()`, computed when the previous one is handled.
Nimbic_stream::t<unit> at_times(std::optional<Deferred::t<unit>> stop,
                                std::function<plinth::Time::t()> next) {
    enum class tick { Stop, Tick };
    struct ticker final : Kernel_object::t {
        ticker(Deferred::t<unit> stop, std::function<plinth::Time::t()> next)
            : stop(std::move(stop)), next(std::move(next)) {}
        const Deferred::t<unit> stop;
        const std::function<plinth::Time::t()> next;
        const Tail::t<unit> tail = Tail::create<unit>();
        static void step(const Kernel_object::ref<ticker>& k) {
            Deferred::t<tick> w = Deferred::choose(std::vector<Deferred::choice<tick>>{
                Deferred::make_choice(k->stop, [](const unit&) { return tick::Stop; }),
                Deferred::make_choice(at(k->next()), [](const unit&) { return tick::Tick; })});
            Deferred::upon(w, [k](const tick& t) {
                if (t == tick::Stop) {
                    Tail::close_exn(k->tail);
                } else {
                    // The next step begins at once and does not wait for a reader of the stream,
                    // so a slow reader does not delay the ticks.
                    Tail::extend(k->tail, unit{});
                    step(k);
                }
            });
        }
    };
    auto k = Kernel_object::make<ticker>(stop ? *stop : Deferred::never<unit>(), std::move(next));
    ticker::step(k);
    return Tail::collect(k->tail);
}

}  // namespace

void every_(plinth::Span::t span, std::function<Deferred::t<unit>()> f, const every_options& o) {
    // NaN included: its pause would be refused only after the first run.
    if (!(span > 0)) {
        plinth::Error::failwiths("Clock.every got nonpositive span", span, plinth::Span::sexp_of_t);
    }
    rep r = Kernel_object::make<repetition>(
        span, std::move(f), o.stop ? *o.stop : Deferred::never<unit>(), o.continue_on_error);
    Deferred::upon(o.start ? *o.start : Deferred::unit_(), [r](const unit&) {
        // Read inside the callback, so this is the monitor in force when the repetition starts.
        // The error reader is attached before `loop`, so that it is in place for the first run.
        r->caller = Monitor::current();
        r->monitor = Monitor::create({.name = "Clock.every'"});
        Monitor::detail::stream_iter(
            Monitor::errors(r->monitor),
            [caller = r->caller, saw = r->saw_error](const std::exception_ptr& e) {
                Monitor::send_exn(caller, e);
                *saw = true;
            });
        // The wait is already determined, so the first run comes without a pause.
        loop(r, Deferred::unit_());
    });
}

void every(plinth::Span::t span, std::function<void()> f, const every_options& o) {
    every_(
        span,
        [f = std::move(f)] {
            // An exception from `f` escapes before the deferred is returned and counts as a failed
            // run.
            f();
            return Deferred::unit_();
        },
        o);
}

Nimbic_stream::t<unit> at_intervals(plinth::Span::t span, const at_intervals_options& o) {
    // Read once, so the grid stays fixed for the life of the stream, while the lambda reads the
    // clock anew for each tick. With start 100, span 10 and a tick handled at 123, the next target
    // is 130.
    plinth::Time::t start = o.start ? *o.start : Wall_clock::now();
    return at_times(o.stop, [start, span] {
        return plinth::Time::next_multiple(start, Wall_clock::now(), span);
    });
}

Nimbic_stream::t<unit> at_varying_intervals(std::function<plinth::Span::t()> f,
                                            std::optional<Deferred::t<unit>> stop) {
    return at_times(std::move(stop), [f = std::move(f)] {
        // `f` is called before the clock is read, so the time it takes is not deducted from the
        // pause.
        plinth::Span::t s = f();
        return Wall_clock::now() + s;
    });
}

}  // namespace nimbic::Clock
