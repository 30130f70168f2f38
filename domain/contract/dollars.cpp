/*
 * Writes and reads dollar amounts as text, builds the s-expression forms on those same two
 * functions so both share one syntax, and converts between currencies through a rate in dollars
 * per unit.
 */
#include "domain/contract/dollars.hpp"

#include "base/plinth/lib/core/sexpable.hpp"
#include "base/sexp/core/exception.hpp"
#include "domain/forms/text_description.hpp"

namespace tolvar::Dollars {

namespace {
using dollars_sexpable =
    plinth::Sexpable::Of_stringable<Text_description<t, &Dollars::to_string, &Dollars::of_string>>;
}  // namespace

std::string to_string(t x) {
    return "$" + plinth::Float::to_string(x);
}
t of_string(std::string_view s) {
    // Must precede the `s[0]` test: indexing an empty view is undefined.
    if (s.empty()) {
        throw parenlib::Invalid_argument("index out of bounds");
    }
    // The sign belongs after the dollar: "$-3." passes, "-$3." fails here.
    if (s[0] != '$') {
        throw parenlib::Failure("expect $");
    }
    // A lone "$" passes both checks and reaches the float reader as empty text.
    return plinth::Float::of_string(s.substr(1));
}
parenlib::Sexp::t sexp_of_t(t x) {
    return dollars_sexpable::sexp_of_t(x);
}
t t_of_sexp(const parenlib::Sexp::t& s) {
    return dollars_sexpable::t_of_sexp(s);
}

// The dollar side of each conversion is USD, whose factor is exactly 1.0, so it is left out.
t of_trade_rough(double price, int64_t quantity, double multiplier,
                 const Symbol::Currency::t& currency) {
    // Quantities beyond 2^53 may round in the cast; regrouping the products can change the last
    // bits of the result.
    return ((static_cast<double>(quantity) * price) * multiplier) *
           Symbol::Currency::rough_dollars_per_unit(currency);
}
t of_other_currency_rough(double amount, const Symbol::Currency::t& currency) {
    return Symbol::Currency::rough_dollars_per_unit(currency) * amount;
}
// Divides because the rate is dollars per unit: at 1.25, 10 dollars give 8 units.
double to_other_currency_rough(t dollars, const Symbol::Currency::t& currency) {
    return dollars / Symbol::Currency::rough_dollars_per_unit(currency);
}

}  // namespace tolvar::Dollars
