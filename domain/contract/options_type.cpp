/*
 * Gives option types their text, S-expression and one-character forms, with the full text forms
 * built on the S-expression converters.
 */
#include "domain/contract/options_type.hpp"

#include "base/plinth/lib/core/sexpable.hpp"
#include "base/sexp/conv/forwarders.hpp"
#include "base/sexp/core/conv.hpp"

namespace tolvar::Options::Type {

namespace {
using options_type_stringable = plinth::Sexpable::To_stringable<description>;
}  // namespace

PARENLIB_DERIVED_SEXP_CONVERTERS(t)
std::string to_string(t o) {
    return options_type_stringable::to_string(o);
}
t of_string(std::string_view s) {
    // The one-letter codes have to be matched before the fallback, whose reader takes names only;
    // "put" passes both tests and is read there.
    if (s == "C" || s == "Call") {
        return t::Call;
    }
    if (s == "P" || s == "Put") {
        return t::Put;
    }
    return options_type_stringable::of_string(s);
}
void pp(std::ostream& out, t o) {
    out << to_string(o);
}
char to_char(t o) {
    return o == t::Put ? 'P' : 'C';
}
std::optional<t> of_char(char c) {
    if (c == 'C') {
        return t::Call;
    }
    if (c == 'P') {
        return t::Put;
    }
    return std::nullopt;
}

}  // namespace tolvar::Options::Type
