#pragma once

// The 60 ISO currencies the domain knows, in code order, each with a long name and a rough
// US-dollar rate taken on 2012-08-06. The rates are for rough sizing (limits, reports), never
// for pricing. Text and binary forms are frozen: the code, and its position as one byte.

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>

#include "base/plinth/lib/containers/comparable_bin.hpp"
#include "base/plinth/lib/containers/hashtbl_bin.hpp"
#include "base/plinth/lib/time/date.hpp"
#include "base/sexp/conv/forwarders.hpp"
#include "base/sexp/conv/variant.hpp"
#include "base/sexp/core/sexp.hpp"
#include "base/sexp/core/tag.hpp"
#include "base/wirepack/lib/derived.hpp"
#include "domain/forms/hashable_group.hpp"
#include "domain/forms/module_description.hpp"
#include "domain/market/iso_currency_list.hpp"

namespace tolvar::ISO_currency {

// The position is the binary index and the order of `compare`.
#define TOLVAR_ISO_CURRENCY_ENUMERATOR(code, ...) code,
enum class t {
    TOLVAR_ISO_CURRENCIES(TOLVAR_ISO_CURRENCY_ENUMERATOR, TOLVAR_ISO_CURRENCY_ENUMERATOR,
                          TOLVAR_ISO_CURRENCY_ENUMERATOR)
};
#undef TOLVAR_ISO_CURRENCY_ENUMERATOR

// Each name follows the location, hence the comma before it.
#define TOLVAR_ISO_CURRENCY_NAME(code, ...) , #code
constexpr auto describe(parenlib::tag<t>) {
    return parenlib::enumeration<t>("ISO_currency.T.t" TOLVAR_ISO_CURRENCIES(
        TOLVAR_ISO_CURRENCY_NAME, TOLVAR_ISO_CURRENCY_NAME, TOLVAR_ISO_CURRENCY_NAME));
}
#undef TOLVAR_ISO_CURRENCY_NAME

// The atom of the code; the reader also takes the code with a lower-case first letter.
PARENLIB_SEXP_CONVERTERS(t);
// The code, and back ("of_string failed on ..." on any failure).
std::string to_string(t c);
t of_string(std::string_view s);
void pp(std::ostream& out, t c);

using Declared_order::compare;
int64_t hash(const t& c);

using description = Module_description<t, compare, sexp_of_t, t_of_sexp, hash>;
// The description with the binary converters, so that maps and sets carry the position byte.
struct binable_description : description, wirepack::Binable::S<t> {};
// `ge` ... `between`, `Replace_polymorphic_compare`, the comparator, `Map`, `Set` (with
// `Bin_io`).
PLINTH_COMPARABLE(plinth::Comparable::Make_binable<binable_description>);
// `hashable()`, `Table` and `Hash_set` (with `Bin_io`), `Hash_queue`, `Hash_heap`.
TOLVAR_HASHABLE(plinth::Hashable::Make_binable<description>);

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
