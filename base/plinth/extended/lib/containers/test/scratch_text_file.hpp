#pragma once

// Helpers of the containers' tests that read files: a file holding a given text, and the
// process's count of open descriptors.

#include <cstdint>
#include <filesystem>
#include <iterator>
#include <string>

#include <gtest/gtest.h>
#include <unistd.h>

#include "base/plinth/lib/os/io/out_channel.hpp"

namespace plinth_extended::test {

// A file under the test temporary directory holding `text`, removed at the end of the scope.
class Scratch_text_file {
public:
    explicit Scratch_text_file(const std::string& text)
        : path_(::testing::TempDir() + "containers_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name()) {
        plinth::Out_channel::write_all(path_, text);
    }
    ~Scratch_text_file() { std::filesystem::remove(path_); }
    Scratch_text_file(const Scratch_text_file&) = delete;
    Scratch_text_file& operator=(const Scratch_text_file&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

inline int64_t open_descriptor_count() {
    auto entries = std::filesystem::directory_iterator("/proc/self/fd");
    return std::distance(std::filesystem::begin(entries), std::filesystem::end(entries));
}

}  // namespace plinth_extended::test
