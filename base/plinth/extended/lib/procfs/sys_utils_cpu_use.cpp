/*
 * Measures a process's processor share from two timed samples of its user plus system ticks; an
 * update shifts the samples along by one, and the share comes from their differences.
 */
#include "base/plinth/extended/lib/procfs/sys_utils_cpu_use.hpp"

#include <unistd.h>

#include "base/plinth/extended/lib/procfs/procfs_process.hpp"
#include "base/plinth/extended/lib/procfs/procfs_uptime.hpp"

namespace plinth_extended::Sys_utils::Cpu_use {

namespace {

sample take(plinth::Pid::t pid) {
    const Procfs::Process::t p = Procfs::Process::load_exn(pid);
    return {p.stat.utime + p.stat.stime, plinth::Time::now()};
}

}  // namespace

t get(get_options o) {
    const plinth::Pid::t pid = o.pid.value_or(plinth::Pid::of_int(::getpid()));
    sample previous = take(pid);
    sample latest = take(pid);
    return {pid, Procfs::jiffies_per_second_exn(), std::move(previous), std::move(latest)};
}

void update_exn(t& r) {
    // Taken before the record is touched, so a failed load leaves both old samples in place.
    sample next = take(r.pid);
    r.previous = std::move(r.latest);
    r.latest = std::move(next);
}

double cpu_use(const t& r) {
    // For example, 150 ticks in 2 s at 100 ticks per second give 0.75.
    const double ticks = Procfs::bigint(r.latest.ticks - r.previous.ticks).get_d();
    const double seconds = plinth::Span::to_sec(plinth::Time::diff(r.latest.time, r.previous.time));
    return ticks / seconds / r.jiffies_per_second;
}

}  // namespace plinth_extended::Sys_utils::Cpu_use
