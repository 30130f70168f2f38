#pragma once

// Stopping the process with SIGSTOP so that a debugger can attach while its state is intact:
// on a fatal signal, at exit, on request, or when a watchdog (the canary) finds its own checks
// running late.

#include "base/plinth/lib/time/span.hpp"

namespace plinth_extended::Low_level_debug {

// Replace whatever the signal did with a handler that prints "stopping process PID after
// signal N (DESCRIPTION)" on standard error and stops the process; it goes on when continued.
void stop_upon_sigbus();
void stop_upon_sigsegv();
void stop_upon_sigpipe();
// Adds an exit function that prints "stopping process PID at exit" and stops the process.
void stop_upon_exit();
// Prints "stopping process PID now", stops the process, and once continued never returns.
[[noreturn]] void stop_me_now();
// Starts the canary, once per process (Failure "canary thread already started, one allowed per
// process" after the first call, also a refused one): a thread that refreshes a time stamp
// every `check_interval` and a watchdog that stops the process when the stamp is older than
// `max_wait`. Without a global runtime lock the gap measures only how late the refreshing
// thread runs (a stopped or starved process). Invalid_argument for an interval of 1 s or more
// ("check_interval must be < 1s") or below a microsecond ("check_interval must be >= 1us").
void start_canary_thread(plinth::Span::t max_wait, plinth::Span::t check_interval);

}  // namespace plinth_extended::Low_level_debug
