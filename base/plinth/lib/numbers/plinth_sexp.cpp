/*
 * Writes failed lenient readings as tagged triples, takes such triples apart again so that the
 * value inside can be retried, and orders failures by what they render to.
 */
#include "base/plinth/lib/numbers/plinth_sexp.hpp"

#include "base/sexp/core/conv.hpp"

namespace plinth::Plinth_sexp {

using parenlib::Sexp::atom;
using parenlib::Sexp::list;

// Only one wrapper comes off, and any other shape comes back unchanged. The result refers into
// `s`, so `s` must outlive it.
const parenlib::Sexp::t& Sexp_lenient::detail::payload(const parenlib::Sexp::t& s) {
    // The size test comes before items()[0], which an empty list does not have.
    if (s.is_list() && s.items().size() == 3 && s.items()[0].is_atom() &&
        s.items()[0].text() == "sexp_parse_error") {
        return s.items()[1];
    }
    return s;
}

parenlib::Sexp::t Sexp_lenient::detail::sexp_of_failure(const parenlib::Sexp::t& s,
                                                        const Error::t& error) {
    return list({atom("sexp_parse_error"), s, Error::sexp_of_t(error)});
}

int Sexp_lenient::detail::compare_failures(const std::pair<parenlib::Sexp::t, Error::t>& a,
                                           const std::pair<parenlib::Sexp::t, Error::t>& b) {
    if (int c = Plinth_sexp::detail::compare(a.first, b.first); c != 0) {
        return c;
    }
    // Errors have no order of their own: their renderings decide.
    return Plinth_sexp::detail::compare(Error::sexp_of_t(a.second), Error::sexp_of_t(b.second));
}

parenlib::Sexp::t detail::failure_building_sexp(const std::exception_ptr& e) {
    return parenlib::Conv::sexp_of_failure_building_sexp(e);
}

}  // namespace plinth::Plinth_sexp
