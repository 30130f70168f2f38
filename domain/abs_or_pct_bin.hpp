#pragma once

// The binary form of absolute-or-percentage amounts: tag byte 0 (Abs) or 1 (Pct), then the
// 8-byte double.

#include "base/wirepack/lib/derived.hpp"
#include "domain/abs_or_pct.hpp"

namespace tolvar::Abs_or_pct {
using Bin_io = wirepack::Binable::S<t>;
namespace Stable::V1 {
using Abs_or_pct::Bin_io;
}
}  // namespace tolvar::Abs_or_pct
