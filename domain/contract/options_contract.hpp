#pragma once

// Listed option contracts: the contract record over quantities that are doubles at run time
// (their units stay compile-time tags), with the usual terms, the acceptance rules by kind of
// underlying, delta operations and a placeholder contract. Building a contract checks
// nothing; `validate` names the first rule a contract breaks.

#include <cstdint>
#include <string_view>

#include "base/plinth/lib/core/error.hpp"
#include "base/plinth/lib/core/info.hpp"
#include "base/plinth/lib/core/or_error.hpp"
#include "base/plinth/lib/core/result.hpp"
#include "base/plinth/lib/numbers/float.hpp"
#include "base/plinth/lib/time/time.hpp"
#include "base/wirepack/lib/binable.hpp"
#include "domain/contract/options_make_contract.hpp"

namespace tolvar::Options {

// Quantities as plain doubles: IEEE arithmetic without checks, identity conversions, the float
// order, the float's atom and its 8 bytes. The unit is never printed or stored.
struct Double_quantity {
    template <typename U>
    struct t {
        double value = 0.0;
    };

    template <typename U>
    static t<U> plus(t<U> a, t<U> b) {
        return {a.value + b.value};
    }
    template <typename U>
    static t<U> minus(t<U> a, t<U> b) {
        return {a.value - b.value};
    }
    template <typename A, typename B>
    static t<Units::Mul<A, B>> times(t<A> a, t<B> b) {
        return {a.value * b.value};
    }
    template <typename A, typename B>
    static t<Units::Div<A, B>> divide(t<A> a, t<B> b) {
        return {a.value / b.value};
    }
    template <typename A, typename B, typename C>
    static t<Units::Div<A, C>> cancel_chain(t<Units::Mul<Units::Div<A, B>, Units::Div<B, C>>> q) {
        return {q.value};
    }
    template <typename A, typename B>
    static t<Units::Mul<B, A>> commute(t<Units::Mul<A, B>> q) {
        return {q.value};
    }
    template <typename A>
    static double drop_unit(t<Units::Div<A, A>> q) {
        return q.value;
    }
    template <typename A, typename B, typename C>
    static t<Units::Div<A, B>> cancel_common(t<Units::Div<Units::Div<A, C>, Units::Div<B, C>>> q) {
        return {q.value};
    }

    template <typename U>
    static int compare(t<U> a, t<U> b) {
        return static_cast<int>(plinth::Float::compare(a.value, b.value));
    }
    template <typename U>
    static parenlib::Sexp::t sexp_of_t(t<U> q) {
        return plinth::Float::sexp_of_t(q.value);
    }
    template <typename U>
    static t<U> t_of_sexp(const parenlib::Sexp::t& s) {
        return {plinth::Float::t_of_sexp(s)};
    }
    template <typename U>
    struct form {
        using value_type = t<U>;
        using El = wirepack::Bin<double>;
        static constexpr std::string_view name = El::name;
        static int64_t size(t<U> q) { return El::size(q.value); }
        static wirepack::sptr write(wirepack::sptr p, wirepack::eptr e, t<U> q) {
            return El::write(p, e, q.value);
        }
        static t<U> read(wirepack::sptr_ptr c, wirepack::eptr e) { return {El::read(c, e)}; }
        static t<U> read_after_tag(wirepack::sptr_ptr c, wirepack::eptr e, int64_t h) {
            return {El::read_after_tag(c, e, h)};
        }
    };
};

namespace Contract_detail {
// The two fixed instants, read in the "nyc" zone on first use.
plinth::Time::t dummy_expiration();
plinth::Time::t kospi_multiplier_change();

// The common checks: the two ranges (inclusive), the multiplier rule, the cash component and
// a positive strike, the first failure deciding. A NaN term fails the first rule reading it.
plinth::Or_error::t<plinth::unit> validate_internal(double multiplier, double shares_per_contract,
                                                    double cash_per_contract, double strike,
                                                    double lo_multiplier, double hi_multiplier,
                                                    double lo_shares, double hi_shares);
plinth::Or_error::t<plinth::unit> validate_domestic(double multiplier, double shares_per_contract,
                                                    double cash_per_contract, double strike);
plinth::Or_error::t<plinth::unit> validate_index(Underlying::Index::t index,
                                                 plinth::Time::t expiration, double multiplier,
                                                 double shares_per_contract,
                                                 double cash_per_contract, double strike);
plinth::Or_error::error_case unspecified_error();
}  // namespace Contract_detail

template <symbol_traits S>
struct Contract : Make_contract<Double_quantity, S> {
    using base = Make_contract<Double_quantity, S>;
    using typename base::t;

    // The optional terms of `create_domestic`.
    struct domestic_terms {
        double multiplier = 100.0;
        double shares_per_contract = 100.0;
        double cash_per_contract = 0.0;
        Exercise_type::t exercise_type = Exercise_type::t::American;
    };

    static t create(Underlying::t<S> underlying, plinth::Time::t expiration, Type::t opt_type,
                    double strike, double multiplier, double shares_per_contract,
                    double cash_per_contract, Exercise_type::t exercise_type) {
        return {std::move(underlying), expiration,          opt_type,     {strike}, {multiplier},
                {shares_per_contract}, {cash_per_contract}, exercise_type};
    }
    static t create_domestic(typename S::t symbol, plinth::Time::t expiration, Type::t opt_type,
                             double strike, domestic_terms terms = {}) {
        return create(Underlying::domestic_equity<S>(std::move(symbol)), expiration, opt_type,
                      strike, terms.multiplier, terms.shares_per_contract, terms.cash_per_contract,
                      terms.exercise_type);
    }

    // The rules of the contract's kind of underlying; a failure is tagged
    // "Invalid options contract" with the contract.
    static plinth::Or_error::t<plinth::unit> validate(const t& c);

    // The payoffs over doubles.
    static double consideration(const t& c) { return base::consideration(c).value; }
    static double deliverable_value(const t& c, double price) {
        return base::deliverable_value(c, {price}).value;
    }
    static double exercise_value(const t& c, double price) {
        return base::exercise_value(c, {price}).value;
    }
    static double option_premium(const t& c, double price_per_share) {
        return base::option_premium(c, {price_per_share}).value;
    }
    static double log_moneyness(const t& c, double price) {
        return base::log_moneyness(c, {price});
    }
    static double option_payout(const t& c, double price) {
        return base::option_payout(c, {price}).value;
    }

    static double max_delta(const t& c) { return c.shares_per_contract.value / c.multiplier.value; }
    // 1 + d / max_delta for a put, d / max_delta for a call; no clamping.
    static double normalize_to_call_delta(double delta, const t& c) {
        const double x = delta / max_delta(c);
        return c.opt_type == Type::t::Put ? 1.0 + x : x;
    }

    static const Underlying::t<S>& underlying(const t& c) { return c.underlying; }
    static plinth::Or_error::t<typename S::t> risk_pricing_symbol_for_underlying(const t& c) {
        return Underlying::risk_pricing_symbol<S>(c.underlying);
    }
    // A put at 40 on the symbol, expiring 2010-12-31 12:00 in New York, with the usual terms.
    static t dummy(typename S::t symbol) {
        return create_domestic(std::move(symbol), Contract_detail::dummy_expiration(), Type::t::Put,
                               40.0);
    }
};

// ---- implementation ----

template <symbol_traits S>
plinth::Or_error::t<plinth::unit> Contract<S>::validate(const t& c) {
    const double m = c.multiplier.value;
    const double spc = c.shares_per_contract.value;
    const double cash = c.cash_per_contract.value;
    const double strike = c.strike.value;
    plinth::Or_error::t<plinth::unit> r = std::visit(
        [&](const auto& u) -> plinth::Or_error::t<plinth::unit> {
            using C = std::remove_cvref_t<decltype(u)>;
            if constexpr (std::is_same_v<C, Underlying::Domestic_equity<S>>) {
                return Contract_detail::validate_domestic(m, spc, cash, strike);
            } else if constexpr (std::is_same_v<C, Underlying::Foreign_equity<S>>) {
                return Contract_detail::validate_internal(m, spc, cash, strike, 10.0, 1000.0, 1.0,
                                                          1000.0);
            } else if constexpr (std::is_same_v<C, Underlying::Index_underlying<S>>) {
                return Contract_detail::validate_index(u.info.index, c.expiration, m, spc, cash,
                                                       strike);
            } else {
                return Contract_detail::unspecified_error();
            }
        },
        c.underlying);
    if (r.is_ok()) {
        return r;
    }
    return plinth::Result::Error(plinth::Info::create(
        "Invalid options contract", std::pair<plinth::Error::t, t>(r.error_value(), c),
        [](const std::pair<plinth::Error::t, t>& v) {
            return parenlib::Sexp::list(
                {plinth::Error::sexp_of_t(v.first), base::sexp_of_t(v.second)});
        }));
}

}  // namespace tolvar::Options
