#pragma once

// The name of a friendly counterparty: a string identifier of its own type.

#include "domain/market/identifier.hpp"

namespace tolvar {
struct Friend_name : Identifier::Make<Friend_name> {};
}  // namespace tolvar
