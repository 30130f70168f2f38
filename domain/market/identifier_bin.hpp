#pragma once

// The nine binary converters of the domain's identifiers, named by their unit.

#include "base/wirepack/lib/binable.hpp"
#include "domain/market/identifier.hpp"

namespace tolvar::Identifier {

// The nine converters of a unit's identifier: Bin_io<Account>.
template <typename Unit>
using Bin_io = wirepack::Binable::S<typename Make<Unit>::t, Bin_form<Unit>>;

}  // namespace tolvar::Identifier
