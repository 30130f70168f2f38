/*
 * Defines the s-expression converters of quote-feed events, derived from their `describe` records.
 */
#include "domain/feed/qf_intf_event.hpp"

#include "base/sexp/conv/forwarders.hpp"
#include "base/sexp/core/conv.hpp"

namespace tolvar::Qf_intf::Event {

PARENLIB_DERIVED_SEXP_CONVERTERS_OF(data)

PARENLIB_DERIVED_SEXP_CONVERTERS(t)

}  // namespace tolvar::Qf_intf::Event
