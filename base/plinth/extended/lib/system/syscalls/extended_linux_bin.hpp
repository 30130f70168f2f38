#pragma once

// The binary forms of the splice flag (one byte, 0 to 3 in declaration order) and of the user
// ids (the three integers).

#include "base/plinth/extended/lib/system/syscalls/extended_linux.hpp"
#include "base/wirepack/lib/derived.hpp"

namespace plinth_extended::Extended_linux {
namespace Splice {
using Flag_bin_io = wirepack::Binable::S<flag>;
}  // namespace Splice
using Uids_bin_io = wirepack::Binable::S<uids>;
}  // namespace plinth_extended::Extended_linux
