#pragma once

// A fixture for the extension's tests that work on real files: a fresh directory for the
// running test under the test temporary directory, removed with its contents afterwards.

#include <filesystem>
#include <string>
#include <string_view>

#include <gtest/gtest.h>
#include <unistd.h>

namespace plinth_extended::test {

class Scratch_dir : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = ::testing::TempDir() + "plinth_extended_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->test_suite_name() + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::string path(std::string_view name) const { return dir_ + "/" + std::string(name); }
    std::string dir_;
};

}  // namespace plinth_extended::test
