#pragma once

// The binary forms of colours: a simple colour is its 4-byte name tag; an intensity colour
// the tag of RGB, then r, g and b as variable-length integers.

#include "base/wirepack/lib/derived.hpp"
#include "curses_toolkit/color.hpp"

namespace tolvar_curses::Color {
using Bin_io = wirepack::Binable::S<t>;
using Bin_io_simple = wirepack::Binable::S<simple>;
namespace RGB {
using Bin_io = wirepack::Binable::S<t>;
}
namespace HSL {
using Bin_io = wirepack::Binable::S<t>;
}
}  // namespace tolvar_curses::Color
