/*
 * Supplies the s-expression converters of the flat kind, derived from its description.
 */
#include "domain/symbol/kind/kind_flat.hpp"

#include "base/sexp/conv/forwarders.hpp"
#include "base/sexp/core/conv.hpp"

namespace tolvar::Symbol::Kind::Flat {

PARENLIB_DERIVED_SEXP_CONVERTERS(t)

}  // namespace tolvar::Symbol::Kind::Flat
