#pragma once

// The binary form of ticks: the 20 fields in declaration order, each in its own form (the
// symbol as a string, sizes and volume as variable-length integers, times and times of day as
// 8-byte floats, the books as counts and elements). A time or time of day that its writers
// cannot show (field_conv.hpp) is refused by the reader with the time's own error, at the
// value's position, so that every tick read writes back.

#include "base/wirepack/lib/bin.hpp"
#include "domain/forms/bin_form.hpp"
#include "domain/tick/tick.hpp"

namespace tolvar::Tick {

TOLVAR_BIN_FORM(t, "tick.T.t")

}  // namespace tolvar::Tick
