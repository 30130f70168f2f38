#pragma once

// The legal entity: a string identifier of its own type.

#include "domain/market/identifier.hpp"

namespace tolvar {
struct Legal_entity : Identifier::Make<Legal_entity> {};
}  // namespace tolvar
