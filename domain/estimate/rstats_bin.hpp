#pragma once

// The binary form of running statistics, either kind: the eight fields in declaration order,
// each an 8-byte little-endian double (64 bytes, no header); the after-tag reader fails naming
// "rstats.u".

#include "base/wirepack/lib/binable.hpp"
#include "base/wirepack/lib/derived.hpp"
#include "domain/estimate/rstats.hpp"

namespace tolvar::Rstats {
template <typename Kind>
using Bin_io = wirepack::Binable::S<t<Kind>>;
}  // namespace tolvar::Rstats
