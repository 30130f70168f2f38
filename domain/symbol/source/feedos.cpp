/*
 * Converts a three-part symbol record to and from its '@'-separated texts, and supplies the
 * ordering, hash and printing for such symbols. The full text carries the branch and reads back
 * through of_string. The shorter API text drops it, so its reader takes the branch separately or
 * fills in a placeholder.
 */
#include "domain/symbol/source/feedos.hpp"

#include <vector>

#include "base/plinth/lib/containers/hash.hpp"
#include "base/plinth/lib/containers/hash_record.hpp"
#include "base/plinth/lib/core/plinth_printf.hpp"
#include "base/plinth/lib/text/string.hpp"
#include "base/sexp/core/conv.hpp"
#include "domain/symbol/source/tickable_identifier.hpp"

namespace tolvar::Symbol::Feedos {

std::string to_string(const t& x) {
    return x.branch + "@" + x.mic + "@" + x.sym;
}

t of_string(std::string_view s) {
    std::vector<std::string> pieces = plinth::String::split(s, '@');
    if (pieces.size() != 3) {
        plinth::Plinth_printf::invalid_argf("Tolvar.Symbol.Feedos.of_string: illegal: %s", s);
    }
    return {std::move(pieces[0]), std::move(pieces[1]), std::move(pieces[2])};
}

std::string to_api_symbol(const t& x) {
    return x.mic + "@" + x.sym;
}

t of_api_symbol(std::string_view s, const std::optional<std::string>& branch) {
    std::vector<std::string> pieces = plinth::String::split(s, '@');
    if (pieces.size() != 2) {
        plinth::Plinth_printf::invalid_argf("Tolvar.Symbol.Feedos.of_api_symbol: illegal: %s", s);
    }
    // "XPAR@ABC" without a branch becomes {"?", "XPAR", "ABC"}, whose full text is "?@XPAR@ABC".
    return {branch.value_or("?"), std::move(pieces[0]), std::move(pieces[1])};
}

Location get_location(const t& x) {
    return plinth::String_id::of_string(x.branch + "@" + x.mic);
}

Normalization::Key::t normalize_key(const t& x) {
    // Symbols that differ only in branch share one key, though compare and == keep them apart.
    return Normalization::Key::create(quote_source, to_api_symbol(x));
}

parenlib::Sexp::t sexp_of_t(const t& x) {
    return parenlib::derived_sexp_of(x);
}
t description::t_of_sexp(const parenlib::Sexp::t& s) {
    return parenlib::derived_of_sexp<t>(s);
}
t t_of_sexp(const parenlib::Sexp::t& s) {
    // An atom is taken as the full text, so only a list reaches the record reader.
    return s.is_atom() ? of_string(s.text()) : description::t_of_sexp(s);
}

int compare(const t& a, const t& b) {
    const std::strong_ordering o = a <=> b;
    return o < 0 ? -1 : (o > 0 ? 1 : 0);
}
int64_t hash(const t& x) {
    return plinth::Hash::hash_value(x);
}
void pp(std::ostream& out, const t& x) {
    out << to_string(x);
}

void init() {
    Symbol::detail::register_pretty_printer("Feedos");
}

}  // namespace tolvar::Symbol::Feedos
