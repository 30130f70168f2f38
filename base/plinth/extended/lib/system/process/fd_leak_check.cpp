/*
 * Measures descriptor use by listing the directory in which the system shows the process's own
 * descriptors, and compares the count with the soft limit. The exit check, the on-demand report
 * and the exception hook all end in the same dump, which resolves descriptor numbers to their
 * targets and then runs lsof. Much of the code is shaped by having to work when no descriptor is
 * free, since that is when the dump matters. The lsof path is shared state behind a mutex; the two
 * exit settings are atomics read when the check runs.
 */
#include "base/plinth/extended/lib/system/process/fd_leak_check.hpp"

#include <cerrno>
#include <cstdio>
#include <limits>
#include <mutex>
#include <vector>

#include <dirent.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "base/plinth/extended/lib/system/process/at_exit.hpp"
#include "base/plinth/lib/core/exn.hpp"
#include "base/plinth/lib/core/exn_report.hpp"
#include "base/plinth/lib/numbers/float.hpp"
#include "base/plinth/lib/os/files/plinth_filename.hpp"
#include "base/plinth/lib/os/files/plinth_sys.hpp"
#include "base/plinth/lib/os/files/unix_file_status.hpp"
#include "base/plinth/lib/os/files/unix_names.hpp"
#include "base/plinth/lib/os/io/unix_error.hpp"
#include "base/plinth/lib/os/process/unix_rlimit.hpp"
#include "base/sexp/core/exception.hpp"
#include "base/sexp/core/format.hpp"

extern char** environ;

namespace plinth_extended::Fd_leak_check {

std::atomic<bool> run_check_at_exit{false};
std::atomic<double> critical_fraction{0.9};

namespace {

namespace Unix = plinth::Plinth_unix;

// Guards lsof_override. Readers get a copy made under the lock, so a dump keeps its path even if
// the override changes meanwhile.
std::mutex lsof_mutex;
std::optional<std::string> lsof_override;

std::string lsof_path() {
    std::lock_guard lock(lsof_mutex);
    return lsof_override.value_or("/usr/sbin/lsof");
}

// Never destroyed: the exit check, which runs after the statics made later than its hook
// are gone, reads it.
const std::string& fd_dir() {
    // The search runs once and its result is kept. If it throws, the static stays uninitialised
    // and the next call searches again.
    static const std::string* const dir = [] {
        for (const char* d : {"/proc/self/fd", "/dev/fd"}) {
            if (plinth::Plinth_sys::is_directory(d) == plinth::Plinth_sys::answer::Yes) {
                return new std::string(d);
            }
        }
        throw parenlib::Failure(parenlib::format(
            "couldn't find any of %s; are you sure you are running on linux or a BSD based "
            "system",
            "/proc/self/fd,/dev/fd"));
    }();
    return *dir;
}

int64_t limit() {
    namespace RLimit = Unix::RLimit;
    const RLimit::limit soft = RLimit::get(RLimit::resource::Num_file_descriptors).cur;
    // Anything but a non-negative finite limit counts as unlimited and falls through to the large
    // value below.
    if (const auto* l = std::get_if<RLimit::Limit>(&soft); l != nullptr && l->n >= 0) {
        return l->n;
    }
    // The largest native integer.
    return std::numeric_limits<int64_t>::max() / 2;
}

void print_line(const std::string& line) {
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
}

// lsof lists the process on standard error (its output too): no pipe, so it runs also when
// the process has no descriptor left, and the program goes on in this process afterwards.
void run_lsof(const std::string& lsof) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // In the child, standard output becomes a duplicate of standard error, so the listing lands
    // beside the lines already printed.
    posix_spawn_file_actions_adddup2(&actions, STDERR_FILENO, STDOUT_FILENO);
    const std::string pid = std::to_string(::getpid());
    std::vector<char*> argv{const_cast<char*>(lsof.c_str()), const_cast<char*>("-p"),
                            const_cast<char*>(pid.c_str()), nullptr};
    pid_t child = 0;
    const int r = ::posix_spawn(&child, lsof.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (r != 0) {
        throw parenlib::Unix::Unix_error(r, "posix_spawn", lsof);
    }
    int status = 0;
    // Waits so that the listing is complete before the caller goes on and the child is reaped; a
    // signal only restarts the wait. The exit status is not examined.
    while (::waitpid(child, &status, 0) == -1 && errno == EINTR) {
    }
}

void dump(int64_t n) {
    print_line("Running emergency file descriptor dump:\n");
    // The count serves as the highest number to try, inclusive: a count of 5 probes 0 to 5.
    // Reading a link takes no descriptor, so this works with the table full.
    for (int64_t d = 0; d <= n; ++d) {
        try {
            const std::string target =
                Unix::readlink(plinth::Plinth_filename::concat(fd_dir(), std::to_string(d)));
            print_line(parenlib::format("fd %d -> %s\n", d, target));
        } catch (const parenlib::Exception&) {
            // Not open, or gone since the count.
        }
    }
    const std::string lsof = lsof_path();
    if (plinth::Plinth_sys::file_exists(lsof) == plinth::Plinth_sys::answer::Yes) {
        print_line("Also running lsof file descriptor dump:\n");
        run_lsof(lsof);
    }
}

void exit_check() {
    if (!run_check_at_exit) {
        return;
    }
    try {
        const int64_t maximum = limit();
        // Rounded down, and the comparison below is strict: with a limit of 1024 and a fraction of
        // 0.9, 921.6 becomes 921, so the report starts at 922 entries.
        const int64_t critical = plinth::Float::iround_towards_zero_exn(
            static_cast<double>(maximum) * critical_fraction.load());
        const int64_t count = get_num_open_fds();
        if (count > critical) {
            print_line(
                parenlib::format("at_exit: too many open files: have %d, critical %d, maximum %d\n",
                                 count, critical, maximum));
            dump(count);
        }
    } catch (...) {
        print_line(parenlib::format("exception checking for file descriptor leak: %s\n",
                                    plinth::Exn::to_string_for_report(std::current_exception())));
    }
}

}  // namespace

int64_t get_num_open_fds() {
    const std::string& dir = fd_dir();
    DIR* d = nullptr;
    while ((d = ::opendir(dir.c_str())) == nullptr && errno == EINTR) {
    }
    if (d == nullptr) {
        // Opening the directory itself needs a descriptor. EMFILE means the process has none left,
        // so the limit stands in for the count.
        if (errno == EMFILE) {
            return limit();
        }
        throw parenlib::Unix::Unix_error(errno, "opendir", dir);
    }
    int64_t count = 0;
    // readdir returns null both at the end and on an error. Only errno tells them apart, so it
    // must be zero before the loop.
    errno = 0;
    while (const dirent* e = ::readdir(d)) {
        const std::string_view name = e->d_name;
        if (name != "." && name != "..") {
            ++count;
        }
    }
    // Saved before closedir, which may overwrite errno.
    const int err = errno;
    ::closedir(d);
    if (err != 0) {
        if (err == EMFILE) {
            return limit();
        }
        throw parenlib::Unix::Unix_error(err, "readdir", dir);
    }
    return count;
}

double percent_fds_in_use() {
    const int64_t maximum = limit();
    return static_cast<double>(get_num_open_fds()) / static_cast<double>(maximum);
}

void report_open_files() {
    dump(get_num_open_fds());
}

void report_on_exn(const std::exception_ptr& e) {
    try {
        // Rethrowing is how the type behind the pointer is found; e must not be null.
        std::rethrow_exception(e);
    } catch (const parenlib::Unix::Unix_error& u) {
        if (u.error() == EMFILE || u.error() == ENFILE) {
            report_open_files();
        }
    } catch (...) {
        // Only running out of descriptors calls for a dump.
    }
}

void detail::register_exit_check() {
    // Registered whether or not the check is switched on: exit_check reads the flag when it runs,
    // so it can be set at any time before exit.
    At_exit::add(exit_check);
}

void detail::set_lsof_path_for_testing(std::optional<std::string> path) {
    std::lock_guard lock(lsof_mutex);
    lsof_override = std::move(path);
}

}  // namespace plinth_extended::Fd_leak_check
