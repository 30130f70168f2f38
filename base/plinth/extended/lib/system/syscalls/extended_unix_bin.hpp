#pragma once

// The binary form of the file-system statistics: the eleven integers in field order.

#include "base/plinth/extended/lib/system/syscalls/extended_unix.hpp"
#include "base/wirepack/lib/derived.hpp"

namespace plinth_extended::Extended_unix {
using Statvfs_bin_io = wirepack::Binable::S<statvfs_t>;
}  // namespace plinth_extended::Extended_unix
