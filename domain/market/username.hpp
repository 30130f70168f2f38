#pragma once

// The user name: a string identifier of its own type.

#include "domain/market/identifier.hpp"

namespace tolvar {
struct Username : Identifier::Make<Username> {};
}  // namespace tolvar
