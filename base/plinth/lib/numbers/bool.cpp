/*
 * Reads booleans from text by exact, case-sensitive match, raising its own error for anything
 * else, and hands both S-expression directions to the library's converters.
 */
#include "base/plinth/lib/numbers/bool.hpp"

#include "base/sexp/core/conv.hpp"
#include "base/sexp/core/exception.hpp"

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
    return parenlib::Conv::sexp_of_bool(b);
}

t t_of_sexp(const parenlib::Sexp::t& s) {
    return parenlib::Conv::bool_of_sexp(s);
}

}  // namespace plinth::Bool
