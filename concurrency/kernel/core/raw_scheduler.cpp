/*
 * Owns the process-wide scheduler record and keeps its rarely run operations out of line:
 * creation, replacement, error recording, dumping and checking. A static `unique_ptr` holds the
 * record, while the inline `t_()` reads the raw pointer `detail::current` and comes here only when
 * that is null. The two must therefore change together.
 */
#include "concurrency/kernel/core/raw_scheduler.hpp"

#include "base/plinth/lib/time/span.hpp"
#include "base/sexp/core/conv.hpp"
#include "base/sexp/core/exn_converter.hpp"
#include "concurrency/kernel/core/clock_event.hpp"
#include "concurrency/kernel/core/config.hpp"
#include "concurrency/kernel/core/debug.hpp"
#include "concurrency/kernel/core/monitor.hpp"
#include "concurrency/kernel/core/tail.hpp"
#include "concurrency/kernel/objects/kernel_error.hpp"

namespace nimbic::Raw_scheduler {

namespace {
// The owner of the global record.
std::unique_ptr<t>& global() {
    static std::unique_ptr<t> g;
    return g;
}
}  // namespace

// The queues are built from a job that does nothing, and the main context is also the current one
// until someone switches it.
t::t()
    : jobs(Jobs::create(Job::create(
          Execution_context::main(), [](plinth::unit) {}, plinth::unit{}))),
      main_execution_context(Execution_context::main()),
      current_execution_context(Execution_context::main()),
      cycle_times(Tail::create<plinth::Span::t>()), cycle_num_jobs(Tail::create<int64_t>()),
      events(0.0) {}

std::unique_ptr<t> create() {
    return std::make_unique<t>();
}
t& detail::create_current() {
    // The new record is complete before the assignment destroys the old one. References taken
    // earlier from `t_()` dangle after a reset, and `current` must be repointed before anything
    // reads it.
    global() = create();
    current = global().get();
    return *current;
}
void reset_global() {
    detail::create_current();
}

void check_access(t& s) {
    if (s.check_access) {
        (*s.check_access)();
    }
}
void set_check_access(t& s, std::function<void()> f) {
    // Even an empty `f` engages the optional, and the next check would then raise
    // `std::bad_function_call`, so pass a callable target.
    s.check_access = std::move(f);
}
void detail::log_enqueue(Priority::t p) {
    Debug::log("enqueing job", p, Priority::sexp_of_t);
}
void got_uncaught_exn(t& s, plinth::Error::t error) {
    Jobs::clear(s.jobs);
    // From here on `add_job` drops new jobs, so the queues just cleared stay empty, as `invariant`
    // demands. A second call replaces the earlier error.
    s.uncaught_exn = std::move(error);
}

parenlib::Sexp::t sexp_of_t(t& s) {
    namespace Sexp = parenlib::Sexp;
    using parenlib::Conv::sexp_of_int;
    auto pair = [](const char* n, Sexp::t v) { return Sexp::list({Sexp::atom(n), std::move(v)}); };
    // Fields follow the declaration order of the record. Optional ones print as an empty list when
    // absent and a one-element list when present.
    return Sexp::list(
        {pair("check_access", s.check_access ? Sexp::list({Sexp::atom("<fun>")}) : Sexp::list({})),
         pair("jobs", Sexp::atom("<opaque>")),
         pair("main_execution_context", Execution_context::sexp_of_t(s.main_execution_context)),
         pair("current_execution_context",
              Execution_context::sexp_of_t(s.current_execution_context)),
         pair("max_num_jobs_per_priority_per_cycle",
              sexp_of_int(s.max_num_jobs_per_priority_per_cycle)),
         pair("uncaught_exn", s.uncaught_exn
                                  ? Sexp::list({plinth::Error::sexp_of_t(*s.uncaught_exn)})
                                  : Sexp::list({})),
         pair("num_jobs_run", sexp_of_int(s.num_jobs_run)),
         pair("cycle_count", sexp_of_int(s.cycle_count)),
         pair("cycle_start", Events::sexp_of_time(s.cycle_start)),
         pair("last_cycle_time", plinth::Span::sexp_of_t(s.last_cycle_time)),
         pair("cycle_times", Tail::sexp_of_t(s.cycle_times)),
         pair("last_cycle_num_jobs", sexp_of_int(s.last_cycle_num_jobs)),
         pair("cycle_num_jobs", Tail::sexp_of_t(s.cycle_num_jobs)),
         pair("events", Events::sexp_of_t(Clock_event::sexp_of_t, s.events))});
}

void invariant(t& s) {
    try {
        Jobs::invariant(s.jobs);
        // The per-cycle budget must be at least 1, while the counters may be zero.
        if (s.max_num_jobs_per_priority_per_cycle <= 0 ||
            (s.uncaught_exn && !Jobs::is_empty(s.jobs)) || s.num_jobs_run < 0 ||
            s.cycle_count < 0 || s.last_cycle_num_jobs < 0) {
            throw parenlib::Assert_failure("raw_scheduler", __LINE__, 0);
        }
        Events::invariant(s.events);
        try {
            Events::iter(s.events, [](const Events::Event::t<Clock_event::t>& e) {
                const Clock_event::t& ce = Events::Event::value(e);
                const auto* w = std::get_if<Clock_event::Waiting>(&ce->st);
                // `get_if` gives null unless the clock event is waiting. A queued event must also
                // be the one its clock event points back to, with `ready` still unfilled.
                if (!w || !(w->event == e) || !Ivar::is_empty(w->ready)) {
                    throw parenlib::Assert_failure("raw_scheduler", __LINE__, 0);
                }
            });
        } catch (const std::exception&) {
            // Attaches the heap's contents to the failure, which the outer handler does for the
            // whole record.
            parenlib::Sexp::t events = Events::sexp_of_t(Clock_event::sexp_of_t, s.events);
            Kernel_error::failwiths_exn_and("events problem", std::current_exception(), events);
        }
    } catch (const std::exception&) {
        Kernel_error::failwiths_exn_and("Scheduler.invariant failed", std::current_exception(),
                                        sexp_of_t(s));
    }
}

}  // namespace nimbic::Raw_scheduler
