#pragma once

// Record locks, whole-file advisory locks that never wait, and flushing to the storage device.

#include <cstdint>

#include "base/plinth/lib/os/io/file_descr.hpp"
#include "base/sexp/conv/forwarders.hpp"
#include "base/sexp/conv/variant.hpp"

namespace plinth::Plinth_unix {

// Constructors carry a trailing underscore where the platform defines their names as macros.
enum class lock_command { F_ULOCK_, F_LOCK_, F_TLOCK_, F_TEST_, F_RLOCK, F_TRLOCK };
constexpr auto describe(parenlib::tag<lock_command>) {
    return parenlib::enumeration<lock_command>("plinth_unix.lock_command", "F_ULOCK", "F_LOCK",
                                               "F_TLOCK", "F_TEST", "F_RLOCK", "F_TRLOCK");
}
PARENLIB_SEXP_CONVERTERS_OF(lock_command);
// The region is `len` bytes from the current position (0: to any future end), or the -len
// bytes before it.
void lockf(File_descr::t fd, lock_command mode, int64_t len);

namespace Flock_op {
enum class t { shared, exclusive, release };
inline constexpr t shared = t::shared;
inline constexpr t exclusive = t::exclusive;
inline constexpr t release = t::release;
}  // namespace Flock_op
// True when done, false when another holder's lock conflicts; never waits.
bool flock(File_descr::t fd, Flock_op::t op);

// An exclusive record lock of the whole file owned by this open file description: closing
// another descriptor of the file, even in the same process, leaves it in place, and it
// conflicts with the record locks of `lockf`. True when taken, false when another holder's
// lock conflicts; never waits.
bool ofd_lock(File_descr::t fd);

void fsync(File_descr::t fd);
void fdatasync(File_descr::t fd);
void sync();

}  // namespace plinth::Plinth_unix
