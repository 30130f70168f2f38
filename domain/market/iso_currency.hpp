#pragma once

// The 60 ISO currencies the domain knows, in code order, each with a long name and a rough
// US-dollar rate taken on 2012-08-06. The rates are for rough sizing (limits, reports), never
// for pricing. Text and binary forms are frozen: the code, and its position as one byte.

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>

#include "base/plinth/lib/containers/comparable.hpp"
#include "base/plinth/lib/containers/hashable.hpp"
#include "base/plinth/lib/time/date.hpp"
#include "base/sexp/sexp.hpp"
#include "base/sexp/tag.hpp"
#include "base/sexp/variant.hpp"

namespace tolvar::ISO_currency {

// The position is the binary index and the order of `compare`.
enum class t {
    AED,
    ARS,
    AUD,
    BDT,
    BGN,
    BHD,
    BRL,
    CAD,
    CHF,
    CLP,
    CNH,
    CNY,
    COP,
    CZK,
    DKK,
    DZD,
    EGP,
    EUR,
    GBP,
    HKD,
    HRK,
    HUF,
    IDR,
    ILS,
    INR,
    IRR,
    ISK,
    JOD,
    JPY,
    KES,
    KRW,
    KWD,
    KZT,
    LBP,
    MAD,
    MXN,
    MYR,
    NGN,
    NOK,
    NZD,
    OMR,
    PEN,
    PHP,
    PKR,
    PLN,
    QAR,
    RON,
    RSD,
    RUB,
    SAR,
    SEK,
    SGD,
    THB,
    TRY,
    TWD,
    UAH,
    USD,
    VEF,
    VND,
    ZAR
};

constexpr auto describe(parenlib::tag<t>) {
    return parenlib::enumeration<t>(
        "ISO_currency.T.t", "AED", "ARS", "AUD", "BDT", "BGN", "BHD", "BRL", "CAD", "CHF", "CLP",
        "CNH", "CNY", "COP", "CZK", "DKK", "DZD", "EGP", "EUR", "GBP", "HKD", "HRK", "HUF", "IDR",
        "ILS", "INR", "IRR", "ISK", "JOD", "JPY", "KES", "KRW", "KWD", "KZT", "LBP", "MAD", "MXN",
        "MYR", "NGN", "NOK", "NZD", "OMR", "PEN", "PHP", "PKR", "PLN", "QAR", "RON", "RSD", "RUB",
        "SAR", "SEK", "SGD", "THB", "TRY", "TWD", "UAH", "USD", "VEF", "VND", "ZAR");
}

// The atom of the code; the reader also takes the code with a lower-case first letter.
parenlib::Sexp::t sexp_of_t(const t& c);
t t_of_sexp(const parenlib::Sexp::t& s, parenlib::tag<t> = {});
// The code, and back ("of_string failed on ..." on any failure).
std::string to_string(t c);
t of_string(std::string_view s);
void pp(std::ostream& out, t c);

inline int compare(const t& a, const t& b) {
    return a < b ? -1 : (a == b ? 0 : 1);
}
int64_t hash(const t& c);

struct description {
    using t = ISO_currency::t;
    static int compare(const t& a, const t& b) { return ISO_currency::compare(a, b); }
    static int64_t hash(const t& c) { return ISO_currency::hash(c); }
    static parenlib::Sexp::t sexp_of_t(const t& c) { return ISO_currency::sexp_of_t(c); }
    static t t_of_sexp(const parenlib::Sexp::t& s) { return ISO_currency::t_of_sexp(s); }
};
// The comparison operators, `min`, `max`, `between`, the comparator, `Map`, `Set`.
using Comparable = plinth::Comparable::Make<description>;
// `Table`, `Hash_set`, `Hash_queue`, `Hash_heap`.
using Hashable = plinth::Hashable::Make<description>;

namespace T {
using ISO_currency::compare;
using ISO_currency::hash;
using ISO_currency::sexp_of_t;
using ISO_currency::t;
using ISO_currency::t_of_sexp;
}  // namespace T

// How a rate is quoted: `normal` is dollars per unit, `invert` units per dollar, `one` is the
// dollar itself (its rate is never used).
enum class how { normal, invert, one };

std::string long_name(t c);
// The convention and the rough rate of the table.
std::pair<how, double> how_to_normalize_and_rough_conversion_price(t c);
how how_to_normalize(t c);
// The date of the rough rates, 2012-08-06.
const plinth::Date::t& rough_conversion_date();

// US dollars per unit: `rate` for `normal`, 1.0 / `rate` for `invert`, 1.0 for `one`.
// Unchecked IEEE arithmetic: an `invert` rate of 0.0 gives infinity, NaN gives NaN.
double dollars_per_unit(how h, double rate);
// `dollars_per_unit` of the currency's own convention and a market quote.
double normalize(t c, double quote);
// `dollars_per_unit` of the currency's own convention and table rate.
double rough_dollars_per_unit(t c);

}  // namespace tolvar::ISO_currency
