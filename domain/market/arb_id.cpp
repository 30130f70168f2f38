/*
 * Printer registration happens only when `init` is called, not during static initialisation.
 */
#include "domain/market/arb_id.hpp"

#include "base/plinth/lib/core/pretty_printer.hpp"

namespace tolvar {

void Arb_id::init() {
    plinth::Pretty_printer::register_("Tolvar.Arb_id.pp");
}

}  // namespace tolvar
