#pragma once

// Starting, replacing and identifying processes. A failed exec raises `Unix_error` with the
// call's arguments ((prog P) (args (..)) (env (..))). A forked child that is to run another
// program does only async-signal-safe work before the exec, and ends with status 127 when the
// exec fails: it never returns into the parent's code.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "base/plinth/lib/os/process/pid.hpp"
#include "base/sexp/conv/exn_magic.hpp"

namespace plinth::Plinth_unix {

[[noreturn]] void execv(const std::string& prog, const std::vector<std::string>& args);
[[noreturn]] void execve(const std::string& prog, const std::vector<std::string>& args,
                         const std::vector<std::string>& env);
[[noreturn]] void execvp(const std::string& prog, const std::vector<std::string>& args);
// `execvp` with `env` as the process environment (so its PATH is searched); the environment
// is put back when the exec fails. The error names "execvp".
[[noreturn]] void execvpe(const std::string& prog, const std::vector<std::string>& args,
                          const std::vector<std::string>& env);

struct exec_options {
    bool use_path = true;
    std::optional<std::vector<std::string>> env = std::nullopt;
};
// execvp, execvpe, execv or execve, by `use_path` and the presence of `env`.
[[noreturn]] void exec(const std::string& prog, const std::vector<std::string>& args,
                       exec_options o = {});

struct In_the_child {
    bool operator==(const In_the_child&) const = default;
};
struct In_the_parent {
    Pid::t child;
    bool operator==(const In_the_parent&) const = default;
};
using fork_result = std::variant<In_the_child, In_the_parent>;
class Fork_returned_negative_result
    : public parenlib::Exn_magic::exn<Fork_returned_negative_result, int64_t> {
    using exn::exn;
};
// `Unix_error` "fork" with an empty argument when the system refuses.
fork_result fork();
// Forks a child that runs the program as `exec` chooses, and returns its pid. The child ends
// with status 127 when the program cannot be run.
Pid::t fork_exec(const std::string& prog, const std::vector<std::string>& args,
                 exec_options o = {});

// A new session led by the calling process; `Unix_error` "setsid".
Pid::t setsid();

// The parent's pid; nothing when the system reports none.
std::optional<Pid::t> getppid();
// Fails with "You don't have a parent process".
Pid::t getppid_exn();
// The new niceness; a result of -1 that the system does not mark as a failure is returned.
int64_t nice(int64_t increment);
// Ends the process at once: no at-exit handlers, no flush of buffered output.
[[noreturn]] void exit_immediately(int64_t status);
[[noreturn]] void abort();

namespace detail {
void register_process_exceptions();
}  // namespace detail

}  // namespace plinth::Plinth_unix
