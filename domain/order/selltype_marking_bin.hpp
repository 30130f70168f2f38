#pragma once

// The binary form of sell-type markings: one byte, 0 (ST_short) to 2 (ST_exempt).

#include "base/wirepack/lib/derived.hpp"
#include "domain/forms/bin_form.hpp"
#include "domain/order/selltype_marking.hpp"

namespace tolvar::Selltype_marking {
TOLVAR_STABLE_BIN_IO(Selltype_marking, t)
}  // namespace tolvar::Selltype_marking
