/*
 * Turns order durations into text and back, with one-letter forms for Day and Opening and the
 * S-expression name for the rest.
 */
#include "domain/order/time_in_force.hpp"

#include "base/plinth/lib/core/sexpable.hpp"
#include "base/sexp/conv/forwarders.hpp"

namespace tolvar::Time_in_force {

PARENLIB_DERIVED_SEXP_CONVERTERS(t)
std::string to_string(t x) {
    return plinth::Sexpable::To_stringable<description>::to_string(x);
}
t of_string(std::string_view s) {
    if (s == "D") {
        return t::Day;
    }
    if (s == "O") {
        return t::Opening;
    }
    return plinth::Sexpable::To_stringable<description>::of_string(s);
}
std::string to_oldstyle_string(t x) {
    switch (x) {
    case t::Day:
        return "D";
    case t::Opening:
        return "O";
    // Closing and IOC have no letter; their full names come back, which of_string also reads.
    default:
        return to_string(x);
    }
}

}  // namespace tolvar::Time_in_force
