/*
 * Replaces the process image, forks, and reports sessions, parents and niceness. The exec variants
 * all funnel into one helper that leaves only by throwing; they differ in the PATH search, the
 * environment and the call name reported. The combined fork and exec prepares everything in the
 * parent and runs it in the child, so a refusal known beforehand raises in the parent, while a
 * later one shows up only as exit status 127.
 */
#include "base/plinth/lib/os/process/unix_process.hpp"

#include <cerrno>
#include <cstdlib>

#include <unistd.h>

#include "base/plinth/lib/core/option.hpp"
#include "base/plinth/lib/os/io/system_value.hpp"
#include "base/plinth/lib/os/io/unix_error.hpp"
#include "base/plinth/lib/os/process/prepared_exec.hpp"
#include "base/plinth/lib/os/process/signal.hpp"
#include "base/plinth/lib/os/process/unix_terminal_io.hpp"
#include "base/sexp/core/conv.hpp"

namespace plinth::Plinth_unix {

namespace {

using Strings = std::vector<std::string>;

args exec_args(const std::string& prog, const Strings& argv, const Strings* env) {
    args a{atom_r("prog", prog), strings_r("args", argv)};
    // A null env leaves the entry out, which keeps it distinct from an empty environment, for
    // which an entry is still added.
    if (env != nullptr) {
        a.push_back(strings_r("env", *env));
    }
    return a;
}

// The exec call `exec` and `fork_exec` choose.
const char* exec_call(bool use_path, const Strings* env) {
    return use_path ? "execvp" : (env != nullptr ? "execve" : "execv");
}

[[noreturn]] void exec_named(const char* call, const std::string& prog, const Strings& argv,
                             const Strings* env, bool use_path) {
    Prepared_exec::t(prog, argv, env, use_path).run();
    // Reached only when the exec failed; errno is saved before the arguments are rendered, since
    // the allocations there could overwrite it.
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
    exec_named("execvp", prog, args, &env, true);
}

void exec(const std::string& prog, const Strings& args, exec_options o) {
    const Strings* env = o.env ? &*o.env : nullptr;
    exec_named(exec_call(o.use_path, env), prog, args, env, o.use_path);
}

fork_result fork() {
    const pid_t r = ::fork();
    if (r == -1) {
        raise_errno("fork");
    }
    // The documented failure, -1, was handled above, so this catches only other negative values.
    if (r < 0) {
        throw Fork_returned_negative_result(r);
    }
    if (r == 0) {
        Signal::detail::deliver_in_forked_child();
        return In_the_child{};
    }
    return In_the_parent{Pid::of_int(r)};
}

Pid::t fork_exec(const std::string& prog, const Strings& args, exec_options o) {
    const Strings* env = o.env ? &*o.env : nullptr;
    // Built before the fork, since the child of a multithreaded process may run only
    // async-signal-safe code until it execs, which rules out allocating there.
    const Prepared_exec::t ready(prog, args, env, o.use_path);
    // Refused before the fork: the child would only fail the same way.
    if (const int refusal = ready.refusal()) {
        unix_error(refusal, exec_call(o.use_path, env), render_args(exec_args(prog, args, env)));
    }
    const fork_result r = fork();
    if (std::holds_alternative<In_the_child>(r)) {
        // Comes back only on failure; _exit then skips the at-exit handlers and the stdio buffers
        // copied from the parent.
        ready.run();
        ::_exit(127);
    }
    return std::get<In_the_parent>(r).child;
}

Pid::t setsid() {
    const int64_t p = Terminal_io::setsid();
    if (p == -1) {
        raise_errno("setsid");
    }
    return Pid::of_int(p);
}

std::optional<Pid::t> getppid() {
    const pid_t p = ::getppid();
    // Linux reports 0 when the parent lives in another pid namespace.
    if (p < 1) {
        return std::nullopt;
    }
    return p;
}

Pid::t getppid_exn() {
    return Option::value_exn(getppid(), {.message = "You don't have a parent process"});
}

int64_t nice(int64_t increment) {
    return detail::improve(
        [increment] {
            const int system_increment = System_value::of_int_exn<int>(increment, "nice");
            // Minus one is also a valid niceness: from 0, an increment of -1 returns -1 with errno
            // still 0. Clearing errno first is what tells that from a failure.
            errno = 0;
            const int r = ::nice(system_increment);
            if (r == -1 && errno != 0) {
                raise_errno("nice");
            }
            return int64_t{r};
        },
        [increment] { return args{int_r("priority", increment)}; });
}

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
