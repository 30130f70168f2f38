#include "domain/control/live_alert_priority.hpp"

#include "base/sexp/conv.hpp"

namespace tolvar::Live_alert_priority {

std::string to_string(t p) {
    switch (p) {
    case t::Info:
        return "INFO";
    case t::Serious:
        return "SERIOUS";
    case t::Critical:
        return "CRITICAL";
    }
    return parenlib::derived_sexp_of(p).text();  // raises for a value outside the enum
}
parenlib::Sexp::t sexp_of_t(const t& p) {
    return parenlib::derived_sexp_of(p);
}
t t_of_sexp(const parenlib::Sexp::t& s, parenlib::tag<t>) {
    return parenlib::derived_of_sexp<t>(s);
}

}  // namespace tolvar::Live_alert_priority
