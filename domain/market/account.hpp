#pragma once

// A trading account: a string identifier of its own type, with a dummy account reserved to
// tests.

#include "base/plinth/lib/core/only_in_test.hpp"
#include "domain/market/identifier.hpp"

namespace tolvar {
struct Account : Identifier::Make<Account> {
    // The account "88888888", for tests only.
    static const plinth::Only_in_test::t<t>& dummy();
};
}  // namespace tolvar
