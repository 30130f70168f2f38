/*
 * Reads and writes quote-source types and lists those that deliver quotes.
 */
#include "domain/symbol/source/quote_source_type.hpp"

#include "base/plinth/lib/core/sexpable.hpp"
#include "base/sexp/core/conv.hpp"

namespace tolvar::Symbol::Quote_source_type {

parenlib::Sexp::t sexp_of_t(const t& q) {
    return parenlib::derived_sexp_of(q);
}
t t_of_sexp(const parenlib::Sexp::t& s, parenlib::tag<t>) {
    // Tested first, because the derived reader has no constructor of this name.
    if (s.is_atom() && s.text() == "Reuters") {
        return t::No_quotes;
    }
    return parenlib::derived_of_sexp<t>(s);
}
TOLVAR_SEXP_TEXT_FORMS(t, description)

const std::vector<t>& all_with_quotes() {
    // Built once, on the first call; a new enumerator has to be added by hand.
    static const std::vector<t> all = {t::Exegy, t::Mama, t::Ouch_pricing, t::Feedos, t::Activ};
    return all;
}

}  // namespace tolvar::Symbol::Quote_source_type
