#pragma once

// The end of the process, run by one thread. The first thread that ends the process runs the
// exit path (the C library's exit: exit functions, static destructors, output flushed); any
// other thread that tries while it is under way waits, and the process ends under it. The
// main thread's own exit, a return from `main` included, claims the end before its first exit
// function runs, so a thread that fails meanwhile finds the end taken.
//
// A failure that finds the end taken is not lost: its report is written with plain writes
// once the exit functions and static destructors are done, after the end's own output. When
// that end would report success, the process ends with status 1 instead; any other status
// stays.

#include <functional>
#include <string>

namespace plinth::Process_exit {

// Claims the end of the process for the calling thread and returns; when another thread holds
// it, waits for ever. The holder may call again.
void begin();
// `begin`, then flushes standard output and standard error and ends the process with `status`
// through the C library's exit.
[[noreturn]] void exit(int status);

// Ends the process with status 1 for a failure reported by `render`'s text, which is made
// first; `render` must not raise, and the end waits while it runs. When the end is free (or
// already the caller's), the caller takes it, writes the text on standard error and `exit`s
// with 1. When another thread holds it, the text goes to that end as above and the caller
// waits for ever.
[[noreturn]] void fail(const std::function<std::string()>& render);
// As `fail`, but when another thread holds the end this returns once the text is handed over,
// so that the calling thread may end and a join on it return.
void fail_or_return(const std::function<std::string()>& render);

namespace detail {
// Makes the calling thread's exit claim the end first, and hooks on the C library's exit the
// step that settles a late failure; the library's `init` calls it once, on the main thread.
void install();
}  // namespace detail

}  // namespace plinth::Process_exit
