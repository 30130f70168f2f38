#pragma once

// The system calls of the operating-system layer for code that runs under the scheduler: calls
// that may block run on helper threads and answer with deferred values; calls that cannot
// block run at once. Failures are the layer's `Unix_error`, raised in the caller's monitor.

#include "base/plinth/lib/os/files/plinth_sys.hpp"
#include "base/plinth/lib/os/files/unix_time.hpp"
#include "base/plinth/lib/os/process/unix_environment.hpp"
#include "concurrency/unix/syscalls/socket.hpp"
#include "concurrency/unix/syscalls/unix_error_names.hpp"
#include "concurrency/unix/syscalls/unix_file_tests.hpp"
#include "concurrency/unix/syscalls/unix_files.hpp"
#include "concurrency/unix/syscalls/unix_hosts.hpp"
#include "concurrency/unix/syscalls/unix_paths.hpp"
#include "concurrency/unix/syscalls/unix_processes.hpp"
#include "concurrency/unix/syscalls/unix_stat.hpp"
#include "concurrency/unix/syscalls/unix_terminal.hpp"
#include "concurrency/unix/syscalls/unix_users.hpp"

namespace nimbic::Unix_syscalls {

// Quick local calls, passed through.
using plinth::Plinth_sys::getenv;
using plinth::Plinth_sys::getenv_exn;
using plinth::Plinth_unix::environment;
using plinth::Plinth_unix::gettimeofday;
using plinth::Plinth_unix::gmtime;
using plinth::Plinth_unix::localtime;
using plinth::Plinth_unix::mktime;
using plinth::Plinth_unix::putenv;
using plinth::Plinth_unix::time;
using plinth::Plinth_unix::times;

}  // namespace nimbic::Unix_syscalls
