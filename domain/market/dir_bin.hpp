#pragma once

// The binary form of directions: one byte, 0 for Buy and 1 for Sell.

#include "base/wirepack/lib/derived.hpp"
#include "domain/forms/bin_form.hpp"
#include "domain/market/dir.hpp"

namespace tolvar::Dir {
TOLVAR_STABLE_BIN_IO(Dir, t)
}  // namespace tolvar::Dir
