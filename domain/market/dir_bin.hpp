#pragma once

// The binary form of directions: one byte, 0 for Buy and 1 for Sell.

#include "base/wirepack/lib/derived.hpp"
#include "domain/market/dir.hpp"

namespace tolvar::Dir {
using Bin_io = wirepack::Binable::S<t>;
namespace Stable::V1 {
using Dir::Bin_io;
}
}  // namespace tolvar::Dir
