#pragma once

// The ways a system call of the scheduler's wrappers runs: on a helper thread under the call's
// name (retried while a signal interrupts it) or without one, or there on an open descriptor, which
// stays open until the call returns. Arguments are copied into the job; the result comes back to
// the scheduler thread, and what the call raised goes to the caller's monitor.

#include <string>
#include <utility>

#include "concurrency/unix/scheduler/fd.hpp"
#include "concurrency/unix/scheduler/in_thread.hpp"

namespace nimbic::Unix_syscalls::Jobs {

using plinth::unit;

template <typename F, typename... A>
auto named(std::string name, F f, A... args) {
    return In_thread::syscall_exn(std::move(name), [f, args...] { return f(args...); });
}
template <typename F, typename... A>
Deferred::t<unit> named_unit(std::string name, F f, A... args) {
    return In_thread::syscall_exn(std::move(name), [f, args...] {
        f(args...);
        return unit{};
    });
}

// As `named`, run once, without a name.
template <typename F, typename... A>
auto unnamed(F f, A... args) {
    return In_thread::run([f, args...] { return f(args...); });
}
template <typename F, typename... A>
Deferred::t<unit> unnamed_unit(F f, A... args) {
    return In_thread::run([f, args...] {
        f(args...);
        return unit{};
    });
}

// f(descriptor, args...); a record no longer open fails with "Fd.syscall_in_thread_exn of a
// closed fd" before any call.
template <typename F, typename... A>
auto on_fd(const Fd::t& fd, std::string name, F f, A... args) {
    return Fd::syscall_in_thread_exn(fd, std::move(name),
                                     [f, args...](Fd::File_descr d) { return f(d, args...); });
}
template <typename F, typename... A>
Deferred::t<unit> on_fd_unit(const Fd::t& fd, std::string name, F f, A... args) {
    return Fd::syscall_in_thread_exn(fd, std::move(name), [f, args...](Fd::File_descr d) {
        f(d, args...);
        return unit{};
    });
}

}  // namespace nimbic::Unix_syscalls::Jobs
