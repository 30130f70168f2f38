/*
 * Defines the command type's S-expression converters, derived from describe in the header.
 */
#include "domain/control/live_query_control.hpp"

#include "base/sexp/conv/forwarders.hpp"
#include "base/sexp/core/conv.hpp"

namespace tolvar::Live_query::Control_message {

PARENLIB_DERIVED_SEXP_CONVERTERS(t)

}  // namespace tolvar::Live_query::Control_message
