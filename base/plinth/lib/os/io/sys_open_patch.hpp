#pragma once

// The general opening calls of the channels: any open modes and permission.

#include <cstdint>
#include <string>
#include <vector>

#include "base/plinth/lib/os/io/in_channel.hpp"
#include "base/plinth/lib/os/io/out_channel.hpp"
#include "base/plinth/lib/os/io/sys_open.hpp"

namespace plinth::Sys_open_patch {

In_channel::t open_in_gen(const std::vector<Sys_open::open_mode>& modes, int64_t perm,
                          const std::string& path);
Out_channel::t open_out_gen(const std::vector<Sys_open::open_mode>& modes, int64_t perm,
                            const std::string& path);

}  // namespace plinth::Sys_open_patch
