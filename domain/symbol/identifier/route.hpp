#pragma once

// An order route: a string identifier.

#include "domain/market/identifier.hpp"

namespace tolvar::Symbol {
struct Route : Identifier::Make<Route> {};
}  // namespace tolvar::Symbol
