/*
 * Turns the unit value into text and back by way of its S-expression.
 */
#include "base/plinth/lib/containers/unit.hpp"

#include "base/sexp/core/printer.hpp"
#include "base/sexp/core/reader.hpp"

namespace plinth::Unit {

std::string to_string(t x) {
    return parenlib::Sexp::to_string_mach(sexp_of_t(x));
}

t of_string(std::string_view s) {
    return t_of_sexp(parenlib::Sexp::of_string(s));
}

// Writes the literal directly, building no S-expression.
void pp(parenlib::Pretty::t& engine, t) {
    engine.text("()");
}

}  // namespace plinth::Unit
