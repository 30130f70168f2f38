#pragma once

// A long-running program (a daemon) as a command group with the subcommands "start", "stop",
// "restart" and "status". A lock file names the running instance: the daemon holds an
// exclusive lock on it for its whole life, and the file holds its process id in decimal and a
// newline. The other subcommands find the daemon through that file and signals.
//
// "stop" and "restart" signal only the process that the kernel reports as holding the lock: a
// process id in the file that is not the holder's is "not running", and nobody is signalled.

#include <functional>
#include <optional>
#include <string>
#include <variant>

#include "base/plinth/lib/command/command.hpp"
#include "base/plinth/lib/os/process/pid.hpp"
#include "base/plinth/lib/os/process/signal.hpp"
#include "base/plinth/lib/system/daemon.hpp"

namespace plinth_extended::Service_command {

struct config {
    std::string lock_file;
    // Used in every message.
    std::string name;
    plinth::Daemon::redirection redirect_stderr = plinth::Daemon::Dev_null{};
    plinth::Daemon::redirection redirect_stdout = plinth::Daemon::Dev_null{};
};

struct service {
    std::function<plinth::Command::Spec::t<config>()> config_spec;
    // Used by "start" and "restart": true keeps the daemon in the foreground.
    plinth::Command::Spec::t<bool> start_spec;
    std::function<void(const config&)> main;
};

struct Not_running {};
struct Running_with_pid {
    plinth::Pid::t pid;
};
using lock_check = std::variant<Not_running, Running_with_pid>;

enum class stop_result { Died, Did_not_die, Was_not_running };

// The subcommands "start", "stop", "restart" and "status", in that order.
plinth::Command::t group(const service& s, const std::string& summary);
plinth::Command::t start_command(const service& s);
plinth::Command::t stop_command(const service& s);
plinth::Command::t restart_command(const service& s);
plinth::Command::t status_command(const service& s);

// Detaches unless `foreground`, takes the lock (else "lock file already held for NAME.
// refusing to start." on standard error and exit status 1), releases the waiting first
// process, registers the removal of the lock file at exit ("removing lockfile" on standard
// output) and runs `main`.
void start_daemon(const config& c, const std::function<void(const config&)>& main, bool foreground);
// Sends `signal` to the lock's holder and waits up to 10 seconds, polling every 0.2 s, for it
// to die; "NAME was not running" or "failed to observe NAME die after 10s" on standard error.
stop_result stop(plinth::Signal::t signal, const config& c);
// Not_running when nobody holds the lock; otherwise the process id read from the file
// (Of_sexp_error when the file holds none).
lock_check check_lock_file(const config& c);
// Whether a process answers the existence test (signal 0).
bool still_alive(plinth::Pid::t pid);
// The process the kernel reports as holding the whole-file lock on `path`, if any.
std::optional<plinth::Pid::t> lock_holder(const std::string& path);
// Prints "NAME is not running", "NAME is running with pid PID", or "NAME is not running, even
// though we saw pid PID in its lockfile" on standard output.
void status(const config& c);

}  // namespace plinth_extended::Service_command
