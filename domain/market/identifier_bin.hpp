#pragma once

// The nine binary converters of the domain's identifiers, named by their unit.

#include "base/wirepack/lib/binable.hpp"
#include "domain/market/identifier.hpp"

namespace tolvar::Identifier {

// The nine converters of a unit's identifier, its own `Bin_io`: Bin_io<Account> is
// Account::Bin_io.
template <typename Unit>
using Bin_io = typename Make<Unit>::Bin_io;

}  // namespace tolvar::Identifier
