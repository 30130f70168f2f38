#pragma once

// The binary forms of authorization levels, collector settings and raisable limits: the
// constructor's index as one byte, then the legal entity's string for index 2.

#include "base/wirepack/lib/derived.hpp"
#include "domain/control/live_query_args_bin.hpp"
#include "domain/control/live_query_limits.hpp"

namespace tolvar::Live_query {
namespace Authorization {
using Bin_io = wirepack::Binable::S<t>;
}
namespace Gc_target {
using Bin_io = wirepack::Binable::S<t>;
}
namespace Increasable_limit {
using Bin_io = wirepack::Binable::S<t>;
}
}  // namespace tolvar::Live_query
