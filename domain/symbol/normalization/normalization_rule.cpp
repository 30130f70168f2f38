/*
 * Defines the S-expression converters of actions and rules, built from their descriptions in the
 * header.
 */
#include "domain/symbol/normalization/normalization_rule.hpp"

#include "base/sexp/conv/forwarders.hpp"

namespace tolvar::Symbol::Normalization::Rule {

PARENLIB_DERIVED_SEXP_CONVERTERS_OF(action)
PARENLIB_DERIVED_SEXP_CONVERTERS(t)

}  // namespace tolvar::Symbol::Normalization::Rule
