#pragma once

// Runs a test body in a forked child, so that exits, signal changes, limits and stops stay out
// of the shared test process, and returns how the child ended with what it printed.

#include <cerrno>
#include <cstdio>
#include <functional>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

namespace plinth_extended::test {

// Set in the children of these helpers.
inline bool in_forked_child = false;

struct child_outcome {
    // As waitpid reports it.
    int status = 0;
    // Standard output and standard error together.
    std::string output;
};

// Everything readable from `fd` until end of file; the descriptor is closed.
inline std::string read_to_end(int fd) {
    std::string text;
    char buf[4096];
    for (ssize_t r; (r = ::read(fd, buf, sizeof buf)) != 0;) {
        if (r == -1 && errno != EINTR) {
            break;
        }
        if (r > 0) {
            text.append(buf, static_cast<size_t>(r));
        }
    }
    ::close(fd);
    return text;
}

// A body that returns ends the child with status 0 (standard output flushed, no exit
// functions run); one that raises with status 70.
inline child_outcome run_in_child(const std::function<void()>& body) {
    int fds[2];
    if (::pipe(fds) != 0) {
        return {-1, "pipe failed"};
    }
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        in_forked_child = true;
        ::close(fds[0]);
        ::dup2(fds[1], STDOUT_FILENO);
        ::dup2(fds[1], STDERR_FILENO);
        ::close(fds[1]);
        try {
            body();
        } catch (...) {
            ::_exit(70);
        }
        std::fflush(nullptr);
        ::_exit(0);
    }
    ::close(fds[1]);
    child_outcome outcome;
    outcome.output = read_to_end(fds[0]);
    ::waitpid(child, &outcome.status, 0);
    return outcome;
}

inline bool exited_with(const child_outcome& o, int code) {
    return WIFEXITED(o.status) && WEXITSTATUS(o.status) == code;
}

// Whether `check()` holds when run in a child process.
inline bool holds_in_child(const std::function<bool()>& check) {
    return exited_with(run_in_child([&] {
                           if (!check()) {
                               ::_exit(1);
                           }
                       }),
                       0);
}

}  // namespace plinth_extended::test
