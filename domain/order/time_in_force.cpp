#include "domain/order/time_in_force.hpp"

#include "base/plinth/lib/core/sexpable.hpp"

namespace tolvar::Time_in_force {

parenlib::Sexp::t sexp_of_t(const t& x) {
    return parenlib::derived_sexp_of(x);
}
t t_of_sexp(const parenlib::Sexp::t& s, parenlib::tag<t>) {
    return parenlib::derived_of_sexp<t>(s);
}
std::string to_string(t x) {
    return plinth::Sexpable::To_stringable<description>::to_string(x);
}
t of_string(std::string_view s) {
    if (s == "D") {
        return t::Day;
    }
    if (s == "O") {
        return t::Opening;
    }
    return plinth::Sexpable::To_stringable<description>::of_string(s);
}
std::string to_oldstyle_string(t x) {
    switch (x) {
    case t::Day:
        return "D";
    case t::Opening:
        return "O";
    default:
        return to_string(x);
    }
}

}  // namespace tolvar::Time_in_force
