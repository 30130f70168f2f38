#pragma once

// Small process-level utilities: a cap on the address space (also as the "-ram_limit" flag),
// running a function with the usual signals blocked, exit functions run on the terminating
// signals, and the chain of parent process ids.

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "base/plinth/lib/core/exn.hpp"
#include "base/plinth/lib/os/process/pid.hpp"
#include "base/plinth/lib/os/process/signal.hpp"
#include "base/plinth/lib/system/plinth_arg.hpp"

namespace plinth_extended::Unix_utils {

struct Unlimited {
    bool operator==(const Unlimited&) const = default;
};
struct Absolute {
    int64_t bytes;
    bool operator==(const Absolute&) const = default;
};
// A fraction in (0, 1] of the physical memory.
struct Relative {
    double fraction;
    bool operator==(const Relative&) const = default;
};
using ram_usage_limit = std::variant<Unlimited, Absolute, Relative>;

// Bytes of physical memory.
int64_t physical_ram();
// Soft limit of the address space at `bytes`, hard limit unlimited.
void set_ram_limit(int64_t bytes);
// An integer above 0 is a number of bytes, 0 or below no limit; otherwise a float in [0, 1]
// (0 no limit). A float out of range raises `Plinth_arg::Bad`; a text that is no number
// raises the float parser's `Invalid_argument`.
ram_usage_limit string_to_ram_usage_limit(const std::string& text);
void apply_ram_usage_limit(const ram_usage_limit& limit);
// The "-ram_limit" entry of the argument parser.
const plinth::Plinth_arg::entry& ram_limit_spec();

// The signals `wrap_block_signals` blocks.
const std::vector<plinth::Signal::t>& blocked_signals();
// Runs `f` with the calling thread's mask set to `blocked_signals`, then restores the previous
// mask, also when `f` raises.
template <typename F>
auto wrap_block_signals(F&& f) -> std::invoke_result_t<F> {
    using plinth::Signal::sigprocmask;
    using plinth::Signal::sigprocmask_command;
    std::vector<plinth::Signal::t> previous =
        sigprocmask(sigprocmask_command::Set, blocked_signals());
    return plinth::Exn::protect(std::forward<F>(f),
                                [&] { sigprocmask(sigprocmask_command::Set, previous); });
}

// Makes SIGHUP, SIGQUIT and SIGTERM run the exit functions (`At_exit`), then end the process
// by the same signal, sent to the process that received it (in a child of `fork`, the child).
// The work runs on the base library's signal-delivery thread, never inside the system's
// handler.
void ensure_at_exit();

// The parent of `pid`, read from its status file.
plinth::Pid::t getppid_exn(plinth::Pid::t pid);
// The ancestors of `pid`, nearest first, ending with process 1; none when a step fails.
std::optional<std::vector<plinth::Pid::t>> get_ppids(plinth::Pid::t pid);

namespace detail {
// As above, reading `proc_root`/PID/status.
plinth::Pid::t getppid_exn(const std::string& proc_root, plinth::Pid::t pid);
std::optional<std::vector<plinth::Pid::t>> get_ppids(const std::string& proc_root,
                                                     plinth::Pid::t pid);
}  // namespace detail

}  // namespace plinth_extended::Unix_utils
