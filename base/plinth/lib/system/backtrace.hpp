#pragma once

// The calling thread's stack as text, one line per frame from the innermost outwards (see
// base/sexp/core/stack_capture.hpp for the line shapes), with "file:line, chars c--c" for the call
// of each frame whose code has line tables, and its S-expression form.

#include <string>

#include "base/plinth/lib/core/or_error.hpp"
#include "base/sexp/core/sexp.hpp"

namespace plinth::Backtrace {

using t = std::string;

// The capture, available on this platform.
Or_error::t<t (*)()> get();
inline const std::string& to_string(const t& b) {
    return b;
}
// The lines' texts after their "sp ... ip ...: " prefix, the first two left out.
parenlib::Sexp::t sexp_of_t(const t& b);

// The caller's stack text.
t backtrace_get();
// Appends the caller's stack text to `out`.
void backtrace_dump(std::string& out);
// Writes the caller's stack text on standard error and flushes it.
void backtrace_dump_stderr();

}  // namespace plinth::Backtrace
