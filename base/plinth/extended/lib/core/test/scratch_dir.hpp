#pragma once

// Scratch directories for the extension's tests that work on real files.

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

#include <gtest/gtest.h>
#include <stdlib.h>

namespace plinth_extended::test {

// A fresh directory under the test temporary directory, removed with its contents at the end
// of the scope; the owner's rights on it are put back first, so a test may lock itself out.
class Temp_tree {
public:
    Temp_tree() {
        std::string pattern = ::testing::TempDir() + "plinth_extended_XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("mkdtemp failed");
        }
        dir_ = pattern;
    }
    ~Temp_tree() {
        std::error_code ignored;
        std::filesystem::permissions(dir_, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
        std::filesystem::remove_all(dir_, ignored);
    }
    Temp_tree(const Temp_tree&) = delete;
    Temp_tree& operator=(const Temp_tree&) = delete;
    const std::string& dir() const { return dir_; }
    std::string path(std::string_view name) const { return dir_ + "/" + std::string(name); }

private:
    std::string dir_;
};

// A fixture giving each test its own `Temp_tree`.
class Scratch_dir : public ::testing::Test {
protected:
    std::string path(std::string_view name) const { return tree_.path(name); }
    const std::string& dir() const { return tree_.dir(); }

private:
    Temp_tree tree_;
};

}  // namespace plinth_extended::test
