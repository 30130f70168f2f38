#pragma once

// Starting a program in a child process: its standard descriptors, the search for the file to
// execute, its environment, working directory and user and group ids. Whatever fails in the
// child before the exec reaches the caller as the system error with the child's errno, and
// that child has been reaped; after a successful start the caller owns the pid and reaps it.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/plinth/lib/os/io/file_descr.hpp"
#include "base/plinth/lib/os/process/pid.hpp"
#include "base/plinth/lib/os/process/unix_create_process.hpp"

namespace plinth_extended::Extended_unix {

// The environment of a child, checked variable by variable.
namespace Env {
// Names to values, in byte-wise name order.
using t = std::map<std::string, std::string>;
// The process's environment; Failure "extended_unix.Env.get %S is not in the form of
// key=value" for an entry without "=". A later entry of a name wins.
t get();
// `env` with `name` bound to `value`. Failure for a name holding "=" or a NUL byte, or a value
// holding a NUL byte (checked in that order).
t add(t env, const std::string& name, const std::string& value);
// "NAME=value" for each variable, in name order.
std::vector<std::string> to_string_array(const t& env);
}  // namespace Env

struct fork_exec_options {
    plinth::Plinth_unix::File_descr::t stdin_ = plinth::Plinth_unix::File_descr::of_int(0);
    plinth::Plinth_unix::File_descr::t stdout_ = plinth::Plinth_unix::File_descr::of_int(1);
    plinth::Plinth_unix::File_descr::t stderr_ = plinth::Plinth_unix::File_descr::of_int(2);
    // Search the program with `Shell_base::path_lookup`; otherwise exec `prog` as given.
    bool path_lookup = true;
    // Extend: this process's variables with the pairs laid over them; Replace: the pairs
    // alone; a later pair of a name wins. None: the child inherits the environment.
    std::optional<plinth::Plinth_unix::env> env = std::nullopt;
    std::optional<std::string> working_dir = std::nullopt;
    // Only for a caller whose real user id is 0; EPERM otherwise. With a user id the child
    // keeps no supplementary group but the requested group.
    std::optional<int64_t> setuid = std::nullopt;
    std::optional<int64_t> setgid = std::nullopt;
};
// Starts `prog` with the argument vector `prog`, `args`... (the name as given, even when the
// search found a longer path) and returns the child's pid. Failure "fork_exec: Process not
// found PROG", before any fork, when the search finds no executable file.
plinth::Pid::t fork_exec(const std::string& prog, const std::vector<std::string>& args,
                         fork_exec_options o = {});

// The spawn routine under `fork_exec`: executes `path` with `argv` (argv[0] included) and
// `env` ("NAME=value" entries; none inherits). Everything the child uses is made before the
// fork; the child calls only async-signal-safe functions and ends with the exec or with
// `_exit(254)` after writing its errno to a close-on-exec pipe. Raises `Unix_error` with the
// call "extended_ml_spawn::pipe", "extended_ml_spawn: fork failed" or, with the child's errno,
// "extended_ml_spawn::forked_side"; an id that `uid_t` or `gid_t` cannot hold raises EINVAL
// "setuid" or "setgid" before anything starts.
plinth::Pid::t extended_ml_spawn(plinth::Plinth_unix::File_descr::t stdin_,
                                 plinth::Plinth_unix::File_descr::t stdout_,
                                 plinth::Plinth_unix::File_descr::t stderr_,
                                 const std::optional<std::string>& working_dir,
                                 std::optional<int64_t> setuid, std::optional<int64_t> setgid,
                                 const std::optional<std::vector<std::string>>& env,
                                 const std::string& path, const std::vector<std::string>& argv);

}  // namespace plinth_extended::Extended_unix
