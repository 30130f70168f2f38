#pragma once

// The end of the process after an error that no monitor handled. Subsystems that hold the
// terminal or buffered output register what must happen first, so the error is seen and
// nothing already written is lost.

#include <functional>

#include "base/plinth/lib/core/error.hpp"

namespace nimbic::Uncaught_error {

// Runs `action` before the error is printed, after the actions registered earlier. An action
// that raises does not keep the others from running. Actions run on the thread that ran the
// main loop, which has stopped and may still hold the scheduler lock: they must not wait on
// the scheduler.
void at_report(std::function<void()> action);
// Runs the registered actions, writes the error's human-readable form and a newline on standard
// error, and exits with status 1; when another thread is already ending the process, waits for
// that end instead, before any action runs.
[[noreturn]] void report_and_exit(const plinth::Error::t& error);

}  // namespace nimbic::Uncaught_error
