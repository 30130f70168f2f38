#pragma once

// Runs a test's body in a forked child, for calls that could signal or change the test process
// (its ids, priority, signal state or children): the child answers a text, which the test
// compares.

#include <cerrno>
#include <functional>
#include <string>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "base/plinth/lib/core/exn.hpp"

namespace plinth::test {

// `body`'s text from a forked child, "raised E" for an exception, or how the child ended when
// it did not answer.
inline std::string in_child(const std::function<std::string()>& body) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) == -1) {
        return "pipe failed";
    }
    const pid_t pid = ::fork();
    if (pid == -1) {
        ::close(fds[0]);
        ::close(fds[1]);
        return "fork failed";
    }
    if (pid == 0) {
        ::close(fds[0]);
        std::string text;
        try {
            text = body();
        } catch (...) {
            text = "raised " + Exn::to_string(std::current_exception());
        }
        for (size_t done = 0; done < text.size();) {
            const ssize_t n = ::write(fds[1], text.data() + done, text.size() - done);
            if (n <= 0) {
                ::_exit(2);
            }
            done += static_cast<size_t>(n);
        }
        ::_exit(0);
    }
    ::close(fds[1]);
    std::string text;
    char buf[512];
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) != 0;) {
        if (n > 0) {
            text.append(buf, static_cast<size_t>(n));
        } else if (errno != EINTR) {
            break;
        }
    }
    ::close(fds[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) == -1 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return text + " [child ended with status " + std::to_string(status) + "]";
    }
    return text;
}

}  // namespace plinth::test
