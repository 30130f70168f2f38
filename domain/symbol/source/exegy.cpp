/*
 * Cuts a colon-separated text into country, exchange and an optional remainder, and gives access
 * to the result. The absence of the remainder alone marks a subscription to the whole exchange.
 * The two accessors for it differ in how they report absence: one returns an error value, the
 * other raises with the parts attached.
 */
#include "domain/symbol/source/exegy.hpp"

#include <vector>

#include "base/plinth/lib/core/error.hpp"
#include "base/plinth/lib/text/string.hpp"
#include "base/sexp/core/conv.hpp"

namespace tolvar::Symbol {

plinth::Result::t<std::string, Exegy::Parts::Symbol_represents_whole_exchange>
Exegy::Parts::symbol(const t& p) {
    if (p.symbol) {
        return plinth::Result::Ok(*p.symbol);
    }
    return plinth::Result::Error(Symbol_represents_whole_exchange{});
}

std::string Exegy::Parts::symbol_exn(const t& p) {
    if (!p.symbol) {
        plinth::Error::failwiths("symbol represents the whole exchange", p, Parts::sexp_of_t);
    }
    return *p.symbol;
}

parenlib::Sexp::t Exegy::Parts::sexp_of_t(const t& p) {
    return parenlib::derived_sexp_of(p);
}
Exegy::Parts::t Exegy::Parts::t_of_sexp(const parenlib::Sexp::t& s) {
    return parenlib::derived_of_sexp<t>(s);
}

plinth::Result::t<Exegy::Parts::t, detail::Exegy_symbol_error> Exegy::to_parts(const t& x) {
    std::vector<std::string> pieces = plinth::String::split(x.text(), ':');
    if (pieces.size() == 1) {
        return plinth::Result::Error(detail::Exegy_symbol_error(
            x.text() + " is not of form country:exchange:symbol or country:exchange"));
    }
    // Pieces 0 and 1 are moved out here; the join below starts at piece 2, so it does not read an
    // emptied string.
    Parts::t parts{std::move(pieces[0]), std::move(pieces[1]), std::nullopt};
    // "US:N" gives two pieces and no symbol; "US:N:A:B" gives four, and the last two join to
    // "A:B".
    if (pieces.size() > 2) {
        parts.symbol = plinth::String::concat(
            std::vector<std::string>(pieces.begin() + 2, pieces.end()), {.sep = ":"});
    }
    return plinth::Result::Ok(std::move(parts));
}

void Exegy::init() {
    parenlib::Exn_magic::register1<detail::Exegy_symbol_error>(
        "symbol.Exegy.Exegy_symbol_error",
        [](const std::string& m) { return parenlib::Sexp::atom(m); });
    String_tickable_identifier::init();
}

}  // namespace tolvar::Symbol
