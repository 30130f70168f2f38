#pragma once

// The base library's lock files without blocking the scheduler: every try runs on a helper
// thread. An exception of a try goes to the monitor current at the call, and the result is
// then never determined.

#include <string>

#include "base/plinth/lib/system/lock_file.hpp"
#include "concurrency/kernel/core/deferred.hpp"

namespace nimbic::Lock_file {

using plinth::unit;
using plinth::Lock_file::create_options;

// Whether the lock was taken.
Deferred::t<bool> create(const std::string& path, create_options o = {});
// Fails with the error "Lock_file.create" and the path when another holder has the lock.
Deferred::t<unit> create_exn(const std::string& path, create_options o = {});
// Tries at once, then a second after each refusal, until the lock is taken. Only the tries
// occupy helper threads, so any number of waiters leave the pool to other work.
Deferred::t<unit> waiting_create(const std::string& path, create_options o = {});
Deferred::t<bool> is_locked(const std::string& path);

}  // namespace nimbic::Lock_file
