#pragma once

// The binary forms of keys: the 4-byte tag of the alternative's name, then its payload.

#include "base/wirepack/lib/derived.hpp"
#include "curses_toolkit/key.hpp"
#include "curses_toolkit/key_with_double_tap.hpp"

namespace tolvar_curses::Key {
using Bin_io = wirepack::Binable::S<t>;
using Bin_io_basic = wirepack::Binable::S<basic>;
using Bin_io_control_chars = wirepack::Binable::S<control_chars>;
}  // namespace tolvar_curses::Key

namespace tolvar_curses::Key_with_double_tap {
using Bin_io = wirepack::Binable::S<t>;
}
