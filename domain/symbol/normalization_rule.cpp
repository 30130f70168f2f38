/*
 * Converts actions and rules to and from S-expressions by handing each to the library's derived
 * converters; no conversion logic of its own is added here.
 */
#include "domain/symbol/normalization_rule.hpp"

namespace tolvar::Symbol::Normalization::Rule {

parenlib::Sexp::t sexp_of_action(const action& a) {
    return parenlib::derived_sexp_of(a);
}
action action_of_sexp(const parenlib::Sexp::t& s) {
    return parenlib::derived_of_sexp<action>(s);
}
parenlib::Sexp::t sexp_of_t(const t& r) {
    return parenlib::derived_sexp_of(r);
}
t t_of_sexp(const parenlib::Sexp::t& s, parenlib::tag<t>) {
    return parenlib::derived_of_sexp<t>(s);
}

}  // namespace tolvar::Symbol::Normalization::Rule
