#pragma once

// Helpers of the writer's tests that run under the process's scheduler, in death-test children.

#include <fstream>
#include <sstream>
#include <string>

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

}  // namespace nimbic::test
