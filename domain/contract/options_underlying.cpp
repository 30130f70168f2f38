/*
 * Defines the parts of option underlyings that do not depend on the caller's symbol type: the
 * index's converters and one fixed error.
 */
#include "domain/contract/options_underlying.hpp"

#include "base/plinth/lib/core/sexpable.hpp"
#include "base/sexp/conv/forwarders.hpp"
#include "base/sexp/core/conv.hpp"

namespace tolvar::Options::Underlying {

namespace Index {

using index_description = Module_description<t, compare, sexp_of_t, t_of_sexp>;

PARENLIB_DERIVED_SEXP_CONVERTERS(t)
namespace detail {
TOLVAR_SEXP_TEXT_FORMS(t, index_description)
}  // namespace detail

}  // namespace Index

// `risk_pricing_symbol` returns this as its error value for an `Unspecified` underlying, instead
// of throwing.
plinth::Or_error::error_case detail::unspecified_risk_pricing_error() {
    return plinth::Or_error::error_string(
        "can't generate risk pricing symbol for unspecified underlying");
}

}  // namespace tolvar::Options::Underlying
