/*
 * Waits for child processes and reports how they ended, and runs shell commands to completion. The
 * `wait` variants differ in their flags and in a filter; each goes through `wait_gen`, which calls
 * waitpid, converts the status and lets the filter refuse a result its mode should not yield.
 * `waitpid` and `waitpid_exn` build on `wait` for a single child. A reported exit reaps the child,
 * so its status can be collected only once. `system` forks and waits by itself, sharing only the
 * status conversion.
 */
#include "base/plinth/lib/os/process/unix_wait.hpp"

#include <sys/wait.h>
#include <unistd.h>

#include "base/plinth/lib/core/error.hpp"
#include "base/plinth/lib/os/io/system_value.hpp"
#include "base/plinth/lib/os/io/unix_error.hpp"
#include "base/plinth/lib/os/process/prepared_exec.hpp"
#include "base/plinth/lib/os/process/unix_process.hpp"
#include "base/sexp/core/conv.hpp"
#include "base/sexp/core/conv_error.hpp"
#include "base/sexp/core/exception.hpp"

namespace plinth::Plinth_unix {

namespace {

using parenlib::Sexp::atom;
using parenlib::Sexp::list;
using Sexp = parenlib::Sexp::t;

constexpr std::string_view wait_on_loc = "plinth_unix.wait_on";

// The target in waitpid's terms, unchecked and in 64 bits, for error messages only: Group 7 gives
// -7. The mapping must stay the same as in `system_target`.
int64_t target(const wait_on& w) {
    struct {
        int64_t operator()(const Wait_on::Any&) const { return -1; }
        int64_t operator()(const Wait_on::My_group&) const { return 0; }
        int64_t operator()(const Wait_on::Group& g) const { return -g.group; }
        int64_t operator()(const Wait_on::Pid& p) const { return p.pid; }
    } v;
    return std::visit(v, w);
}

// `w` as waitpid's pid. A pid or group the system cannot hold is no child of the caller
// (ECHILD); cast, it could name another child, the caller's group or any child.
pid_t system_target(const wait_on& w) {
    struct {
        pid_t operator()(const Wait_on::Any&) const { return -1; }
        pid_t operator()(const Wait_on::My_group&) const { return 0; }
        pid_t operator()(const Wait_on::Group& g) const {
            return -System_value::pid_exn(g.group, "waitpid", ECHILD);
        }
        pid_t operator()(const Wait_on::Pid& p) const {
            return System_value::pid_exn(p.pid, "waitpid", ECHILD);
        }
    } v;
    return std::visit(v, w);
}

// The last case is reached by elimination: a child neither exited nor stopped was killed by a
// signal, which holds because no flag here asks for continued children. Exit codes pass unchanged,
// while signal numbers go through `Signal` into the runtime's numbering.
process_status status_of_system(int status) {
    if (WIFEXITED(status)) {
        return WEXITED_{WEXITSTATUS(status)};
    }
    if (WIFSTOPPED(status)) {
        return WSTOPPED_{Signal::to_runtime_int(Signal::of_system_int(WSTOPSIG(status)))};
    }
    return WSIGNALED_{Signal::to_runtime_int(Signal::of_system_int(WTERMSIG(status)))};
}

// The one waitpid engine: the call, the status in the layer's terms, and the caller's check
// that the answer is one its mode asks for.
template <typename Answer, typename Filter>
Answer wait_gen(const mode& m, Filter&& filter, bool restart, const wait_on& w) {
    const int64_t pid = target(w);
    int flags = 0;
    for (wait_flag f : m) {
        flags |= f == wait_flag::WNOHANG_ ? WNOHANG : WUNTRACED;
    }
    const waitpid_result result = detail::improve(
        [&]() -> waitpid_result {
            int status = 0;
            // The target is checked inside the wrapped call, so its ECHILD gets the mode and pid
            // arguments just as a failure of waitpid does.
            const pid_t r = ::waitpid(system_target(w), &status, flags);
            if (r == -1) {
                raise_errno("waitpid");
            }
            // Zero comes only with WNOHANG: matching children exist, but none has changed state.
            if (r == 0) {
                return std::nullopt;
            }
            return std::pair{Pid::of_int(r),
                             Exit_or_signal_or_stop::of_unix(status_of_system(status))};
        },
        [&] {
            return args{{"mode", sexp_of_mode(m)}, int_r("pid", pid)};
        },
        {.restart = restart});
    // An empty answer means the filter refused. The status has been consumed by then, so the error
    // carries the whole result. A traced child can cause this by reporting a stop without
    // WUNTRACED.
    std::optional<Answer> answer = filter(result);
    if (!answer) {
        plinth::Error::failwiths("waitpid syscall returned invalid result for mode",
                                 list({parenlib::Conv::sexp_of_int64(pid), sexp_of_mode(m),
                                       sexp_of_waitpid_result(result)}),
                                 [](const Sexp& s) { return s; });
    }
    return *std::move(answer);
}

// The present result without a stop, seen as the narrower view.
std::optional<std::pair<Pid::t, Exit_or_signal::t>> without_stop(const waitpid_result& r) {
    // No result and a stop both come out empty, so `wait_nohang` has to tell them apart before
    // calling this.
    if (!r) {
        return std::nullopt;
    }
    std::optional<Exit_or_signal::t> s = Exit_or_signal_or_stop::without_stop(r->second);
    if (!s) {
        return std::nullopt;
    }
    return std::pair{r->first, *std::move(s)};
}

}  // namespace

Sexp sexp_of_wait_flag(wait_flag f) {
    return parenlib::sexp_of(f);
}

wait_flag wait_flag_of_sexp(const Sexp& s) {
    return parenlib::of_sexp<wait_flag>(s);
}

Sexp sexp_of_mode(const mode& m) {
    return parenlib::Conv::sexp_of_list(sexp_of_wait_flag, m);
}

Sexp sexp_of_wait_on(const wait_on& w) {
    struct {
        Sexp operator()(const Wait_on::Any&) const { return atom("Any"); }
        Sexp operator()(const Wait_on::My_group&) const { return atom("My_group"); }
        Sexp operator()(const Wait_on::Group& g) const {
            return list({atom("Group"), Pid::sexp_of_t(g.group)});
        }
        Sexp operator()(const Wait_on::Pid& p) const {
            return list({atom("Pid"), Pid::sexp_of_t(p.pid)});
        }
    } v;
    return std::visit(v, w);
}

wait_on wait_on_of_sexp(const Sexp& s) {
    namespace CE = parenlib::Conv_error;
    // A known tag in the wrong shape is reported differently from an unknown one, both here and in
    // the list form below. The sequence relies on the Conv_error calls not returning.
    if (s.is_atom()) {
        if (s.text() == "Any") {
            return Wait_on::Any{};
        }
        if (s.text() == "My_group") {
            return Wait_on::My_group{};
        }
        if (s.text() == "Group" || s.text() == "Pid") {
            CE::stag_takes_args(wait_on_loc, s);
        }
        CE::unexpected_stag(wait_on_loc, s);
    }
    const std::string& tag = detail::sum_tag(wait_on_loc, s);
    if (tag == "Any" || tag == "My_group") {
        CE::stag_no_args(wait_on_loc, s);
    }
    if (tag != "Group" && tag != "Pid") {
        CE::unexpected_stag(wait_on_loc, s);
    }
    // The tag and one pid: (Group 7) has two items and becomes Group{7}.
    if (s.items().size() != 2) {
        CE::stag_incorrect_n_args(wait_on_loc, tag, s);
    }
    const Pid::t p = Pid::t_of_sexp(s.items()[1]);
    if (tag == "Group") {
        return Wait_on::Group{p};
    }
    return Wait_on::Pid{p};
}

Sexp sexp_of_waitpid_result(const waitpid_result& r) {
    if (!r) {
        return list({});
    }
    // A present result is a list holding one pair, ((pid status)), which keeps it distinct from
    // the empty list.
    return list({list({Pid::sexp_of_t(r->first), Exit_or_signal_or_stop::sexp_of_t(r->second)})});
}

std::pair<Pid::t, Exit_or_signal::t> wait(const wait_on& w, wait_options o) {
    return wait_gen<std::pair<Pid::t, Exit_or_signal::t>>({}, without_stop, o.restart, w);
}

std::optional<std::pair<Pid::t, Exit_or_signal::t>> wait_nohang(const wait_on& w) {
    using answer = std::optional<std::pair<Pid::t, Exit_or_signal::t>>;
    // There are two layers of optional: an empty outer one is a refusal, while an empty inner one
    // is the valid answer that no child has ended yet.
    return wait_gen<answer>(
        {wait_flag::WNOHANG_},
        [](const waitpid_result& r) -> std::optional<answer> {
            if (!r) {
                return answer{};
            }
            answer narrow = without_stop(r);
            // Returned as it is, an empty `narrow` would be wrapped into a valid answer, and a
            // stop would pass for no child having ended.
            if (!narrow) {
                return std::nullopt;
            }
            return narrow;
        },
        true, w);
}

std::pair<Pid::t, Exit_or_signal_or_stop::t> wait_untraced(const wait_on& w, wait_options o) {
    return wait_gen<std::pair<Pid::t, Exit_or_signal_or_stop::t>>(
        {wait_flag::WUNTRACED_}, [](const waitpid_result& r) { return r; }, o.restart, w);
}

std::optional<std::pair<Pid::t, Exit_or_signal_or_stop::t>> wait_nohang_untraced(const wait_on& w) {
    // The filter wraps even an absent result, so nothing is refused in this mode.
    return wait_gen<waitpid_result>(
        {wait_flag::WNOHANG_, wait_flag::WUNTRACED_},
        [](const waitpid_result& r) { return std::optional<waitpid_result>(r); }, true, w);
}

Exit_or_signal::t waitpid(Pid::t pid) {
    auto [child, status] = wait(Wait_on::Pid{pid});
    // Only `pid` was asked for, so the status of another child must not be returned as its own.
    if (child != pid) {
        throw parenlib::Assert_failure("plinth_unix", __LINE__, 0);
    }
    return status;
}

void waitpid_exn(Pid::t pid) {
    const Exit_or_signal::t status = waitpid(pid);
    // The child is already reaped here, so the error carries both its pid and its status; a caller
    // cannot wait for it again.
    if (status.is_error()) {
        plinth::Error::failwiths("child process didn't exit with status zero",
                                 list({list({atom("Child_pid"), Pid::sexp_of_t(pid)}),
                                       Exit_or_signal::sexp_of_t(status)}),
                                 [](const Sexp& s) { return s; });
    }
}

Exit_or_signal::t system(const std::string& command) {
    return detail::improve(
        [&] {
            // Built before the fork, so the child has little left to do but exec. The command is a
            // single argument after -c, which leaves pipes and quoting to the shell.
            const Prepared_exec::t shell("/bin/sh", {"/bin/sh", "-c", command}, nullptr, false);
            // Refused before the fork: the shell would only fail the same way.
            if (const int refusal = shell.refusal()) {
                unix_error(refusal, "execv", "");
            }
            const pid_t child = ::fork();
            if (child == -1) {
                raise_errno("fork");
            }
            // The child gets past `run` only if the exec failed. `_exit` then ends it without
            // running the exit handlers or flushing the stdio buffers copied from the parent; 127
            // is the shell's usual code for a command that could not be run.
            if (child == 0) {
                shell.run();
                ::_exit(127);
            }
            int status = 0;
            // Waits for this child alone, leaving the statuses of others to the `wait` functions.
            // For the command `exit 3` the status converts to WEXITED_{3} and then to the result.
            if (::waitpid(child, &status, 0) == -1) {
                raise_errno("waitpid");
            }
            return Exit_or_signal::of_unix(status_of_system(status));
        },
        [&] { return args{atom_r("command", command)}; });
}

}  // namespace plinth::Plinth_unix
