#pragma once

// One process at a time holds a lock named by a path. The local lock is an exclusive flock
// and a lockf record lock on a descriptor kept open until the process exits; the Nfs lock is
// the existence of a hard link named after the path with ".nfs_lock" appended. Both write a
// line naming the holder into the file.

#include <optional>
#include <string>
#include <utility>

#include "base/plinth/lib/core/exn.hpp"

namespace plinth::Lock_file {

struct create_options {
    // The holder's line; the decimal process id when absent.
    std::optional<std::string> message = std::nullopt;
    bool close_on_exec = true;
    // Remove the file when the process exits.
    bool unlink_on_exit = false;
};
// True when the lock was taken, false when another holder has it. The file is made with
// mode 0o664 less the umask.
bool create(const std::string& path, create_options o = {});
// Failure "Lock_file.create_exn '<path>' was unable to acquire the lock".
void create_exn(const std::string& path, create_options o = {});
// Tries once a second until the lock is taken.
void blocking_create(const std::string& path, create_options o = {});
// Whether some holder has the lock; a missing file is unlocked. A probe from the holding
// process leaves its lock in place.
bool is_locked(const std::string& path);

namespace Nfs {
struct create_options {
    // The holder's line; "host:pid" when absent.
    std::optional<std::string> message = std::nullopt;
};
bool create(const std::string& path, create_options o = {});
// Failure "Lock_file.Nfs.lock_exn '<path>' was unable to acquire the lock".
void create_exn(const std::string& path, create_options o = {});
void blocking_create(const std::string& path, create_options o = {});
namespace detail {
// Removes the link; Failure "Lock_file.Nfs.unlock '<path>' failed: <exception>".
void unlock(const std::string& path);
}  // namespace detail
// f(), run holding the link lock, which is removed also when f raises.
template <typename F>
decltype(auto) critical_section(const std::string& path, F&& f, create_options o = {}) {
    create_exn(path, o);
    return Exn::protect(std::forward<F>(f), [&] { detail::unlock(path); });
}
// The (host, pid) of the file's "host:pid" line; none for other text.
std::optional<std::pair<std::string, int64_t>> get_hostname_and_pid(const std::string& path);
}  // namespace Nfs

}  // namespace plinth::Lock_file
