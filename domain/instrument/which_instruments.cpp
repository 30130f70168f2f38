/*
 * Evaluates, orders and converts selections by supplying the predicate half of each operation,
 * while `plinth::Blang` handles the boolean structure around it. Each public function passes a
 * predicate-level function to its Blang counterpart: `is_match` passes `eval`, `compare` passes
 * `compare_predicate`, and the S-expression functions pass the derived converters. The text
 * functions go through `stringable`, which builds on those S-expression functions. A new predicate
 * needs a branch in both `eval` and `compare_arguments`, as well as its entries in the header.
 */
#include "domain/instrument/which_instruments.hpp"

#include <cstdint>

#include "base/plinth/lib/core/sexpable.hpp"
#include "base/plinth/lib/numbers/float.hpp"
#include "base/plinth/lib/text/string.hpp"
#include "base/sexp/conv/forwarders.hpp"
#include "domain/symbol/identifier/ext.hpp"
#include "domain/symbol/source/quote_source.hpp"

namespace tolvar::Which_instruments {

namespace detail {
// A function-local static is built on first use, so it is ready even when another file's static
// initializer default-constructs a predicate. The reference stays valid until the program's
// statics are destroyed.
const Pcre_rex::t& placeholder_rex() {
    static const Pcre_rex::t empty = Pcre_rex::create("");
    return empty;
}
}  // namespace detail

namespace {

// Provides `sexp_of_predicate` and `predicate_of_sexp`, used below for the leaves of the
// expression.
PARENLIB_DERIVED_SEXP_CONVERTERS_OF(predicate)

struct description {
    using t = Which_instruments::t;
    // The qualified names matter: an unqualified call would find the member itself and not the
    // namespace's function.
    static parenlib::Sexp::t sexp_of_t(const t& w) { return Which_instruments::sexp_of_t(w); }
    static t t_of_sexp(const parenlib::Sexp::t& s) { return Which_instruments::t_of_sexp(s); }
};
using stringable = plinth::Sexpable::To_stringable<description>;

// The quote string when the quote source is of type `q`.
std::optional<std::string> string_by_qsrc_type(const Instrument::t& i,
                                               Symbol::Quote_source_type::t q) {
    // No value is distinct from an empty text. `(Qsrc_regex Feedos "")` must be false for an Activ
    // source, although the empty pattern matches any text.
    if (Symbol::Quote_source::quote_source_type(i.qsrc) != q) {
        return std::nullopt;
    }
    return Instrument::to_quote_string(i);
}

bool eval(const Instrument::t& i, const predicate& p) {
    return std::visit(
        [&](const auto& x) -> bool {
            using P = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<P, All>) {
                return true;
            } else if constexpr (std::is_same_v<P, Currency>) {
                return Symbol::Currency::compare(x.c, i.currency) == 0;
            } else if constexpr (std::is_same_v<P, Ric_regex>) {
                return Pcre_rex::does_match(x.r, i.reuters.text());
            } else if constexpr (std::is_same_v<P, Ric_ext>) {
                // A symbol without a '.' has no extension, which is not equal to an empty one:
                // "ESZ6." satisfies `(Ric_ext "")`, "IBMO" does not.
                return Symbol::Reuters::extension(i.reuters) == x.e;
            } else if constexpr (std::is_same_v<P, Ric>) {
                return x.s == i.reuters.text();
            } else if constexpr (std::is_same_v<P, Qsrc_regex>) {
                const auto s = string_by_qsrc_type(i, x.q);
                return s && Pcre_rex::does_match(x.r, *s);
            } else if constexpr (std::is_same_v<P, Qsrc_ext>) {
                const auto s = string_by_qsrc_type(i, x.q);
                // The quote text of an instrument without quotes is "N/A", which has no '.', so no
                // extension matches it.
                return s && Symbol::detail::Ext::extension(*s) == x.e;
            } else if constexpr (std::is_same_v<P, Qsrc>) {
                return Symbol::Quote_source::quote_source_type(i.qsrc) == x.q;
            } else if constexpr (std::is_same_v<P, Multiplier>) {
                // Plain `==` is the rule here: 100.0000001 is not 100, and a NaN on either side
                // gives false.
                return x.m == i.multiplier;
            } else if constexpr (std::is_same_v<P, Position_ext>) {
                // Both sides are optional and two absent values are equal, so `(Position_ext ())`
                // selects symbols without a '.'.
                return Symbol::Position::extension(i.position) == x.e;
            } else if constexpr (std::is_same_v<P, Position_regex>) {
                return Pcre_rex::does_match(x.r, i.position.text());
            } else if constexpr (std::is_same_v<P, Kind>) {
                return Instrument::Kind::flatten(i.kind) == x.k;
            } else if constexpr (std::is_same_v<P, Trading_regex>) {
                return Pcre_rex::does_match(x.r, i.trading.text());
            } else if constexpr (std::is_same_v<P, Trading_prefix>) {
                return i.trading.text().starts_with(x.p);
            } else {
                // Makes a predicate added without its own branch a compile error, so it cannot
                // fall through and be treated as `Trading`.
                static_assert(std::is_same_v<P, Trading>);
                return x.s == i.trading.text();
            }
        },
        p);
}

// Reduces a comparison to -1, 0 or 1 before it becomes an `int`; plain narrowing could turn a
// large nonzero result such as 2^32 into 0.
int sign(int64_t c) {
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// A present extension sorts before an absent one.
int compare_extension(const std::optional<std::string>& a, const std::optional<std::string>& b) {
    if (a && b) {
        return sign(plinth::String::compare(*a, *b));
    }
    // At least one side is absent here. The order is "" before "N" before none, and two absent
    // values are equal.
    return a ? -1 : (b ? 1 : 0);
}

// Same constructor: the arguments from left to right, the first difference deciding.
int compare_arguments(const predicate& a, const predicate& b) {
    return std::visit(
        [&](const auto& x) -> int {
            using P = std::decay_t<decltype(x)>;
            // Requires both predicates to hold the same alternative; `std::get` throws otherwise.
            // `compare_predicate` checks the index first.
            const P& y = std::get<P>(b);
            if constexpr (std::is_same_v<P, All>) {
                return 0;
            } else if constexpr (std::is_same_v<P, Currency>) {
                return sign(Symbol::Currency::compare(x.c, y.c));
            } else if constexpr (std::is_same_v<P, Ric_regex> ||
                                 std::is_same_v<P, Position_regex> ||
                                 std::is_same_v<P, Trading_regex>) {
                return sign(Pcre_rex::compare(x.r, y.r));
            } else if constexpr (std::is_same_v<P, Ric_ext>) {
                return sign(plinth::String::compare(x.e, y.e));
            } else if constexpr (std::is_same_v<P, Ric> || std::is_same_v<P, Trading>) {
                return sign(plinth::String::compare(x.s, y.s));
            } else if constexpr (std::is_same_v<P, Qsrc_regex>) {
                const int c = sign(Symbol::Quote_source_type::compare(x.q, y.q));
                // The pattern counts only between equal source types, so `Activ z` sorts before
                // `Feedos a`.
                return c != 0 ? c : sign(Pcre_rex::compare(x.r, y.r));
            } else if constexpr (std::is_same_v<P, Qsrc_ext>) {
                const int c = sign(Symbol::Quote_source_type::compare(x.q, y.q));
                return c != 0 ? c : sign(plinth::String::compare(x.e, y.e));
            } else if constexpr (std::is_same_v<P, Qsrc>) {
                return sign(Symbol::Quote_source_type::compare(x.q, y.q));
            } else if constexpr (std::is_same_v<P, Multiplier>) {
                // Unlike the `==` in `eval`, this orders NaN below other values and equal to
                // itself, so selections can be sorted.
                return sign(plinth::Float::compare(x.m, y.m));
            } else if constexpr (std::is_same_v<P, Position_ext>) {
                return compare_extension(x.e, y.e);
            } else if constexpr (std::is_same_v<P, Kind>) {
                return sign(Symbol::Kind::Flat::compare(x.k, y.k));
            } else {
                static_assert(std::is_same_v<P, Trading_prefix>);
                return sign(plinth::String::compare(x.p, y.p));
            }
        },
        a);
}

int compare_predicate(const predicate& a, const predicate& b) {
    if (&a == &b) {
        return 0;
    }
    // The index is the position in the variant's declaration, so reordering the alternatives
    // changes this order along with the binary form.
    if (a.index() != b.index()) {
        return a.index() < b.index() ? -1 : 1;
    }
    return compare_arguments(a, b);
}

}  // namespace

parenlib::Sexp::t sexp_of_t(const t& w) {
    return plinth::Blang::sexp_of_t(sexp_of_predicate, w);
}

// The unnamed tag only takes part in choosing the overload; its value is not used.
t t_of_sexp(const parenlib::Sexp::t& s, parenlib::tag<t>) {
    return plinth::Blang::t_of_sexp(predicate_of_sexp, s);
}

std::string to_string(const t& w) {
    return stringable::to_string(w);
}

t of_string(std::string_view text) {
    return stringable::of_string(text);
}

bool is_match(const t& w, const Instrument::t& i) {
    // Blang supplies each predicate it needs, and the instrument is captured by reference for the
    // length of this call only.
    return plinth::Blang::eval(w, [&](const predicate& p) { return eval(i, p); });
}

int compare(const t& a, const t& b) {
    return plinth::Blang::compare(compare_predicate, a, b);
}

}  // namespace tolvar::Which_instruments
