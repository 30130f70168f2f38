#pragma once

// The binary form of position scopes: the case byte (0 Overall, 1 Legal_entity, 2 Account),
// then the identifier's string form; identifiers are read back unchecked. The forms of the
// collections keyed by scopes follow.

#include "base/plinth/lib/containers/containers_bin.hpp"
#include "base/plinth/lib/containers/hashtbl_bin.hpp"
#include "base/wirepack/lib/derived.hpp"
#include "domain/market/identifier_field_bin.hpp"
#include "domain/order/position_scope.hpp"

namespace tolvar::Position_scope {
using Bin_io = wirepack::Binable::S<t>;
template <typename V>
using Map_bin_io = wirepack::Binable::S<Map::t<V>>;
using Set_bin_io = wirepack::Binable::S<Set::t>;
template <typename V>
using Table_bin_io = plinth::Hashtbl_bin::Make<description, V>;
using Hash_set_bin_io = plinth::Hashtbl_bin::Set<description>;
}  // namespace tolvar::Position_scope
