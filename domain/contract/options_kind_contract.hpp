#pragma once

// Option contracts as the instrument kind takes them: `Kind_contract<S>` over an identifier
// module S (Reuters codes, trading symbols, ...), read and written with the identifier's
// converters.
//
//   using K = Symbol::Kind::Make<Symbol::Reuters, Options::Kind_contract>;
//
// `Reuters_kind` is that kind: instruments name their spread legs and option underlyings by
// Reuters code.

#include <cstdint>
#include <type_traits>
#include <utility>
#include <variant>

#include "base/sexp/core/sexp.hpp"
#include "domain/contract/options_contract.hpp"
#include "domain/market/identifier_bin.hpp"
#include "domain/market/identifier_field.hpp"
#include "domain/symbol/identifier/reuters.hpp"
#include "domain/symbol/kind/kind.hpp"
#include "domain/symbol/kind/kind_flat.hpp"

namespace tolvar::Options {

// The symbol traits of an identifier module. Contract readers fill a default-made record, so
// the symbol is the identifier with the fields' placeholder as its default.
template <typename S>
struct Identifier_symbol {
    struct t : S::t {
        t() : S::t(Identifier_field::placeholder<S>()) {}
        t(typename S::t x) : S::t(std::move(x)) {}  // NOLINT: the identifier is the symbol
    };
    using Bin = Identifier::Bin_io<S>;
    static int compare(const t& a, const t& b) { return S::compare(a, b); }
    static parenlib::Sexp::t sexp_of_t(const t& x) { return S::sexp_of_t(x); }
    static t t_of_sexp(const parenlib::Sexp::t& s) { return S::t_of_sexp(s); }
    static int64_t bin_size_t(const t& x) { return Bin::bin_size_t(x); }
    static wirepack::sptr bin_write_t_(wirepack::sptr p, wirepack::eptr e, const t& x) {
        return Bin::bin_write_t_(p, e, x);
    }
    static t bin_read_t_(wirepack::sptr_ptr c, wirepack::eptr e) { return Bin::bin_read_t_(c, e); }
};

template <typename S>
struct Kind_contract {
    using symbol = Identifier_symbol<S>;
    using C = Contract<symbol>;
    using t = typename C::t;
    using Bin_io = typename C::Bin_io;

    static int compare(const t& a, const t& b) { return C::compare(a, b); }
    static parenlib::Sexp::t sexp_of_t(const t& c) { return C::sexp_of_t(c); }
    static t t_of_sexp(const parenlib::Sexp::t& s) { return C::t_of_sexp(s); }

    // The flat option kind named by the underlying's constructor.
    static Symbol::Kind::Flat::t flat_kind(const t& c) {
        using F = Symbol::Kind::Flat::t;
        return std::visit(
            [](const auto& u) {
                using U = std::remove_cvref_t<decltype(u)>;
                if constexpr (std::is_same_v<U, Underlying::Domestic_equity<symbol>>) {
                    return F::Domestic_equity_option;
                } else if constexpr (std::is_same_v<U, Underlying::Foreign_equity<symbol>>) {
                    return F::Foreign_equity_option;
                } else if constexpr (std::is_same_v<U, Underlying::Index_underlying<symbol>>) {
                    return F::Index_option;
                } else {
                    return F::Unspecified_option;
                }
            },
            c.underlying);
    }

    template <typename R, typename F>
    static typename Kind_contract<R>::t map(const t& c, F&& f) {
        return C::template map<Identifier_symbol<R>>(c, std::forward<F>(f));
    }
};

// The kind of instruments.
using Reuters_kind = Symbol::Kind::Make<Symbol::Reuters, Kind_contract>;

}  // namespace tolvar::Options
