#pragma once

// Absolute time: float seconds since 1970-01-01 00:00:00 UTC (86,400 seconds a day, no leap
// seconds), with the clock read and the arithmetic of spans.

#include "base/plinth/lib/span.hpp"
#include "base/plinth/lib/time_internal.hpp"

namespace plinth::Time {

using t = Time_internal::t;

using Time_internal::abs_diff;
using Time_internal::add;
using Time_internal::diff;
using Time_internal::epoch;
using Time_internal::now;
using Time_internal::of_float;
using Time_internal::sub;
using Time_internal::to_float;

inline constexpr double to_epoch(t x) { return x; }

}  // namespace plinth::Time
