#pragma once

// The kernel scheduler's cycle and the queries the main loop uses. A cycle publishes the
// previous cycle's statistics, moves the clock to the wall-clock time and fires the due clock
// events (latest first), then runs queued jobs under the per-priority budget; every exception
// a job raises goes to the monitor of its execution context.

#include <cstdint>
#include <optional>

#include "base/plinth/lib/core/error.hpp"
#include "base/plinth/lib/time/time.hpp"
#include "concurrency/kernel/core/clock_event.hpp"
#include "concurrency/kernel/core/job.hpp"
#include "concurrency/kernel/core/monitor.hpp"
#include "concurrency/kernel/core/raw_scheduler.hpp"
#include "concurrency/kernel/core/tail.hpp"

namespace nimbic::Wall_clock {
// The time source of the cycle and of relative timers: `Time.now` unless a test installed
// another one.
plinth::Time::t now();
using source = plinth::Time::t (*)();
// Installs `f` (null restores `Time.now`).
void set(source f);
}  // namespace nimbic::Wall_clock

namespace nimbic::Scheduler {

using Monitor::schedule;
using Monitor::schedule_;
using Monitor::within;
using Monitor::within_;
using Monitor::within_context;
using Monitor::within_v;
using Raw_scheduler::check_access;
using Raw_scheduler::current_execution_context;
using Raw_scheduler::invariant;
using Raw_scheduler::set_check_access;
using Raw_scheduler::set_execution_context;
using Raw_scheduler::sexp_of_t;
using Raw_scheduler::t;
using Raw_scheduler::t_;
using Raw_scheduler::with_execution_context;

void run_cycle(t& s);
// Cycles of the global record until none leaves a job queued; at least one.
void run_cycles_until_no_jobs_remain();
// Drops the global record and the main context's work group, after a fork.
void reset_in_forked_process();

inline int64_t num_pending_jobs(const t& s) noexcept {
    return Jobs::length(s.jobs);
}
std::optional<plinth::Time::t> next_upcoming_event(const t& s);
inline const std::optional<plinth::Error::t>& uncaught_exn(const t& s) noexcept {
    return s.uncaught_exn;
}
inline plinth::Time::t cycle_start(const t& s) noexcept {
    return s.cycle_start;
}
inline int64_t cycle_count(const t& s) noexcept {
    return s.cycle_count;
}
inline int64_t num_jobs_run(const t& s) noexcept {
    return s.num_jobs_run;
}
// The durations (job counts) of the cycles whose statistics are published from now on.
Nimbic_stream::t<plinth::Span::t> cycle_times(const t& s);
Nimbic_stream::t<int64_t> cycle_num_jobs(const t& s);
// Error "max_num_jobs_per_priority_per_cycle must be > 0" when n <= 0.
void set_max_num_jobs_per_priority_per_cycle(t& s, int64_t n);
const Execution_context::t& main_execution_context();

template <typename F, typename V>
void add_job(Execution_context::t c, F f, V v) {
    Raw_scheduler::add_job(t_(), Job::create(std::move(c), std::move(f), std::move(v)));
}

}  // namespace nimbic::Scheduler
