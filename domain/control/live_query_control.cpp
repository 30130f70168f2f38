#include "domain/control/live_query_control.hpp"

#include "base/sexp/conv.hpp"

namespace tolvar::Live_query::Control_message {

parenlib::Sexp::t sexp_of_t(const t& m) {
    return parenlib::derived_sexp_of(m);
}
t t_of_sexp(const parenlib::Sexp::t& s, parenlib::tag<t>) {
    return parenlib::derived_of_sexp<t>(s);
}

}  // namespace tolvar::Live_query::Control_message
