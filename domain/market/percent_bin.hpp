#pragma once

// The binary form of percentages: the float's 8 bytes.

#include "base/wirepack/lib/binable.hpp"
#include "domain/forms/bin_form.hpp"
#include "domain/market/percent.hpp"

namespace tolvar::Percent {
TOLVAR_STABLE_BIN_IO(Percent, t)
}  // namespace tolvar::Percent
