#pragma once

// Files under the scheduler: opening into a descriptor record, opening with a guaranteed close
// (and a lock held meanwhile), seeking, truncating, flushing to the device, record locks, and
// pipes as two records. Blocking calls run on helper threads; the records are made on the
// scheduler thread.

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/plinth/lib/core/info.hpp"
#include "concurrency/kernel/core/monitor.hpp"
#include "concurrency/unix/scheduler/fd.hpp"

namespace nimbic::Unix_syscalls {

using plinth::unit;

enum class open_flag {
    Rdonly,
    Wronly,
    Rdwr,
    Nonblock,
    Append,
    Creat,
    Trunc,
    Excl,
    Noctty,
    Dsync,
    Sync,
    Rsync
};

// Permission bits; written as a decimal atom.
using file_perm = int64_t;
parenlib::Sexp::t sexp_of_file_perm(file_perm p);
file_perm file_perm_of_sexp(const parenlib::Sexp::t& s);

enum class seek_origin { Set, Cur, End };
enum class lock_mode { Read, Write };

struct openfile_options {
    file_perm perm = 0644;
};
// A record of kind File, whatever the path names, its info the file name. A mode without
// Rdonly, Wronly or Rdwr fails and makes no record.
Deferred::t<Fd::t> openfile(const std::string& filename, const std::vector<open_flag>& mode,
                            openfile_options o = {});
using Fd::close;

// The new offset from the start of the file.
Deferred::t<int64_t> lseek(const Fd::t& fd, int64_t pos, seek_origin origin);
Deferred::t<unit> truncate(const std::string& filename, int64_t len);
Deferred::t<unit> ftruncate(const Fd::t& fd, int64_t len);
Deferred::t<unit> fsync(const Fd::t& fd);
Deferred::t<unit> fdatasync(const Fd::t& fd);
Deferred::t<unit> sync();

// The region: `len` bytes from the current position; 0, to any future end of the file.
struct lock_options {
    int64_t len = 0;
};
// Determined once the lock is held; a helper thread waits for it.
Deferred::t<unit> lockf(const Fd::t& fd, lock_mode mode, lock_options o = {});
// Never wait. False when another process holds a conflicting lock; true when the lock was taken
// (or, for `test_lockf`, could be).
bool try_lockf(const Fd::t& fd, lock_mode mode, lock_options o = {});
bool test_lockf(const Fd::t& fd, lock_options o = {});
void unlockf(const Fd::t& fd, lock_options o = {});

struct pipe_ends {
    Fd::t reader;
    Fd::t writer;
};
// Both ends of kind Fifo, their infos `info` tagged "reader" and "writer"; the writer's record
// is made first.
Deferred::t<pipe_ends> pipe(const plinth::Info::t& info);

struct with_file_options {
    // Held from the open until f's answer, on the whole file.
    std::optional<lock_mode> exclusive = std::nullopt;
    file_perm perm = 0644;
};
// f on the open file; the file is unlocked and closed afterwards whatever f does.
template <typename F>
auto with_file(const std::string& filename, const std::vector<open_flag>& mode, F f,
               with_file_options o = {}) -> std::invoke_result_t<F&, const Fd::t&> {
    using A = typename Deferred::is_deferred<std::invoke_result_t<F&, const Fd::t&>>::value_type;
    return Deferred::bind(openfile(filename, mode, {.perm = o.perm}), [f = std::move(f),
                                                                       exclusive = o.exclusive](
                                                                          const Fd::t& fd) mutable {
        return Fd::with_close(
            fd, [f = std::move(f), exclusive](const Fd::t& fd) mutable -> Deferred::t<A> {
                if (!exclusive) {
                    return f(fd);
                }
                return Deferred::bind(lockf(fd, *exclusive), [f = std::move(f), fd](unit) mutable {
                    return Monitor::protect([f = std::move(f), fd]() mutable { return f(fd); },
                                            [fd] {
                                                unlockf(fd);
                                                return Deferred::unit_();
                                            });
                });
            });
    });
}

namespace detail {
// The record of a file descriptor just opened under `filename`.
Fd::t file_fd(Fd::File_descr d, const std::string& filename);
// The records of the two ends of a new pipe or socket pair, `second`'s made first. An end that
// cannot be recorded takes the other with it, which nothing else knows.
std::pair<Fd::t, Fd::t> record_pair(const Fd::Kind::t& kind, Fd::File_descr first,
                                    const plinth::Info::t& first_info, Fd::File_descr second,
                                    const plinth::Info::t& second_info);
}  // namespace detail

}  // namespace nimbic::Unix_syscalls
