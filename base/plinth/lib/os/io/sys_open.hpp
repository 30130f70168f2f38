#pragma once

// The open service behind the blocking channels: a path opened with channel open modes,
// always close-on-exec from the start.

#include <cstdint>
#include <string>
#include <vector>

#include "base/plinth/lib/os/io/file_descr.hpp"

namespace plinth::Sys_open {

// The channel open modes; binary and text add no flag.
enum class open_mode {
    Open_rdonly,
    Open_wronly,
    Open_append,
    Open_creat,
    Open_trunc,
    Open_excl,
    Open_binary,
    Open_text,
    Open_nonblock,
};

// The new descriptor. A failure raises Sys_error "PATH: text".
Plinth_unix::File_descr::t plinth_sys_open(const std::string& path,
                                           const std::vector<open_mode>& modes, int64_t perm);

}  // namespace plinth::Sys_open
