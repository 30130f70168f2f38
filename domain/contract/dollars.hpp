#pragma once

// Amounts of US dollars: a plain double with every operation of the float module, but written
// with a leading "$" ("$12.", "$1.5"), with dollar operators whose comparisons are tolerant
// (1e-7), and with rough conversions to and from other trading currencies at the fixed rates.

#include <cstdint>
#include <string>
#include <string_view>

#include "base/plinth/lib/numbers/float.hpp"
#include "base/plinth/lib/utility/interval_forms.hpp"
#include "base/sexp/core/sexp.hpp"
#include "domain/market/validate.hpp"
#include "domain/symbol/currency.hpp"

namespace tolvar::Dollars {

// The float module, unchanged; the names declared below replace its own.
using namespace plinth::Float;

using t = double;

// "$" and the float text: "$12.", "$1.5", "$-3.", "$1e+20", "$inf".
std::string to_string(t x);
// Invalid_argument "index out of bounds" for the empty text, Failure "expect $" when the first
// character is not "$"; the rest read as a float (its Invalid_argument "Float.of_string ...").
t of_string(std::string_view s);
// The atom of `to_string`; an atom is read with `of_string`, a list is a conversion error.
parenlib::Sexp::t sexp_of_t(t x);
t t_of_sexp(const parenlib::Sexp::t& s);

inline t of_dollars(double x) {
    return x;
}
inline t of_cents(double cents) {
    return cents / 100.0;
}
// ((quantity * price) * multiplier) * the currency's rough dollars per unit.
t of_trade_rough(double price, int64_t quantity, double multiplier,
                 const Symbol::Currency::t& currency);
// The currency's rough dollars per unit times the amount.
t of_other_currency_rough(double amount, const Symbol::Currency::t& currency);
// The dollars divided by the currency's rough dollars per unit.
double to_other_currency_rough(t dollars, const Symbol::Currency::t& currency);

// The dollar operators, in this order: `+$` `-$` `*$` `/$` `$/$`, then the tolerant
// comparisons `>$` `<$` `=$` `>=$` `<=$` `<>$`.
namespace Infix {
inline t plus(t a, t b) {
    return a + b;
}
inline t minus(t a, t b) {
    return a - b;
}
inline t times(t a, double f) {
    return a * f;
}
inline t divide(t a, double f) {
    return a / f;
}
inline double ratio(t a, t b) {
    return a / b;
}
// The tolerant comparisons are the float ones.
inline constexpr auto& gt = plinth::Float::robustly_gt;
inline constexpr auto& lt = plinth::Float::robustly_lt;
inline constexpr auto& eq = plinth::Float::robustly_eq;
inline constexpr auto& ge = plinth::Float::robustly_ge;
inline constexpr auto& le = plinth::Float::robustly_le;
inline constexpr auto& ne = plinth::Float::robustly_ne;
}  // namespace Infix
using namespace Infix;
// The float's comparisons keep their names here; the tolerant ones are `Infix`'s.
using plinth::Float::eq;
using plinth::Float::ge;
using plinth::Float::gt;
using plinth::Float::le;
using plinth::Float::lt;
using plinth::Float::ne;

// The float checks and intervals, unchanged.
using Validate = tolvar::Validate::Float;
using Interval = plinth::Interval::Float;

}  // namespace tolvar::Dollars
