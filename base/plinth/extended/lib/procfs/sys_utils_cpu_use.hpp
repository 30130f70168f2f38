#pragma once

// The processor share of a process between two samples of its stat record: user plus kernel
// ticks over the wall-clock time between the samples, over the ticks per second, so that 1.0
// means one processor fully busy.

#include <optional>

#include "base/plinth/extended/lib/procfs/procfs_common.hpp"
#include "base/plinth/lib/os/process/pid.hpp"
#include "base/plinth/lib/time/time.hpp"

namespace plinth_extended::Sys_utils::Cpu_use {

struct sample {
    Procfs::bigint ticks;
    plinth::Time::t time;
};

struct t {
    plinth::Pid::t pid;
    double jiffies_per_second;
    sample previous;
    sample latest;
};

struct get_options {
    // Unset: the calling process.
    std::optional<plinth::Pid::t> pid = std::nullopt;
};
// Two samples taken one right after the other, then the ticks per second measured.
t get(get_options o = {});
// previous := latest, latest := a new sample; fails as the process loader does when the
// process is gone.
void update_exn(t& r);
// Right after `get` the two differences are tiny: 0, or not a number for one instant.
double cpu_use(const t& r);

}  // namespace plinth_extended::Sys_utils::Cpu_use
