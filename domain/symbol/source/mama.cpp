/*
 * Joins a feed and a symbol into one colon-separated text and cuts such a text back into the two.
 * Printing, hashing, the S-expression form and the normalisation key all rest on that text, while
 * ordering and equality look at the fields.
 */
#include "domain/symbol/source/mama.hpp"

#include "base/plinth/lib/containers/hash.hpp"
#include "base/plinth/lib/core/plinth_printf.hpp"
#include "base/plinth/lib/text/string.hpp"
#include "base/sexp/core/conv.hpp"
#include "domain/symbol/identifier/ext.hpp"
#include "domain/symbol/source/tickable_identifier.hpp"

namespace tolvar::Symbol::Mama {

std::string to_string(const t& x) {
    return plinth::String::concat({Feed::to_string(x.feed), x.symbol}, {.sep = ":"});
}

t of_string(std::string_view s) {
    std::optional<std::pair<std::string, std::string>> cut = plinth::String::lsplit2(s, ':');
    if (!cut || cut->second.empty()) {
        plinth::Plinth_printf::failwithf(
            "Symbol.Mama.of_string: invalid input \"%s\"; must be \"<feed>:<symbol>\"", s);
    }
    // The text puts the feed first but the record the symbol: "tvfix_uk4_mmb:VOD:L" gives the
    // symbol "VOD:L" and the feed "tvfix_uk4_mmb".
    return {std::move(cut->second), Feed::of_string(cut->first)};
}

parenlib::Sexp::t sexp_of_t(const t& x) {
    return parenlib::Sexp::atom(to_string(x));
}
t t_of_sexp(const parenlib::Sexp::t& s, parenlib::tag<t>) {
    if (s.is_list()) {
        parenlib::Conv::of_sexp_error("Mama symbol must be atom, found list", s);
    }
    return of_string(s.text());
}

int compare(const t& a, const t& b) {
    if (const auto o = a.symbol <=> b.symbol; o != 0) {
        return o < 0 ? -1 : 1;
    }
    return Feed::compare(a.feed, b.feed);
}
// Equal symbols have equal texts.
int64_t hash(const t& x) {
    // Unequal symbols can share a text, because feed names are not injective; their hashes then
    // collide, and compare still separates them.
    return plinth::Hash::hash_value(to_string(x));
}
void pp(std::ostream& out, const t& x) {
    out << to_string(x);
}

Normalization::Key::t normalize_key(const t& x) {
    return Normalization::Key::create(quote_source, to_string(x));
}

std::pair<std::string, std::optional<std::string>> split(const t& x) {
    // Passing the symbol field alone keeps a '.' in the feed name from being taken for an
    // extension.
    return Symbol::detail::Ext::split(x.symbol);
}
std::optional<std::string> extension(const t& x) {
    return Symbol::detail::Ext::extension(x.symbol);
}

void init() {
    Symbol::detail::register_pretty_printer("Mama");
}

}  // namespace tolvar::Symbol::Mama
