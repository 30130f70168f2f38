#pragma once

// The public face of file descriptors under the scheduler: records entered in the scheduler's
// table, readiness waits, system calls on a descriptor (here or on a helper thread) that keep
// it from being closed underneath them, and a close that only marks the record; the
// descriptor is shut down and closed on a helper thread once nothing uses it any more. Every
// operation runs under the scheduler lock.

#include <string>
#include <type_traits>
#include <utility>

#include "base/plinth/lib/os/io/in_channel.hpp"
#include "base/plinth/lib/os/io/out_channel.hpp"
#include "concurrency/kernel/core/monitor.hpp"
#include "concurrency/unix/scheduler/in_thread.hpp"
#include "concurrency/unix/scheduler/raw_fd.hpp"
#include "concurrency/unix/scheduler/unix_scheduler.hpp"

namespace nimbic::Raw_fd::Kind {
// The kind of an open descriptor, found by `fstat` on a helper thread; its error goes to the
// caller's monitor.
Deferred::t<t> infer_using_stat(File_descr fd);
}  // namespace nimbic::Raw_fd::Kind

namespace nimbic::Fd {

using File_descr = Raw_fd::File_descr;
using t = Raw_fd::t;
namespace Kind = Raw_fd::Kind;
namespace State = Raw_fd::State;
namespace Watching = Raw_fd::Watching;
using plinth::unit;
using Raw_fd::ready_to_result;
using Raw_fd::with_result;

using Raw_fd::is_closed;
using Raw_fd::is_open;
using Raw_fd::sexp_of_t;
using Raw_fd::syscall;
using Raw_fd::syscall_exn;
using Raw_fd::with_file_descr;
using Raw_fd::with_file_descr_exn;
inline const plinth::Info::t& info(const t& fd) {
    return fd->info;
}
inline const Kind::t& kind(const t& fd) {
    return fd->kind;
}
inline bool supports_nonblock(const t& fd) {
    return fd->supports_nonblock;
}

// The record's S-expression in human-readable layout.
std::string to_string(const t& fd);

// A new record, entered in the scheduler's table; fails with "attempt to overwrite existing
// fd" while the descriptor has a record there.
t create(Kind::t kind, File_descr fd, plinth::Info::t info);

// Requests the close and answers when the descriptor has really been closed; closing again
// waits for the same event. A failed shutdown or close goes to the monitor current at the
// first close, and the answer still comes: the record is closed either way.
Deferred::t<unit> close(const t& fd);
Deferred::t<unit> close_finished(const t& fd);

// The shared records of descriptors 0, 1 and 2, made on first use.
const t& stdin_();
const t& stdout_();
const t& stderr_();

// Ready, Bad_fd or Closed; Ready at once for a descriptor that cannot be watched (a regular
// file), Closed for one whose close has been requested. A second wait for a direction already
// waited on fails with "cannot watch an fd already being watched".
Deferred::t<ready_to_result> ready_to(const t& fd, Read_write::Key::t k);
// As `ready_to`; Interrupted when `interrupt` comes first.
Deferred::t<ready_to_result> ready_to_interruptible(const t& fd, Read_write::Key::t k,
                                                    Deferred::t<unit> interrupt);

t of_in_channel(const plinth::In_channel::t& c, Kind::t kind);
t of_out_channel(const plinth::Out_channel::t& c, Kind::t kind);
Deferred::t<t> of_in_channel_auto(const plinth::In_channel::t& c);
Deferred::t<t> of_out_channel_auto(const plinth::Out_channel::t& c);

// Fails with "Fd.file_descr_exn on already closed fd" unless the record is open.
File_descr file_descr_exn(const t& fd);
int64_t to_int_exn(const t& fd);
// For a descriptor whose nature changed in place (a socket that connected or listens): the
// new kind, and an info that keeps the old one under "previously_was".
void replace(const t& fd, Kind::t kind, plinth::Info::t info);

namespace detail {
Unix_scheduler::t& scheduler();
[[noreturn]] void syscall_in_thread_closed(const t& fd);
[[noreturn]] void syscall_in_thread_bug(const std::exception_ptr& e);
}  // namespace detail

// f(descriptor), a deferred, with the descriptor kept open until it is determined: Ok with its
// value, Error with what f raised, or Already_closed without calling f.
template <typename F>
auto with_file_descr_deferred(const t& fd, F f) -> Deferred::t<
    with_result<typename Deferred::is_deferred<std::invoke_result_t<F&, File_descr>>::value_type>> {
    using A = typename Deferred::is_deferred<std::invoke_result_t<F&, File_descr>>::value_type;
    using R = with_result<A>;
    if (std::holds_alternative<Raw_fd::Already_closed>(Raw_fd::inc_num_active_syscalls(fd))) {
        return Deferred::return_(R{Raw_fd::Already_closed{}});
    }
    File_descr d = fd->file_descr;
    return Deferred::map(Monitor::try_with([f = std::move(f), d]() mutable { return f(d); }),
                         [fd](const Monitor::detail::outcome<A>& r) -> R {
                             Unix_scheduler::dec_num_active_syscalls_fd(detail::scheduler(), fd);
                             if (r.is_ok()) {
                                 return Raw_fd::Ok<A>{r.ok_value()};
                             }
                             return Raw_fd::Error{Monitor::extract_exn(r.error_value())};
                         });
}

// f(descriptor) on a helper thread under the name `name`, retried while a signal interrupts
// it; the descriptor stays open until it returns.
template <typename F>
auto syscall_in_thread(const t& fd, std::string name, F f)
    -> Deferred::t<with_result<std::invoke_result_t<F&, File_descr>>> {
    using A = std::invoke_result_t<F&, File_descr>;
    using R = with_result<A>;
    auto run = [name = std::move(name), f = std::move(f)](File_descr d) {
        return In_thread::syscall(name, [f, d] { return f(d); });
    };
    return Deferred::map(with_file_descr_deferred(fd, std::move(run)),
                         [](const with_result<In_thread::result<A>>& r) -> R {
                             if (std::holds_alternative<Raw_fd::Already_closed>(r)) {
                                 return Raw_fd::Already_closed{};
                             }
                             if (const auto* e = std::get_if<Raw_fd::Error>(&r)) {
                                 detail::syscall_in_thread_bug(e->exn);
                             }
                             const In_thread::result<A>& done =
                                 std::get<Raw_fd::Ok<In_thread::result<A>>>(r).value;
                             if (done.is_ok()) {
                                 return Raw_fd::Ok<A>{done.ok_value()};
                             }
                             return Raw_fd::Error{done.error_value()};
                         });
}

// The value of `syscall_in_thread`; a closed record fails with "Fd.syscall_in_thread_exn of a
// closed fd", and the call's error is raised in the caller's monitor.
template <typename F>
auto syscall_in_thread_exn(const t& fd, std::string name, F f) {
    using A = std::invoke_result_t<F&, File_descr>;
    return Deferred::map(syscall_in_thread(fd, std::move(name), std::move(f)),
                         [fd](const with_result<A>& r) -> A {
                             if (std::holds_alternative<Raw_fd::Already_closed>(r)) {
                                 detail::syscall_in_thread_closed(fd);
                             }
                             if (const auto* e = std::get_if<Raw_fd::Error>(&r)) {
                                 std::rethrow_exception(e->exn);
                             }
                             return std::get<Raw_fd::Ok<A>>(r).value;
                         });
}

// f(record); the record is closed afterwards whatever f does, and the answer comes once the
// descriptor is really closed.
template <typename F>
auto with_close(const t& fd, F f) -> std::invoke_result_t<F&, const t&> {
    return Monitor::protect([fd, f = std::move(f)]() mutable { return f(fd); },
                            [fd] { return close(fd); });
}

}  // namespace nimbic::Fd
