#pragma once

// A terminal's attributes, read and set on a helper thread while its record is kept open.

#include "base/plinth/lib/os/process/unix_terminal_io.hpp"
#include "concurrency/kernel/core/deferred.hpp"
#include "concurrency/unix/scheduler/fd.hpp"

namespace nimbic::Unix_syscalls::Terminal_io {

using t = plinth::Plinth_unix::Terminal_io::t;
using plinth::Plinth_unix::Terminal_io::setattr_when;
using plinth::Plinth_unix::Terminal_io::sexp_of_setattr_when;
using plinth::Plinth_unix::Terminal_io::sexp_of_t;

// A fresh record of the terminal's attributes; ENOTTY for a descriptor that is no terminal.
Deferred::t<t> tcgetattr(const Fd::t& fd);
// Applied over the current settings, so bits without a field keep their values; an unknown
// speed, size or stop-bit count fails with EINVAL and sets nothing.
Deferred::t<plinth::unit> tcsetattr(const t& attrs, const Fd::t& fd, setattr_when mode);

}  // namespace nimbic::Unix_syscalls::Terminal_io
