/*
 * Compiles the patterns, runs the anchored match and carries a pattern to and from an s-expression
 * as its source text. `regexp_text_form` adapts the text functions so that the library can derive
 * both converters from them.
 */
#include "domain/symbol/normalization/normalization_regexp.hpp"

#include "base/plinth/lib/text/identifiable.hpp"

namespace tolvar::Symbol::Normalization::Table::Regexp {

namespace {
struct regexp_text_form {
    using t = Regexp::t;
    static t of_string(std::string_view s) { return Regexp::of_string(s); }
    static std::string to_string(const t& r) { return Regexp::to_string(r); }
};
using regexp_stringable = plinth::Identifiable::detail::stringable<regexp_text_form>;

// Compiled on first use and kept for the program's life, so a default-constructed value copies it
// instead of compiling again.
const plinth_extended::Regex::t& empty_pattern() {
    static const plinth_extended::Regex::t empty = plinth_extended::Regex::create("");
    return empty;
}
}  // namespace

t::t() : rex_(empty_pattern()) {}

t of_string(std::string_view text) {
    return t(plinth_extended::Regex::create(text));
}

bool matches_at_start(const t& r, std::string_view subject) {
    return plinth_extended::Regex::match_anchored(r.rex(), subject).has_value();
}

parenlib::Sexp::t sexp_of_t(const t& r) {
    return regexp_stringable::sexp_of_t(r);
}
t t_of_sexp(const parenlib::Sexp::t& s, parenlib::tag<t>) {
    return regexp_stringable::t_of_sexp(s);
}

}  // namespace tolvar::Symbol::Normalization::Table::Regexp
