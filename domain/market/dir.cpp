/*
 * Defines, in one place, the S-expression and text converters that the header's macros declare for
 * `t`.
 */
#include "domain/market/dir.hpp"

#include "base/plinth/lib/core/sexpable.hpp"
#include "base/sexp/conv/forwarders.hpp"
#include "base/sexp/core/conv.hpp"

namespace tolvar::Dir {

PARENLIB_DERIVED_SEXP_CONVERTERS(t)
TOLVAR_SEXP_TEXT_FORMS(t, description)

}  // namespace tolvar::Dir
