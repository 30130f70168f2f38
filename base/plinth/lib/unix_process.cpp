/*
 * Starts other programs, either in place of this process or in a forked child, and wraps a few
 * calls about the process itself. The exec functions all go through exec_named, which builds a
 * prepared_exec, runs it and raises the error left in errno. fork_exec builds the same object
 * before it forks, so the child has only to run it or exit. A failed exec is thus raised to the
 * caller in the first case, but in the second it shows only in the child's exit status.
 */
#include "base/plinth/lib/unix_process.hpp"

#include <cerrno>
#include <cstdlib>

#include <unistd.h>

#include "base/plinth/lib/option.hpp"
#include "base/plinth/lib/unix_error.hpp"
#include "base/sexp/conv.hpp"

extern char** environ;

namespace plinth::Plinth_unix {

namespace {

using Strings = std::vector<std::string>;

parenlib::Sexp::t atoms(const Strings& v) {
    std::vector<parenlib::Sexp::t> items;
    items.reserve(v.size());
    for (const std::string& s : v) {
        items.push_back(parenlib::Sexp::atom(s));
    }
    return parenlib::Sexp::list(std::move(items));
}

// Builds the argument description for an error; "env" is listed only when the caller supplied an
// environment.
args exec_args(const std::string& prog, const Strings& argv, const Strings* env) {
    args a{atom_r("prog", prog), {"args", atoms(argv)}};
    if (env != nullptr) {
        a.emplace_back("env", atoms(*env));
    }
    return a;
}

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
    // The first PATH entry wins. An entry "PATH=" gives an empty string, which differs from no
    // entry: it searches the current directory and not the default path.
    for (const std::string& e : *env) {
        if (e.starts_with("PATH=")) {
            return e.substr(5);
        }
    }
    return std::nullopt;
}

// An exec made ready before any fork: every allocation is done, so `run` only calls execve
// and is safe in a child forked from a threaded process.
class prepared_exec {
public:
    // The pointer arrays aim into this object's own strings, so it is used in place: a copy's
    // arrays would still point into the original. argv_ must stay declared before argv_ptrs_,
    // which is built from it.
    prepared_exec(const std::string& prog, const Strings& argv, const Strings* env, bool use_path)
        : argv_(argv), argv_ptrs_(c_array(argv_)) {
        if (env != nullptr) {
            env_ = *env;
            env_ptrs_ = c_array(env_);
        }
        // A name with a slash is used as it is. An empty name under a path search adds no
        // candidate, so run reports ENOENT.
        if (!use_path || prog.find('/') != std::string::npos) {
            candidates_.push_back(prog);
        } else if (!prog.empty()) {
            // The search path of the C library when PATH is not set.
            const std::string path = path_variable(env).value_or("/bin:/usr/bin");
            size_t start = 0;
            for (;;) {
                // For PATH "/bin::/usr/bin" and prog "ls" the candidates are "/bin/ls", "./ls" and
                // "/usr/bin/ls". An empty part, also one after a trailing colon, means the current
                // directory.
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

    // Returns only when no candidate could be run, with errno set as the search of the C
    // library leaves it: EACCES when some candidate was refused so, else the last failure.
    void run() const noexcept {
        // An empty array means that no environment was given. A given but empty environment still
        // holds its null terminator here, so it is passed on and does not fall back to environ.
        char* const* envp = env_ptrs_.empty() ? environ : env_ptrs_.data();
        bool refused = false;
        int err = ENOENT;
        for (const std::string& c : candidates_) {
            ::execve(c.c_str(), argv_ptrs_.data(), envp);
            err = errno;
            if (err == EACCES) {
                refused = true;
            } else if (err != ENOENT && err != ENOTDIR && err != ESTALE && err != ENODEV &&
                       err != ETIMEDOUT) {
                // Errors outside this list end the search, as they concern more than a missing or
                // unreachable file. ENOEXEC is one of them, so no shell is tried for a script
                // without an interpreter line.
                break;
            }
        }
        errno = refused ? EACCES : err;
    }

private:
    Strings argv_;
    std::vector<char*> argv_ptrs_;
    Strings env_;
    std::vector<char*> env_ptrs_;
    Strings candidates_;
};

[[noreturn]] void exec_named(const char* call, const std::string& prog, const Strings& argv,
                             const Strings* env, bool use_path) {
    prepared_exec(prog, argv, env, use_path).run();
    // Saved first, because rendering the arguments allocates and may change errno.
    const int err = errno;
    unix_error(err, call, render_args(exec_args(prog, argv, env)));
}

}  // namespace

void execv(const std::string& prog, const Strings& args) {
    exec_named("execv", prog, args, nullptr, false);
}

void execve(const std::string& prog, const Strings& args, const Strings& env) {
    exec_named("execve", prog, args, &env, false);
}

void execvp(const std::string& prog, const Strings& args) {
    exec_named("execvp", prog, args, nullptr, true);
}

void execvpe(const std::string& prog, const Strings& args, const Strings& env) {
    // Failures are reported under the name "execvp", as in exec with use_path.
    exec_named("execvp", prog, args, &env, true);
}

void exec(const std::string& prog, const Strings& args, exec_options o) {
    const char* call = o.use_path ? "execvp" : (o.env ? "execve" : "execv");
    exec_named(call, prog, args, o.env ? &*o.env : nullptr, o.use_path);
}

fork_result fork() {
    const pid_t r = ::fork();
    if (r == -1) {
        raise_errno("fork");
    }
    // -1 is the documented failure and carries errno; another negative value has no errno to
    // report, so it gets its own exception.
    if (r < 0) {
        throw Fork_returned_negative_result(r);
    }
    if (r == 0) {
        return In_the_child{};
    }
    return In_the_parent{Pid::of_int(r)};
}

Pid::t fork_exec(const std::string& prog, const Strings& args, exec_options o) {
    const prepared_exec ready(prog, args, o.env ? &*o.env : nullptr, o.use_path);
    const fork_result r = fork();
    if (std::holds_alternative<In_the_child>(r)) {
        // run comes back only on failure. _exit then skips the exit handlers and stdio buffers
        // copied from the parent, which would otherwise run or be flushed twice.
        ready.run();
        ::_exit(127);
    }
    return std::get<In_the_parent>(r).child;
}

std::optional<Pid::t> getppid() {
    const pid_t p = ::getppid();
    // Linux gives 0 when the parent lives in another PID namespace.
    if (p < 1) {
        return std::nullopt;
    }
    return p;
}

Pid::t getppid_exn() {
    return Option::value_exn(getppid(), {.message = "You don't have a parent process"});
}

int64_t nice(int64_t increment) {
    return improve(
        [increment] {
            // -1 is also a valid new niceness, for example 4 lowered by 5, so only a changed errno
            // marks a failure.
            errno = 0;
            const int r = ::nice(static_cast<int>(increment));
            if (r == -1 && errno != 0) {
                raise_errno("nice");
            }
            return int64_t{r};
        },
        [increment] { return args{int_r("priority", increment)}; });
}

// Ends without exit handlers or flushing stdio. The parent sees just the low 8 bits of the status,
// so 256 arrives as 0.
void exit_immediately(int64_t status) {
    ::_exit(static_cast<int>(status));
}

void abort() {
    std::abort();
}

void detail::register_process_exceptions() {
    parenlib::Exn_magic::register1<Fork_returned_negative_result>(
        "plinth_unix.Fork_returned_negative_result", parenlib::Conv::sexp_of_int);
}

}  // namespace plinth::Plinth_unix
