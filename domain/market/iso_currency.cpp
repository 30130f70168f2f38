#include "domain/market/iso_currency.hpp"

#include <array>
#include <cstddef>

#include "base/plinth/lib/containers/hash.hpp"
#include "base/plinth/lib/core/sexpable.hpp"
#include "base/sexp/conv.hpp"

namespace tolvar::ISO_currency {

namespace {

struct iso_currency_row {
    std::string_view code;
    std::string_view long_name;
    how quoting;
    double rate;
};

// The names and rates are reference data, kept as they were recorded.
constexpr std::array<iso_currency_row, 60> iso_currency_rows{{
    {"AED", "UAE Dirham", how::invert, 3.673},
    {"ARS", "Argentine Peso", how::invert, 4.592},
    {"AUD", "Australian Dollar", how::normal, 1.0569},
    {"BDT", "Bangladeshi Taka", how::invert, 81.515},
    {"BGN", "Bulgarian Lev", how::invert, 1.5772},
    {"BHD", "Bahraini Dinar", how::invert, 0.377},
    {"BRL", "Brazilian Real", how::invert, 2.03},
    {"CAD", "Canadian Dollar", how::invert, 0.9999},
    {"CHF", "Swiss Franc", how::invert, 0.9687},
    {"CLP", "Chilean Peso", how::invert, 477.89},
    {"CNH", "Offshore Chinese Renminbi", how::invert, 6.378},
    {"CNY", "Chinese Renminbi (Yuan)", how::invert, 6.3739},
    {"COP", "Columbian Peso", how::invert, 1788.5},
    {"CZK", "Czech Koruna", how::invert, 20.2935},
    {"DKK", "Danish Krone", how::invert, 6.0003},
    {"DZD", "Algerian Dinar", how::invert, 82.0544},
    {"EGP", "Egyptian Pound", how::invert, 6.0787},
    {"EUR", "Euro", how::normal, 1.24},
    {"GBP", "British Pound", how::normal, 1.5606},
    {"HKD", "Hong Kong Dollar", how::invert, 7.7555},
    {"HRK", "Croatian Kuna", how::invert, 6.059},
    {"HUF", "Hungarian Forint", how::invert, 222.1},
    {"IDR", "Indonesian Rupiah", how::invert, 9469.0},
    {"ILS", "Israeli Shekel", how::invert, 3.987},
    {"INR", "Indian Rupee", how::invert, 55.5225},
    {"IRR", "Iranian Rial", how::invert, 12294.9502},
    {"ISK", "Iceland Krona", how::invert, 119.5},
    {"JOD", "Jordanian Dinar", how::invert, 0.7076},
    {"JPY", "Japanese Yen", how::invert, 78.21},
    {"KES", "Kenyan Shilling", how::invert, 84.1},
    {"KRW", "South-Korean Won", how::invert, 1129.23},
    {"KWD", "Kuwaiti Dinar", how::invert, 0.2821},
    {"KZT", "Kazakhstani Tenge", how::invert, 150.1},
    {"LBP", "Lebanese Pound", how::invert, 1503.5},
    {"MAD", "Moroccan Dirham", how::invert, 8.9009},
    {"MXN", "Mexican Peso", how::invert, 13.1924},
    {"MYR", "Malaysian Ringgit", how::invert, 3.1074},
    {"NGN", "Nigerian Naira", how::invert, 161.645},
    {"NOK", "Norwegian Kroner", how::invert, 5.961},
    {"NZD", "New Zealand Dollar", how::normal, 0.8203},
    {"OMR", "Omani Rial", how::invert, 0.3846},
    {"PEN", "Peruvian Nuevo Sol", how::invert, 2.6215},
    {"PHP", "Philippine Peso", how::invert, 41.82},
    {"PKR", "Pakistan Rupee", how::invert, 94.155},
    {"PLN", "Polish Zloty", how::invert, 3.2578},
    {"QAR", "Qatari Rial", how::invert, 3.6408},
    {"RON", "Romanian Leu", how::invert, 3.6904},
    {"RSD", "Serbian Dinar", how::invert, 95.4461},
    {"RUB", "Russian Rouble", how::invert, 31.5286},
    {"SAR", "Saudi Riyal", how::invert, 3.7502},
    {"SEK", "Swedish Krona", how::invert, 6.7115},
    {"SGD", "Singapore Dollar", how::invert, 1.241},
    {"THB", "Thai Baht", how::invert, 31.46},
    {"TRY", "Turkish New Lira", how::invert, 1.7766},
    {"TWD", "Taiwan Dollar", how::invert, 29.936},
    {"UAH", "Ukranian Hryvnia", how::invert, 8.1085},
    {"USD", "US Dollar", how::one, 1.0},
    {"VEF", "Venezuelan Bolivar Fuerte", how::invert, 4.2947},
    {"VND", "Vietnamese Dong", how::invert, 20855.0},
    {"ZAR", "South African Rand", how::invert, 8.1628},
}};

const iso_currency_row& iso_currency_row_of(t c) {
    return iso_currency_rows[static_cast<std::size_t>(c)];
}

using stringable = plinth::Sexpable::To_stringable<description>;

}  // namespace

parenlib::Sexp::t sexp_of_t(const t& c) {
    return parenlib::derived_sexp_of(c);
}
t t_of_sexp(const parenlib::Sexp::t& s, parenlib::tag<t>) {
    return parenlib::derived_of_sexp<t>(s);
}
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
