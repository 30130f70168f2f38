#pragma once

// Selections of instruments: boolean expressions over predicates on one instrument's symbols,
// quote source, currency, multiplier and kind. Regular expressions are compiled when a
// selection is made or read, never when it is evaluated. Values are immutable; the binary
// form is in which_instruments_bin.hpp.

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "base/plinth/lib/utility/blang.hpp"
#include "base/sexp/conv/forwarders.hpp"
#include "base/sexp/conv/variant.hpp"
#include "base/sexp/core/conv.hpp"
#include "base/sexp/core/sexp.hpp"
#include "base/sexp/core/tag.hpp"
#include "domain/instrument/instrument.hpp"
#include "domain/symbol/currency.hpp"
#include "domain/symbol/kind/kind_flat.hpp"
#include "domain/symbol/pcre_rex.hpp"
#include "domain/symbol/source/quote_source_type.hpp"

namespace tolvar::Which_instruments {

namespace detail {
// The empty pattern, compiled once: the value a reader overwrites (declared constructors must
// be default-constructible; a regular expression has no default).
const Pcre_rex::t& placeholder_rex();

struct currency_conv {
    static parenlib::Sexp::t sexp_of(const Symbol::Currency::t& c) {
        return Symbol::Currency::sexp_of_t(c);
    }
    static Symbol::Currency::t of_sexp(const parenlib::Sexp::t& s) {
        return Symbol::Currency::t_of_sexp(s);
    }
};
}  // namespace detail

// Every instrument.
struct All {};
// The instrument's currency equals `c`.
struct Currency {
    Symbol::Currency::t c = Symbol::Currency::usd;
};
// `r` matches somewhere in the Reuters symbol.
struct Ric_regex {
    Pcre_rex::t r = detail::placeholder_rex();
};
// The Reuters symbol has a '.' and the text after its last '.' is `e`.
struct Ric_ext {
    std::string e;
};
// The Reuters symbol is `s`.
struct Ric {
    std::string s;
};
// The quote source is of type `q` and `r` matches somewhere in its quote string.
struct Qsrc_regex {
    Symbol::Quote_source_type::t q{};
    Pcre_rex::t r = detail::placeholder_rex();
};
// The quote source is of type `q` and its quote string's extension is `e`.
struct Qsrc_ext {
    Symbol::Quote_source_type::t q{};
    std::string e;
};
// The quote source is of type `q`.
struct Qsrc {
    Symbol::Quote_source_type::t q{};
};
// The multiplier equals `m` exactly (a NaN matches nothing).
struct Multiplier {
    double m = 0.0;
};
// The position symbol's extension is `e` (none: the symbol holds no '.').
struct Position_ext {
    std::optional<std::string> e;
};
// `r` matches somewhere in the position symbol.
struct Position_regex {
    Pcre_rex::t r = detail::placeholder_rex();
};
// The instrument's flat kind is `k`.
struct Kind {
    Symbol::Kind::Flat::t k{};
};
// `r` matches somewhere in the trading symbol.
struct Trading_regex {
    Pcre_rex::t r = detail::placeholder_rex();
};
// The trading symbol begins with `p`.
struct Trading_prefix {
    std::string p;
};
// The trading symbol is `s`.
struct Trading {
    std::string s;
};

// The alternatives' order is the binary index and the order of `compare`.
using predicate =
    std::variant<All, Currency, Ric_regex, Ric_ext, Ric, Qsrc_regex, Qsrc_ext, Qsrc, Multiplier,
                 Position_ext, Position_regex, Kind, Trading_regex, Trading_prefix, Trading>;

constexpr auto describe(parenlib::tag<predicate>) {
    using parenlib::case_;
    return parenlib::variant<predicate>(
        "which_instruments.predicate", case_<All>("All"),
        case_<Currency>("Currency", parenlib::arg<detail::currency_conv>(&Currency::c)),
        case_<Ric_regex>("Ric_regex", &Ric_regex::r), case_<Ric_ext>("Ric_ext", &Ric_ext::e),
        case_<Ric>("Ric", &Ric::s), case_<Qsrc_regex>("Qsrc_regex", &Qsrc_regex::q, &Qsrc_regex::r),
        case_<Qsrc_ext>("Qsrc_ext", &Qsrc_ext::q, &Qsrc_ext::e), case_<Qsrc>("Qsrc", &Qsrc::q),
        case_<Multiplier>("Multiplier", &Multiplier::m),
        case_<Position_ext>("Position_ext", &Position_ext::e),
        case_<Position_regex>("Position_regex", &Position_regex::r), case_<Kind>("Kind", &Kind::k),
        case_<Trading_regex>("Trading_regex", &Trading_regex::r),
        case_<Trading_prefix>("Trading_prefix", &Trading_prefix::p),
        case_<Trading>("Trading", &Trading::s));
}

// A selection.
using t = plinth::Blang::t<predicate>;

// The boolean expression's form with each predicate as a base value: `All` is an atom, every
// other predicate a list of its name and arguments. A pattern that does not compile raises
// `plinth_extended::Regex::Error` while reading.
PARENLIB_SEXP_CONVERTERS(t);
// The machine form of the S-expression.
std::string to_string(const t& w);
// Failure "of_string failed on <text> with <error>" for a text that is not one selection.
t of_string(std::string_view text);

// Whether `i` satisfies `w`; raises only where a regular expression fails to run.
bool is_match(const t& w, const Instrument::t& i);

// Constructors in declaration order, then their arguments: regular expressions by pattern
// text, floats with NaN lowest, a present position extension before an absent one.
int compare(const t& a, const t& b);

}  // namespace tolvar::Which_instruments

template <>
struct parenlib::converter<tolvar::Which_instruments::t> {
    static Sexp::t sexp_of(const tolvar::Which_instruments::t& w) {
        return tolvar::Which_instruments::sexp_of_t(w);
    }
    static tolvar::Which_instruments::t of_sexp(const Sexp::t& s) {
        return tolvar::Which_instruments::t_of_sexp(s);
    }
};
