#pragma once

// The library's exit functions: run at normal process exit (hooked on the C library's exit,
// which `Plinth_sys::exit` and a return from `main` both reach) or on request, most recently
// registered first, each once, then the standard channels are flushed.

#include <functional>

namespace plinth_extended::At_exit {

void add(std::function<void()> f);
// Runs the registered functions the first time it is called in the process; later calls,
// also those made by other threads while the first runs, return at once. A call from a
// running function, or an exit that one of them begins, goes on with the functions left,
// so each runs once even when one ends the process. A function that raises is reported on
// standard error and the others still run.
void run();

namespace detail {
// Hooks `run` on the process's normal exit; called once by the library's initialisation.
void install();
}  // namespace detail

}  // namespace plinth_extended::At_exit
