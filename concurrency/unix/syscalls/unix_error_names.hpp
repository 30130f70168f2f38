#pragma once

// The names of system errors as the scheduler's system calls report them, and the values the
// system-call wrappers pass through: the failure raised by every failed call, the process
// statuses, and the processor count, found on a helper thread.

#include <cstdint>
#include <functional>

#include "base/plinth/lib/core/or_error.hpp"
#include "base/plinth/lib/os/io/unix_error.hpp"
#include "base/plinth/lib/os/process/unix_exit_status.hpp"
#include "concurrency/kernel/core/deferred.hpp"

namespace nimbic::Unix_syscalls {

// The layer's own code type, so codes raised below compare equal to these.
using error = plinth::Plinth_unix::error;
using Unix_error = plinth::Plinth_unix::Unix_error;
namespace Exit = plinth::Plinth_unix::Exit;
namespace Exit_or_signal = plinth::Plinth_unix::Exit_or_signal;
namespace Exit_or_signal_or_stop = plinth::Plinth_unix::Exit_or_signal_or_stop;

// The atom of the name ("ENOENT"), or (EUNKNOWNERR n).
parenlib::Sexp::t sexp_of_error(error e);
// Names as written or with a lower-case first letter; failures located at
// "unix_syscalls.error".
error error_of_sexp(const parenlib::Sexp::t& s);

// The number of processors, counted on a helper thread; the system's refusal when it has no
// count to offer.
const plinth::Or_error::t<std::function<Deferred::t<int64_t>()>>& cores();

}  // namespace nimbic::Unix_syscalls
