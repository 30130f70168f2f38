/*
 * Runs kernel cycles over a scheduler record, timed by a replaceable clock source. run_cycle takes
 * one clock reading, gives it to fire_due_events, then lets run_jobs drain the queues those events
 * may have filled. The growth of num_jobs_run and a second clock reading become the last_cycle_
 * fields, which the next cycle writes to the two statistics tails. Errors raised by jobs leave the
 * queue run as a result value and go to a monitor, after which draining resumes.
 */
#include "concurrency/kernel/core/scheduler.hpp"

#include <vector>

#include "base/sexp/core/conv.hpp"
#include "concurrency/kernel/core/debug.hpp"

namespace nimbic::Wall_clock {
namespace {
// The one slot that set writes and now reads; null, its initial value, means the default clock.
source& current() {
    static source s = nullptr;
    return s;
}
}  // namespace
plinth::Time::t now() {
    source s = current();
    return s ? s() : plinth::Time::now();
}
void set(source f) {
    current() = f;
}
}  // namespace nimbic::Wall_clock

namespace nimbic::Scheduler {

namespace {
bool job_switch() {
    return Debug::scheduler() || Debug::run_job();
}
// Jobs::run_all comes back with an error when a job raises, so the loop reports it and re-enters
// to run what is still queued. It ends only on an ok result.
void run_jobs(t& s) {
    // Read once, so a job that changes the debug switches cannot leave its two log lines unpaired.
    const bool log_jobs = job_switch();
    auto runner = [&s, log_jobs](const Job::t& j) {
        if (log_jobs) {
            Debug::log("running job", Execution_context::backtrace_history(j->execution_context),
                       Execution_context::sexp_of_backtrace_history);
        }
        // Counted before the job runs, so a job that raises is counted too.
        ++s.num_jobs_run;
        Raw_scheduler::set_execution_context(s, j->execution_context);
        Job::run(j);
        if (log_jobs) {
            Debug::log("finished running job",
                       Execution_context::backtrace_history(j->execution_context),
                       Execution_context::sexp_of_backtrace_history);
        }
    };
    for (;;) {
        Jobs::Job_queue::run_result r = Jobs::run_all(s.jobs, runner);
        if (r.is_ok()) {
            return;
        }
        t& again = t_();
        // The runner installs the job's context and does not undo it after a raise, so the current
        // context still leads to the right monitor. The context is set on s but read from t_(), so
        // s must be the global record.
        Monitor::send_exn(
            Execution_context::monitor(Raw_scheduler::current_execution_context(again)),
            r.error_value(), Monitor::Get{});
    }
}
// Firing only fills ivars, so no cycle starts while the list is in use. Its capacity stays;
// the events are let go once fired.
void fire_due_events(t& s, plinth::Time::t now) {
    static thread_local std::vector<Clock_event::t> due;
    // Clears the list on every way out, including an exception from fire; otherwise the kept
    // vector would hold references to fired events until the next cycle.
    struct let_go {
        ~let_go() { due.clear(); }
    } guard;
    if (Events::advance_clock_into(s.events, now, due)) {
        for (const Clock_event::t& e : due) {
            Clock_event::fire(e);
        }
    }
}
}  // namespace

void run_cycle(t& s) {
    if (Debug::scheduler()) {
        Debug::log_sexp("run_cycle starting", sexp_of_t(s));
    }
    plinth::Time::t now = Wall_clock::now();
    ++s.cycle_count;
    s.cycle_start = now;
    // With 40 jobs run before the cycle and 47 after it, the cycle's count is 7.
    int64_t jobs_at_start = s.num_jobs_run;
    // These are the previous cycle's figures, as this cycle's are known only after run_jobs; the
    // first cycle publishes the record's initial values.
    Tail::extend(s.cycle_times, s.last_cycle_time);
    Tail::extend(s.cycle_num_jobs, s.last_cycle_num_jobs);
    fire_due_events(s, now);
    // Called once per cycle, outside the retry loop of run_jobs, so an error does not renew the
    // budget.
    Jobs::start_cycle(s.jobs, s.max_num_jobs_per_priority_per_cycle);
    run_jobs(s);
    s.last_cycle_time = Wall_clock::now() - s.cycle_start;
    s.last_cycle_num_jobs = s.num_jobs_run - jobs_at_start;
    if (Debug::scheduler()) {
        namespace Sexp = parenlib::Sexp;
        Debug::log_sexp(
            "run_cycle finished",
            Sexp::list({s.uncaught_exn ? Sexp::list({plinth::Error::sexp_of_t(*s.uncaught_exn)})
                                       : Sexp::list({}),
                        parenlib::Conv::sexp_of_bool(!Events::is_empty(s.events))}));
    }
}

void run_cycles_until_no_jobs_remain() {
    if (Debug::scheduler()) {
        Debug::log_string("run_cycles_until_no_jobs_remain starting");
    }
    // Only queued jobs keep the loop going; clock events still waiting do not. The record is
    // fetched anew for each use, not held across a cycle.
    do {
        run_cycle(t_());
    } while (num_pending_jobs(t_()) > 0);
    if (Debug::scheduler()) {
        Debug::log_string("run_cycles_until_no_jobs_remain finished");
    }
}

void reset_in_forked_process() {
    if (Debug::scheduler()) {
        Debug::log_string("reset_in_forked_process");
    }
    // The main work group is held outside the record, so resetting the record alone would leave it
    // in place.
    Backpatched::Hole::empty(Execution_context::main_work_group_hole());
    Raw_scheduler::reset_global();
}

std::optional<plinth::Time::t> next_upcoming_event(const t& s) {
    if (auto e = Events::next_upcoming(s.events)) {
        return Events::Event::at(*e);
    }
    return std::nullopt;
}

// The first value a caller sees is written by the next run_cycle, so it describes the cycle that
// last finished, or the current one when called from a job.
Nimbic_stream::t<plinth::Span::t> cycle_times(const t& s) {
    return Tail::collect(s.cycle_times);
}
Nimbic_stream::t<int64_t> cycle_num_jobs(const t& s) {
    return Tail::collect(s.cycle_num_jobs);
}

void set_max_num_jobs_per_priority_per_cycle(t& s, int64_t n) {
    if (n <= 0) {
        plinth::Error::failwiths("max_num_jobs_per_priority_per_cycle must be > 0", n,
                                 parenlib::Conv::sexp_of_int64);
    }
    // The cycle hands this limit to the queues before its jobs run, so a change made by a job
    // counts from the next cycle.
    s.max_num_jobs_per_priority_per_cycle = n;
}

const Execution_context::t& main_execution_context() {
    return Execution_context::main();
}

}  // namespace nimbic::Scheduler
