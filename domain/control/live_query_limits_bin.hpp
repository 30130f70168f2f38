#pragma once

// The binary forms of authorization levels, collector settings and raisable limits: the
// constructor's index as one byte, then the legal entity's string for index 2.

#include "base/wirepack/lib/derived.hpp"
#include "domain/control/live_query_args_bin.hpp"
#include "domain/control/live_query_limits.hpp"
#include "domain/forms/bin_form.hpp"

namespace tolvar::Live_query {
TOLVAR_BIN_IO_OF(Authorization)
TOLVAR_BIN_IO_OF(Gc_target)
TOLVAR_BIN_IO_OF(Increasable_limit)
}  // namespace tolvar::Live_query
