#pragma once

// The binary form of log levels: the 4-byte tag of the level's name (always 4 bytes). It serves
// the messages' binary form, not users.

#include "base/wirepack/lib/binable.hpp"
#include "base/wirepack/lib/derived.hpp"
#include "concurrency/extra/log/log_level.hpp"

namespace nimbic::Log::Level::detail {
using Bin_io = wirepack::Binable::S<t>;
}  // namespace nimbic::Log::Level::detail
