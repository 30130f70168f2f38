#pragma once

// The binary form of option types: one byte, 0 for Put and 1 for Call.

#include "base/wirepack/lib/derived.hpp"
#include "domain/contract/options_type.hpp"

namespace tolvar::Options::Type {
using Bin_io = wirepack::Binable::S<t>;
namespace T {
using Type::Bin_io;
}
}  // namespace tolvar::Options::Type
