#pragma once

// The binary form of position updates: the case byte (0 Position, 1 Force), then the scope,
// and for a position the symbol and the integer; identifiers are read back unchecked.

#include "base/wirepack/lib/derived.hpp"
#include "domain/market/identifier_field_bin.hpp"
#include "domain/order/position_scope_bin.hpp"
#include "domain/order/positions_db.hpp"

namespace tolvar::Positions_db::Update {
using Bin_io = wirepack::Binable::S<t>;
}  // namespace tolvar::Positions_db::Update
