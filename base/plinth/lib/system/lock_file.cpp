#include "base/plinth/lib/system/lock_file.hpp"

#include <cstdlib>
#include <functional>
#include <mutex>
#include <vector>

#include "base/plinth/lib/core/plinth_printf.hpp"
#include "base/plinth/lib/numbers/int.hpp"
#include "base/plinth/lib/os/files/unix_file_locks.hpp"
#include "base/plinth/lib/os/files/unix_file_status.hpp"
#include "base/plinth/lib/os/files/unix_names.hpp"
#include "base/plinth/lib/os/files/unix_time.hpp"
#include "base/plinth/lib/os/io/unix_descriptors.hpp"
#include "base/plinth/lib/os/process/pid.hpp"
#include "base/plinth/lib/os/process/unix_identity.hpp"
#include "base/plinth/lib/text/string.hpp"
#include "base/plinth/lib/time/time.hpp"

namespace plinth::Lock_file {

namespace {

namespace U = Plinth_unix;
using U::open_flag;

// Actions run once at process exit, newest first; their failures are ignored.
void at_exit(std::function<void()> action) {
    static std::mutex m;
    static std::vector<std::function<void()>> actions;
    static std::once_flag registered;
    std::call_once(registered, [] {
        std::atexit([] {
            std::lock_guard g(m);
            for (auto it = actions.rbegin(); it != actions.rend(); ++it) {
                try {
                    (*it)();
                } catch (const std::exception&) {
                    // A clean-up at exit has nobody left to report to.
                }
            }
        });
    });
    std::lock_guard g(m);
    actions.push_back(std::move(action));
}

// The record lock of the whole file, held by this descriptor's open file description, so a
// probe that opens and closes the file in the holding process leaves it alone (a plain
// process-owned record lock would vanish at that close); other processes' lockf locks still
// conflict with it. False on any failure.
bool record_lock(U::File_descr::t fd) {
    try {
        return U::ofd_lock(fd);
    } catch (const U::Unix_error&) {
        return false;
    }
}

// Both locks; the record lock is tried only once the flock lock is taken.
bool lock(U::File_descr::t fd) {
    return U::flock(fd, U::Flock_op::exclusive) && record_lock(fd);
}

std::string pid_text() {
    return Pid::to_string(U::getpid());
}

// The Nfs lock's link: the path followed by ".nfs_lock".
std::string lock_path(const std::string& path) {
    return path + ".nfs_lock";
}

}  // namespace

bool create(const std::string& path, create_options o) {
    std::string text = o.message.value_or(pid_text()) + "\n";
    U::File_descr::t fd =
        U::openfile(path, {open_flag::O_WRONLY_, open_flag::O_CREAT_}, {.perm = 0664});
    try {
        if (!lock(fd)) {
            U::close(fd);
            return false;
        }
        if (!o.close_on_exec) {
            U::clear_close_on_exec(fd);
        }
        if (o.unlink_on_exit) {
            at_exit([path] { U::unlink(path); });
        }
        U::ftruncate(fd, 0);
        U::single_write(fd, text);
        return true;
    } catch (...) {
        U::close(fd);
        throw;
    }
}

void create_exn(const std::string& path, create_options o) {
    if (!create(path, std::move(o))) {
        Plinth_printf::failwithf("Lock_file.create_exn '%s' was unable to acquire the lock", path);
    }
}

void blocking_create(const std::string& path, create_options o) {
    while (!create(path, o)) {
        Time::pause(1.0);
    }
}

bool is_locked(const std::string& path) {
    U::File_descr::t fd;
    try {
        fd = U::openfile(path, {open_flag::O_WRONLY_}, {.perm = 0664});
    } catch (const U::Unix_error& e) {
        if (e.error() == ENOENT) {
            return false;
        }
        throw;
    }
    return U::with_close(fd, [](U::File_descr::t d) { return !lock(d); });
}

bool Nfs::create(const std::string& path, create_options o) {
    U::File_descr::t fd = U::openfile(path, {open_flag::O_WRONLY_, open_flag::O_CREAT_});
    bool taken = false;
    try {
        U::link(path, lock_path(path));
        U::ftruncate(fd, 0);
        std::string text = o.message.value_or(U::gethostname() + ":" + pid_text()) + "\n";
        U::write(fd, text);
        taken = true;
    } catch (const std::exception&) {
        // Any failure means the lock was not taken.
    }
    U::close(fd);
    if (taken) {
        at_exit([path] { detail::unlock(path); });
    }
    return taken;
}

void Nfs::create_exn(const std::string& path, create_options o) {
    if (!create(path, std::move(o))) {
        Plinth_printf::failwithf("Lock_file.Nfs.lock_exn '%s' was unable to acquire the lock",
                                 path);
    }
}

void Nfs::blocking_create(const std::string& path, create_options o) {
    while (!create(path, o)) {
        U::sleep(1);
    }
}

void Nfs::detail::unlock(const std::string& path) {
    try {
        U::unlink(lock_path(path));
    } catch (...) {
        Plinth_printf::failwithf("Lock_file.Nfs.unlock '%s' failed: %s", path,
                                 Exn::to_string(std::current_exception()));
    }
}

std::optional<std::pair<std::string, int64_t>> Nfs::get_hostname_and_pid(const std::string& path) {
    std::string buf(2048, '\0');
    int64_t n = U::with_file(path, {open_flag::O_RDONLY_},
                             [&](U::File_descr::t fd) { return U::read(fd, buf); });
    std::string text = String::strip(std::string_view(buf).substr(0, static_cast<size_t>(n)));
    auto parts = String::rsplit2(text, ':');
    if (!parts) {
        return std::nullopt;
    }
    try {
        return std::pair{parts->first, Int::of_string(parts->second)};
    } catch (const parenlib::Failure&) {
        return std::nullopt;
    }
}

}  // namespace plinth::Lock_file
