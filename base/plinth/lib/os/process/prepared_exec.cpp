/*
 * Splits an exec into a part that allocates and a part that does not. The constructor copies the
 * arguments and environment, builds pointer arrays into those copies, then records either a
 * refusal or the list of candidate paths. After that, run only walks what is ready, trying
 * candidates in order. The descriptor moves of redirect_standard share no state with this.
 */
#include "base/plinth/lib/os/process/prepared_exec.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <optional>

#include <fcntl.h>
#include <unistd.h>

#include "base/plinth/lib/os/io/system_value.hpp"

extern char** environ;

namespace plinth::Plinth_unix::Prepared_exec {

namespace {

using Strings = std::vector<std::string>;

// A null-terminated array of pointers into `v`, which must outlive it.
std::vector<char*> c_array(const Strings& v) {
    std::vector<char*> out;
    out.reserve(v.size() + 1);
    for (const std::string& s : v) {
        out.push_back(const_cast<char*>(s.c_str()));
    }
    out.push_back(nullptr);
    return out;
}

// The value of PATH in `env` (entries "NAME=value"), or in the process environment.
std::optional<std::string> path_variable(const Strings* env) {
    if (env == nullptr) {
        const char* p = std::getenv("PATH");
        return p == nullptr ? std::nullopt : std::optional<std::string>(p);
    }
    for (const std::string& e : *env) {
        if (e.starts_with("PATH=")) {
            return e.substr(5);
        }
    }
    return std::nullopt;
}

}  // namespace

// The pointers are taken from the member copy, not the parameter, so argv_ must stay declared
// before argv_ptrs_.
t::t(const std::string& prog, const Strings& argv, const Strings* env, bool use_path)
    : argv_(argv), argv_ptrs_(c_array(argv_)) {
    if (env != nullptr) {
        env_ = *env;
        env_ptrs_ = c_array(env_);
    }
    if (!System_value::is_c_safe(prog)) {
        refusal_ = ENOENT;
        return;
    }
    if (!std::ranges::all_of(argv_, System_value::is_c_safe) ||
        !std::ranges::all_of(env_, System_value::is_c_safe)) {
        refusal_ = EINVAL;
        return;
    }
    if (use_path) {
        // Slot 1 stays null until run fills it. With argv {"ls", "-l"} this gives "/bin/sh", null,
        // "-l", null; the closing null comes from argv_ptrs_.
        shell_argv_ptrs_ = {const_cast<char*>("/bin/sh"), nullptr};
        shell_argv_ptrs_.insert(shell_argv_ptrs_.end(),
                                argv_ptrs_.begin() + (argv_.empty() ? 0 : 1), argv_ptrs_.end());
    }
    if (!use_path || prog.find('/') != std::string::npos) {
        candidates_.push_back(prog);
    } else if (!prog.empty()) {
        // The search path of the C library when PATH is not set.
        const std::string path = path_variable(env).value_or("/bin:/usr/bin");
        // An empty entry means the current directory: "/bin::/usr" with "ls" gives "/bin/ls",
        // "./ls" and "/usr/ls". A trailing colon also adds "./ls".
        size_t start = 0;
        for (;;) {
            const size_t end = std::min(path.find(':', start), path.size());
            const std::string dir = path.substr(start, end - start);
            candidates_.push_back((dir.empty() ? "." : dir) + "/" + prog);
            if (end == path.size()) {
                break;
            }
            start = end + 1;
        }
    }
}

void t::run() const noexcept {
    if (refusal_ != 0) {
        errno = refusal_;
        return;
    }
    // An environment given but empty still holds the closing null here, so it is passed on as
    // empty; only a null `env` selects the process's own.
    char* const* envp = env_ptrs_.empty() ? environ : env_ptrs_.data();
    bool refused = false;
    int err = ENOENT;
    for (const std::string& c : candidates_) {
        ::execve(c.c_str(), argv_ptrs_.data(), envp);
        err = errno;
        if (err == ENOEXEC && !shell_argv_ptrs_.empty()) {
            // Overwrites an existing slot, so nothing is allocated in the child.
            shell_argv_ptrs_[1] = const_cast<char*>(c.c_str());
            ::execve(shell_argv_ptrs_[0], shell_argv_ptrs_.data(), envp);
            err = errno;
        }
        if (err == EACCES) {
            refused = true;
        } else if (err != ENOENT && err != ENOTDIR && err != ESTALE && err != ENODEV &&
                   err != ETIMEDOUT) {
            break;
        }
    }
    errno = refused ? EACCES : err;
}

redirect_failure redirect_standard(const int (&from)[3]) noexcept {
    int copies[3] = {-1, -1, -1};
    for (int i = 0; i < 3; ++i) {
        // Asking for 3 or above keeps the copies clear of the targets, so {1, 0, -1} swaps input
        // and output correctly. The copies close on exec, while the descriptors dup2 makes stay
        // open.
        if (from[i] != -1 && (copies[i] = ::fcntl(from[i], F_DUPFD_CLOEXEC, 3)) == -1) {
            return redirect_failure::Dup;
        }
    }
    for (int i = 0; i < 3; ++i) {
        if (copies[i] != -1 && ::dup2(copies[i], i) == -1) {
            return redirect_failure::Dup2;
        }
    }
    return redirect_failure::None;
}

}  // namespace plinth::Plinth_unix::Prepared_exec
