#include "base/plinth/extended/lib/system/process/extended_unix_spawn.hpp"

#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include "base/plinth/extended/lib/system/process/shell_base.hpp"
#include "base/plinth/lib/os/io/system_value.hpp"
#include "base/plinth/lib/os/io/unix_error.hpp"
#include "base/plinth/lib/os/process/prepared_exec.hpp"
#include "base/plinth/lib/os/process/unix_environment.hpp"
#include "base/sexp/core/format.hpp"

namespace plinth_extended::Extended_unix {

namespace {

namespace Unix = plinth::Plinth_unix;
using Strings = std::vector<std::string>;

// What the child does between the fork and the exec, every value made before the fork.
struct child_plan {
    int from[3];
    const char* working_dir;
    bool set_user;
    uid_t uid;
    bool set_group;
    gid_t gid;
    const Unix::Prepared_exec::t* exec;
};

// Writes errno to the report pipe and ends the child. The write is retried after EINTR
// alone: a pipe that refuses it leaves the parent with end-of-file and a wrong success,
// which no number of retries would mend.
[[noreturn]] void report_and_exit(int report_fd) noexcept {
    const int err = errno;
    while (::write(report_fd, &err, sizeof err) == -1 && errno == EINTR) {
    }
    ::_exit(254);
}

[[noreturn]] void run_child(int report_fd, const child_plan& p) noexcept {
    sigset_t none;
    sigemptyset(&none);
    if (::sigprocmask(SIG_SETMASK, &none, nullptr) == -1 ||
        Unix::Prepared_exec::redirect_standard(p.from) !=
            Unix::Prepared_exec::redirect_failure::None) {
        report_and_exit(report_fd);
    }
    if (p.working_dir != nullptr) {
        while (::chdir(p.working_dir) == -1) {
            if (errno != EINTR) {
                report_and_exit(report_fd);
            }
        }
    }
    if ((p.set_user || p.set_group) && ::getuid() != 0) {
        errno = EPERM;
        report_and_exit(report_fd);
    }
    // The groups go first: after the user switch the child could no longer change them.
    if (p.set_user && ::setgroups(p.set_group ? 1 : 0, &p.gid) == -1) {
        report_and_exit(report_fd);
    }
    if (p.set_group && ::setgid(p.gid) == -1) {
        report_and_exit(report_fd);
    }
    if (p.set_user && ::setuid(p.uid) == -1) {
        report_and_exit(report_fd);
    }
    p.exec->run();
    report_and_exit(report_fd);
}

void reap(pid_t pid) {
    while (::waitpid(pid, nullptr, 0) == -1 && errno == EINTR) {
    }
}

// Reads the child's report: 0 bytes when the exec succeeded, else its errno. A read error or
// a short report leaves the child's fate unknown; it is then killed and reaped, and the
// spawn fails.
int read_report(int report_fd, pid_t pid) {
    int err = 0;
    char* bytes = reinterpret_cast<char*>(&err);
    size_t got = 0;
    while (got < sizeof err) {
        const ssize_t r = ::read(report_fd, bytes + got, sizeof err - got);
        if (r == 0) {
            break;
        }
        if (r == -1) {
            if (errno == EINTR) {
                continue;
            }
            const int read_errno = errno;
            ::close(report_fd);
            ::kill(pid, SIGKILL);
            reap(pid);
            Unix::unix_error(read_errno, "extended_ml_spawn::read", "");
        }
        got += static_cast<size_t>(r);
    }
    ::close(report_fd);
    if (got != 0 && got != sizeof err) {
        ::kill(pid, SIGKILL);
        err = EIO;
    }
    return err;
}

}  // namespace

Env::t Env::get() {
    t env;
    for (const std::string& entry : Unix::environment()) {
        const size_t eq = entry.find('=');
        if (eq == std::string::npos) {
            throw parenlib::Failure(parenlib::format(
                "extended_unix.Env.get %S is not in the form of key=value", entry));
        }
        env.insert_or_assign(entry.substr(0, eq), entry.substr(eq + 1));
    }
    return env;
}

Env::t Env::add(t env, const std::string& name, const std::string& value) {
    if (name.find('=') != std::string::npos) {
        throw parenlib::Failure(parenlib::format(
            "extended_unix.Env.add:variable to export in the environment %S contains an equal sign",
            name));
    }
    if (name.find('\0') != std::string::npos) {
        throw parenlib::Failure(parenlib::format("extended_unix.Env.add:variable to export in the "
                                                 "environment %S contains an null character",
                                                 name));
    }
    if (value.find('\0') != std::string::npos) {
        throw parenlib::Failure(
            parenlib::format("extended_unix.Env.add:value (%S) to export in the environment for "
                             "%S contains an null character",
                             value, name));
    }
    env.insert_or_assign(name, value);
    return env;
}

Strings Env::to_string_array(const t& env) {
    Strings out;
    out.reserve(env.size());
    for (const auto& [name, value] : env) {
        out.push_back(name + "=" + value);
    }
    return out;
}

plinth::Pid::t fork_exec(const std::string& prog, const Strings& args, fork_exec_options o) {
    std::optional<Strings> env_block;
    if (o.env) {
        const bool extend = std::holds_alternative<Unix::Env::Extend>(*o.env);
        Env::t env = extend ? Env::get() : Env::t{};
        for (const auto& [name, value] :
             std::visit([](const auto& e) -> const Unix::Env::pairs& { return e.vars; }, *o.env)) {
            env = Env::add(std::move(env), name, value);
        }
        env_block = Env::to_string_array(env);
    }
    std::optional<std::string> path = prog;
    if (o.path_lookup) {
        if (prog.find('/') != std::string::npos) {
            path = Shell_base::is_executable(prog) ? path : std::nullopt;
        } else {
            path = Shell_base::path_lookup(prog);
        }
        if (!path) {
            throw parenlib::Failure("fork_exec: Process not found " + prog);
        }
    }
    Strings argv{prog};
    argv.insert(argv.end(), args.begin(), args.end());
    return extended_ml_spawn(o.stdin_, o.stdout_, o.stderr_, o.working_dir, o.setuid, o.setgid,
                             env_block, *path, argv);
}

plinth::Pid::t extended_ml_spawn(plinth::Plinth_unix::File_descr::t stdin_,
                                 plinth::Plinth_unix::File_descr::t stdout_,
                                 plinth::Plinth_unix::File_descr::t stderr_,
                                 const std::optional<std::string>& working_dir,
                                 std::optional<int64_t> setuid, std::optional<int64_t> setgid,
                                 const std::optional<Strings>& env, const std::string& path,
                                 const Strings& argv) {
    // An id the system cannot hold is refused before anything starts: cast, it could be root's.
    const uid_t uid = setuid ? Unix::System_value::of_int_exn<uid_t>(*setuid, "setuid") : 0;
    const gid_t gid = setgid ? Unix::System_value::of_int_exn<gid_t>(*setgid, "setgid") : 0;
    // Both ends close-on-exec from the start, so no child spawned meanwhile by another thread
    // holds the write end and delays the end-of-file that means success.
    int report[2];
    if (::pipe2(report, O_CLOEXEC) == -1) {
        Unix::raise_errno("extended_ml_spawn::pipe");
    }
    // The path alone is tried; no environment runs the program in this process's.
    const Unix::Prepared_exec::t exec(path, argv, env ? &*env : nullptr, false);
    // A name holding a NUL is refused before the fork, with the failure the child would report:
    // the directory first, as the child changes to it before the exec.
    const bool dir_named = !working_dir || Unix::System_value::is_c_safe(*working_dir);
    if (const int refusal = dir_named ? exec.refusal() : ENOENT) {
        ::close(report[0]);
        ::close(report[1]);
        Unix::unix_error(refusal, "extended_ml_spawn::forked_side", "");
    }
    const child_plan plan{
        {plinth::Plinth_unix::File_descr::to_int(stdin_),
         plinth::Plinth_unix::File_descr::to_int(stdout_),
         plinth::Plinth_unix::File_descr::to_int(stderr_)},
        working_dir ? working_dir->c_str() : nullptr,
        setuid.has_value(),
        uid,
        setgid.has_value(),
        gid,
        &exec,
    };
    const pid_t pid = ::fork();
    if (pid == 0) {
        run_child(report[1], plan);
    }
    if (pid == -1) {
        const int fork_errno = errno;
        ::close(report[0]);
        ::close(report[1]);
        Unix::unix_error(fork_errno, "extended_ml_spawn: fork failed", "");
    }
    // Closes are not retried: on Linux the descriptor is gone even after EINTR.
    ::close(report[1]);
    const int child_errno = read_report(report[0], pid);
    if (child_errno != 0) {
        reap(pid);
        Unix::unix_error(child_errno, "extended_ml_spawn::forked_side", "");
    }
    return plinth::Pid::of_int(pid);
}

}  // namespace plinth_extended::Extended_unix
