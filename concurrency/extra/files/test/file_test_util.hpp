#pragma once

// Helpers of the tests on real files: fresh names under the test directory, and the plain
// blocking file operations with which a test plays the other process (and `contents`).

#include <fstream>
#include <string>

#include <gtest/gtest.h>
#include <unistd.h>

#include "concurrency/unix/scheduler/test/writer_test_util.hpp"

namespace nimbic::test {

// A name no other test process uses: the directory, the process id and `name`.
inline std::string temp_path(const std::string& name) {
    return testing::TempDir() + "extra_" + std::to_string(::getpid()) + "_" + name;
}

inline void put(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}
inline void append(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary | std::ios::app) << text;
}

}  // namespace nimbic::test
