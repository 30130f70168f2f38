#pragma once

// Threads whose function must not fail: an exception escaping it ends the whole process rather
// than only the thread.

#include <functional>

#include "base/plinth/lib/system/plinth_thread.hpp"

namespace plinth_extended::Extended_thread {

// Starts a thread running `f`. When `f` raises, the thread writes on standard error
// "In thread <id>\n", the exception's backtrace when backtraces are recorded, and the
// exception's text and a newline; then the process exits with status 1 through the base
// library's exit path (standard output and error flushed, exit functions run). The process
// ends once: when another thread is ending it already, the report goes to that end
// (`Process_exit::fail_or_return`) and this thread ends, so that a join on it returns.
plinth::Plinth_thread::t safe_create(std::function<void()> f);

}  // namespace plinth_extended::Extended_thread
