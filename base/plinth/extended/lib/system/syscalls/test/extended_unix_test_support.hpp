#pragma once

// Helpers of the tests of the system calls, the line reader and the walker: files written step
// by step.

#include <cstdint>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "base/plinth/extended/lib/core/test/scratch_dir.hpp"
#include "base/plinth/extended/lib/system/syscalls/test/exit_child_support.hpp"
#include "base/plinth/lib/os/files/unix_file_status.hpp"
#include "base/plinth/lib/os/io/unix_descriptors.hpp"

namespace plinth_extended::test {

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

}  // namespace plinth_extended::test
