#pragma once

// The option contract record over a quantity description `Q` and the caller's symbol traits
// `S`, with its comparison, converters, `map` and the payoff operations. Every number of a
// contract carries its unit (options_units.hpp) in its type, so the payoff formulas cannot
// mix units; the conversions `cancel_chain`, `commute`, `drop_unit` and `cancel_common` only
// re-label units.
//
// `Q` offers `t<U>` (a quantity in unit U) and, as static members: `plus`, `minus` (same
// unit), `times` (into `Mul<A, B>`), `divide` (into `Div<A, B>`), the four conversions,
// `compare<U>`, `sexp_of_t<U>`, `t_of_sexp<U>` and `form<U>` (a binary form).

#include <cmath>
#include <cstdint>
#include <string_view>
#include <utility>

#include "base/plinth/lib/numbers/float.hpp"
#include "base/plinth/lib/time/time.hpp"
#include "base/sexp/conv/record.hpp"
#include "base/sexp/core/exception.hpp"
#include "base/sexp/core/sexp.hpp"
#include "base/sexp/core/tag.hpp"
#include "base/wirepack/lib/binable.hpp"
#include "domain/contract/options_exercise_type_bin.hpp"
#include "domain/contract/options_symbol.hpp"
#include "domain/contract/options_type_bin.hpp"
#include "domain/contract/options_underlying_bin.hpp"
#include "domain/contract/options_units.hpp"
#include "domain/market/field_conv.hpp"

namespace tolvar::Options {

// The expiration's S-expression: the time's own, or its number for a time that has none (NaN,
// an infinity, a date beyond the calendar), so that writing a contract never fails.
struct expiration_conv {
    static parenlib::Sexp::t sexp_of(plinth::Time::t x) {
        try {
            return Field_conv::time::sexp_of(x);
        } catch (const parenlib::Invalid_argument&) {
            return plinth::Float::sexp_of_t(x);
        }
    }
    static plinth::Time::t of_sexp(const parenlib::Sexp::t& s) {
        return Field_conv::time::of_sexp(s);
    }
};

template <typename Q, symbol_traits S>
struct Make_contract {
    template <typename U>
    using quantity = typename Q::template t<U>;

    // Units of the fields and of the payoff operations.
    using strike_unit = Units::Div<Units::cash, Units::und_share_for_consideration>;
    using shares_per_contract_unit = Units::Div<Units::und_share_for_delivery, Units::contract>;
    using price_unit = Units::Div<Units::cash, Units::und_share_for_delivery>;
    using cpc = quantity<Units::cash_per_contract>;

    template <typename U>
    struct quantity_conv {
        static parenlib::Sexp::t sexp_of(const quantity<U>& q) {
            return Q::template sexp_of_t<U>(q);
        }
        static quantity<U> of_sexp(const parenlib::Sexp::t& s) {
            return Q::template t_of_sexp<U>(s);
        }
    };
    // The record; its field order is also its S-expression, binary and comparison order.
    struct t {
        Underlying::t<S> underlying{};
        plinth::Time::t expiration = 0.0;
        Type::t opt_type = Type::t::Put;
        quantity<strike_unit> strike{};
        quantity<Units::multiplier> multiplier{};
        quantity<shares_per_contract_unit> shares_per_contract{};
        cpc cash_per_contract{};
        Exercise_type::t exercise_type = Exercise_type::t::American;

        friend constexpr auto describe(parenlib::tag<t>) {
            return parenlib::record<t>(
                "options.Make_contract.T.t",
                parenlib::field("underlying", &t::underlying).template conv<Underlying::conv<S>>(),
                parenlib::field("expiration", &t::expiration).template conv<expiration_conv>(),
                parenlib::field("opt_type", &t::opt_type),
                parenlib::field("strike", &t::strike).template conv<quantity_conv<strike_unit>>(),
                parenlib::field("multiplier", &t::multiplier)
                    .template conv<quantity_conv<Units::multiplier>>(),
                parenlib::field("shares_per_contract", &t::shares_per_contract)
                    .template conv<quantity_conv<shares_per_contract_unit>>(),
                parenlib::field("cash_per_contract", &t::cash_per_contract)
                    .template conv<quantity_conv<Units::cash_per_contract>>(),
                parenlib::field("exercise_type", &t::exercise_type));
        }
    };

    // A copy over f's symbol type; only the underlying's symbol changes.
    template <symbol_traits S2, typename F>
    static typename Make_contract<Q, S2>::t map(const t& c, F&& f) {
        return {Underlying::detail::map<S2>(c.underlying, std::forward<F>(f)),
                c.expiration,
                c.opt_type,
                c.strike,
                c.multiplier,
                c.shares_per_contract,
                c.cash_per_contract,
                c.exercise_type};
    }

    // ---- payoffs; none checks the contract ----

    // Strike times multiplier.
    static cpc consideration(const t& c) {
        return Q::cancel_chain(Q::times(c.strike, c.multiplier));
    }
    // Shares per contract times the price, plus the cash component.
    static cpc deliverable_value(const t& c, const quantity<price_unit>& price) {
        return Q::plus(Q::cancel_chain(Q::commute(Q::times(c.shares_per_contract, price))),
                       c.cash_per_contract);
    }
    // Deliverable minus consideration for a call, the reverse for a put; not floored at 0.
    static cpc exercise_value(const t& c, const quantity<price_unit>& price) {
        const cpc consid = consideration(c);
        const cpc deliv = deliverable_value(c, price);
        return c.opt_type == Type::t::Call ? Q::minus(deliv, consid) : Q::minus(consid, deliv);
    }
    static cpc option_premium(const t& c, const quantity<strike_unit>& price_per_share) {
        return Q::cancel_chain(Q::times(price_per_share, c.multiplier));
    }
    // log((strike * multiplier - cash) / (shares * price)); log(0.001) unless that ratio is
    // above 1e-7.
    static double log_moneyness(const t& c, const quantity<price_unit>& price) {
        const cpc a = Q::minus(deliverable_value(c, price), c.cash_per_contract);
        const cpc b = Q::minus(consideration(c), c.cash_per_contract);
        const double r = Q::drop_unit(Q::divide(b, a));
        return plinth::Float::robustly_gt(r, 0.0) ? std::log(r) : std::log(0.001);
    }
    // The exercise value per share of consideration.
    static quantity<strike_unit> option_payout(const t& c, const quantity<price_unit>& price) {
        return Q::cancel_common(Q::divide(exercise_value(c, price), c.multiplier));
    }

    // The same object is equal at once; otherwise field by field.
    static int compare(const t& a, const t& b);

    static parenlib::Sexp::t sexp_of_t(const t& c) { return parenlib::derived_sexp_of(c); }
    static t t_of_sexp(const parenlib::Sexp::t& s) { return parenlib::derived_of_sexp<t>(s); }

    // The fields in order, each in its own form.
    struct form {
        using value_type = t;
        static constexpr std::string_view name = "options.Make_contract.T.t";
        template <typename U>
        using qform = typename Q::template form<U>;
        static int64_t size(const t& c);
        static wirepack::sptr write(wirepack::sptr p, wirepack::eptr e, const t& c);
        static t read(wirepack::sptr_ptr cur, wirepack::eptr e);
        static t read_after_tag(wirepack::sptr_ptr, wirepack::eptr, int64_t) {
            wirepack::Unsafe_read_c::raise_variant_wrong_type(name);
        }
    };
    using Bin_io = wirepack::Binable::S<t, form>;
};

// ---- implementation ----

template <typename Q, symbol_traits S>
int Make_contract<Q, S>::compare(const t& a, const t& b) {
    if (&a == &b) {
        return 0;
    }
    int c = Underlying::compare<S>(a.underlying, b.underlying);
    if (c == 0) {
        c = static_cast<int>(plinth::Float::compare(a.expiration, b.expiration));
    }
    if (c == 0) {
        c = Type::compare(a.opt_type, b.opt_type);
    }
    if (c == 0) {
        c = Q::template compare<strike_unit>(a.strike, b.strike);
    }
    if (c == 0) {
        c = Q::template compare<Units::multiplier>(a.multiplier, b.multiplier);
    }
    if (c == 0) {
        c = Q::template compare<shares_per_contract_unit>(a.shares_per_contract,
                                                          b.shares_per_contract);
    }
    if (c == 0) {
        c = Q::template compare<Units::cash_per_contract>(a.cash_per_contract, b.cash_per_contract);
    }
    if (c == 0) {
        c = Exercise_type::compare(a.exercise_type, b.exercise_type);
    }
    return c;
}

template <typename Q, symbol_traits S>
int64_t Make_contract<Q, S>::form::size(const t& c) {
    return Underlying::form<S>::size(c.underlying) + Field_conv::time_form::size(c.expiration) + 1 +
           qform<strike_unit>::size(c.strike) + qform<Units::multiplier>::size(c.multiplier) +
           qform<shares_per_contract_unit>::size(c.shares_per_contract) +
           qform<Units::cash_per_contract>::size(c.cash_per_contract) + 1;
}

template <typename Q, symbol_traits S>
wirepack::sptr Make_contract<Q, S>::form::write(wirepack::sptr p, wirepack::eptr e, const t& c) {
    p = Underlying::form<S>::write(p, e, c.underlying);
    p = Field_conv::time_form::write(p, e, c.expiration);
    p = wirepack::Bin<Type::t>::write(p, e, c.opt_type);
    p = qform<strike_unit>::write(p, e, c.strike);
    p = qform<Units::multiplier>::write(p, e, c.multiplier);
    p = qform<shares_per_contract_unit>::write(p, e, c.shares_per_contract);
    p = qform<Units::cash_per_contract>::write(p, e, c.cash_per_contract);
    return wirepack::Bin<Exercise_type::t>::write(p, e, c.exercise_type);
}

template <typename Q, symbol_traits S>
auto Make_contract<Q, S>::form::read(wirepack::sptr_ptr cur, wirepack::eptr e) -> t {
    t c;
    c.underlying = Underlying::form<S>::read(cur, e);
    c.expiration = Field_conv::time_form::read(cur, e);
    c.opt_type = wirepack::Bin<Type::t>::read(cur, e);
    c.strike = qform<strike_unit>::read(cur, e);
    c.multiplier = qform<Units::multiplier>::read(cur, e);
    c.shares_per_contract = qform<shares_per_contract_unit>::read(cur, e);
    c.cash_per_contract = qform<Units::cash_per_contract>::read(cur, e);
    c.exercise_type = wirepack::Bin<Exercise_type::t>::read(cur, e);
    return c;
}

}  // namespace tolvar::Options
