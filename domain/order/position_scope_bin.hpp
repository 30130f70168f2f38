#pragma once

// The binary form of position scopes: the case byte (0 Overall, 1 Legal_entity, 2 Account),
// then the identifier's string form; identifiers are read back unchecked. It is also the key
// form of `Map::Bin_io<V>`, `Set::Bin_io`, `Table::Bin_io<V>` and `Hash_set::Bin_io`.

#include "base/wirepack/lib/derived.hpp"
#include "domain/market/identifier_field_bin.hpp"
#include "domain/order/position_scope.hpp"

namespace tolvar::Position_scope {
using Bin_io = wirepack::Binable::S<t>;
}  // namespace tolvar::Position_scope
