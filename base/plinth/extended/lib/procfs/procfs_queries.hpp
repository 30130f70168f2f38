#pragma once

// Queries over the processes of the machine: every call lists /proc and loads every process
// afresh, then selects on the loaded records.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "base/plinth/extended/lib/procfs/procfs_process.hpp"
#include "base/plinth/lib/core/result.hpp"
#include "base/plinth/lib/os/io/unix_error.hpp"
#include "base/plinth/lib/os/process/pid.hpp"
#include "base/plinth/lib/os/process/signal.hpp"

namespace plinth_extended::Procfs {

using predicate = std::function<bool(const Process::t&)>;
using signal_result = plinth::Result::t<std::monostate, plinth::Plinth_unix::error>;

// Every process that could be loaded, in the order of the listing of /proc; entries that are
// no pid, and processes that end or cannot be read while they are loaded, are left out.
// Sys_error when /proc cannot be listed.
std::vector<Process::t> get_all_procs();
// The process, or nothing when it cannot be loaded.
std::optional<Process::t> with_pid(plinth::Pid::t pid);
// The processes whose real user id is `uid`.
std::vector<Process::t> with_uid(int64_t uid);
// The processes of the user; Passwd::Getbyname for an unknown name, before /proc is read.
std::vector<Process::t> with_username_exn(const std::string& name);
std::optional<std::vector<Process::t>> with_username(const std::string& name);
// The processes that satisfy `p`, applied once to each loaded record in listing order.
std::vector<Process::t> pgrep(const predicate& p);
// Signals the processes that satisfy `p` (all loaded first), through a descriptor of the pid
// opened at signalling time, and only while that pid's stat still shows the loaded start time:
// a pid that another process took over is never signalled. One pair per matched process, the
// last matched first: Ok when sent or when the process has ended, Error with the system's code
// otherwise. Any other failure raises Exn.Reraised "Procfs.pkill caught exception trying to
// signal process <pid>".
std::vector<std::pair<plinth::Pid::t, signal_result>> pkill(plinth::Signal::t signal,
                                                            const predicate& p);

namespace detail {
// The same queries under another root than "/proc".
std::vector<Process::t> get_all_procs(const std::string& root);
std::vector<std::pair<plinth::Pid::t, signal_result>>
pkill(const std::string& root, plinth::Signal::t signal, const predicate& p);
}  // namespace detail

}  // namespace plinth_extended::Procfs
