#pragma once

// The binary form of dollar amounts: the float's 8 bytes.

#include "base/wirepack/lib/binable.hpp"
#include "domain/contract/dollars.hpp"

namespace tolvar::Dollars {
using Bin_io = wirepack::Binable::S<t>;
}  // namespace tolvar::Dollars
