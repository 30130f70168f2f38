/*
 * Opens a path with the caller's own modes and permission and has a channel adopt the descriptor,
 * "r" for input and "w" for output; a failed open raises before a channel is made.
 */
#include "base/plinth/lib/os/io/sys_open_patch.hpp"

namespace plinth::Sys_open_patch {

In_channel::t open_in_gen(const std::vector<Sys_open::open_mode>& modes, int64_t perm,
                          const std::string& path) {
    return In_channel::t(Channel::adopt_descr(Sys_open::plinth_sys_open(path, modes, perm), "r"));
}

Out_channel::t open_out_gen(const std::vector<Sys_open::open_mode>& modes, int64_t perm,
                            const std::string& path) {
    return Out_channel::t(Channel::adopt_descr(Sys_open::plinth_sys_open(path, modes, perm), "w"));
}

}  // namespace plinth::Sys_open_patch
