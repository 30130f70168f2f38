#pragma once

// One process as /proc/<pid> shows it, loaded file by file at the moment of the call: its
// command line, links, environment, limits, stat, statm and status records, the stat record of
// each thread, its open descriptors and its out-of-memory values. `environ` and `cmdline` may
// hold another process's secrets: keep them out of logs.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/plinth/extended/lib/procfs/procfs_common.hpp"
#include "base/plinth/extended/lib/procfs/procfs_fd.hpp"
#include "base/plinth/extended/lib/procfs/procfs_limits.hpp"
#include "base/plinth/extended/lib/procfs/procfs_stat.hpp"
#include "base/plinth/extended/lib/procfs/procfs_statm.hpp"
#include "base/plinth/extended/lib/procfs/procfs_status.hpp"
#include "base/plinth/lib/containers/map.hpp"
#include "base/plinth/lib/containers/map_instances.hpp"
#include "base/plinth/lib/os/process/pid.hpp"
#include "base/sexp/conv/record.hpp"
#include "base/sexp/core/sexp.hpp"

namespace plinth_extended::Procfs::Process {

namespace detail {
// Process ids as map keys: ordered as integers, read as positive pids.
struct pid_key {
    using t = plinth::Pid::t;
    static int compare(const t& a, const t& b) { return a < b ? -1 : a > b ? 1 : 0; }
    static parenlib::Sexp::t sexp_of_t(const t& p) { return plinth::Pid::sexp_of_t(p); }
    static t t_of_sexp(const parenlib::Sexp::t& s) { return plinth::Pid::t_of_sexp(s); }
};
}  // namespace detail

using Pid_map = plinth::Plinth_map::Make<detail::pid_key>;

namespace detail {
// `task_stats`: ((tid stat) ...) in increasing tid order; a repeated tid is refused.
struct task_stats_conv {
    static parenlib::Sexp::t sexp_of(const Pid_map::t<Stat::t>& m);
    static Pid_map::t<Stat::t> of_sexp(const parenlib::Sexp::t& s);
};
}  // namespace detail

struct t {
    plinth::Pid::t pid = 0;
    std::string cmdline;  // the arguments, each followed by a NUL byte
    std::optional<std::string> cwd;
    std::optional<std::string> environ;  // NUL-separated entries
    std::optional<std::string> exe;
    std::optional<std::string> root;
    std::optional<Limits::t> limits;
    Stat::t stat;
    Statm::t statm;
    Status::t status;
    Pid_map::t<Stat::t> task_stats = Pid_map::empty<Stat::t>();
    std::string top_command;
    std::optional<std::vector<Fd::t>> fds;
    int64_t oom_adj = 0;
    int64_t oom_score = 0;
};

constexpr auto describe(parenlib::tag<t>) {
    using parenlib::field;
    return parenlib::record<t>(
        "procfs.Process.t", field("pid", &t::pid).conv<plinth::Pid::conv>(),
        field("cmdline", &t::cmdline), field("cwd", &t::cwd), field("environ", &t::environ),
        field("exe", &t::exe), field("root", &t::root), field("limits", &t::limits),
        field("stat", &t::stat), field("statm", &t::statm), field("status", &t::status),
        field("task_stats", &t::task_stats).conv<detail::task_stats_conv>(),
        field("top_command", &t::top_command), field("fds", &t::fds), field("oom_adj", &t::oom_adj),
        field("oom_score", &t::oom_score));
}
using Fields = Procfs::Fields<t>;

parenlib::Sexp::t sexp_of_t(const t& p);
t t_of_sexp(const parenlib::Sexp::t& s, parenlib::tag<t> = {});

// Loads /proc/<pid>. A required file that cannot be read (cmdline, stat, the task listing,
// oom_score, oom_adj, status, statm) raises "Option.value_exn None", and nothing after it is
// read; the parsers' failures pass through. Limits, links, environ and the descriptor listing
// are absent when they cannot be read; a descriptor whose link is refused (EACCES, EINVAL,
// ENOENT) and a thread that ended before its stat was read, or whose stat shows it ended
// (pgrp -1), are left out.
t load_exn(plinth::Pid::t pid);

namespace detail {
// `load_exn` under another root than "/proc".
t load_exn(const std::string& root, plinth::Pid::t pid);
}  // namespace detail

}  // namespace plinth_extended::Procfs::Process

namespace plinth_extended::Procfs {
// The process of `pid`, as `Process::load_exn`.
Process::t with_pid_exn(plinth::Pid::t pid);
}  // namespace plinth_extended::Procfs
