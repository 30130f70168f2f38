#pragma once

// Closing a descriptor where nobody is left to tell of a failed close (a destructor, the
// clean-up of a failure): the descriptor is released whatever close answers.

#include "base/plinth/lib/os/io/unix_descriptors.hpp"
#include "base/plinth/lib/os/io/unix_error.hpp"

namespace plinth_extended {

inline void close_quietly(plinth::Plinth_unix::File_descr::t fd) noexcept {
    try {
        plinth::Plinth_unix::close(fd);
    } catch (const plinth::Plinth_unix::Unix_error&) {
    }
}

}  // namespace plinth_extended
