/*
 * Defines the s-expression converters of the mode enumeration declared in the header.
 */
#include "domain/control/sys_mode.hpp"

#include "base/sexp/conv/forwarders.hpp"
#include "base/sexp/core/conv.hpp"

namespace tolvar::Sys_mode {

PARENLIB_DERIVED_SEXP_CONVERTERS(t)

}  // namespace tolvar::Sys_mode
