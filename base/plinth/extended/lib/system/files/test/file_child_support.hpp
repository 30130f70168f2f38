#pragma once

// Helpers of the tests of the file and prompt modules: whole files read and written, and a
// forked child whose standard input holds a given text.

#include <cstdlib>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "base/plinth/extended/lib/system/syscalls/test/exit_child_support.hpp"

namespace plinth_extended::test {

inline std::string file_contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Replaces the file's contents, and its mode when one is given.
inline void write_file(const std::string& path, const std::string& text,
                       std::optional<int> mode = std::nullopt) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    if (mode) {
        ::chmod(path.c_str(), static_cast<mode_t>(*mode));
    }
}

// `body` in a child (as `run_in_child`) whose standard input is a pipe holding `input`.
inline child_outcome run_with_stdin(const std::string& input, const std::function<void()>& body) {
    return run_in_child([&] {
        int fds[2];
        if (::pipe(fds) != 0 ||
            ::write(fds[1], input.data(), input.size()) != static_cast<ssize_t>(input.size())) {
            std::abort();
        }
        ::close(fds[1]);
        ::dup2(fds[0], STDIN_FILENO);
        ::close(fds[0]);
        body();
    });
}

}  // namespace plinth_extended::test
