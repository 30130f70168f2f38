#pragma once

// The frozen forms of the identifiers that stored configuration names: each the text, the
// atom of the text, or the binary string of the text.

#include "domain/symbol/identifier/position.hpp"
#include "domain/symbol/identifier/reuters.hpp"
#include "domain/symbol/identifier/route.hpp"
#include "domain/symbol/identifier/trading.hpp"

namespace tolvar::Symbol::Stable::V1 {
using Reuters = Symbol::Reuters::Stable::V1;
using Position = Symbol::Position::Stable::V1;
using Route = Symbol::Route::Stable::V1;
using Trading = Symbol::Trading::Stable::V1;
}  // namespace tolvar::Symbol::Stable::V1
