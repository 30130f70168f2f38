/*
 * Turns a path, a list of open modes and a permission into a single open call, and gives back the
 * descriptor or raises Sys_error with the text of errno.
 */
#include "base/plinth/lib/os/io/sys_open.hpp"

#include <cerrno>
#include <cstring>

#include <fcntl.h>

#include "base/plinth/lib/os/io/system_value.hpp"
#include "base/sexp/core/exception.hpp"

namespace plinth::Sys_open {

Plinth_unix::File_descr::t plinth_sys_open(const std::string& path,
                                           const std::vector<open_mode>& modes, int64_t perm) {
    // Indexed by the enum's value, so the two orders must match; Open_append alone already opens
    // for writing.
    constexpr int flags_of[] = {O_RDONLY, O_WRONLY, O_APPEND | O_WRONLY, O_CREAT, O_TRUNC, O_EXCL,
                                0,        0,        O_NONBLOCK};
    int flags = O_CLOEXEC;
    for (open_mode m : modes) {
        flags |= flags_of[static_cast<int>(m)];
    }
    int fd = -1;
    if (!Plinth_unix::System_value::is_c_safe(path)) {
        errno = ENOENT;  // a name holding a NUL names no file
    } else {
        // The permission counts only when O_CREAT makes the file.
        fd = ::open(path.c_str(), flags, static_cast<mode_t>(perm));
    }
    if (fd == -1) {
        throw parenlib::Sys_error(path + ": " + std::strerror(errno));
    }
    return Plinth_unix::File_descr::of_int(fd);
}

}  // namespace plinth::Sys_open
