#pragma once

// Creating processes, sessions, and waiting for children.

#include <cstdint>
#include <optional>
#include <variant>

#include "base/plinth/lib/pid.hpp"
#include "base/plinth/lib/signal.hpp"

namespace plinth::Plinth_unix {

struct In_the_child {};
struct In_the_parent {
    Pid::t child;
};
using fork_result = std::variant<In_the_child, In_the_parent>;
// `Unix_error` "fork".
fork_result fork();

// A new session led by the calling process; `Unix_error` "setsid".
Pid::t setsid();

// How a child ended, or that it stopped. The trailing underscores keep the names apart from
// the C library's macros.
struct WEXITED_ {
    int64_t code;
};
struct WSIGNALED_ {
    Signal::t signal;
};
struct WSTOPPED_ {
    Signal::t signal;
};
using process_status = std::variant<WEXITED_, WSIGNALED_, WSTOPPED_>;

struct waitpid_options {
    // Return none at once when the child has not ended yet.
    bool nohang = false;
};
// Waits for the child (restarting after EINTR); `Unix_error` "waitpid".
std::optional<process_status> waitpid(Pid::t pid, waitpid_options o = {});

}  // namespace plinth::Plinth_unix
