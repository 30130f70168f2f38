/*
 * Routes the Abs amount through plinth's strict decimal converters and derives the S-expression
 * converters for the whole variant, which use them for that case.
 */
#include "domain/market/abs_or_pct.hpp"

#include "base/plinth/lib/prelude/common.hpp"
#include "base/sexp/conv/forwarders.hpp"
#include "base/sexp/core/conv.hpp"

namespace tolvar::Abs_or_pct {

parenlib::Sexp::t detail::decimal_conv::sexp_of(double x) {
    return plinth::Common::sexp_of_decimal(x);
}
double detail::decimal_conv::of_sexp(const parenlib::Sexp::t& s) {
    return plinth::Common::decimal_of_sexp(s);
}

PARENLIB_DERIVED_SEXP_CONVERTERS(t)

}  // namespace tolvar::Abs_or_pct
