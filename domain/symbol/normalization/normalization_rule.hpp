#pragma once

// How one source's market data for one instrument is adjusted before it agrees with the
// instrument's units: actions for the market and the book data, and an optional price factor.
// Rules are data; the consumers of quotes apply them.

#include <cstdint>
#include <optional>
#include <variant>

#include "base/sexp/conv/forwarders.hpp"
#include "base/sexp/conv/record.hpp"
#include "base/sexp/conv/variant.hpp"
#include "base/sexp/core/conv.hpp"
#include "base/sexp/core/sexp.hpp"
#include "base/sexp/core/tag.hpp"

namespace tolvar::Symbol::Normalization::Rule {

struct No_normalization {};
// Any factor, zero and negative ones included.
struct Multiplier {
    int64_t n = 0;
};
// The consumer knows the factor of Canadian listings.
struct Canada_multiplier {};
struct Not_available {};
using action = std::variant<No_normalization, Multiplier, Canada_multiplier, Not_available>;

constexpr auto describe(parenlib::tag<action>) {
    return parenlib::variant<action>("symbol.Normalization.Rule.action",
                                     parenlib::case_<No_normalization>("No_normalization"),
                                     parenlib::case_<Multiplier>("Multiplier", &Multiplier::n),
                                     parenlib::case_<Canada_multiplier>("Canada_multiplier"),
                                     parenlib::case_<Not_available>("Not_available"));
}

struct t {
    action market;
    action book;
    std::optional<double> price;
};

constexpr auto describe(parenlib::tag<t>) {
    return parenlib::record<t>("symbol.Normalization.Rule.t", parenlib::field("market", &t::market),
                               parenlib::field("book", &t::book),
                               parenlib::field("price", &t::price).sexp_option());
}

PARENLIB_SEXP_CONVERTERS_OF(action);
PARENLIB_SEXP_CONVERTERS(t);

// Changes nothing.
inline const t default_{No_normalization{}, No_normalization{}, std::nullopt};

}  // namespace tolvar::Symbol::Normalization::Rule
