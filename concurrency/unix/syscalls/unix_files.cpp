/*
 * Opens, positions, flushes, locks and pipes files for the scheduler. Calls that can block go to
 * the job layer, and where they yield raw descriptors, a map over the job turns these into
 * records. The lock calls that do not wait skip the jobs and go through the record on the calling
 * thread.
 */
#include "concurrency/unix/syscalls/unix_files.hpp"

#include <cerrno>

#include "base/plinth/lib/os/files/unix_file_locks.hpp"
#include "base/plinth/lib/os/files/unix_file_status.hpp"
#include "base/plinth/lib/os/io/unix_descriptors.hpp"
#include "base/sexp/core/conv.hpp"
#include "concurrency/unix/syscalls/unix_syscall_jobs.hpp"

namespace nimbic::Unix_syscalls {

namespace Unix = plinth::Plinth_unix;

namespace {
// The layer's flags and commands are declared in the same order as these.
Unix::open_flag to_unix(open_flag f) {
    // The number is carried over, so Creat travels as 5. A flag inserted in one of the enums alone
    // would silently shift those after it.
    return static_cast<Unix::open_flag>(f);
}
Unix::seek_command to_unix(seek_origin o) {
    return static_cast<Unix::seek_command>(o);
}

// One lock call at once; false when another process's lock is in the way.
bool lock_now(const Fd::t& fd, Unix::lock_command command, int64_t len) {
    return Fd::syscall_exn(fd, [command, len](Fd::File_descr d) {
        try {
            Unix::lockf(d, command, len);
            return true;
        } catch (const Unix::Unix_error& e) {
            // Systems differ in which of the two they report for a conflicting lock, so both mean
            // no. Other errors, a bad descriptor for instance, still reach the caller.
            if (e.error() == EACCES || e.error() == EAGAIN) {
                return false;
            }
            throw;
        }
    });
}

}  // namespace

// The cleanup depends on how far this got: until the second record exists, the first end is a bare
// descriptor and is closed as one; after that, the second end must be closed through its record.
std::pair<Fd::t, Fd::t> detail::record_pair(const Fd::Kind::t& kind, Fd::File_descr first,
                                            const plinth::Info::t& first_info,
                                            Fd::File_descr second,
                                            const plinth::Info::t& second_info) {
    Fd::t later = [&] {
        try {
            return Fd::create(kind, second, second_info);
        } catch (...) {
            try {
                // A failing close is swallowed so that the throw below still rethrows the reason
                // the record could not be made.
                Unix::close(first);
            } catch (const Unix::Unix_error&) {
            }
            throw;
        }
    }();
    try {
        return {Fd::create(kind, first, first_info), later};
    } catch (...) {
        // Closing a record is deferred and this function returns no deferred, so the close is
        // started and left to finish by itself.
        Deferred::dont_wait_for(Fd::close(later));
        throw;
    }
}

parenlib::Sexp::t sexp_of_file_perm(file_perm p) {
    // The octal default 0644 is written as 420.
    return parenlib::Conv::sexp_of_int(p);
}

file_perm file_perm_of_sexp(const parenlib::Sexp::t& s) {
    return parenlib::Conv::int_of_sexp(s);
}

Fd::t detail::file_fd(Fd::File_descr d, const std::string& filename) {
    return Fd::create(Fd::Kind::File{}, d, plinth::Info::of_string(filename));
}

Deferred::t<Fd::t> openfile(const std::string& filename, const std::vector<open_flag>& mode,
                            openfile_options o) {
    std::vector<Unix::open_flag> flags;
    for (open_flag f : mode) {
        flags.push_back(to_unix(f));
    }
    return Deferred::map(Jobs::named(
                             "openfile",
                             [](const std::string& name, const std::vector<Unix::open_flag>& m,
                                file_perm perm) { return Unix::openfile(name, m, {.perm = perm}); },
                             filename, flags, o.perm),
                         [filename](Fd::File_descr d) { return detail::file_fd(d, filename); });
}

Deferred::t<int64_t> lseek(const Fd::t& fd, int64_t pos, seek_origin origin) {
    return Jobs::on_fd(fd, "lseek", Unix::lseek, pos, to_unix(origin));
}

Deferred::t<unit> truncate(const std::string& filename, int64_t len) {
    return Jobs::named_unit("truncate", Unix::truncate, filename, len);
}

Deferred::t<unit> ftruncate(const Fd::t& fd, int64_t len) {
    return Jobs::on_fd_unit(fd, "ftruncate", Unix::ftruncate, len);
}

Deferred::t<unit> fsync(const Fd::t& fd) {
    return Jobs::on_fd_unit(fd, "fsync", Unix::fsync);
}

Deferred::t<unit> fdatasync(const Fd::t& fd) {
    return Jobs::on_fd_unit(fd, "fdatasync", Unix::fdatasync);
}

Deferred::t<unit> sync() {
    return Jobs::named_unit("sync", Unix::sync);
}

Deferred::t<unit> lockf(const Fd::t& fd, lock_mode mode, lock_options o) {
    Unix::lock_command command =
        mode == lock_mode::Read ? Unix::lock_command::F_RLOCK : Unix::lock_command::F_LOCK_;
    return Jobs::on_fd_unit(fd, "lockf", Unix::lockf, command, o.len);
}

bool try_lockf(const Fd::t& fd, lock_mode mode, lock_options o) {
    return lock_now(
        fd, mode == lock_mode::Read ? Unix::lock_command::F_TRLOCK : Unix::lock_command::F_TLOCK_,
        o.len);
}

bool test_lockf(const Fd::t& fd, lock_options o) {
    // Takes no lock, so a true answer can be out of date by the time one is asked for.
    return lock_now(fd, Unix::lock_command::F_TEST_, o.len);
}

// The region counts from the position at this moment, not the one at locking: lock 10 bytes at
// offset 0, read 4, and the same length here releases bytes 4 to 13.
void unlockf(const Fd::t& fd, lock_options o) {
    Fd::syscall_exn(fd, [len = o.len](Fd::File_descr d) {
        Unix::lockf(d, Unix::lock_command::F_ULOCK_, len);
        return unit{};
    });
}

Deferred::t<pipe_ends> pipe(const plinth::Info::t& info) {
    return Deferred::map(Jobs::named("pipe", Unix::pipe),
                         [info](const std::pair<Fd::File_descr, Fd::File_descr>& p) {
                             auto [reader, writer] = detail::record_pair(
                                 Fd::Kind::Fifo{}, p.first, plinth::Info::tag(info, "reader"),
                                 p.second, plinth::Info::tag(info, "writer"));
                             return pipe_ends{reader, writer};
                         });
}

}  // namespace nimbic::Unix_syscalls
