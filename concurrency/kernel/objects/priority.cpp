/*
 * Gives a priority's name as text and as an atom.
 */
#include "concurrency/kernel/objects/priority.hpp"

namespace nimbic::Priority {

std::string to_string(t p) {
    // Whatever is not `Normal` prints as "Low", a later enumerator included.
    return p == t::Normal ? "Normal" : "Low";
}
parenlib::Sexp::t sexp_of_t(t p) {
    return parenlib::Sexp::atom(to_string(p));
}

}  // namespace nimbic::Priority
