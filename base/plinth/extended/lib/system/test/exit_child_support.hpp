#pragma once

// Runs a test body in a forked child, so that exits, signal changes, limits and stops stay out
// of the shared test process, and returns how the child ended with what it printed; and a
// scratch directory for the files those tests write.

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

#include "base/plinth/lib/os/plinth_filename.hpp"

namespace plinth_extended::test {

// Set in the children of these helpers.
inline bool in_forked_child = false;

struct child_outcome {
    // As waitpid reports it.
    int status = 0;
    // Standard output and standard error together.
    std::string output;
};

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
    char buf[4096];
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) != 0;) {
        if (n > 0) {
            outcome.output.append(buf, static_cast<size_t>(n));
        }
    }
    ::close(fds[0]);
    ::waitpid(child, &outcome.status, 0);
    return outcome;
}

inline bool exited_with(const child_outcome& o, int code) {
    return WIFEXITED(o.status) && WEXITSTATUS(o.status) == code;
}

// A fresh directory, removed with its contents at the end of the scope.
class scratch_dir {
public:
    scratch_dir() : path_(plinth::Plinth_filename::temp_dir("system_test", "")) {}
    ~scratch_dir() { std::filesystem::remove_all(path_); }
    scratch_dir(const scratch_dir&) = delete;
    scratch_dir& operator=(const scratch_dir&) = delete;
    const std::string& path() const { return path_; }
    std::string path(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

}  // namespace plinth_extended::test
