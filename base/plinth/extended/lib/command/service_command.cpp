/*
 * Runs a daemon under a lock file and lets later commands find it through that file. Starting
 * takes the lock and registers the file's removal; stop and status read the pid stored in it while
 * it is locked. Before it sends a signal, stop also compares that pid with the kernel's lock
 * table, then polls until the process is gone or ten seconds have passed. Restart runs stop and
 * then start in one process.
 */
#include "base/plinth/extended/lib/command/service_command.hpp"

#include <cstdio>
#include <cstdlib>
#include <vector>

#include <sys/sysmacros.h>

#include "base/plinth/extended/lib/system/process/at_exit.hpp"
#include "base/plinth/lib/core/plinth_printf.hpp"
#include "base/plinth/lib/os/files/unix_file_status.hpp"
#include "base/plinth/lib/os/files/unix_names.hpp"
#include "base/plinth/lib/os/io/in_channel.hpp"
#include "base/plinth/lib/system/lock_file.hpp"
#include "base/plinth/lib/text/string.hpp"
#include "base/plinth/lib/time/time.hpp"
#include "base/sexp/io/loader.hpp"

namespace plinth_extended::Service_command {

namespace C = plinth::Command;
namespace S = plinth::Command::Spec;
namespace U = plinth::Plinth_unix;
namespace P = plinth::Plinth_printf;

namespace {

const S::t<plinth::Signal::t>& kill_flag() {
    static const S::t<plinth::Signal::t> f =
        S::empty() +
        S::map(S::flag("-kill", S::no_arg(), " send SIGKILL instead of SIGTERM"),
               [](bool kill) { return kill ? plinth::Signal::sigkill : plinth::Signal::sigterm; });
    return f;
}

void was_not_running(const config& c) {
    P::eprintf("%s was not running\n", c.name);
    std::fflush(stderr);
}

// The "MAJOR:MINOR:INODE" text by which the kernel's lock table names the file.
std::string lock_table_id(const std::string& path) {
    // Raises `Unix_error` when the file cannot be examined, which `lock_holder` turns into "no
    // holder".
    U::stats st = U::stat(path);
    auto dev = static_cast<dev_t>(st.st_dev);
    // The device numbers are in hexadecimal and the inode in decimal, as in the table: major 8,
    // minor 17, inode 42 gives "08:11:42".
    return parenlib::format("%02x:%02x:%d", static_cast<int64_t>(major(dev)),
                            static_cast<int64_t>(minor(dev)), st.st_ino);
}

}  // namespace

// Finds the holder by the file's identity rather than by its contents. The result is nullopt both
// when the file cannot be examined and when no matching entry exists.
std::optional<plinth::Pid::t> lock_holder(const std::string& path) {
    std::string id;
    try {
        id = lock_table_id(path);
    } catch (const U::Unix_error&) {
        return std::nullopt;
    }
    // Lines read "N: FLOCK  ADVISORY  WRITE PID MAJ:MIN:INODE START END"; waiters' lines have
    // "->" after the number.
    for (const std::string& line : plinth::In_channel::read_lines("/proc/locks")) {
        std::vector<std::string> fields;
        // The columns are padded with several blanks, so empty pieces are dropped; otherwise the
        // indexes below would shift.
        for (std::string& w : plinth::String::split(line, ' ')) {
            if (!w.empty()) {
                fields.push_back(std::move(w));
            }
        }
        // On a waiter's line `fields[1]` is "->", so the FLOCK test also skips processes that do
        // not hold the lock yet.
        if (fields.size() >= 6 && fields[1] == "FLOCK" && fields[3] == "WRITE" && fields[5] == id) {
            return plinth::Pid::of_string(fields[4]);
        }
    }
    return std::nullopt;
}

// The pid is read only while the file is locked, since a file left behind unlocked says nothing
// about a running daemon.
lock_check check_lock_file(const config& c) {
    if (!plinth::Lock_file::is_locked(c.lock_file)) {
        return Not_running{};
    }
    return Running_with_pid{plinth::Pid::t_of_sexp(parenlib::Sexp::load_sexp(c.lock_file))};
}

// Signal 0 delivers nothing; the kernel only checks that the target exists and may be signalled.
bool still_alive(plinth::Pid::t pid) {
    return plinth::Signal::send(plinth::Signal::sigzero, plinth::Signal::Pid_target{pid}) ==
           plinth::Signal::send_result::Ok;
}

stop_result stop(plinth::Signal::t signal, const config& c) {
    lock_check check = check_lock_file(c);
    const auto* running = std::get_if<Running_with_pid>(&check);
    if (running == nullptr) {
        was_not_running(c);
        return stop_result::Was_not_running;
    }
    const plinth::Span::t timeout = plinth::Span::of_sec(10);
    const plinth::Time::t deadline = plinth::Time::add(plinth::Time::now(), timeout);
    std::optional<plinth::Pid::t> holder = lock_holder(c.lock_file);
    // The order matters: on a mismatch `||` stops before the send, so a process that merely has
    // the recorded pid is not signalled. An empty `holder` differs from every pid and ends here
    // too.
    if (holder != running->pid ||
        plinth::Signal::send(signal, plinth::Signal::Pid_target{running->pid}) ==
            plinth::Signal::send_result::No_such_process) {
        was_not_running(c);
        return stop_result::Was_not_running;
    }
    for (;;) {
        if (plinth::Time::now() >= deadline) {
            P::eprintf("failed to observe %s die after %s\n", c.name,
                       plinth::Span::to_string(timeout));
            std::fflush(stderr);
            return stop_result::Did_not_die;
        }
        if (!still_alive(running->pid)) {
            return stop_result::Died;
        }
        // With 0.2 seconds a round, the ten seconds allow about 50 checks.
        plinth::Time::pause(plinth::Span::of_sec(0.2));
    }
}

void status(const config& c) {
    lock_check check = check_lock_file(c);
    if (const auto* r = std::get_if<Running_with_pid>(&check)) {
        std::string pid = plinth::Pid::to_string(r->pid);
        // The lock being held does not prove that the recorded process lives, so the pid is probed
        // separately.
        if (still_alive(r->pid)) {
            P::printf("%s is running with pid %s\n", c.name, pid);
        } else {
            P::printf("%s is not running, even though we saw pid %s in its lockfile\n", c.name,
                      pid);
        }
    } else {
        P::printf("%s is not running\n", c.name);
    }
    std::fflush(stdout);
}

void start_daemon(const config& c, const std::function<void(const config&)>& main,
                  bool foreground) {
    // Does nothing in the foreground, where no process is waiting, so the call below needs no
    // condition.
    std::function<void()> release = [] {};
    if (!foreground) {
        release = plinth::Daemon::daemonize_wait(
            {.stdout_redirect = c.redirect_stdout, .stderr_redirect = c.redirect_stderr});
    }
    // The descriptor stays open across exec, so a program that `main` executes keeps the lock.
    if (!plinth::Lock_file::create(c.lock_file, {.close_on_exec = false})) {
        P::eprintf("lock file already held for %s. refusing to start.\n", c.name);
        std::fflush(stderr);
        std::exit(1);
    }
    release();
    // Registered only once the lock is ours: a start that was refused above must not delete the
    // file of the daemon already running.
    At_exit::add([path = c.lock_file] {
        P::printf("removing lockfile\n");
        U::unlink(path);
    });
    main(c);
}

// `main` is captured by copy, so the command does not depend on `s` staying alive.
C::t start_command(const service& s) {
    return C::basic(
        "start daemon", s.config_spec() + s.start_spec,
        [main = s.main](const config& c, bool foreground) { start_daemon(c, main, foreground); });
}

C::t stop_command(const service& s) {
    return C::basic("stop daemon", kill_flag() + s.config_spec(),
                    [](plinth::Signal::t signal, const config& c) {
                        // `Was_not_running` counts as a failure here, unlike in a restart.
                        if (stop(signal, c) != stop_result::Died) {
                            std::exit(1);
                        }
                    });
}

C::t restart_command(const service& s) {
    // The specs are added in the order of the lambda's parameters: signal, config, foreground.
    return C::basic("restart daemon", kill_flag() + s.config_spec() + s.start_spec,
                    [main = s.main](plinth::Signal::t signal, const config& c, bool foreground) {
                        // Starting while the old process still lives would run into its lock, so
                        // only this result ends the restart.
                        if (stop(signal, c) == stop_result::Did_not_die) {
                            std::exit(1);
                        }
                        start_daemon(c, main, foreground);
                    });
}

C::t status_command(const service& s) {
    return C::basic("check status of daemon", s.config_spec(), [](const config& c) { status(c); });
}

C::t group(const service& s, const std::string& summary) {
    return C::group(summary, {{"start", start_command(s)},
                              {"stop", stop_command(s)},
                              {"restart", restart_command(s)},
                              {"status", status_command(s)}});
}

}  // namespace plinth_extended::Service_command
