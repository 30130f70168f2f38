#pragma once

// The state of the kernel's scheduler: the job queues, the current execution context, the
// per-cycle budget, the uncaught exception, the cycle statistics and the timed-event heap.
// One record per process, reached through `t_()`, which runs the access-check hook when one
// is installed. Only the scheduler thread, holding the scheduler lock, touches it.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "base/plinth/lib/core/error.hpp"
#include "base/plinth/lib/time/span.hpp"
#include "base/plinth/lib/time/time.hpp"
#include "base/sexp/conv/record.hpp"
#include "base/sexp/core/sexp.hpp"
#include "concurrency/kernel/core/config.hpp"
#include "concurrency/kernel/core/events.hpp"
#include "concurrency/kernel/core/execution_context.hpp"
#include "concurrency/kernel/core/jobs.hpp"
#include "concurrency/kernel/objects/kernel_fwd.hpp"

namespace nimbic::Raw_scheduler {

struct t {
    t();
    t(const t&) = delete;
    t& operator=(const t&) = delete;

    std::optional<std::function<void()>> check_access;
    Jobs::t jobs;
    Execution_context::t main_execution_context;
    Execution_context::t current_execution_context;
    int64_t max_num_jobs_per_priority_per_cycle = 500;
    std::optional<plinth::Error::t> uncaught_exn;
    int64_t num_jobs_run = 0;
    int64_t cycle_count = 0;
    plinth::Time::t cycle_start = 0;
    plinth::Span::t last_cycle_time = 0;
    Tail::t<plinth::Span::t> cycle_times;
    int64_t last_cycle_num_jobs = 0;
    Tail::t<int64_t> cycle_num_jobs;
    Events::t<Clock_event::t> events;
};
constexpr auto describe(parenlib::tag<t>) {
    using parenlib::field;
    return parenlib::record<t>(
        "Raw_scheduler.t", field("check_access", &t::check_access).mutable_(),
        field("jobs", &t::jobs),
        field("main_execution_context", &t::main_execution_context).mutable_(),
        field("current_execution_context", &t::current_execution_context).mutable_(),
        field("max_num_jobs_per_priority_per_cycle", &t::max_num_jobs_per_priority_per_cycle)
            .mutable_(),
        field("uncaught_exn", &t::uncaught_exn).mutable_(),
        field("num_jobs_run", &t::num_jobs_run).mutable_(),
        field("cycle_count", &t::cycle_count).mutable_(),
        field("cycle_start", &t::cycle_start).mutable_(),
        field("last_cycle_time", &t::last_cycle_time).mutable_(),
        field("cycle_times", &t::cycle_times),
        field("last_cycle_num_jobs", &t::last_cycle_num_jobs).mutable_(),
        field("cycle_num_jobs", &t::cycle_num_jobs), field("events", &t::events));
}
using Fields = parenlib::Fields<t>;

std::unique_ptr<t> create();

namespace detail {
inline t* current = nullptr;
// Creates the global record on first use.
t& create_current();
}  // namespace detail

// The global record, after its access check.
inline t& t_() {
    t* s = detail::current ? detail::current : &detail::create_current();
    if (s->check_access) {
        (*s->check_access)();
    }
    return *s;
}
// Replaces the global record by a fresh one.
void reset_global();

void check_access(t& s);
void set_check_access(t& s, std::function<void()> f);
// The current context; under `record_backtraces`, a copy with the caller's backtrace added.
inline Execution_context::t current_execution_context(t& s) {
    if (Config::record_backtraces()) {
        return Execution_context::record_backtrace(s.current_execution_context);
    }
    return s.current_execution_context;
}
inline void set_execution_context(t& s, const Execution_context::t& c) {
    if (!(s.current_execution_context == c)) {
        s.current_execution_context = c;
    }
}
// `f()` with `c` current; the previous context comes back also when `f` raises.
template <typename F>
auto with_execution_context(t& s, const Execution_context::t& c, F&& f) {
    Execution_context::t old = current_execution_context(s);
    set_execution_context(s, c);
    struct restore {
        t& s;
        Execution_context::t& old;
        ~restore() { set_execution_context(s, old); }
    } r{s, old};
    return f();
}
namespace detail {
void log_enqueue(Priority::t p);
}
// Queues the job at the back of its priority's queue; dropped once an uncaught exception has
// been recorded.
inline void add_job(t& s, Job::t&& job) {
    Priority::t p = Execution_context::priority(job->execution_context);
    if (Config::Print_debug_messages_for::scheduler()) {
        detail::log_enqueue(p);
    }
    if (!s.uncaught_exn) {
        Jobs::add(s.jobs, p, std::move(job));
    }
}
namespace detail {
inline Execution_context::t current_execution_context() {
    return Raw_scheduler::current_execution_context(t_());
}
}  // namespace detail
// Empties the queues and records the error.
void got_uncaught_exn(t& s, plinth::Error::t error);
void invariant(t& s);
parenlib::Sexp::t sexp_of_t(t& s);

}  // namespace nimbic::Raw_scheduler
