/*
 * Expands the currency list into a constant table and answers lookups by indexing it with the
 * enumerator. The dollar conversions take a row's convention and share one function that applies
 * it. Parsing goes through the type's description instead of the table.
 */
#include "domain/market/iso_currency.hpp"

#include <cstddef>

#include "base/plinth/lib/containers/hash.hpp"
#include "base/plinth/lib/core/sexpable.hpp"
#include "base/sexp/conv/forwarders.hpp"
#include "base/sexp/core/conv.hpp"

namespace tolvar::ISO_currency {

namespace {

struct iso_currency_row {
    std::string_view code;
    std::string_view long_name;
    how quoting;
    double rate;
};

// The trailing `...` absorbs the spelling and minor unit that only SPELLED rows carry, so one
// macro serves all three kinds.
#define TOLVAR_ISO_CURRENCY_ROW(code, long_name, quoting, rate, ...)                               \
    {#code, long_name, how::quoting, rate},
constexpr iso_currency_row iso_currency_rows[] = {TOLVAR_ISO_CURRENCIES(
    TOLVAR_ISO_CURRENCY_ROW, TOLVAR_ISO_CURRENCY_ROW, TOLVAR_ISO_CURRENCY_ROW)};
#undef TOLVAR_ISO_CURRENCY_ROW

// The index is unchecked: `c` must be a declared enumerator, and the enum and table must keep
// expanding the same list.
const iso_currency_row& iso_currency_row_of(t c) {
    return iso_currency_rows[static_cast<std::size_t>(c)];
}

using stringable = plinth::Sexpable::To_stringable<description>;

}  // namespace

PARENLIB_DERIVED_SEXP_CONVERTERS(t)
std::string to_string(t c) {
    return std::string(iso_currency_row_of(c).code);
}
t of_string(std::string_view s) {
    return stringable::of_string(s);
}
void pp(std::ostream& out, t c) {
    out << iso_currency_row_of(c).code;
}
int64_t hash(const t& c) {
    return plinth::Hash::hash_value(c);
}

std::string long_name(t c) {
    return std::string(iso_currency_row_of(c).long_name);
}
std::pair<how, double> how_to_normalize_and_rough_conversion_price(t c) {
    const iso_currency_row& row = iso_currency_row_of(c);
    return {row.quoting, row.rate};
}
how how_to_normalize(t c) {
    return iso_currency_row_of(c).quoting;
}
const plinth::Date::t& rough_conversion_date() {
    static const plinth::Date::t date = plinth::Date::of_string("2012-08-06");
    return date;
}

// JPY at 78.21 (`invert`) gives 1 / 78.21, about 0.0128 dollars per yen; EUR at 1.24 (`normal`)
// stays 1.24.
double dollars_per_unit(how h, double rate) {
    switch (h) {
    case how::normal:
        return rate;
    case how::invert:
        return 1.0 / rate;
    case how::one:
        break;
    }
    return 1.0;
}
double normalize(t c, double quote) {
    return dollars_per_unit(how_to_normalize(c), quote);
}
double rough_dollars_per_unit(t c) {
    const iso_currency_row& row = iso_currency_row_of(c);
    return dollars_per_unit(row.quoting, row.rate);
}

}  // namespace tolvar::ISO_currency
