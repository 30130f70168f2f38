#include "domain/market/abs_or_pct.hpp"

#include "base/plinth/lib/prelude/common.hpp"
#include "base/sexp/conv.hpp"

namespace tolvar::Abs_or_pct {

parenlib::Sexp::t detail::decimal_conv::sexp_of(double x) {
    return plinth::Common::sexp_of_decimal(x);
}
double detail::decimal_conv::of_sexp(const parenlib::Sexp::t& s) {
    return plinth::Common::decimal_of_sexp(s);
}

parenlib::Sexp::t sexp_of_t(const t& x) {
    return parenlib::derived_sexp_of(x);
}
t t_of_sexp(const parenlib::Sexp::t& s, parenlib::tag<t>) {
    return parenlib::derived_of_sexp<t>(s);
}

}  // namespace tolvar::Abs_or_pct
