#pragma once

// The binary form of alert priorities: one byte, the constructor's index.

#include "base/wirepack/lib/derived.hpp"
#include "domain/control/live_alert_priority.hpp"

namespace tolvar::Live_alert_priority {
using Bin_io = wirepack::Binable::S<t>;
}  // namespace tolvar::Live_alert_priority
