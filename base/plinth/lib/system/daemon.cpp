#include "base/plinth/lib/system/daemon.hpp"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "base/plinth/lib/os/files/unix_directories.hpp"
#include "base/plinth/lib/os/files/unix_file_status.hpp"
#include "base/plinth/lib/os/files/unix_names.hpp"
#include "base/plinth/lib/os/files/unix_select.hpp"
#include "base/plinth/lib/os/io/unix_error.hpp"
#include "base/plinth/lib/os/process/pid.hpp"
#include "base/plinth/lib/os/process/signal.hpp"
#include "base/plinth/lib/os/process/unix_process.hpp"
#include "base/plinth/lib/os/process/unix_wait.hpp"
#include "base/plinth/lib/system/plinth_thread.hpp"

namespace plinth::Daemon {

namespace {

namespace U = Plinth_unix;
using U::open_flag;

void check_threads() {
    if (Plinth_thread::threads_have_been_created()) {
        throw parenlib::Failure(
            "Daemon.check_threads: may not be called if any threads have ever been created");
    }
    if (std::optional<int64_t> n = Plinth_thread::num_threads(); n && *n != 1 && *n != 2) {
        throw parenlib::Failure(
            "Daemon.check_threads: may not be called if more than 2 threads (hopefully the main "
            "thread + ticker thread) are running");
    }
}

bool is_regular(U::File_descr::t fd) {
    try {
        return U::fstat(fd).st_kind == U::file_kind::S_REG;
    } catch (const U::Unix_error& e) {
        if (e.error() == EBADF) {
            return false;
        }
        throw;
    }
}

void redirect_fd(bool skip_regular_files, open_flag mode, const redirection& r,
                 U::File_descr::t fd) {
    if (std::holds_alternative<Do_not_redirect>(r) || (skip_regular_files && is_regular(fd))) {
        return;
    }
    U::File_descr::t target;
    if (const auto* a = std::get_if<File_append>(&r)) {
        target =
            U::openfile(a->file, {mode, open_flag::O_CREAT_, open_flag::O_APPEND_}, {.perm = 0644});
    } else if (const auto* t = std::get_if<File_truncate>(&r)) {
        target =
            U::openfile(t->file, {mode, open_flag::O_CREAT_, open_flag::O_TRUNC_}, {.perm = 0644});
    } else {
        target = U::openfile("/dev/null", {mode});
    }
    // A closed standard descriptor may come back as the target itself; it stays as it is.
    if (target != fd) {
        U::dup2(target, fd);
        U::close(target);
    }
}

void redirect_stdio_fds(bool skip_regular_files, const options& o) {
    redirect_fd(skip_regular_files, open_flag::O_RDONLY_, Dev_null{}, U::stdin_);
    redirect_fd(skip_regular_files, open_flag::O_WRONLY_, o.stdout_redirect, U::stdout_);
    redirect_fd(skip_regular_files, open_flag::O_WRONLY_, o.stderr_redirect, U::stderr_);
}

// Forks; the parent runs `in_parent` with the child's pid, which does not return. Output the
// streams hold is written first, so that the exits of both processes do not write it twice.
template <typename F>
void fork_no_parent(F&& in_parent) {
    std::fflush(nullptr);
    U::fork_result r = U::handle_unix_error([] { return U::fork(); });
    if (const auto* p = std::get_if<U::In_the_parent>(&r)) {
        in_parent(p->child);
    }
}

// Exits as the child ended. The waits never ask for stopped children, so none is reported.
[[noreturn]] void exit_as(const U::Exit_or_signal::t& s) {
    if (s.is_ok()) {
        std::exit(0);
    }
    if (const auto* e = std::get_if<U::Exit_non_zero>(&s.error_value())) {
        std::exit(static_cast<int>(e->code));
    }
    std::exit(
        static_cast<int>(Signal::to_runtime_int(std::get<U::Signal_>(s.error_value()).signal)));
}

void settle(const options& o) {
    U::chdir(o.dir);
    U::umask(o.umask);
}

}  // namespace

void daemonize(options o) {
    check_threads();
    fork_no_parent([](Pid::t) { std::exit(0); });
    U::setsid();
    fork_no_parent([](Pid::t) { std::exit(0); });
    settle(o);
    redirect_stdio_fds(false, o);
}

std::function<void()> daemonize_wait(options o) {
    check_threads();
    fork_no_parent([](Pid::t child) { exit_as(U::waitpid(child)); });
    U::setsid();
    auto [read_end, write_end] = U::pipe();
    fork_no_parent([read_end = read_end, write_end = write_end](Pid::t daemon) {
        U::close(write_end);
        for (;;) {
            if (auto ended = U::wait_nohang(U::Wait_on::Pid{daemon})) {
                exit_as(ended->second);
            }
            U::Select_result::t ready = U::select({read_end}, {}, {}, U::After{0.1});
            if (ready.read == std::vector<U::File_descr::t>{read_end} && ready.write.empty() &&
                ready.except.empty()) {
                std::string buf(4, '\0');
                const int64_t got = U::read(read_end, buf);
                if (got > 0) {
                    std::exit(0);
                }
                if (got == 0) {
                    // The daemon closed the pipe unreleased: nothing more can come, so wait
                    // for its end instead of asking the pipe again.
                    exit_as(U::waitpid(daemon));
                }
            }
        }
    });
    U::close(read_end);
    settle(o);
    // Shared by every copy of the function: once released, the descriptor's number may name
    // another file, which a second call must leave alone.
    auto pipe = std::make_shared<std::optional<U::File_descr::t>>(write_end);
    return [o, pipe] {
        if (!pipe->has_value()) {
            return;
        }
        redirect_stdio_fds(true, o);
        const U::File_descr::t fd = **pipe;
        Signal::behavior old = Signal::signal(Signal::sigpipe, Signal::Ignore{});
        try {
            U::single_write(fd, "done");
        } catch (const U::Unix_error&) {
            // The waiting parent is gone; the daemon goes on all the same.
        }
        Signal::set(Signal::sigpipe, old);
        pipe->reset();
        U::close(fd);
    };
}

}  // namespace plinth::Daemon
