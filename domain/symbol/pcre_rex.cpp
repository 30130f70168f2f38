/*
 * Compiles, matches, orders and serialises regular expressions, leaving the work to `Regex`;
 * reading goes through `create`, so a bad text fails there.
 */
#include "domain/symbol/pcre_rex.hpp"

#include "base/plinth/lib/text/string.hpp"
#include "base/sexp/core/conv.hpp"

namespace tolvar::Pcre_rex {

t create(std::string_view pattern) {
    return t(plinth_extended::Regex::create(pattern));
}

bool does_match(const t& x, std::string_view subject) {
    return plinth_extended::Regex::matches(x.rex(), subject);
}

// Two values compiled separately from the same text compare as equal.
int64_t compare(const t& a, const t& b) {
    return plinth::String::compare(pattern(a), pattern(b));
}

parenlib::Sexp::t sexp_of_t(const t& x) {
    return parenlib::Sexp::atom(pattern(x));
}

t t_of_sexp(const parenlib::Sexp::t& s, parenlib::tag<t>) {
    // Only an atom has a text to compile.
    if (!s.is_atom()) {
        parenlib::Conv::of_sexp_error("expected an atom", s);
    }
    return create(s.text());
}

}  // namespace tolvar::Pcre_rex
