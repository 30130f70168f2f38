/*
 * Reads position effects from S-expressions in two stages, the order words first and the derived
 * reader after them, and writes them by name.
 */
#include "domain/contract/options_position_effect.hpp"

#include "base/plinth/lib/core/sexpable.hpp"
#include "base/plinth/lib/text/string.hpp"
#include "base/sexp/core/conv.hpp"

namespace tolvar::Options::Position_effect {

parenlib::Sexp::t sexp_of_t(const t& p) {
    return parenlib::derived_sexp_of(p);
}
t t_of_sexp(const parenlib::Sexp::t& s, parenlib::tag<t>) {
    if (s.is_atom()) {
        const std::string lowered = plinth::String::lowercase(s.text());
        if (lowered == "close") {
            return t::Closing;
        }
        if (lowered == "open") {
            return t::Opening;
        }
    }
    // "CLOSE" was settled above, but "Closing" lower-cases to "closing", matches neither word and
    // is read here by name.
    return parenlib::derived_of_sexp<t>(s);
}
TOLVAR_SEXP_TEXT_FORMS(t, description)
void pp(std::ostream& out, t p) {
    out << to_string(p);
}

}  // namespace tolvar::Options::Position_effect
