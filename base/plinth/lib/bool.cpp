/*
 * Converts booleans to and from plain text and s-expressions; the plain text reader takes just
 * "true" and "false", while the s-expression reader also accepts the capitalised forms, which the
 * writer does not produce.
 */
#include "base/plinth/lib/bool.hpp"

#include "base/plinth/lib/detail/of_sexp.hpp"
#include "base/sexp/exception.hpp"

namespace plinth::Bool {

t of_string(std::string_view s) {
    if (s == "false") {
        return false;
    }
    if (s == "true") {
        return true;
    }
    throw parenlib::Invalid_argument("Bool.of_string: expected true or false but got " +
                                     std::string(s));
}

parenlib::Sexp::t sexp_of_t(t b) {
    return parenlib::Sexp::atom(b ? "true" : "false");
}

t t_of_sexp(const parenlib::Sexp::t& s) {
    if (!s.is_atom()) {
        detail::of_sexp_error("bool_of_sexp: atom needed", s);
    }
    const std::string& x = s.text();
    if (x == "true" || x == "True") {
        return true;
    }
    if (x == "false" || x == "False") {
        return false;
    }
    // This call has to leave by an exception, as no value is returned after it.
    detail::of_sexp_error("bool_of_sexp: unknown string", s);
}

}  // namespace plinth::Bool
