#pragma once

// A child process whose standard error the test reads, for behaviour that ends or stops the
// process: the test binary itself is never touched.

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <functional>
#include <string>

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include "base/plinth/extended/lib/system/syscalls/test/exit_child_support.hpp"

namespace plinth_extended::test {

class stderr_child {
public:
    // Forks a child that runs `body` with its standard error on a pipe, then ends with status
    // 0 without running exit functions.
    explicit stderr_child(const std::function<void()>& body) {
        int fds[2];
        if (pipe(fds) != 0) {
            ADD_FAILURE() << "pipe";
            return;
        }
        std::fflush(stderr);
        pid_ = fork();
        if (pid_ == 0) {
            in_forked_child = true;
            close(fds[0]);
            dup2(fds[1], STDERR_FILENO);
            close(fds[1]);
            body();
            std::fflush(stderr);
            _exit(0);
        }
        close(fds[1]);
        fd_ = fds[0];
    }
    stderr_child(const stderr_child&) = delete;
    stderr_child& operator=(const stderr_child&) = delete;
    ~stderr_child() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            finish();
        }
    }

    // Reads until what the child wrote satisfies `done`; false when the pipe ended first, or
    // when nothing came for `limit_ms` (a child that hangs must not hang the test).
    bool read_until(const std::function<bool(const std::string&)>& done, int limit_ms = 30'000) {
        while (!done(err_)) {
            pollfd p{fd_, POLLIN, 0};
            if (poll(&p, 1, limit_ms) <= 0 || !read_some()) {
                return false;
            }
        }
        return true;
    }

    void send(int sig) const { kill(pid_, sig); }

    // Stops the child and returns once it is stopped: a stop signal takes effect
    // asynchronously.
    void stop() const {
        kill(pid_, SIGSTOP);
        int status = 0;
        while (waitpid(pid_, &status, WUNTRACED) < 0 && errno == EINTR) {
        }
    }

    // Reads to the end of the pipe and reaps the child: its exit status, or -1 when a signal
    // ended it.
    int finish() {
        while (fd_ >= 0 && read_some()) {
        }
        if (fd_ >= 0) {
            close(fd_);
            fd_ = -1;
        }
        int status = 0;
        if (pid_ > 0) {
            while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
            }
            pid_ = -1;
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    const std::string& err() const { return err_; }

private:
    bool read_some() {
        char buf[4096];
        ssize_t n = read(fd_, buf, sizeof buf);
        if (n < 0 && errno == EINTR) {
            return true;
        }
        if (n <= 0) {
            return false;
        }
        err_.append(buf, static_cast<size_t>(n));
        return true;
    }

    pid_t pid_ = -1;
    int fd_ = -1;
    std::string err_;
};

}  // namespace plinth_extended::test
