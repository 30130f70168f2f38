#pragma once

// The scheduler as programs see it: starting it, running code under monitors, the cycle
// statistics and the reset after a fork. It is not the kernel's `Scheduler`, whose reset after
// a fork leaves the operating-system side alone.

#include "base/plinth/lib/time/span.hpp"
#include "concurrency/kernel/core/monitor.hpp"
#include "concurrency/unix/scheduler/unix_scheduler.hpp"

namespace nimbic::Nimbic_scheduler {

using Monitor::schedule;
using Monitor::schedule_;
using Monitor::within;
using Monitor::within_;
using Monitor::within_context;
using Monitor::within_v;
using Unix_scheduler::cycle_start;
using Unix_scheduler::cycle_times;
using Unix_scheduler::go;
using Unix_scheduler::go_main;
using Unix_scheduler::go_options;

struct report_long_cycle_times_options {
    plinth::Span::t threshold = plinth::Span::of_sec(1.0);
};
// From now on, every cycle that lasts longer than the threshold is reported on standard error.
void report_long_cycle_times(report_long_cycle_times_options o = {});

using Unix_scheduler::cycle_count;
using Unix_scheduler::is_ready_to_initialize;
using Unix_scheduler::is_running;
using Unix_scheduler::reset_in_forked_process;
using Unix_scheduler::set_max_num_jobs_per_priority_per_cycle;

}  // namespace nimbic::Nimbic_scheduler
