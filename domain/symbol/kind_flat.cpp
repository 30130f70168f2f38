/*
 * Converts flat kinds to and from s-expressions by passing both directions to the library's
 * derived converters.
 */
#include "domain/symbol/kind_flat.hpp"

#include "base/sexp/conv.hpp"

namespace tolvar::Symbol::Kind::Flat {

parenlib::Sexp::t sexp_of_t(const t& k) {
    return parenlib::derived_sexp_of(k);
}
t t_of_sexp(const parenlib::Sexp::t& s, parenlib::tag<t>) {
    return parenlib::derived_of_sexp<t>(s);
}

}  // namespace tolvar::Symbol::Kind::Flat
