#pragma once

// An arbitrage identifier: a string identifier of its own type, whose printer is registered
// as "Tolvar.Arb_id.pp".

#include "domain/market/identifier.hpp"

namespace tolvar {
struct Arb_id : Identifier::Make<Arb_id> {
    // Registers the printer's name; called by the library's `init`.
    static void init();
};
}  // namespace tolvar
