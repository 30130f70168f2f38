/*
 * Resolves program names to files and a user id to a name. A name with a slash skips the search;
 * any other goes through `path_lookup`, which builds the directory list afresh with `get_path` and
 * tests one candidate per directory with `is_executable`. The extra directories are the shared
 * state, copied out or replaced under a mutex, so no lock is held during file system calls. An
 * answer describes the moment of the test, and the file may change before it is run.
 */
#include "base/plinth/extended/lib/system/process/shell_base.hpp"

#include <algorithm>
#include <cerrno>
#include <mutex>

#include "base/plinth/lib/os/files/plinth_filename.hpp"
#include "base/plinth/lib/os/files/plinth_sys.hpp"
#include "base/plinth/lib/os/files/unix_directories.hpp"
#include "base/plinth/lib/os/files/unix_file_status.hpp"
#include "base/plinth/lib/os/io/unix_error.hpp"
#include "base/plinth/lib/os/process/unix_identity.hpp"
#include "base/plinth/lib/os/process/unix_users.hpp"
#include "base/plinth/lib/text/string.hpp"
#include "base/sexp/core/exception.hpp"

namespace plinth_extended::Shell_base {

namespace {

namespace Unix = plinth::Plinth_unix;

std::mutex extra_path_mutex;

// Does no locking itself: callers must hold `extra_path_mutex` for as long as they use the
// reference.
std::vector<std::string>& extra_path_cell() {
    static std::vector<std::string> dirs = {"/bin", "/usr/bin", "/usr/local/bin"};
    return dirs;
}

bool has_slash(const std::string& prog) {
    return prog.find('/') != std::string::npos;
}

}  // namespace

std::vector<std::string> extra_path() {
    std::lock_guard<std::mutex> hold(extra_path_mutex);
    return extra_path_cell();
}

void set_extra_path(std::vector<std::string> dirs) {
    std::lock_guard<std::mutex> hold(extra_path_mutex);
    extra_path_cell() = std::move(dirs);
}

std::vector<std::string> get_path(path_options o) {
    std::vector<std::string> candidates;
    for (std::string& dir :
         plinth::String::split(plinth::Plinth_sys::getenv("PATH").value_or(""), ':')) {
        // Empty entries are dropped, not read as the working directory: "/a::/b" gives "/a" and
        // "/b".
        if (!dir.empty()) {
            candidates.push_back(std::move(dir));
        }
    }
    if (o.use_extra_path) {
        for (std::string& dir : extra_path()) {
            candidates.push_back(std::move(dir));
        }
    }
    std::vector<std::string> dirs;
    for (std::string& dir : candidates) {
        // Compares text only, so "/bin" and "/bin/" both stay. `PATH` "/opt/bin:/bin" with the
        // initial extras gives /opt/bin, /bin, /usr/bin, /usr/local/bin.
        if (std::find(dirs.begin(), dirs.end(), dir) == dirs.end()) {
            dirs.push_back(std::move(dir));
        }
    }
    return dirs;
}

bool is_executable(const std::string& path) {
    try {
        const Unix::stats s = Unix::stat(path);
        // The kind test matters because directories normally carry execute bits too.
        return s.st_kind == Unix::file_kind::S_REG && (s.st_perm & 0111) != 0;
    } catch (const Unix::Unix_error& e) {
        if (e.error() == ENOENT || e.error() == ENOTDIR) {
            return false;
        }
        // Errors such as EACCES reach the caller of `which` for a name with a slash, whereas
        // `path_lookup` swallows them and tries the next directory.
        throw;
    }
}

std::optional<std::string> path_lookup(const std::string& prog, path_options o) {
    for (const std::string& dir : get_path(o)) {
        std::string candidate = plinth::Plinth_filename::concat(dir, prog);
        try {
            if (is_executable(candidate)) {
                return candidate;
            }
        } catch (const Unix::Unix_error&) {
            // A directory that cannot be searched holds nothing for this lookup.
        }
    }
    return std::nullopt;
}

std::optional<std::string> which(const std::string& prog, path_options o) {
    if (has_slash(prog)) {
        return is_executable(prog) ? std::optional<std::string>(prog) : std::nullopt;
    }
    return path_lookup(prog, o);
}

std::string path_expand(const std::string& prog, path_options o) {
    if (has_slash(prog)) {
        if (plinth::Plinth_filename::is_relative(prog)) {
            return plinth::Plinth_filename::concat(Unix::getcwd(), prog);
        }
        return prog;
    }
    if (auto found = path_lookup(prog, o)) {
        return *found;
    }
    throw parenlib::Failure("executable " + prog + " not found in $PATH (" +
                            plinth::String::concat(get_path(), {.sep = ":"}) + ")");
}

std::string whoami(whoami_options o) {
    // The two ids differ in a set-user-ID program, for instance.
    const int64_t uid = o.real ? Unix::getuid() : Unix::geteuid();
    if (auto entry = Unix::Passwd::getbyuid(uid)) {
        return entry->name;
    }
    throw parenlib::Failure("unable to determine username");
}

}  // namespace plinth_extended::Shell_base
