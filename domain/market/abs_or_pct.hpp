#pragma once

// A quantity given as an absolute number or as a fraction of a base known only where it is
// used. Forms frozen: "(Abs 1.25)" / "(Pct 1bp)", a tag byte then the 8-byte double.

#include <string_view>
#include <variant>

#include "base/sexp/conv/forwarders.hpp"
#include "base/sexp/conv/variant.hpp"
#include "base/sexp/core/sexp.hpp"
#include "base/sexp/core/tag.hpp"
#include "domain/market/percent.hpp"
#include "domain/market/validate.hpp"

namespace tolvar::Abs_or_pct {

struct Abs {
    double amount = 0.0;
    bool operator==(const Abs&) const = default;
};
struct Pct {
    Percent::t fraction = 0.0;
    bool operator==(const Pct&) const = default;
};
using t = std::variant<Abs, Pct>;

namespace detail {
// The strict float converter ("%.12G"; NaN and infinities refused).
struct decimal_conv {
    static parenlib::Sexp::t sexp_of(double x);
    static double of_sexp(const parenlib::Sexp::t& s);
};
struct percent_conv {
    static parenlib::Sexp::t sexp_of(Percent::t x) { return Percent::sexp_of_t(x); }
    static Percent::t of_sexp(const parenlib::Sexp::t& s) { return Percent::t_of_sexp(s); }
};
}  // namespace detail

constexpr auto describe(parenlib::tag<t>) {
    return parenlib::variant<t>(
        "abs_or_pct.Stable.V1.t",
        parenlib::case_<Abs>("Abs", parenlib::arg<detail::decimal_conv>(&Abs::amount)),
        parenlib::case_<Pct>("Pct", parenlib::arg<detail::percent_conv>(&Pct::fraction)));
}
// The variant reflection: descriptors, fold, iter, map, descriptions.
using Variants = parenlib::Cases<t>;

inline t abs(double x) {
    return Abs{x};
}
inline t pct(Percent::t p) {
    return Pct{p};
}

// The amount for Abs; the fraction times the base for Pct.
inline double apply(const t& x, double base) {
    if (const Abs* a = std::get_if<Abs>(&x)) {
        return a->amount;
    }
    return Percent::to_float(std::get<Pct>(x).fraction) * base;
}

// The check of the case's argument, named "abs" or "pct"; not protected, so a check that
// raises raises here.
template <typename Check_abs, typename Check_pct>
Validate::t validate(const t& x, Check_abs&& check_abs, Check_pct&& check_pct) {
    if (const Abs* a = std::get_if<Abs>(&x)) {
        return Validate::name("abs", check_abs(a->amount));
    }
    return Validate::name("pct", check_pct(std::get<Pct>(x).fraction));
}

// The strict float converter for Abs ("%.12G"; NaN and infinities refused), the percentage's
// text for Pct; the reader also takes "abs" and "pct".
PARENLIB_SEXP_CONVERTERS(t);

namespace Stable::V1 {
using Abs_or_pct::sexp_of_t;
using Abs_or_pct::t;
using Abs_or_pct::t_of_sexp;
}  // namespace Stable::V1

}  // namespace tolvar::Abs_or_pct
