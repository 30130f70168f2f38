#pragma once

// The binary form of source-code positions: the record's four fields in declaration order.

#include "base/plinth/lib/core/source_code_position.hpp"
#include "base/wirepack/lib/binable.hpp"
#include "base/wirepack/lib/derived.hpp"

namespace plinth::Source_code_position {
using Bin_io = wirepack::Binable::S<t>;
}  // namespace plinth::Source_code_position
