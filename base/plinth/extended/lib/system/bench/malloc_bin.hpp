#pragma once

// The binary forms of the allocator snapshot (its ten integers in order) and of the tuning
// parameter (one byte, 0 to 4 in case order).

#include "base/plinth/extended/lib/system/bench/malloc.hpp"
#include "base/wirepack/lib/binable.hpp"
#include "base/wirepack/lib/derived.hpp"

namespace plinth_extended::Malloc {
using mallinfo_bin_io = wirepack::Binable::S<struct mallinfo>;
using opt_bin_io = wirepack::Binable::S<opt>;
}  // namespace plinth_extended::Malloc
