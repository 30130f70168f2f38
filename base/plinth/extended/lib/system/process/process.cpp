#include "base/plinth/extended/lib/system/process/process.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>

#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "base/plinth/extended/lib/system/process/close_quietly.hpp"
#include "base/plinth/extended/lib/system/process/extended_unix_spawn.hpp"
#include "base/plinth/extended/lib/system/process/shell_base.hpp"
#include "base/plinth/lib/core/exn.hpp"
#include "base/plinth/lib/os/io/unix_descriptors.hpp"
#include "base/plinth/lib/os/io/unix_error.hpp"
#include "base/plinth/lib/os/process/unix_wait.hpp"
#include "base/plinth/lib/time/time.hpp"
#include "base/sexp/core/format.hpp"

namespace plinth_extended::Process {

namespace {

namespace Unix = plinth::Plinth_unix;
namespace Signal = plinth::Signal;
using Fd = plinth::Plinth_unix::File_descr::t;
using Sexp = parenlib::Sexp::t;

constexpr int64_t read_buffer_size = 4096;
constexpr int64_t max_write = 16384;
constexpr int poll_step_ms = 100;
constexpr plinth::Span::t check_step = 0.1;

// A NaN time-out never passes (every comparison with it is false), so it is refused before
// anything starts.
void refuse_nan(plinth::Span::t span, const char* what) {
    if (std::isnan(span)) {
        throw parenlib::Invalid_argument(parenlib::format("%s is nan", what));
    }
}

bool contains(const std::vector<Signal::t>& signals, Signal::t s) {
    return std::find(signals.begin(), signals.end(), s) != signals.end();
}

// The parent's ends of the three pipes of one child.
struct created {
    plinth::Pid::t pid;
    Fd stdin_;
    Fd stdout_;
    Fd stderr_;
};

created create(const std::string& path, const std::vector<std::string>& args,
               const run_options& o) {
    std::vector<Fd> opened;
    try {
        const auto [in_r, in_w] = Unix::pipe();
        opened = {in_r, in_w};
        // Non-blocking, so that a write never waits for a child that is itself waiting for
        // us to read its output.
        Unix::set_nonblock(in_w);
        const auto [out_r, out_w] = Unix::pipe();
        opened.insert(opened.end(), {out_r, out_w});
        const auto [err_r, err_w] = Unix::pipe();
        opened.insert(opened.end(), {err_r, err_w});
        const plinth::Pid::t pid = Extended_unix::fork_exec(path, args,
                                                            {.stdin_ = in_r,
                                                             .stdout_ = out_w,
                                                             .stderr_ = err_w,
                                                             .env = o.env,
                                                             .working_dir = o.working_dir,
                                                             .setuid = o.setuid,
                                                             .setgid = o.setgid});
        for (Fd child_end : {in_r, out_w, err_w}) {
            opened.erase(std::find(opened.begin(), opened.end(), child_end));
            Unix::close(child_end);
        }
        return {pid, in_w, out_r, err_r};
    } catch (...) {
        for (Fd fd : opened) {
            close_quietly(fd);
        }
        throw;
    }
}

// One run after the child started.
class runner {
public:
    runner(const created& c, const run_options& o, Tail_buffer::t& out_tail,
           Tail_buffer::t& err_tail)
        : pid_(c.pid), stdin_(c.stdin_), open_{c.stdin_, c.stdout_, c.stderr_}, writing_(true),
          keep_open_(o.keep_open), buf_(read_buffer_size, '\0'), input_(o.input),
          exit_fd_(static_cast<int>(::syscall(SYS_pidfd_open, static_cast<pid_t>(c.pid), 0))),
          readers_{{c.stdout_,
                    [&](std::string_view chunk) {
                        if (o.stdoutf) {
                            o.stdoutf(chunk);
                        }
                        Tail_buffer::add(out_tail, chunk);
                    }},
                   {c.stderr_, [&](std::string_view chunk) {
                        if (o.stderrf) {
                            o.stderrf(chunk);
                        }
                        Tail_buffer::add(err_tail, chunk);
                    }}} {}
    runner(const runner&) = delete;
    runner& operator=(const runner&) = delete;
    ~runner() {
        for (Fd fd : open_) {
            close_quietly(fd);
        }
        if (exit_fd_ != -1) {
            ::close(exit_fd_);
        }
    }

    Status::t loop(std::optional<plinth::Span::t> timeout) {
        const plinth::Time::t start = plinth::Time::now();
        for (;;) {
            try {
                step(poll_step_ms, true);
            } catch (...) {
                stop_child();
                throw;
            }
            const plinth::Span::t elapsed = plinth::Time::now() - start;
            if (timeout && elapsed > *timeout) {
                kill(pid_, {.is_child = true});
                finish_reading();
                return Status::Timeout{elapsed};
            }
            if (auto ended = Unix::wait_nohang(Unix::Wait_on::Pid{pid_})) {
                finish_reading();
                return status_of(ended->second);
            }
        }
    }

private:
    static Status::t status_of(const Unix::Exit_or_signal::t& s) {
        if (s.is_ok()) {
            return Status::Exited{0};
        }
        return std::visit(
            [](const auto& e) -> Status::t {
                if constexpr (std::is_same_v<std::decay_t<decltype(e)>, Unix::Exit_non_zero>) {
                    return Status::Exited{e.code};
                } else {
                    return Status::Signaled{e.signal};
                }
            },
            s.error_value());
    }

    bool is_open(Fd fd) const { return std::find(open_.begin(), open_.end(), fd) != open_.end(); }

    void close_end(Fd fd) {
        open_.erase(std::find(open_.begin(), open_.end(), fd));
        if (fd == stdin_) {
            writing_ = false;
        }
        Unix::close(fd);
    }

    // Waits up to `timeout_ms` for a ready end, then serves the ready ones: the write end
    // first, then the read ends. Answers whether a read end was ready. Only the loop's steps
    // write, and wait for the child's end too; the drain after the end reads alone.
    bool step(int timeout_ms, bool in_loop) {
        std::vector<pollfd> fds;
        if (in_loop && writing_) {
            fds.push_back({plinth::Plinth_unix::File_descr::to_int(stdin_), POLLOUT, 0});
        }
        for (const auto& [fd, f] : readers_) {
            if (is_open(fd)) {
                fds.push_back({plinth::Plinth_unix::File_descr::to_int(fd), POLLIN, 0});
            }
        }
        // The child's end wakes the wait at once; without it (a kernel without process
        // descriptors) the wait lasts its whole step, as it does when nothing else is open.
        if (in_loop && exit_fd_ != -1) {
            fds.push_back({exit_fd_, POLLIN, 0});
        }
        // An interrupted wait waits again only for what is left of the step: a signal that
        // comes more often than the step would otherwise keep the loop from its time-out.
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
        int wait_ms = timeout_ms;
        while (::poll(fds.data(), fds.size(), wait_ms) == -1) {
            if (errno != EINTR) {
                Unix::raise_errno("poll");
            }
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(
                end - std::chrono::steady_clock::now());
            wait_ms = static_cast<int>(std::max<int64_t>(0, left.count()));
        }
        bool read_ready = false;
        for (const pollfd& p : fds) {
            if (p.revents == 0 || p.fd == exit_fd_) {
                continue;
            }
            const Fd fd = plinth::Plinth_unix::File_descr::of_int(p.fd);
            if (fd == stdin_) {
                write_input();
            } else {
                read_ready = true;
                read_output(fd);
            }
        }
        return read_ready;
    }

    void write_input() {
        const int64_t len = std::min<int64_t>(input_.size() - written_, max_write);
        int64_t n = 0;
        try {
            n = Unix::single_write(stdin_, input_, {.restart = true, .pos = written_, .len = len});
        } catch (const Unix::Unix_error& e) {
            if (e.error() == EAGAIN) {
                return;
            }
            if (e.error() != EPIPE) {
                throw;
            }
            // The child closed its stdin: what is left of the input has no reader.
            close_end(stdin_);
            return;
        }
        written_ += n;
        if (n == 0) {
            if (keep_open_) {
                writing_ = false;
            } else {
                close_end(stdin_);
            }
        }
    }

    void read_output(Fd fd) {
        const int64_t n = Unix::read(fd, buf_, {.restart = true});
        if (n == 0) {
            close_end(fd);
            return;
        }
        for (const auto& [reader_fd, f] : readers_) {
            if (reader_fd == fd) {
                f(std::string_view(buf_.data(), static_cast<size_t>(n)));
            }
        }
    }

    // What the child wrote before it ended, without waiting for descendants that still hold
    // the pipes.
    void finish_reading() {
        while (step(0, false)) {
        }
    }

    // Stops the child for an exception on its way to the caller, which matters more than a
    // failure to stop it.
    void stop_child() noexcept {
        try {
            kill(pid_, {.is_child = true});
        } catch (...) {
            // The caller's exception goes on; see above.
        }
    }

    plinth::Pid::t pid_;
    Fd stdin_;
    std::vector<Fd> open_;
    bool writing_;
    bool keep_open_;
    std::string buf_;
    const std::string& input_;
    // Readable once the child has ended; -1 when the system has no process descriptors.
    int exit_fd_;
    int64_t written_ = 0;
    std::vector<std::pair<Fd, std::function<void(std::string_view)>>> readers_;
};

// Blocks SIGPIPE in the calling thread for the life of a run. A SIGPIPE raised meanwhile by
// a write to the child stays pending; it is taken before the mask is restored, so it never
// reaches the process. The process-wide disposition is never touched, as runs on other
// threads would restore each other's.
class sigpipe_blocked {
public:
    sigpipe_blocked()
        : previous_(Signal::sigprocmask(Signal::sigprocmask_command::Block, {Signal::sigpipe})),
          pending_before_(contains(Signal::sigpending(), Signal::sigpipe)) {}
    sigpipe_blocked(const sigpipe_blocked&) = delete;
    sigpipe_blocked& operator=(const sigpipe_blocked&) = delete;
    ~sigpipe_blocked() {
        if (!contains(previous_, Signal::sigpipe) && !pending_before_ &&
            contains(Signal::sigpending(), Signal::sigpipe)) {
            Signal::sigwait({Signal::sigpipe});
        }
        Signal::sigprocmask(Signal::sigprocmask_command::Set, previous_);
    }

private:
    std::vector<Signal::t> previous_;
    bool pending_before_;
};

bool still_there(plinth::Pid::t pid, bool is_child) {
    if (is_child) {
        return !Unix::wait_nohang(Unix::Wait_on::Pid{pid}).has_value();
    }
    return Signal::send(Signal::sigzero, Signal::Pid_target{pid}) == Signal::send_result::Ok;
}

// Whether the process is gone within `span`.
bool wait_for_exit(plinth::Pid::t pid, bool is_child, plinth::Span::t span) {
    const plinth::Time::t deadline = plinth::Time::now() + span;
    // Looks before it judges the deadline: a thread held up past it may not have looked yet.
    for (;;) {
        if (!still_there(pid, is_child)) {
            return true;
        }
        if (plinth::Time::now() > deadline) {
            return false;
        }
        plinth::Time::pause(check_step);
    }
}

}  // namespace

std::string Status::to_string(const t& s) {
    return std::visit(
        [](const auto& x) -> std::string {
            using X = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<X, Exited>) {
                return parenlib::format("exited with code %d", x.code);
            } else if constexpr (std::is_same_v<X, Signaled>) {
                return parenlib::format("died after receiving %s (signal number %d)",
                                        Signal::to_string(x.signal),
                                        Signal::to_system_int(x.signal));
            } else {
                return parenlib::format("Timed out (ran for %s)", plinth::Span::to_string(x.span));
            }
        },
        s);
}

Sexp Status::sexp_of_t(const t& s) {
    using parenlib::Sexp::atom;
    using parenlib::Sexp::list;
    return std::visit(
        [](const auto& x) -> Sexp {
            using X = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<X, Exited>) {
                return list({atom("Exited"), parenlib::Conv::sexp_of_int(x.code)});
            } else if constexpr (std::is_same_v<X, Signaled>) {
                return list({atom("Signaled"), Signal::sexp_of_t(x.signal)});
            } else {
                return list({atom("Timeout"), plinth::Span::sexp_of_t(x.span)});
            }
        },
        s);
}

Tail_buffer::t Tail_buffer::create(int64_t size) {
    return {std::string(static_cast<size_t>(size), '\0'), size};
}

void Tail_buffer::add(t& tail, std::string_view chunk) {
    const int64_t length = static_cast<int64_t>(chunk.size());
    if (tail.size <= length) {
        tail.buf.assign(chunk.substr(chunk.size() - static_cast<size_t>(tail.size)));
        tail.full = true;
        tail.pos = 0;
        return;
    }
    const int64_t room = tail.size - tail.pos;
    if (length < room) {
        tail.buf.replace(static_cast<size_t>(tail.pos), chunk.size(), chunk);
        tail.pos += length;
        return;
    }
    tail.buf.replace(static_cast<size_t>(tail.pos), static_cast<size_t>(room),
                     chunk.substr(0, static_cast<size_t>(room)));
    tail.full = true;
    const std::string_view rest = chunk.substr(static_cast<size_t>(room));
    tail.buf.replace(0, rest.size(), rest);
    tail.pos = static_cast<int64_t>(rest.size());
}

std::string Tail_buffer::contents(const t& tail) {
    const size_t pos = static_cast<size_t>(tail.pos);
    if (!tail.full) {
        return tail.buf.substr(0, pos);
    }
    return "..." + tail.buf.substr(pos) + tail.buf.substr(0, pos);
}

Run_result::t run(const std::string& prog, const std::vector<std::string>& args, run_options o) {
    if (o.timeout) {
        refuse_nan(*o.timeout, "Process.run: timeout");
    }
    Tail_buffer::t out_tail = Tail_buffer::create(o.tail_len);
    Tail_buffer::t err_tail = Tail_buffer::create(o.tail_len);
    const std::string path = Shell_base::path_expand(prog, {.use_extra_path = o.use_extra_path});
    const created child = create(path, args, o);
    Status::t status = Status::Exited{0};
    {
        runner r(child, o, out_tail, err_tail);
        const sigpipe_blocked blocked;
        status = r.loop(o.timeout);
    }
    return {status, Tail_buffer::contents(out_tail), Tail_buffer::contents(err_tail)};
}

void kill(plinth::Pid::t pid, kill_options o) {
    refuse_nan(o.wait_for, "Process.kill: wait_for");
    Signal::send(o.signal, Signal::Pid_target{pid});
    if (wait_for_exit(pid, o.is_child, o.wait_for)) {
        return;
    }
    Signal::send(Signal::sigkill, Signal::Pid_target{pid});
    if (wait_for_exit(pid, o.is_child, o.wait_for)) {
        return;
    }
    throw parenlib::Failure(parenlib::format(
        "Process.kill failed to kill %i (or the process wasn't collected by its parent)", pid));
}

}  // namespace plinth_extended::Process
