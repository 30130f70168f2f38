#pragma once

// Channels over descriptors and the descriptors under channels.

#include "base/plinth/lib/os/io/in_channel.hpp"
#include "base/plinth/lib/os/io/out_channel.hpp"

namespace plinth::Plinth_unix {

// The channel owns the descriptor from then on: closing it closes the descriptor.
In_channel::t in_channel_of_fd(File_descr::t fd);
Out_channel::t out_channel_of_fd(File_descr::t fd);
// Sys_error (bad descriptor) for a closed channel.
File_descr::t fd_of_in_channel(const In_channel::t& c);
File_descr::t fd_of_out_channel(const Out_channel::t& c);

}  // namespace plinth::Plinth_unix
