/*
 * Registers the converter that renders an escaped early exit, leaving out the id it carries.
 */
#include "base/plinth/lib/core/with_return.hpp"

#include "base/sexp/core/exn_converter.hpp"

namespace plinth::With_return::detail {

void init() {
    parenlib::Conv::Exn_converter::add_auto<Return>(
        [](const Return&) { return parenlib::Sexp::list({parenlib::Sexp::atom("Return")}); });
}

}  // namespace plinth::With_return::detail
