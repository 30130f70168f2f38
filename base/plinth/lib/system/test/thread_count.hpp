#pragma once

// The process's thread count, read once threads that were joined have left it: a joined
// thread's kernel task goes a moment after the join returns.

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include <sys/types.h>
#include <unistd.h>

#include "base/plinth/lib/system/plinth_thread.hpp"

namespace plinth::test {

// `Plinth_thread::num_threads` once none of the kernel threads `gone` (ids from `gettid`) is
// left in the process; -1 when the count cannot be read.
inline int64_t thread_count_without(const std::vector<pid_t>& gone) {
    for (const pid_t tid : gone) {
        const std::string task = "/proc/self/task/" + std::to_string(tid);
        while (::access(task.c_str(), F_OK) == 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    return Plinth_thread::num_threads().value_or(-1);
}

}  // namespace plinth::test
