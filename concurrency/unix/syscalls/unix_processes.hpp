#pragma once

// Processes under the scheduler: shell commands and program starts run on helper threads;
// waits for children never block: a non-blocking wait is tried at once and again on every
// child-status signal, so no thread is held while a child runs.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/plinth/lib/os/process/pid.hpp"
#include "base/plinth/lib/os/process/unix_process.hpp"
#include "base/plinth/lib/os/process/unix_wait.hpp"
#include "base/plinth/lib/time/span.hpp"
#include "concurrency/kernel/core/deferred.hpp"
#include "concurrency/unix/syscalls/unix_error_names.hpp"

namespace nimbic::Unix_syscalls {

namespace Pid = plinth::Pid;
using plinth::unit;
using plinth::Plinth_unix::getpid;
using plinth::Plinth_unix::getppid;
using plinth::Plinth_unix::getppid_exn;
using plinth::Plinth_unix::nice;
using plinth::Plinth_unix::sexp_of_wait_on;
using plinth::Plinth_unix::wait_nohang;
using plinth::Plinth_unix::wait_nohang_untraced;
using plinth::Plinth_unix::wait_on;
using plinth::Plinth_unix::wait_on_of_sexp;
namespace Wait_on = plinth::Plinth_unix::Wait_on;

// Runs the command through the shell and gives how it ended.
Deferred::t<Exit_or_signal::t> system(const std::string& command);
// Fails with "system failed" and (<command> <status>) unless the command exited with 0.
Deferred::t<unit> system_exn(const std::string& command);

struct became_child_of_init_options {
    plinth::Span::t poll_delay = 1.0;
};
// Determined once the parent has ended and init has adopted this process.
Deferred::t<unit> this_process_became_child_of_init(became_child_of_init_options o = {});

// Starts the program in a new child; its pid.
Deferred::t<Pid::t> fork_exec(const std::string& prog, const std::vector<std::string>& args,
                              plinth::Plinth_unix::exec_options o = {});

// The first matching child to end (or, untraced, also to stop). A wait that matches no child
// fails with ECHILD.
Deferred::t<std::pair<Pid::t, Exit_or_signal::t>> wait(const wait_on& on);
Deferred::t<std::pair<Pid::t, Exit_or_signal_or_stop::t>> wait_untraced(const wait_on& on);
Deferred::t<Exit_or_signal::t> waitpid(Pid::t pid);
// Fails with "child process didn't exit with status zero" and ((Child_pid <pid>) <status>).
Deferred::t<unit> waitpid_exn(Pid::t pid);

}  // namespace nimbic::Unix_syscalls
