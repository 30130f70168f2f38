#pragma once

// Names in the file system under the scheduler: removing, renaming and linking them, their
// permissions and owners, access tests, directories (created with their parents on request),
// the working and root directories, directory reading, symbolic links, temporary directories
// and file times. Each call runs on a helper thread under the call's name.

#include <cstdint>
#include <exception>
#include <string>
#include <utility>
#include <vector>

#include "base/plinth/lib/core/result.hpp"
#include "base/plinth/lib/os/files/unix_directories.hpp"
#include "base/plinth/lib/os/files/unix_names.hpp"
#include "concurrency/kernel/core/deferred.hpp"
#include "concurrency/unix/scheduler/fd.hpp"

namespace nimbic::Unix_syscalls {

using plinth::unit;
using access_permission = plinth::Plinth_unix::access_test;
using dir_handle = plinth::Plinth_unix::dir_handle;

Deferred::t<unit> unlink(const std::string& path);
Deferred::t<unit> rename(const std::string& src, const std::string& dst);
Deferred::t<unit> link(const std::string& target, const std::string& link_name,
                       plinth::Plinth_unix::link_options o = {});
Deferred::t<unit> chmod(const std::string& path, int64_t perm);
Deferred::t<unit> fchmod(const Fd::t& fd, int64_t perm);
Deferred::t<unit> chown(const std::string& path, int64_t uid, int64_t gid);
Deferred::t<unit> fchown(const Fd::t& fd, int64_t uid, int64_t gid);
// Ok when every permission is granted, else Error with what the test raised; never fails.
Deferred::t<plinth::Result::t<unit, std::exception_ptr>>
access(const std::string& path, const std::vector<access_permission>& perms);
Deferred::t<unit> access_exn(const std::string& path, const std::vector<access_permission>& perms);

// At once on the calling thread; a record no longer open fails with "already closed".
void set_close_on_exec(const Fd::t& fd);
void clear_close_on_exec(const Fd::t& fd);

struct mkdir_options {
    // Create the missing directories above the path too, one after the other.
    bool p = false;
    int64_t perm = 0777;
};
Deferred::t<unit> mkdir(const std::string& path, mkdir_options o = {});
Deferred::t<unit> rmdir(const std::string& path);
Deferred::t<unit> chdir(const std::string& path);
Deferred::t<unit> chroot(const std::string& path);
Deferred::t<std::string> getcwd();

Deferred::t<dir_handle> opendir(const std::string& path);
// End_of_file after the last entry.
Deferred::t<std::string> readdir(const dir_handle& h);
Deferred::t<unit> rewinddir(const dir_handle& h);
Deferred::t<unit> closedir(const dir_handle& h);

// `dst` becomes a symbolic link holding `src`.
Deferred::t<unit> symlink(const std::string& src, const std::string& dst);
Deferred::t<std::string> readlink(const std::string& path);
// A new directory named the prefix and six characters.
Deferred::t<std::string> mkdtemp(const std::string& prefix);
// A new file named the prefix and six characters, open for reading and writing, and its record.
Deferred::t<std::pair<std::string, Fd::t>> mkstemp(const std::string& prefix);
// Times in seconds since the epoch.
Deferred::t<unit> utimes(const std::string& path, double access, double modification);

}  // namespace nimbic::Unix_syscalls
