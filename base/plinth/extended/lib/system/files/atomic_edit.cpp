/*
 * Lets a step edit a copy of a file and installs the copy only if the file is still the version
 * seen at the start. That version is taken before the copying, so a change during the copy or the
 * edit is noticed. The lock is held only for the last comparison and the replacement, not during
 * the edit.
 */
#include "base/plinth/extended/lib/system/files/atomic_edit.hpp"

#include <tuple>

#include <sys/stat.h>
#include <unistd.h>

#include "base/plinth/extended/lib/core/file_replace.hpp"
#include "base/plinth/extended/lib/system/files/shell_file_commands.hpp"
#include "base/plinth/lib/core/exn.hpp"
#include "base/plinth/lib/os/files/plinth_filename.hpp"
#include "base/plinth/lib/os/files/unix_names.hpp"
#include "base/plinth/lib/os/io/system_value.hpp"
#include "base/plinth/lib/os/io/unix_descriptors.hpp"
#include "base/plinth/lib/os/io/unix_error.hpp"
#include "base/sexp/core/format.hpp"

namespace plinth_extended::Atomic_edit {

namespace {

namespace Unix = plinth::Plinth_unix;

// What tells one version of a file from the next: a time-stamp alone misses changes within
// one of its steps.
struct version {
    ino_t ino = 0;
    off_t size = 0;
    timespec mtime{};
    timespec ctime{};
    mode_t perm = 0;

    // `perm` is left out: it only serves to create the copy, and a change of mode shows in `ctime`
    // anyway.
    bool same_as(const version& v) const {
        return std::tie(ino, size, mtime.tv_sec, mtime.tv_nsec, ctime.tv_sec, ctime.tv_nsec) ==
               std::tie(v.ino, v.size, v.mtime.tv_sec, v.mtime.tv_nsec, v.ctime.tv_sec,
                        v.ctime.tv_nsec);
    }
};

version version_of(const std::string& path) {
    struct stat st {};
    if (::stat(Unix::System_value::path(path, "stat"), &st) == -1) {
        Unix::raise_errno("stat", path);
    }
    // The mask drops the file type bits from the mode.
    return {st.st_ino, st.st_size, st.st_mtim, st.st_ctim, st.st_mode & 07777};
}

}  // namespace

outcome atomic_edit(const std::function<verdict(const std::string& copy)>& edit,
                    const std::string& path) {
    const version before = version_of(path);
    const auto [dir, base] = plinth::Plinth_filename::split(path);
    const std::string copy = plinth::Plinth_filename::temp_file(
        base, "." + std::to_string(::getpid()), {.perm = before.perm, .in_dir = dir});
    Shell::cp(path, copy, {.overwrite = true, .perm = 0644});
    if (edit(copy) == verdict::Abort) {
        return Aborted{};
    }
    const std::string lock = path + ".update";
    // O_EXCL makes the open fail when the lock exists. It stands outside `protect`, so a refused
    // commit does not remove the lock that another one holds.
    const Unix::File_descr::t fd = Unix::openfile(
        lock, {Unix::open_flag::O_WRONLY_, Unix::open_flag::O_EXCL_, Unix::open_flag::O_CREAT_},
        {.perm = 0644});
    return plinth::Exn::protect(
        [&]() -> outcome {
            // Compared under the lock, so that of two edits begun on one version only the first to
            // commit replaces the file; the second finds another version and answers
            // Changed_meanwhile.
            if (!version_of(path).same_as(before)) {
                return Changed_meanwhile{
                    parenlib::format("%s changed while you were editing %s", path, copy), copy};
            }
            File_replace::install(copy, path);
            return Replaced{};
        },
        [&] {
            // The lock goes whatever its close answers: a lock left behind refuses every later
            // commit of the file.
            plinth::Exn::protect([&] { Unix::close(fd); }, [&] { Unix::unlink(lock); });
        });
}

}  // namespace plinth_extended::Atomic_edit
