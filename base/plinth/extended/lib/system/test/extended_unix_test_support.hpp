#pragma once

// Helpers of the tests of the system calls, the line reader and the walker: a private scratch
// directory, files written step by step, and checks run in a child process.

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "base/plinth/lib/os/unix_descriptors.hpp"
#include "base/plinth/lib/os/unix_file_status.hpp"

namespace plinth_extended::test {

// A fresh directory under the test temporary directory, removed with its contents at the end
// of the scope.
class System_scratch {
public:
    System_scratch() {
        std::string pattern = ::testing::TempDir() + "system_XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("mkdtemp failed");
        }
        dir_ = pattern;
    }
    ~System_scratch() {
        std::error_code ignored;
        std::filesystem::permissions(dir_, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
        std::filesystem::remove_all(dir_, ignored);
    }
    System_scratch(const System_scratch&) = delete;
    System_scratch& operator=(const System_scratch&) = delete;
    const std::string& dir() const { return dir_; }
    std::string path(std::string_view name) const { return dir_ + "/" + std::string(name); }

private:
    std::string dir_;
};

// Appends `bytes` to the file (created when missing).
inline void append_bytes(const std::string& path, std::string_view bytes) {
    namespace U = plinth::Plinth_unix;
    U::with_file(path, {U::open_flag::O_WRONLY_, U::open_flag::O_CREAT_, U::open_flag::O_APPEND_},
                 [&](U::File_descr::t fd) { U::write(fd, bytes); });
}

// Writes `bytes` at `pos` of the file, which must exist.
inline void write_bytes_at(const std::string& path, int64_t pos, std::string_view bytes) {
    namespace U = plinth::Plinth_unix;
    U::with_file(path, {U::open_flag::O_WRONLY_}, [&](U::File_descr::t fd) {
        U::lseek(fd, pos, U::seek_command::SEEK_SET_);
        U::write(fd, bytes);
    });
}

// Whether `check()` holds when run in a child process, which ends with `_exit` so nothing of
// the test program runs after it.
inline bool holds_in_child(const std::function<bool()>& check) {
    const pid_t child = ::fork();
    if (child == 0) {
        bool ok = false;
        try {
            ok = check();
        } catch (...) {
            ok = false;
        }
        ::_exit(ok ? 0 : 1);
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child) {
        return false;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace plinth_extended::test
