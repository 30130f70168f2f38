#pragma once

// The end of the process, run by one thread. The first thread that ends the process runs the
// exit path (the C library's exit: exit functions, static destructors, output flushed); any
// other thread that tries while it is under way waits, and the process ends under it. The
// main thread's own exit, a return from `main` included, claims the end before its first exit
// function runs, so a thread that fails meanwhile waits too.

namespace plinth::Process_exit {

// Claims the end of the process for the calling thread and returns; when another thread holds
// it, waits for ever. The holder may call again. A thread calls it before the report that
// precedes its exit, so that no report runs beside another thread's exit path.
void begin();
// `begin`, then flushes standard output and standard error and ends the process with `status`
// through the C library's exit.
[[noreturn]] void exit(int status);

namespace detail {
// Makes the calling thread's exit claim the end first; the library's `init` calls it once, on
// the main thread.
void mark_main_thread();
}  // namespace detail

}  // namespace plinth::Process_exit
