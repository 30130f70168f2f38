/*
 * Lists, selects and signals processes. Each query starts by loading a fresh snapshot of the
 * process directory, and the selecting queries then run a predicate over the finished records, so
 * a record may already be stale when it is used. Signalling closes that gap by opening a process
 * descriptor and comparing the start time again before anything is sent. The functions that take a
 * root do the work for the listing and for pkill, and the public ones pass "/proc".
 */
#include "base/plinth/extended/lib/procfs/procfs_queries.hpp"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <exception>

#include <sys/syscall.h>
#include <unistd.h>

#include "base/plinth/lib/core/exn.hpp"
#include "base/plinth/lib/core/option.hpp"
#include "base/plinth/lib/os/files/plinth_sys.hpp"
#include "base/plinth/lib/os/io/system_value.hpp"
#include "base/plinth/lib/os/process/unix_users.hpp"
#include "base/sexp/core/exception.hpp"

namespace plinth_extended::Procfs {

namespace {

// Closes a process descriptor on every path.
class pidfd {
public:
    // Takes ownership of an open descriptor. The destructor closes it unchecked, so a failed open
    // must be handled before construction.
    explicit pidfd(int fd) : fd_(fd) {}
    // A copy would close the same descriptor number twice, and by the second time the number could
    // belong to something else.
    pidfd(const pidfd&) = delete;
    pidfd& operator=(const pidfd&) = delete;
    ~pidfd() { ::close(fd_); }
    int get() const { return fd_; }

private:
    int fd_;
};

signal_result system_error(int code) {
    return plinth::Result::Error(plinth::Plinth_unix::Error::of_system_int(code));
}

// Sends `signal` to the loaded process unless it has ended or its pid now names another
// process (another start time in its stat).
signal_result signal_if_same(const std::string& root, const Process::t& p,
                             plinth::Signal::t signal) {
    // An id the system cannot hold names no process: there is nothing to signal.
    const std::optional<pid_t> pid = plinth::Plinth_unix::System_value::pid(p.pid);
    if (!pid) {
        return plinth::Result::Ok(std::monostate{});
    }
    // The descriptor is opened before stat is read. If the start time then still matches, the
    // loaded process held the pid throughout, so the descriptor refers to it. In the opposite
    // order the pid could change hands between the check and the open.
    const int fd = static_cast<int>(::syscall(SYS_pidfd_open, *pid, 0));
    if (fd < 0) {
        // ESRCH means that the process is already gone, which counts as success; other codes are
        // handed back to the caller.
        return errno == ESRCH ? signal_result(plinth::Result::Ok(std::monostate{}))
                              : system_error(errno);
    }
    const pidfd guard(fd);
    std::string text;
    // Only a failed read counts as an ended process. A stat text that does not parse raises out of
    // this function, and pkill wraps that exception with the pid.
    try {
        text = Procfs::detail::string_of_file(root + "/" + plinth::Pid::to_string(p.pid) + "/stat");
    } catch (const parenlib::Sys_error&) {
        return plinth::Result::Ok(std::monostate{});  // ended since the walk
    }
    if (Process::Stat::of_string(text).starttime != p.stat.starttime) {
        return plinth::Result::Ok(std::monostate{});  // ended, its pid taken by another
    }
    // The signal goes to the descriptor, not the pid. If the process ends after the check above,
    // the kernel answers ESRCH even when the pid has been reused.
    if (::syscall(SYS_pidfd_send_signal, guard.get(), plinth::Signal::to_system_int(signal),
                  nullptr, 0) != 0) {
        return errno == ESRCH ? signal_result(plinth::Result::Ok(std::monostate{}))
                              : system_error(errno);
    }
    return plinth::Result::Ok(std::monostate{});
}

}  // namespace

std::vector<Process::t> detail::get_all_procs(const std::string& root) {
    std::vector<Process::t> out;
    for (const std::string& name : plinth::Plinth_sys::readdir(root)) {
        // The pid is parsed inside the lambda, so a name such as "self" is dropped the same way as
        // a process that fails to load. The readdir call stays outside, so a failed listing
        // reaches the caller.
        if (auto p = plinth::Option::try_with(
                [&] { return Process::detail::load_exn(root, plinth::Pid::of_string(name)); })) {
            out.push_back(std::move(*p));
        }
    }
    return out;
}

std::vector<std::pair<plinth::Pid::t, signal_result>>
detail::pkill(const std::string& root, plinth::Signal::t signal, const predicate& p) {
    std::vector<std::pair<plinth::Pid::t, signal_result>> out;
    for (const Process::t& proc : get_all_procs(root)) {
        // The predicate runs outside the try block, so its own exceptions reach the caller without
        // the pkill message.
        if (!p(proc)) {
            continue;
        }
        try {
            out.emplace_back(proc.pid, signal_if_same(root, proc, signal));
        } catch (...) {
            // This ends the loop: later matches are not signalled, and the results gathered for
            // earlier ones, whose signals may already be sent, are lost.
            plinth::Exn::reraisef(std::current_exception(),
                                  "Procfs.pkill caught exception trying to signal process %s",
                                  plinth::Pid::to_string(proc.pid));
        }
    }
    // The last matched first.
    std::reverse(out.begin(), out.end());
    return out;
}

std::vector<Process::t> get_all_procs() {
    return detail::get_all_procs("/proc");
}

std::optional<Process::t> with_pid(plinth::Pid::t pid) {
    return plinth::Option::try_with([&] { return Process::load_exn(pid); });
}

std::vector<Process::t> with_uid(int64_t uid) {
    return pgrep([uid](const Process::t& p) { return p.status.uid == uid; });
}

std::vector<Process::t> with_username_exn(const std::string& name) {
    return with_uid(plinth::Plinth_unix::Passwd::getbyname_exn(name).uid);
}

std::optional<std::vector<Process::t>> with_username(const std::string& name) {
    // Nothing is returned for an unknown name and also when the listing fails; a known user
    // without processes gives an empty vector.
    return plinth::Option::try_with([&] { return with_username_exn(name); });
}

std::vector<Process::t> pgrep(const predicate& p) {
    std::vector<Process::t> out;
    for (Process::t& proc : get_all_procs()) {
        if (p(proc)) {
            // The record is moved only after the predicate has seen it; the temporary list lives
            // until the loop ends.
            out.push_back(std::move(proc));
        }
    }
    return out;
}

std::vector<std::pair<plinth::Pid::t, signal_result>> pkill(plinth::Signal::t signal,
                                                            const predicate& p) {
    return detail::pkill("/proc", signal, p);
}

}  // namespace plinth_extended::Procfs
