#include "domain/feed/qf_intf_event.hpp"

#include "base/sexp/conv.hpp"

namespace tolvar::Qf_intf::Event {

parenlib::Sexp::t sexp_of_data(const data& x) {
    return parenlib::derived_sexp_of(x);
}
data data_of_sexp(const parenlib::Sexp::t& s) {
    return parenlib::derived_of_sexp<data>(s);
}

parenlib::Sexp::t sexp_of_t(const t& x) {
    return parenlib::derived_sexp_of(x);
}
t t_of_sexp(const parenlib::Sexp::t& s, parenlib::tag<t>) {
    return parenlib::derived_of_sexp<t>(s);
}

}  // namespace tolvar::Qf_intf::Event
