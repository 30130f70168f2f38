#pragma once

// The binary form of sell-type markings: one byte, 0 (ST_short) to 2 (ST_exempt).

#include "base/wirepack/lib/derived.hpp"
#include "domain/order/selltype_marking.hpp"

namespace tolvar::Selltype_marking {
using Bin_io = wirepack::Binable::S<t>;
namespace Stable::V1 {
using Selltype_marking::Bin_io;
}
}  // namespace tolvar::Selltype_marking
