/*
 * Gives the empty-stack exception its S-expression, one fixed atom that needs nothing from the
 * exception object.
 */
#include "base/plinth/lib/containers/stack.hpp"

#include "base/sexp/core/exn_converter.hpp"

namespace plinth::Plinth_stack {

void register_exceptions() {
    parenlib::Conv::Exn_converter::add_auto<Empty>(
        [](const Empty&) { return parenlib::Sexp::atom("plinth_stack.Empty"); });
}

}  // namespace plinth::Plinth_stack
