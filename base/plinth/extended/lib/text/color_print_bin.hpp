#pragma once

// The binary form of a colour: the 4-byte tag of its name.

#include "base/plinth/extended/lib/text/color_print.hpp"
#include "base/wirepack/lib/derived.hpp"

namespace plinth_extended::Color_print {
using Color_bin_io = wirepack::Binable::S<color>;
}  // namespace plinth_extended::Color_print
