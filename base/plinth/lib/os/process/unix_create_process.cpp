/*
 * Starts a program with its three standard streams connected to the parent by pipes, and converts
 * environment descriptions to and from s-expressions. create_process hands over to
 * create_process_env, which builds the final environment and calls spawn; spawn prepares the exec,
 * opens the pipes and forks. The child then redirects its streams, changes directory and runs the
 * program, while the parent closes the child's ends and returns its own. Everything that allocates
 * is done before the fork, so the child needs only async-signal-safe calls. Each failure path has
 * to save errno before it closes descriptors.
 */
#include "base/plinth/lib/os/process/unix_create_process.hpp"

#include <cerrno>
#include <cstring>
#include <map>

#include <fcntl.h>
#include <unistd.h>

#include "base/plinth/lib/os/io/system_value.hpp"
#include "base/plinth/lib/os/io/unix_error.hpp"
#include "base/plinth/lib/os/process/prepared_exec.hpp"
#include "base/plinth/lib/os/process/unix_environment.hpp"
#include "base/sexp/core/conv.hpp"
#include "base/sexp/core/conv_error.hpp"

namespace plinth::Plinth_unix {

parenlib::Sexp::t Process_info::sexp_of_t(const t& r) {
    return parenlib::derived_sexp_of(r);
}
Process_info::t Process_info::t_of_sexp(const parenlib::Sexp::t& s, parenlib::tag<t>) {
    return parenlib::derived_of_sexp<t>(s);
}

namespace {

using parenlib::Sexp::atom;
using parenlib::Sexp::list;
using Sexp = parenlib::Sexp::t;
using Strings = std::vector<std::string>;

constexpr std::string_view env_loc = "plinth_unix.env";
// Counts `args` alone; with the program name in front, the vector reaches 4096 entries at most.
constexpr size_t max_args = 4095;

// The entries "NAME=value" of the child, one per name in increasing name order, the later of
// two pairs for a name winning.
Strings environment_of(const env& e) {
    std::map<std::string, std::string> vars;
    // The inherited entries go in before the given pairs, so that a given pair overwrites an
    // inherited variable. For Replace the map starts empty.
    if (std::holds_alternative<Env::Extend>(e)) {
        for (const std::string& entry : environment()) {
            // Splits at the first '=', so "A=b=c" becomes the name "A" with the value "b=c".
            const size_t eq = entry.find('=');
            if (eq == std::string::npos) {
                throw parenlib::Not_found();
            }
            vars.insert_or_assign(entry.substr(0, eq), entry.substr(eq + 1));
        }
    }
    // visit returns a copy of the pairs here, and the range-for keeps that copy alive for the
    // whole loop. With X=1 followed by X=2, the child sees X=2.
    for (const auto& [name, value] : std::visit([](const auto& x) { return x.vars; }, e)) {
        vars.insert_or_assign(name, value);
    }
    Strings out;
    out.reserve(vars.size());
    for (const auto& [name, value] : vars) {
        out.push_back(name + "=" + value);
    }
    return out;
}

// Writes "MESSAGE (error text)\n" with one write, cut at 4095 bytes; only async-signal-safe
// calls, for a forked child.
void report(int fd, const char* message) noexcept {
    // Read before anything else, since later calls could overwrite the reason for the failure.
    const int err = errno;
    char buf[4096];
    size_t n = 0;
    const auto add = [&](const char* s) {
        // The buffer is written by length and needs no terminator; text beyond the limit is
        // dropped, the closing newline included.
        for (; *s != '\0' && n < sizeof buf - 1; ++s) {
            buf[n++] = *s;
        }
    };
    // Chosen over strerror, which may translate and allocate and so is unfit for a child after
    // fork. It returns null for an unknown number.
    const char* text = ::strerrordesc_np(err);
    add(message);
    add(" (");
    add(text != nullptr ? text : "Unknown error");
    add(")\n");
    [[maybe_unused]] const ssize_t ignored = ::write(fd, buf, n);
}

// _exit skips the exit handlers and stdio buffers copied from the parent, which would otherwise
// run or be flushed twice.
[[noreturn]] void fail_in_child(int fd, const char* message) noexcept {
    report(fd, message);
    ::_exit(254);
}

// Runs in the forked child: the pipe ends onto 0, 1 and 2, the working directory, the exec.
// Every other descriptor is close-on-exec, so the exec closes them.
[[noreturn]] void run_child(const int (&in)[2], const int (&out)[2], const int (&err)[2],
                            const std::optional<std::string>& working_dir,
                            const Prepared_exec::t& exec) noexcept {
    // The child reads from in[0] and writes to out[1] and err[1]. Until the redirection has
    // succeeded, descriptor 2 is still the one inherited from the parent, so these two failures
    // are reported on err[1]; later ones can use 2.
    switch (Prepared_exec::redirect_standard({in[0], out[1], err[1]})) {
    case Prepared_exec::redirect_failure::Dup:
        fail_in_child(err[1], "could not dup fds in child process");
    case Prepared_exec::redirect_failure::Dup2:
        fail_in_child(err[1], "could not dup2 fds in child process");
    case Prepared_exec::redirect_failure::None:
        break;
    }
    if (working_dir) {
        // A directory name holding a NUL names no directory.
        if (!System_value::is_c_safe(*working_dir)) {
            // No system call has failed at this point, so errno is set by hand for the report to
            // print.
            errno = ENOENT;
            fail_in_child(2, "chdir failed in child process");
        }
        if (::chdir(working_dir->c_str()) == -1) {
            fail_in_child(2, "chdir failed in child process");
        }
    }
    // A successful exec does not return, so reaching the next line means that it failed, with
    // errno still set.
    exec.run();
    fail_in_child(2, "execvp/execv failed in child process");
}

void close_all(std::initializer_list<int> fds) {
    for (int fd : fds) {
        ::close(fd);
    }
}

Process_info::t spawn(const std::string& prog, const Strings& args, const Strings& environment,
                      const std::optional<std::string>& working_dir) {
    // Tested before any pipe exists, so there is nothing to close when it throws.
    if (args.size() > max_args) {
        throw parenlib::Failure("too many arguments for Unix.create_process");
    }
    Strings argv{prog};
    argv.insert(argv.end(), args.begin(), args.end());
    // Built before the fork: in a multi-threaded parent another thread may hold the allocator's
    // lock at that moment, and a child that allocated would then wait for it forever.
    const Prepared_exec::t exec(prog, argv, &environment, true);

    int in[2], out[2], err[2];
    if (::pipe2(in, O_CLOEXEC) == -1) {
        raise_errno("create_process: parent->stdin pipe creation failed");
    }
    if (::pipe2(out, O_CLOEXEC) == -1) {
        // Saved because the closes may change errno; each later pipe failure has one more pair of
        // ends to close.
        const int e = errno;
        close_all({in[0], in[1]});
        unix_error(e, "create_process: stdout->parent pipe creation failed", "");
    }
    if (::pipe2(err, O_CLOEXEC) == -1) {
        const int e = errno;
        close_all({in[0], in[1], out[0], out[1]});
        unix_error(e, "create_process: stderr->parent pipe creation failed", "");
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        run_child(in, out, err, working_dir, exec);
    }
    const int fork_errno = errno;
    // Done whether or not the fork worked. If the parent kept out[1] or err[1], its reads would
    // never reach end of file, because a write end would stay open after the child had exited.
    close_all({in[0], out[1], err[1]});
    if (pid == -1) {
        // Without a child, the parent's own ends are of no use either, which completes the closing
        // of all six descriptors.
        close_all({in[1], out[0], err[0]});
        unix_error(fork_errno, "create_process: failed to fork", "");
    }
    return {Pid::of_int(pid), File_descr::of_int(in[1]), File_descr::of_int(out[0]),
            File_descr::of_int(err[0])};
}

}  // namespace

// Writes, for example, (Extend ((A 1) (B 2))); the pairs keep their order and repeated names,
// which are resolved only when a process is started.
Sexp sexp_of_env(const env& e) {
    const Env::pairs& vars =
        std::visit([](const auto& x) -> const Env::pairs& { return x.vars; }, e);
    std::vector<Sexp> items;
    items.reserve(vars.size());
    for (const auto& [name, value] : vars) {
        items.push_back(list({atom(name), atom(value)}));
    }
    return list({atom(std::holds_alternative<Env::Replace>(e) ? "Replace" : "Extend"),
                 list(std::move(items))});
}

// Reads the form that sexp_of_env writes. Both constructors carry a list, so a bare atom is an
// error in any case, with a separate message when it is one of the two tags. Tags must match
// exactly, including case.
env env_of_sexp(const Sexp& s) {
    namespace CE = parenlib::Conv_error;
    if (s.is_atom()) {
        if (s.text() == "Replace" || s.text() == "Extend") {
            CE::stag_takes_args(env_loc, s);
        }
        CE::unexpected_stag(env_loc, s);
    }
    const std::string& tag = detail::sum_tag(env_loc, s);
    if (tag != "Replace" && tag != "Extend") {
        CE::unexpected_stag(env_loc, s);
    }
    if (s.items().size() != 2) {
        CE::stag_incorrect_n_args(env_loc, tag, s);
    }
    const Sexp& l = s.items()[1];
    if (l.is_atom()) {
        parenlib::Conv::of_sexp_error("list_of_sexp: list needed", l);
    }
    Env::pairs vars;
    vars.reserve(l.items().size());
    for (const Sexp& p : l.items()) {
        // Each pair must be a list of exactly two items: (A 1) is taken, while (A) and (A 1 2) are
        // refused.
        if (p.is_atom() || p.items().size() != 2) {
            CE::tuple_of_size_n_expected(env_loc, 2, p);
        }
        vars.emplace_back(parenlib::Conv::string_of_sexp(p.items()[0]),
                          parenlib::Conv::string_of_sexp(p.items()[1]));
    }
    if (tag == "Replace") {
        return Env::Replace{std::move(vars)};
    }
    return Env::Extend{std::move(vars)};
}

Process_info::t create_process_env(const std::string& prog, const Strings& args, const env& e,
                                   create_process_options o) {
    // Building the environment happens inside the wrapped call, together with the spawn. The
    // second function describes the arguments for errors.
    return detail::improve([&] { return spawn(prog, args, environment_of(e), o.working_dir); },
                           [&] {
                               return Plinth_unix::args{atom_r("prog", prog),
                                                        strings_r("args", args),
                                                        {"env", sexp_of_env(e)}};
                           });
}

Process_info::t create_process(const std::string& prog, const Strings& args) {
    return detail::improve(
        [&] { return create_process_env(prog, args, Env::Extend{}); },
        [&] {
            return Plinth_unix::args{atom_r("prog", prog), strings_r("args", args)};
        });
}

}  // namespace plinth::Plinth_unix
