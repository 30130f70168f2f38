#pragma once

// The user name: a string identifier of its own type.

#include "domain/identifier.hpp"

namespace tolvar {
struct Username : Identifier::Make<Username> {};
}  // namespace tolvar
