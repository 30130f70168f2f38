/*
 * Forwards path, permission and directory calls to the job layer, each job under its system call's
 * name. Some functions do more: access turns a failure into a value, mkdir can build a whole chain
 * of directories, and mkstemp wraps the new descriptor in a record. The close-on-exec switches run
 * no job and act on the record's descriptor directly.
 */
#include "concurrency/unix/syscalls/unix_paths.hpp"

#include "base/plinth/lib/os/files/plinth_filename.hpp"
#include "base/plinth/lib/os/files/unix_time.hpp"
#include "concurrency/kernel/core/monitor.hpp"
#include "concurrency/unix/syscalls/unix_files.hpp"
#include "concurrency/unix/syscalls/unix_syscall_jobs.hpp"

namespace nimbic::Unix_syscalls {

namespace Unix = plinth::Plinth_unix;

namespace {
using Jobs::named;
using Jobs::named_unit;

Deferred::t<unit> mkdir_one(const std::string& path, int64_t perm) {
    return named_unit(
        "mkdir", [](const std::string& p, int64_t m) { Unix::mkdir(p, {.perm = m}); }, path, perm);
}

// The directories from the top of `path` down to it: a/b gives ./a and ./a/b.
std::vector<std::string> prefixes(const std::string& path) {
    std::vector<std::string> parts = plinth::Plinth_filename::parts(path);
    std::vector<std::string> out;
    // The first part is where the walk starts, so it is not listed by itself. With the parts ".",
    // "a" and "b" the loop adds ./a, then ./a/b; a single part gives an empty list, and mkdir with
    // p then completes without a call.
    std::string prefix = parts.front();
    for (size_t i = 1; i < parts.size(); ++i) {
        prefix += "/" + parts[i];
        out.push_back(prefix);
    }
    return out;
}

bool is_eexist(const std::exception_ptr& e) {
    try {
        // A failure caught by try_with may carry the monitor's wrapping. It is taken off first, as
        // a wrapped error would miss the Unix_error handler below and count as some other failure.
        std::rethrow_exception(Monitor::extract_exn(e));
    } catch (const Unix::Unix_error& u) {
        return u.error() == EEXIST;
    } catch (...) {
        return false;
    }
}
}  // namespace

Deferred::t<unit> unlink(const std::string& path) {
    return named_unit("unlink", Unix::unlink, path);
}

Deferred::t<unit> rename(const std::string& src, const std::string& dst) {
    return named_unit("rename", Unix::rename, src, dst);
}

Deferred::t<unit> link(const std::string& target, const std::string& link_name,
                       Unix::link_options o) {
    return named_unit("link", Unix::link, target, link_name, o);
}

Deferred::t<unit> chmod(const std::string& path, int64_t perm) {
    return named_unit("chmod", Unix::chmod, path, perm);
}

Deferred::t<unit> fchmod(const Fd::t& fd, int64_t perm) {
    return Jobs::on_fd_unit(fd, "fchmod", Unix::fchmod, perm);
}

Deferred::t<unit> chown(const std::string& path, int64_t uid, int64_t gid) {
    return named_unit("chown", Unix::chown, path, uid, gid);
}

Deferred::t<unit> fchown(const Fd::t& fd, int64_t uid, int64_t gid) {
    return Jobs::on_fd_unit(fd, "fchown", Unix::fchown, uid, gid);
}

Deferred::t<plinth::Result::t<unit, std::exception_ptr>>
access(const std::string& path, const std::vector<access_permission>& perms) {
    using answer = plinth::Result::t<unit, std::exception_ptr>;
    // Two sorts of result meet here. What Unix::access returns is passed on untouched; an
    // exception raised by the job is caught, stripped of the monitor's wrapping and returned as
    // Error.
    return Deferred::map(
        Monitor::try_with([path, perms] { return named("access", Unix::access, path, perms); }),
        [](const auto& r) -> answer {
            if (r.is_error()) {
                return plinth::Result::Error(Monitor::extract_exn(r.error_value()));
            }
            return r.ok_value();
        });
}

Deferred::t<unit> access_exn(const std::string& path, const std::vector<access_permission>& perms) {
    return named_unit("access", Unix::access_exn, path, perms);
}

void set_close_on_exec(const Fd::t& fd) {
    Fd::with_file_descr_exn(fd, [](Fd::File_descr d) {
        Unix::set_close_on_exec(d);
        return unit{};
    });
}

void clear_close_on_exec(const Fd::t& fd) {
    Fd::with_file_descr_exn(fd, [](Fd::File_descr d) {
        Unix::clear_close_on_exec(d);
        return unit{};
    });
}

Deferred::t<unit> mkdir(const std::string& path, mkdir_options o) {
    if (!o.p) {
        return mkdir_one(path, o.perm);
    }
    // One directory at a time; one that exists already is fine.
    return Deferred::List::fold(
        prefixes(path), unit{}, [perm = o.perm](unit, const std::string& dir) {
            // A parent has to exist before its child, hence the fold. Each level gets the same
            // perm, so one without owner write and search permission keeps an ordinary user from
            // making the next.
            return Deferred::map(Monitor::try_with([dir, perm] { return mkdir_one(dir, perm); }),
                                 [](const auto& r) {
                                     // EEXIST does not tell what the name is: with a plain file at
                                     // a, the step for a passes and the one for a/b fails with
                                     // ENOTDIR. Any other error ends the fold, and the directories
                                     // made so far stay.
                                     if (r.is_error() && !is_eexist(r.error_value())) {
                                         std::rethrow_exception(r.error_value());
                                     }
                                     return unit{};
                                 });
        });
}

Deferred::t<unit> rmdir(const std::string& path) {
    return named_unit("rmdir", Unix::rmdir, path);
}

Deferred::t<unit> chdir(const std::string& path) {
    return named_unit("chdir", Unix::chdir, path);
}

Deferred::t<unit> chroot(const std::string& path) {
    return named_unit("chroot", Unix::chroot, path);
}

Deferred::t<std::string> getcwd() {
    return named("getcwd", Unix::getcwd);
}

Deferred::t<dir_handle> opendir(const std::string& path) {
    return named(
        "opendir", [](const std::string& p) { return Unix::opendir(p); }, path);
}

// The handle holds the reading position, so wait for each answer before the next readdir,
// rewinddir or closedir on it; jobs in flight together could run in either order.
Deferred::t<std::string> readdir(const dir_handle& h) {
    return named("readdir", Unix::readdir, h);
}

Deferred::t<unit> rewinddir(const dir_handle& h) {
    return named_unit("rewinddir", Unix::rewinddir, h);
}

Deferred::t<unit> closedir(const dir_handle& h) {
    return named_unit("closedir", Unix::closedir, h);
}

Deferred::t<unit> symlink(const std::string& src, const std::string& dst) {
    return named_unit("symlink", Unix::symlink, src, dst);
}

Deferred::t<std::string> readlink(const std::string& path) {
    return named("readlink", Unix::readlink, path);
}

Deferred::t<std::string> mkdtemp(const std::string& prefix) {
    return named("mkdtemp", Unix::mkdtemp, prefix);
}

Deferred::t<std::pair<std::string, Fd::t>> mkstemp(const std::string& prefix) {
    // The record is named after the file actually made, not the prefix, as the full name is known
    // only after the call.
    return Deferred::map(named("mkstemp", Unix::mkstemp, prefix),
                         [](const std::pair<std::string, Fd::File_descr>& made) {
                             return std::pair(made.first, detail::file_fd(made.second, made.first));
                         });
}

Deferred::t<unit> utimes(const std::string& path, double access, double modification) {
    return named_unit("utimes", Unix::utimes, path, access, modification);
}

}  // namespace nimbic::Unix_syscalls
