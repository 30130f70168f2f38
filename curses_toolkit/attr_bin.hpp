#pragma once

// The binary form of attributes: bold, underline and blink as one byte each, then the two
// colours.

#include "curses_toolkit/attr.hpp"
#include "curses_toolkit/color_bin.hpp"

namespace tolvar_curses::Attr {
using Bin_io = wirepack::Binable::S<t>;
}
