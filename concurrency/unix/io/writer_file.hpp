#pragma once

// Writers over files: opening, scoped use with a guaranteed close (and optionally an exclusive
// lock), and atomic replacement through a temporary file beside the target and a rename.
// Every blocking step runs on a helper thread.

#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/plinth/lib/core/error.hpp"
#include "base/plinth/lib/os/io/out_channel.hpp"
#include "concurrency/kernel/core/ivar.hpp"
#include "concurrency/kernel/core/monitor.hpp"
#include "concurrency/unix/io/writer_create.hpp"
#include "concurrency/unix/io/writer_flush.hpp"
#include "concurrency/unix/scheduler/sexp_failure.hpp"
#include "concurrency/unix/syscalls/unix_syscalls.hpp"

namespace nimbic::Writer {

// A writer with all defaults on the channel's descriptor.
t of_out_channel(const plinth::Out_channel::t& c, Raw_fd::Kind::t kind);

struct open_file_options {
    bool append = false;
};
// Truncates the file, or appends with `append`; creates it with 0666 less the umask.
Deferred::t<t> open_file(const std::string& file, open_file_options o = {});

// `ensure_can_write`, then once everything written so far has reached the descriptor, the
// system call of that name.
Deferred::t<unit> fsync(const t& w);
Deferred::t<unit> fdatasync(const t& w);

namespace detail {
// f() with the descriptor's exclusive lock held until what f wrote has reached it.
template <typename F>
auto with_writer_exclusive(const t& w, F f) -> std::invoke_result_t<F&> {
    return Deferred::bind(Unix_syscalls::lockf(w->fd, Unix_syscalls::lock_mode::Write),
                          [w, f = std::move(f)](unit) mutable {
                              return Monitor::protect(std::move(f), [w] {
                                  return Deferred::map(flushed(w), [w](unit) {
                                      Unix_syscalls::unlockf(w->fd);
                                      return unit{};
                                  });
                              });
                          });
}
}  // namespace detail

namespace detail {
// f() on a writer made for this call alone, closed afterwards whatever f does. The writer's
// errors are the call's: the first one ends what f waits for (a stopped writer's flushes never
// come), ends the close's final flush at once, and is raised once the descriptor is closed;
// later ones go to the monitor current at the call.
// The first error of an owned writer, kept only until it is raised: its description holds the
// writer, whose monitor holds this.
struct owned_failure {
    Ivar::t<unit> failed = Ivar::create<unit>();
    std::exception_ptr first;
};
template <typename F>
auto with_close_owned(const t& w, F f) -> std::invoke_result_t<F&> {
    using A = typename Deferred::is_deferred<std::invoke_result_t<F&>>::value_type;
    auto failure = std::make_shared<owned_failure>();
    Monitor::detail::stream_iter(
        Monitor::errors(monitor(w)),
        [failure, caller = Monitor::current()](const std::exception_ptr& e) {
            if (Ivar::is_full(failure->failed)) {
                Monitor::send_exn(caller, e);
            } else {
                failure->first = e;
                Ivar::fill(failure->failed, unit{});
            }
        });
    auto raise_failure = [failure] {
        std::rethrow_exception(Monitor::extract_exn(std::exchange(failure->first, nullptr)));
    };
    Deferred::t<A> closed = Monitor::protect(
        [f = std::move(f), failure, raise_failure]() mutable {
            std::vector<Deferred::choice<std::optional<A>>> cs;
            cs.push_back(
                Deferred::make_choice(f(), [](const A& a) { return std::optional<A>(a); }));
            cs.push_back(Deferred::make_choice(Ivar::read(failure->failed),
                                               [](unit) { return std::optional<A>(); }));
            return Deferred::map(Deferred::choose(cs),
                                 [raise_failure](const std::optional<A>& r) -> A {
                                     if (!r) {
                                         raise_failure();
                                     }
                                     return *r;
                                 });
        },
        [w, failure] { return close(w, {.force_close = Ivar::read(failure->failed)}); });
    // The writer may also fail while the close flushes what f wrote.
    return Deferred::map(closed, [failure, raise_failure](const A& a) -> A {
        if (Ivar::is_full(failure->failed)) {
            raise_failure();
        }
        return a;
    });
}
}  // namespace detail

struct with_file_options {
    bool append = false;
    bool exclusive = false;
};
// f(writer) on the opened file; the writer is closed afterwards whatever f does. A failure of
// the writer is the call's.
template <typename F>
auto with_file(const std::string& file, F f, with_file_options o = {})
    -> std::invoke_result_t<F&, const t&> {
    return Deferred::bind(open_file(file, {.append = o.append}),
                          [f = std::move(f), exclusive = o.exclusive](const t& w) mutable {
                              return detail::with_close_owned(
                                  w, [w, f = std::move(f), exclusive]() mutable {
                                      if (exclusive) {
                                          return detail::with_writer_exclusive(
                                              w, [w, f = std::move(f)]() mutable { return f(w); });
                                      }
                                      return f(w);
                                  });
                          });
}

struct atomic_options {
    // The temporary file's name starts with this followed by the file name; without it, the
    // temporary file is made beside the target.
    std::optional<std::string> temp_prefix = std::nullopt;
    // Else the old file's bits, else 0666 less the umask.
    std::optional<int64_t> perm = std::nullopt;
    // The new file is synced before the rename, and its folder after it.
    bool fsync = false;
};

namespace detail {
// The permission bits without those of the process's umask.
int64_t apply_umask(int64_t perm);
// The permission of the new file, from the old file's bits when it exists.
int64_t atomic_perm(const std::optional<int64_t>& old_perm, const std::optional<int64_t>& perm);
// The old file's permission bits, when there is an old file.
Deferred::t<std::optional<int64_t>> existing_perm(const std::string& file);
// Removes the temporary file; a failure to remove it is ignored.
Deferred::t<unit> remove_temp(const std::string& temp);
[[noreturn]] void could_not_create(const std::string& file, const std::exception_ptr& e);
// Syncs the folder holding `file`, so that a rename into it survives a power loss.
Deferred::t<unit> fsync_directory_of(const std::string& file);
}  // namespace detail

// f(writer) on a temporary file, which then replaces `file` in one step: readers see the old
// file or the whole new one. When f, the writer or the replacement fails, the temporary file
// is removed and `file` is left as it was.
template <typename F>
auto with_file_atomic(const std::string& file, F f, atomic_options o = {})
    -> std::invoke_result_t<F&, const t&> {
    using A = typename Deferred::is_deferred<std::invoke_result_t<F&, const t&>>::value_type;
    return Deferred::bind(detail::existing_perm(file), [file, f = std::move(f),
                                                        o](const std::optional<int64_t>&
                                                               old) mutable {
        const std::string templ = o.temp_prefix.value_or("") + file;
        return Deferred::bind(
            Unix_syscalls::mkstemp(templ),
            [file, f = std::move(f), o, old](const std::pair<std::string, Fd::t>& made) mutable {
                const std::string temp = made.first;
                t w = create(made.second);
                Deferred::t<Monitor::detail::outcome<A>> written =
                    Monitor::try_with([w, f = std::move(f), o, old]() mutable {
                        return detail::with_close_owned(w, [w, f = std::move(f), o, old]() mutable {
                            return Deferred::bind(f(w), [w, o, old](const A& result) {
                                return Deferred::bind(
                                    Unix_syscalls::fchmod(w->fd, detail::atomic_perm(old, o.perm)),
                                    [w, o, result](unit) {
                                        Deferred::t<unit> synced =
                                            o.fsync ? Writer::fsync(w) : Deferred::unit_();
                                        return Deferred::map(synced,
                                                             [result](unit) { return result; });
                                    });
                            });
                        });
                    });
                // The temporary file is gone before the failure is raised.
                return Deferred::bind(written, [file, temp,
                                                o](const Monitor::detail::outcome<A>& r) {
                    if (r.is_error()) {
                        std::exception_ptr e = Monitor::extract_exn(r.error_value());
                        return Deferred::map(detail::remove_temp(temp),
                                             [e](unit) -> A { std::rethrow_exception(e); });
                    }
                    return Deferred::bind(
                        Monitor::try_with(
                            [file, temp] { return Unix_syscalls::rename(temp, file); }),
                        [file, temp, o, result = r.ok_value()](
                            const Monitor::detail::outcome<unit>& renamed) -> Deferred::t<A> {
                            if (renamed.is_error()) {
                                std::exception_ptr e = Monitor::extract_exn(renamed.error_value());
                                return Deferred::map(
                                    detail::remove_temp(temp),
                                    [file, e](unit) -> A { detail::could_not_create(file, e); });
                            }
                            if (!o.fsync) {
                                return Deferred::return_(result);
                            }
                            return Deferred::map(detail::fsync_directory_of(file),
                                                 [result](unit) { return result; });
                        });
                });
            });
    });
}

// The contents, saved atomically.
Deferred::t<unit> save(const std::string& file, std::string contents, atomic_options o = {});
// The S-expression (human form unless `hum` is false) and a newline, saved atomically.
Deferred::t<unit> save_sexp(const std::string& file, const parenlib::Sexp::t& s, bool hum = true,
                            atomic_options o = {});

}  // namespace nimbic::Writer
