#pragma once

// The arbitrage group: a string identifier of its own type.

#include "domain/market/identifier.hpp"

namespace tolvar {
struct Arb_group : Identifier::Make<Arb_group> {};
}  // namespace tolvar
