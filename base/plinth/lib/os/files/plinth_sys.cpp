/*
 * Answers questions about the process and its files, and runs shell commands, on top of the C
 * library and the Unix stubs. Paths for the direct system calls first pass a NUL check, and a
 * failed call leaves its reason in errno, from which a Sys_error is made. File tests share one
 * loop around the status call; their plain forms turn two of its errors into a third answer. The
 * command line and the program path are read on first use and kept for the life of the process.
 */
#include "base/plinth/lib/os/files/plinth_sys.hpp"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include <sys/wait.h>
#include <unistd.h>

#include "base/plinth/lib/core/plinth_printf.hpp"
#include "base/plinth/lib/core/process_exit.hpp"
#include "base/plinth/lib/numbers/int.hpp"
#include "base/plinth/lib/os/files/unix_directories.hpp"
#include "base/plinth/lib/os/files/unix_stubs.hpp"
#include "base/plinth/lib/os/io/in_channel.hpp"
#include "base/plinth/lib/os/io/system_value.hpp"

namespace plinth::Plinth_sys {

namespace {

// Takes the reason from errno, so a caller must come here with no call in between that could
// change it. With the prefix "a" and ENOENT the message is "a: No such file or directory"; an
// empty prefix leaves the error text alone.
[[noreturn]] void sys_error(const std::string& prefix) {
    std::string text = std::strerror(errno);
    throw parenlib::Sys_error(prefix.empty() ? text : prefix + ": " + text);
}

// `path` whole as a C string; a name holding a NUL names no file, so it fails as a missing one
// would, with the error text `prefix` gives.
const char* sys_path(const std::string& path, const std::string& prefix) {
    if (!Plinth_unix::System_value::is_c_safe(path)) {
        errno = ENOENT;
        sys_error(prefix);
    }
    // The pointer belongs to `path` and is good only while the caller's string lives unchanged.
    return path.c_str();
}

bool is_kind(const Plinth_unix::stats& s, Plinth_unix::file_kind k) {
    return s.st_kind == k;
}

}  // namespace

std::optional<std::string> getenv(const std::string& name) {
    // A name holding '=' or a NUL names no variable; asking would answer for another one.
    if (!Plinth_unix::System_value::is_c_safe(name) || name.find('=') != std::string::npos) {
        return std::nullopt;
    }
    if (const char* v = std::getenv(name.c_str())) {
        // Copied at once, because a later change to the environment may overwrite or free the text
        // behind the pointer.
        return std::string(v);
    }
    return std::nullopt;
}

std::string getenv_exn(const std::string& name) {
    if (auto v = getenv(name)) {
        return *v;
    }
    Plinth_printf::failwithf("Sys.getenv_exn: environment variable %s is not set", name);
}

bool stat_check_exn(const std::function<bool(const Plinth_unix::stats&)>& f,
                    const std::string& path, stat_options o) {
    // Only the status call's failures are answered here; the test's own pass through.
    for (;;) {
        // Stays empty after EINTR, the one error that neither returns nor throws, so the check
        // below is skipped and the loop asks again.
        std::optional<Plinth_unix::stats> s;
        try {
            s = Plinth_unix::Stubs::stat(path, o.follow_symlinks);
        } catch (const Plinth_unix::Unix_error& e) {
            // ENOTDIR comes up when a part before the last is no directory, as in "f/x" where f is
            // a plain file; nothing can exist there.
            if (e.error() == ENOENT || e.error() == ENOTDIR) {
                return false;
            }
            if (e.error() != EINTR) {
                // Raised anew so that the argument is the bare path, whatever the stub's error
                // carried.
                throw Plinth_unix::Unix_error(e.error(), e.function(), path);
            }
        }
        if (s) {
            return f(*s);
        }
    }
}

answer stat_check(const std::function<bool(const Plinth_unix::stats&)>& f, const std::string& path,
                  stat_options o) {
    try {
        return stat_check_exn(f, path, o) ? answer::Yes : answer::No;
    } catch (const Plinth_unix::Unix_error& e) {
        // With these two errors it stays open whether the file exists: a directory on the way may
        // not be searched, or the links on it do not end. The try covers `f` as well, so the same
        // errors raised by the test also give Unknown.
        if (e.error() == EACCES || e.error() == ELOOP) {
            return answer::Unknown;
        }
        throw;
    }
}

answer file_exists(const std::string& path, stat_options o) {
    return stat_check([](const Plinth_unix::stats&) { return true; }, path, o);
}
bool file_exists_exn(const std::string& path, stat_options o) {
    return stat_check_exn([](const Plinth_unix::stats&) { return true; }, path, o);
}
answer is_directory(const std::string& path, stat_options o) {
    return stat_check([](const auto& s) { return is_kind(s, Plinth_unix::file_kind::S_DIR); }, path,
                      o);
}
bool is_directory_exn(const std::string& path, stat_options o) {
    return stat_check_exn([](const auto& s) { return is_kind(s, Plinth_unix::file_kind::S_DIR); },
                          path, o);
}
answer is_file(const std::string& path, stat_options o) {
    return stat_check([](const auto& s) { return is_kind(s, Plinth_unix::file_kind::S_REG); }, path,
                      o);
}
bool is_file_exn(const std::string& path, stat_options o) {
    return stat_check_exn([](const auto& s) { return is_kind(s, Plinth_unix::file_kind::S_REG); },
                          path, o);
}

void remove(const std::string& path) {
    if (::unlink(sys_path(path, path)) == -1) {
        sys_error(path);
    }
}
void rename(const std::string& old_path, const std::string& new_path) {
    // Both names pass an empty prefix, so the message is the error text alone and does not tell
    // which name failed.
    if (std::rename(sys_path(old_path, ""), sys_path(new_path, "")) == -1) {
        sys_error("");
    }
}
void chdir(const std::string& path) {
    if (::chdir(sys_path(path, path)) == -1) {
        sys_error(path);
    }
}
std::atomic<bool> interactive = false;

const std::vector<std::string>& argv() {
    // Filled on the first call, with other threads waiting for it, so the reference stays valid
    // afterwards. If the read throws, nothing is kept and the next call tries again.
    static const std::vector<std::string> words = [] {
        // Each word ends with a zero byte.
        const std::string all = In_channel::read_all("/proc/self/cmdline");
        std::vector<std::string> out;
        size_t start = 0;
        // For "ls\0-l\0" the zero at 2 ends "ls", the next search starts at 3 and the zero at 5
        // ends "-l". An empty argument keeps its place as an empty word.
        for (size_t end; (end = all.find('\0', start)) != std::string::npos; start = end + 1) {
            out.push_back(all.substr(start, end - start));
        }
        return out;
    }();
    return words;
}

const std::string& executable_name() {
    static const std::string name = [] {
        std::string buf(256, '\0');
        for (;;) {
            const ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size());
            if (n == -1) {
                // Without a readable link the first command-line word stands in, which is whatever
                // the parent process passed and may be relative.
                return argv().empty() ? std::string() : argv().front();
            }
            // readlink cuts a long path without an error and adds no zero byte, so a full buffer
            // may hold only part of it. A path of 300 bytes fills 256, the buffer grows to 512,
            // and the second call returns 300, which fits.
            if (static_cast<size_t>(n) < buf.size()) {
                buf.resize(static_cast<size_t>(n));
                return buf;
            }
            buf.resize(buf.size() * 2);
        }
    }();
    return name;
}

std::string getcwd() {
    char buf[4096];
    // A path that does not fit in the buffer with its zero byte fails with ERANGE and raises like
    // other errors.
    if (::getcwd(buf, sizeof buf) == nullptr) {
        sys_error("");
    }
    return buf;
}

std::vector<std::string> readdir(const std::string& path) {
    DIR* d = ::opendir(sys_path(path, path));
    if (d == nullptr) {
        sys_error(path);
    }
    std::vector<std::string> names;
    try {
        while (auto entry = Plinth_unix::Stubs::readdir(d, "readdir")) {
            if (entry->first != "." && entry->first != "..") {
                names.push_back(std::move(entry->first));
            }
        }
    } catch (const Plinth_unix::Unix_error& e) {
        ::closedir(d);
        // Set after closedir, which could change errno, because sys_error builds its text from it.
        errno = e.error();
        sys_error(path);
    }
    ::closedir(d);
    return names;
}

std::vector<std::string> ls_dir(const std::string& path) {
    return readdir(path);
}

int64_t command(const std::string& text) {
    // Cut at a NUL, the shell would run another command.
    if (!Plinth_unix::System_value::is_c_safe(text)) {
        // No call has failed here, so errno is set by hand for sys_error to read.
        errno = EINVAL;
        sys_error(text);
    }
    int status = std::system(text.c_str());
    if (status == -1) {
        sys_error(text);
    }
    // The status is in the form wait uses: after `exit 3` it is 768, from which WEXITSTATUS takes
    // 3. A command that itself exits with 255 cannot be told from a shell killed by a signal.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 255;
}

void command_exn(const std::string& text) {
    int64_t status = command(text);
    if (status != 0) {
        throw Command_failed_with_status(status, text);
    }
}

void detail::register_exceptions() {
    // The converters follow the order of the exception's arguments: first the status, then the
    // command text.
    parenlib::Exn_magic::register2<Command_failed_with_status>(
        "plinth_sys.Command_failed_with_status", Int::sexp_of_t,
        [](const std::string& s) { return parenlib::Sexp::atom(s); });
}

void exit(int status) {
    Process_exit::exit(status);
}

}  // namespace plinth::Plinth_sys
