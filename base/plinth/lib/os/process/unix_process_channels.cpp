#include "base/plinth/lib/os/process/unix_process_channels.hpp"

#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include <unistd.h>

#include "base/plinth/lib/os/io/unix_channels.hpp"
#include "base/plinth/lib/os/io/unix_descriptors.hpp"
#include "base/plinth/lib/os/io/unix_error.hpp"
#include "base/plinth/lib/os/process/prepared_exec.hpp"
#include "base/plinth/lib/os/process/unix_wait.hpp"

namespace plinth::Plinth_unix {

namespace {

using Strings = std::vector<std::string>;
using pipe_ends = std::pair<File_descr::t, File_descr::t>;

// What an open returned: which open it was and the channels, in the order of its result.
enum class shape { in, out, pair, full };

// The shell children, by the exact value their open returned: a close that names other
// channels, or the same channels in another shape, finds nothing.
class registry {
public:
    void add(shape s, std::vector<Channel::handle> channels, pid_t pid) {
        key k = key_of(s, channels);
        std::lock_guard lock(mutex_);
        children_.insert_or_assign(std::move(k), child{pid, std::move(channels)});
    }
    // The child recorded under exactly these channels, removed; `Unix_error` EBADF "call" when
    // there is none.
    pid_t take(shape s, const std::vector<Channel::handle>& channels, const char* call) {
        std::lock_guard lock(mutex_);
        const auto it = children_.find(key_of(s, channels));
        if (it == children_.end()) {
            unix_error(EBADF, call, "");
        }
        const pid_t pid = it->second.pid;
        children_.erase(it);
        return pid;
    }

private:
    using key = std::pair<shape, std::vector<const void*>>;
    struct child {
        pid_t pid;
        // Held so that no later channel can take the identity of one in the key.
        std::vector<Channel::handle> channels;
    };
    static key key_of(shape s, const std::vector<Channel::handle>& channels) {
        key k{s, {}};
        for (const Channel::handle& c : channels) {
            k.second.push_back(c.identity());
        }
        return k;
    }
    std::mutex mutex_;
    std::map<key, child> children_;
};

registry& children() {
    static auto* r = new registry;
    return *r;
}

int fd(File_descr::t d) {
    return File_descr::to_int(d);
}

// Runs the shell on the given standard descriptors (-1: inherited) in a child; returns its
// pid after closing the child's ends. Pipes already made are closed when the fork fails or
// the exec is refused before it.
pid_t spawn_shell(const std::string& command, const Strings* env, const int (&child)[3],
                  const std::vector<pipe_ends>& pipes) {
    const Prepared_exec::t shell("/bin/sh", {"/bin/sh", "-c", command}, env, false);
    const int refusal = shell.refusal();
    const pid_t pid = refusal == 0 ? ::fork() : -1;
    if (pid == 0) {
        if (Prepared_exec::redirect_standard(child) == Prepared_exec::redirect_failure::None) {
            shell.run();
        }
        ::_exit(127);
    }
    const int fork_errno = refusal == 0 ? errno : refusal;
    for (int end : child) {
        if (end != -1) {
            ::close(end);
        }
    }
    if (pid == -1) {
        for (const pipe_ends& p : pipes) {
            for (int end : {fd(p.first), fd(p.second)}) {
                if (end != child[0] && end != child[1] && end != child[2]) {
                    ::close(end);
                }
            }
        }
        unix_error(fork_errno, refusal == 0 ? "fork" : "execv", "");
    }
    return pid;
}

// Makes the pipes one by one, closing the earlier ones when a later one fails.
std::vector<pipe_ends> pipes(int n) {
    std::vector<pipe_ends> made;
    try {
        while (static_cast<int>(made.size()) < n) {
            made.push_back(pipe());
        }
    } catch (...) {
        for (const pipe_ends& p : made) {
            ::close(fd(p.first));
            ::close(fd(p.second));
        }
        throw;
    }
    return made;
}

template <typename F>
auto with_command(const std::string& command, F&& f) {
    return detail::improve(std::forward<F>(f), [&] { return args{atom_r("command", command)}; });
}

Exit_or_signal::t wait_for(pid_t pid) {
    return waitpid(Pid::of_int(pid));
}

// Closes `c`, ignoring a channel error.
void close_quietly(const Out_channel::t& c) {
    try {
        Out_channel::close(c);
    } catch (const parenlib::Sys_error&) {
        // The command may have stopped reading: its status says more than a lost flush.
    }
}

}  // namespace

In_channel::t open_process_in(const std::string& command) {
    return with_command(command, [&] {
        const std::vector<pipe_ends> p = pipes(1);
        const pid_t pid = spawn_shell(command, nullptr, {-1, fd(p[0].second), -1}, p);
        In_channel::t c = in_channel_of_fd(p[0].first);
        children().add(shape::in, {c}, pid);
        return c;
    });
}

Out_channel::t open_process_out(const std::string& command) {
    return with_command(command, [&] {
        const std::vector<pipe_ends> p = pipes(1);
        const pid_t pid = spawn_shell(command, nullptr, {fd(p[0].first), -1, -1}, p);
        Out_channel::t c = out_channel_of_fd(p[0].second);
        children().add(shape::out, {c}, pid);
        return c;
    });
}

std::pair<In_channel::t, Out_channel::t> open_process(const std::string& command) {
    return with_command(command, [&] {
        const std::vector<pipe_ends> p = pipes(2);
        const pid_t pid = spawn_shell(command, nullptr, {fd(p[1].first), fd(p[0].second), -1}, p);
        std::pair channels{in_channel_of_fd(p[0].first), out_channel_of_fd(p[1].second)};
        children().add(shape::pair, {channels.first, channels.second}, pid);
        return channels;
    });
}

Child_channels::t open_process_full(const std::string& command, const Strings& env) {
    return detail::improve(
        [&] {
            // The command's output, its input, its errors.
            const std::vector<pipe_ends> p = pipes(3);
            const pid_t pid =
                spawn_shell(command, &env, {fd(p[1].first), fd(p[0].second), fd(p[2].second)}, p);
            Child_channels::t channels{out_channel_of_fd(p[1].second), in_channel_of_fd(p[0].first),
                                       in_channel_of_fd(p[2].first)};
            children().add(shape::full, {channels.stdin_, channels.stdout_, channels.stderr_}, pid);
            return channels;
        },
        [&] {
            return args{atom_r("command", command), strings_r("env", env)};
        });
}

Exit_or_signal::t close_process_in(const In_channel::t& c) {
    const pid_t pid = children().take(shape::in, {c}, "close_process_in");
    In_channel::close(c);
    return wait_for(pid);
}

Exit_or_signal::t close_process_out(const Out_channel::t& c) {
    const pid_t pid = children().take(shape::out, {c}, "close_process_out");
    Out_channel::close(c);
    return wait_for(pid);
}

Exit_or_signal::t close_process(const std::pair<In_channel::t, Out_channel::t>& channels) {
    const pid_t pid =
        children().take(shape::pair, {channels.first, channels.second}, "close_process");
    In_channel::close(channels.first);
    close_quietly(channels.second);
    return wait_for(pid);
}

Exit_or_signal::t close_process_full(const Child_channels::t& channels) {
    const pid_t pid = children().take(
        shape::full, {channels.stdin_, channels.stdout_, channels.stderr_}, "close_process_full");
    In_channel::close(channels.stdout_);
    close_quietly(channels.stdin_);
    In_channel::close(channels.stderr_);
    return wait_for(pid);
}

}  // namespace plinth::Plinth_unix
