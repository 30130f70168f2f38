#include "domain/control/sys_mode.hpp"

#include "base/sexp/conv.hpp"

namespace tolvar::Sys_mode {

parenlib::Sexp::t sexp_of_t(const t& m) {
    return parenlib::derived_sexp_of(m);
}
t t_of_sexp(const parenlib::Sexp::t& s, parenlib::tag<t>) {
    return parenlib::derived_of_sexp<t>(s);
}

}  // namespace tolvar::Sys_mode
