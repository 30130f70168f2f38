#pragma once

// The binary form of system modes: one byte, 0 for Production and 1 for Test.

#include "base/wirepack/lib/derived.hpp"
#include "domain/control/sys_mode.hpp"

namespace tolvar::Sys_mode {
using Bin_io = wirepack::Binable::S<t>;
}  // namespace tolvar::Sys_mode
