#pragma once

// The binary form of percentages: the float's 8 bytes.

#include "base/wirepack/lib/binable.hpp"
#include "domain/market/percent.hpp"

namespace tolvar::Percent {
using Bin_io = wirepack::Binable::S<t>;
namespace Stable::V1 {
using Percent::Bin_io;
}
}  // namespace tolvar::Percent
