#pragma once

// Helpers of the writer's tests that run under the process's scheduler, in death-test children.

#include <fstream>
#include <sstream>
#include <string>

#include <fcntl.h>
#include <unistd.h>

#include "concurrency/unix/scheduler/test/scheduler_steps.hpp"

namespace nimbic::test {

using detail::end_child;

// Everything the file holds now.
inline std::string contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Everything the pipe whose read end is `fd` holds now; leaves the read end non-blocking.
inline std::string pipe_contents(int fd) {
    ::fcntl(fd, F_SETFL, O_NONBLOCK);
    std::string out;
    char chunk[4096];
    ssize_t n;
    while ((n = ::read(fd, chunk, sizeof chunk)) > 0) {
        out.append(chunk, static_cast<size_t>(n));
    }
    return out;
}

}  // namespace nimbic::test
