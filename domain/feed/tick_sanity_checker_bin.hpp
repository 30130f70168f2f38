#pragma once

// The binary form of a checker: the two optional ticks (byte 00, or 01 and the tick), the skip
// count as a variable-length integer and the version-2 configuration, with no header.

#include "base/wirepack/lib/bin.hpp"
#include "domain/feed/tick_sanity_checker.hpp"
#include "domain/forms/bin_form.hpp"

namespace tolvar::Tick_sanity {

TOLVAR_BIN_FORM(t, "tick_sanity.t")

}  // namespace tolvar::Tick_sanity
