#pragma once

// The trading symbol of an instrument: a string identifier.

#include "domain/market/identifier.hpp"

namespace tolvar::Symbol {
struct Trading : Identifier::Make<Trading> {};
}  // namespace tolvar::Symbol
