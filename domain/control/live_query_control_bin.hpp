#pragma once

// The binary form of control commands: the index byte, then the arguments' forms in order.

#include "base/wirepack/lib/derived.hpp"
#include "domain/control/live_query_args_bin.hpp"
#include "domain/control/live_query_control.hpp"
#include "domain/control/live_query_limits_bin.hpp"
#include "domain/control/live_query_target_bin.hpp"

namespace tolvar::Live_query::Control_message {
using Bin_io = wirepack::Binable::S<t>;
}  // namespace tolvar::Live_query::Control_message
