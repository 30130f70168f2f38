/*
 * Builds printer names out of line, so the template header need not include the printer registry.
 */
#include "domain/symbol/source/tickable_identifier.hpp"

#include "base/plinth/lib/core/pretty_printer.hpp"

namespace tolvar::Symbol::detail {

void register_pretty_printer(const std::string& module) {
    plinth::Pretty_printer::register_("Tolvar.Symbol." + module + ".pp");
}

}  // namespace tolvar::Symbol::detail
