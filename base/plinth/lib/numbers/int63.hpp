#pragma once

// A 63-bit integer: on this 64-bit platform the native integer itself, with every operation
// of `Int` except `to_int`, which gives an option.

#include <optional>

#include "base/plinth/lib/numbers/int.hpp"

namespace plinth::Int63 {

using namespace ::plinth::Int;

// Always the value itself on a 64-bit platform.
inline std::optional<Int::t> to_int(Int::t x) {
    return x;
}

}  // namespace plinth::Int63
