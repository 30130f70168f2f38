#pragma once

// Waiting, without a clock, until a thread blocks in the kernel: a test releases what the
// thread waits for only once it waits, so a thread that returned at once cannot pass.

#include <atomic>
#include <string>
#include <string_view>
#include <thread>

#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

namespace plinth::test {

// Whether the kernel thread `tid` (an id from `gettid`) of this process is asleep; false once
// it has gone.
inline bool thread_asleep(pid_t tid) {
    const std::string path = "/proc/self/task/" + std::to_string(tid) + "/stat";
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd == -1) {
        return false;
    }
    char buf[512];
    const ssize_t n = ::read(fd, buf, sizeof buf);
    ::close(fd);
    const std::string_view stat(buf, n > 0 ? static_cast<size_t>(n) : 0);
    // The state follows the command name, which is in parentheses and may hold any byte.
    const size_t close = stat.rfind(')');
    return close != std::string_view::npos && close + 2 < stat.size() && stat[close + 2] == 'S';
}

// Returns once thread `tid` is asleep or `done` is set.
inline void await_asleep_or_done(const std::atomic<pid_t>& tid, const std::atomic<bool>& done) {
    while (!done && (tid == 0 || !thread_asleep(tid))) {
        std::this_thread::yield();
    }
}

}  // namespace plinth::test
