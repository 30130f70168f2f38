#pragma once

// An exec made ready before a fork: the program's candidate paths (searched along PATH as the
// C library does), the argument vector and the environment as C arrays. Running it only calls
// execve, so a child forked from a threaded process may run it.

#include <string>
#include <vector>

#include "base/plinth/lib/os/process/exec_child.hpp"

namespace plinth::Plinth_unix::Prepared_exec {

class t {
public:
    // `env` null: the process environment at the time of the exec, and its PATH for the search.
    t(const std::string& prog, const std::vector<std::string>& argv,
      const std::vector<std::string>* env, bool use_path);
    // The arrays point into the object itself.
    t(const t&) = delete;
    t& operator=(const t&) = delete;
    // Returns only when no candidate could be run, with errno set as the C library's search
    // leaves it: EACCES when some candidate was refused so, else the last failure. With a
    // search, a candidate that is no binary is run by the shell.
    void run() const noexcept;
    // The error an exec would fail with before any candidate is tried, or 0: a program name
    // holding a NUL names no file (ENOENT), an argument or environment entry holding one would
    // reach the program cut short (EINVAL). `run` then only sets errno to it.
    int refusal() const noexcept { return refusal_; }

private:
    std::vector<std::string> argv_;
    std::vector<char*> argv_ptrs_;
    std::vector<std::string> env_;
    std::vector<char*> env_ptrs_;
    std::vector<std::string> candidates_;
    int refusal_ = 0;
    // For a search: "/bin/sh", the candidate (put in when it is run) and the arguments after
    // the first, run when the system refuses a candidate as no binary (ENOEXEC).
    mutable std::vector<char*> shell_argv_ptrs_;
    // A child forked meanwhile only execs.
    Exec_child::scope only_execs_;
};

enum class redirect_failure { None, Dup, Dup2 };
// In a forked child: puts `from[i]` onto descriptor i, for each `from[i]` other than -1. Copies
// above 2 are made first, so no move clobbers another end. Only async-signal-safe calls.
redirect_failure redirect_standard(const int (&from)[3]) noexcept;

}  // namespace plinth::Plinth_unix::Prepared_exec
