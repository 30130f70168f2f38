#pragma once

// The market identifier code: a string identifier of its own type.

#include "domain/market/identifier.hpp"

namespace tolvar {
struct Mic : Identifier::Make<Mic> {};
}  // namespace tolvar
