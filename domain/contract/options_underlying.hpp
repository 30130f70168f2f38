#pragma once

// What an option is written on, over the caller's symbol type (see options_symbol.hpp): a
// domestic or foreign equity, one of four listed indexes with the symbol its risk is priced
// by, or an underlying of unspecified kind.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "base/plinth/lib/core/or_error.hpp"
#include "base/sexp/conv/forwarders.hpp"
#include "base/sexp/conv/record.hpp"
#include "base/sexp/conv/variant.hpp"
#include "base/sexp/core/sexp.hpp"
#include "base/sexp/core/tag.hpp"
#include "domain/contract/options_symbol.hpp"
#include "domain/forms/module_description.hpp"

namespace tolvar::Options::Underlying {

namespace Index {

// The declaration order is the binary tag and the order of `compare`.
enum class t { VIX, KOSPI, TAIEX, NIFTY };

constexpr auto describe(parenlib::tag<t>) {
    return parenlib::enumeration<t>("options.Underlying.Index.T.t", "VIX", "KOSPI", "TAIEX",
                                    "NIFTY");
}

PARENLIB_SEXP_CONVERTERS(t);

namespace detail {
// "VIX", "KOSPI", "TAIEX", "NIFTY", and back through the S-expression reader: for the
// contract's messages, not offered with the index.
TOLVAR_TEXT_FORMS(t);
}  // namespace detail

inline int compare(const t& a, const t& b) {
    return a < b ? -1 : (a == b ? 0 : 1);
}

namespace T {
using Index::compare;
using Index::sexp_of_t;
using Index::t;
using Index::t_of_sexp;
}  // namespace T

}  // namespace Index

namespace Index_info {

template <symbol_traits S>
struct t {
    Index::t index{};
    typename S::t risk_pricing_symbol{};

    friend constexpr auto describe(parenlib::tag<t>) {
        return parenlib::record<t>("options.Underlying.Index_info.t",
                                   parenlib::field("index", &t::index),
                                   parenlib::field("risk_pricing_symbol", &t::risk_pricing_symbol)
                                       .template conv<symbol_conv<S>>());
    }
};

// The same object is equal at once; otherwise the index decides before the symbol.
template <symbol_traits S>
int compare(const t<S>& a, const t<S>& b);
// ((index I) (risk_pricing_symbol S)).
template <symbol_traits S>
parenlib::Sexp::t sexp_of_t(const t<S>& i) {
    return parenlib::derived_sexp_of(i);
}
template <symbol_traits S>
t<S> t_of_sexp(const parenlib::Sexp::t& s) {
    return parenlib::derived_of_sexp<t<S>>(s);
}

template <symbol_traits S>
struct conv {
    static parenlib::Sexp::t sexp_of(const t<S>& i) { return sexp_of_t(i); }
    static t<S> of_sexp(const parenlib::Sexp::t& s) { return t_of_sexp<S>(s); }
};

}  // namespace Index_info

// The constructors, in tag order. `Index_underlying` is the constructor `Index`.
template <symbol_traits S>
struct Domestic_equity {
    typename S::t symbol{};
};
template <symbol_traits S>
struct Foreign_equity {
    typename S::t symbol{};
};
template <symbol_traits S>
struct Index_underlying {
    Index_info::t<S> info{};
};
template <symbol_traits S>
struct Unspecified {
    typename S::t symbol{};
};

template <symbol_traits S>
using t = std::variant<Domestic_equity<S>, Foreign_equity<S>, Index_underlying<S>, Unspecified<S>>;

template <symbol_traits S>
constexpr auto describe(parenlib::tag<t<S>>) {
    return parenlib::variant<t<S>>(
        "options.Underlying.t",
        parenlib::case_<Domestic_equity<S>>(
            "Domestic_equity", parenlib::arg<symbol_conv<S>>(&Domestic_equity<S>::symbol)),
        parenlib::case_<Foreign_equity<S>>(
            "Foreign_equity", parenlib::arg<symbol_conv<S>>(&Foreign_equity<S>::symbol)),
        parenlib::case_<Index_underlying<S>>(
            "Index", parenlib::arg<Index_info::conv<S>>(&Index_underlying<S>::info)),
        parenlib::case_<Unspecified<S>>("Unspecified",
                                        parenlib::arg<symbol_conv<S>>(&Unspecified<S>::symbol)));
}

template <symbol_traits S>
t<S> domestic_equity(typename S::t symbol) {
    return Domestic_equity<S>{std::move(symbol)};
}
template <symbol_traits S>
t<S> foreign_equity(typename S::t symbol) {
    return Foreign_equity<S>{std::move(symbol)};
}
template <symbol_traits S>
t<S> index(Index::t i, typename S::t risk_pricing_symbol) {
    return Index_underlying<S>{{i, std::move(risk_pricing_symbol)}};
}
template <symbol_traits S>
t<S> unspecified(typename S::t symbol) {
    return Unspecified<S>{std::move(symbol)};
}

// The same object is equal at once; otherwise by constructor in tag order, then the argument.
template <symbol_traits S>
int compare(const t<S>& a, const t<S>& b);
// (Domestic_equity S), (Index ((index I) (risk_pricing_symbol S))), ...; the reader also takes
// the names with a lower-case first letter, errors under "options.Underlying.t".
template <symbol_traits S>
parenlib::Sexp::t sexp_of_t(const t<S>& u) {
    return parenlib::derived_sexp_of(u);
}
template <symbol_traits S>
t<S> t_of_sexp(const parenlib::Sexp::t& s) {
    return parenlib::derived_of_sexp<t<S>>(s);
}

template <symbol_traits S>
struct conv {
    static parenlib::Sexp::t sexp_of(const t<S>& u) { return sexp_of_t(u); }
    static t<S> of_sexp(const parenlib::Sexp::t& s) { return t_of_sexp<S>(s); }
};

namespace detail {
plinth::Or_error::error_case unspecified_risk_pricing_error();

// The same constructor over f's symbol type; f runs once. Only the contract's own `map` moves
// an underlying to another symbol type.
template <symbol_traits S2, symbol_traits S, typename F>
t<S2> map(const t<S>& u, F&& f);
}  // namespace detail

// The equity's symbol or the index's risk-pricing symbol; the error "can't generate risk
// pricing symbol for unspecified underlying" for an unspecified one.
template <symbol_traits S>
plinth::Or_error::t<typename S::t> risk_pricing_symbol(const t<S>& u);

// ---- implementation ----

template <symbol_traits S>
int Index_info::compare(const t<S>& a, const t<S>& b) {
    if (&a == &b) {
        return 0;
    }
    if (const int c = Index::compare(a.index, b.index); c != 0) {
        return c;
    }
    return S::compare(a.risk_pricing_symbol, b.risk_pricing_symbol);
}

template <symbol_traits S>
int compare(const t<S>& a, const t<S>& b) {
    if (&a == &b) {
        return 0;
    }
    if (a.index() != b.index()) {
        return a.index() < b.index() ? -1 : 1;
    }
    if (const auto* i = std::get_if<Index_underlying<S>>(&a)) {
        return Index_info::compare<S>(i->info, std::get<Index_underlying<S>>(b).info);
    }
    return std::visit(
        [&](const auto& x) {
            using C = std::remove_cvref_t<decltype(x)>;
            if constexpr (std::is_same_v<C, Index_underlying<S>>) {
                return 0;
            } else {
                return S::compare(x.symbol, std::get<C>(b).symbol);
            }
        },
        a);
}

template <symbol_traits S>
plinth::Or_error::t<typename S::t> risk_pricing_symbol(const t<S>& u) {
    return std::visit(
        [](const auto& x) -> plinth::Or_error::t<typename S::t> {
            using C = std::remove_cvref_t<decltype(x)>;
            if constexpr (std::is_same_v<C, Index_underlying<S>>) {
                return plinth::Result::Ok(x.info.risk_pricing_symbol);
            } else if constexpr (std::is_same_v<C, Unspecified<S>>) {
                return detail::unspecified_risk_pricing_error();
            } else {
                return plinth::Result::Ok(x.symbol);
            }
        },
        u);
}

template <symbol_traits S2, symbol_traits S, typename F>
t<S2> detail::map(const t<S>& u, F&& f) {
    return std::visit(
        [&](const auto& x) -> t<S2> {
            using C = std::remove_cvref_t<decltype(x)>;
            if constexpr (std::is_same_v<C, Domestic_equity<S>>) {
                return Domestic_equity<S2>{f(x.symbol)};
            } else if constexpr (std::is_same_v<C, Foreign_equity<S>>) {
                return Foreign_equity<S2>{f(x.symbol)};
            } else if constexpr (std::is_same_v<C, Index_underlying<S>>) {
                return Index_underlying<S2>{{x.info.index, f(x.info.risk_pricing_symbol)}};
            } else {
                return Unspecified<S2>{f(x.symbol)};
            }
        },
        u);
}

}  // namespace tolvar::Options::Underlying
