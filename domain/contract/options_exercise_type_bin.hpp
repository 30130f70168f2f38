#pragma once

// The binary form of exercise styles: one byte, 0 (American) to 3 (Italian).

#include "base/wirepack/lib/derived.hpp"
#include "domain/contract/options_exercise_type.hpp"

namespace tolvar::Options::Exercise_type {
using Bin_io = wirepack::Binable::S<t>;
namespace T {
using Exercise_type::Bin_io;
}
}  // namespace tolvar::Options::Exercise_type
