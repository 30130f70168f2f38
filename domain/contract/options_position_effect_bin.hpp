#pragma once

// The binary form of position effects: one byte, 0 for Opening and 1 for Closing.

#include "base/wirepack/lib/derived.hpp"
#include "domain/contract/options_position_effect.hpp"

namespace tolvar::Options::Position_effect {
using Bin_io = wirepack::Binable::S<t>;
namespace T {
using Position_effect::Bin_io;
}
}  // namespace tolvar::Options::Position_effect
