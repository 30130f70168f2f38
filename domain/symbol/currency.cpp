/*
 * Converts trading currencies to text and back, orders and hashes them, and computes rough dollar
 * values. A value holds either an ISO currency or a minor unit; the arithmetic first reduces it to
 * an ISO currency and a multiplier, then asks the ISO module about the currency and scales the
 * answer. Reading text tries the refused codes and long spellings, then the ISO names, then the
 * minor names, and the S-expression and printing functions go through the same text form.
 */
#include "domain/symbol/currency.hpp"

#include <cstddef>
#include <exception>
#include <iterator>

#include "base/plinth/lib/containers/hash.hpp"
#include "base/plinth/lib/core/exn.hpp"
#include "base/plinth/lib/core/plinth_printf.hpp"
#include "base/plinth/lib/core/sexpable.hpp"
#include "base/sexp/conv/forwarders.hpp"
#include "base/sexp/core/conv.hpp"
#include "domain/forms/text_description.hpp"

namespace tolvar::Symbol::Currency {

namespace Minor {

namespace {

// How many major units one minor unit is worth.
double minor_value_divided_by_iso_value(t m) {
    // A fils is a thousandth of a dinar and the other four units are hundredths, so a unit added
    // to the enum gets 0.01 unless it is named here.
    return m == t::KWDfils ? 0.001 : 0.01;
}
}  // namespace

PARENLIB_DERIVED_SEXP_CONVERTERS(t)
TOLVAR_SEXP_TEXT_FORMS(t, description)
void pp(std::ostream& out, t m) {
    out << to_string(m);
}
int64_t hash(const t& m) {
    return plinth::Hash::hash_value(m);
}

ISO_currency::t to_major(t m) {
    switch (m) {
    case t::USDcent:
        return ISO_currency::t::USD;
    case t::GBp:
        return ISO_currency::t::GBP;
    case t::ZAr:
        return ISO_currency::t::ZAR;
    case t::ILs:
        return ISO_currency::t::ILS;
    case t::KWDfils:
        break;
    }
    return ISO_currency::t::KWD;
}
// Inverts `to_major` by trying the units in turn, so the pairing is written down once; a new unit
// must also join this list to be found.
plinth::Result::t<t, ISO_currency::t> of_major(ISO_currency::t c) {
    for (t m : {t::USDcent, t::GBp, t::ZAr, t::ILs, t::KWDfils}) {
        if (to_major(m) == c) {
            return plinth::Result::Ok(m);
        }
    }
    return plinth::Result::Error(c);
}

}  // namespace Minor

namespace {

// The three majors whose bare codes are refused, with the spelling that names each.
struct currency_legacy_spelling {
    ISO_currency::t iso;
    std::string_view code;
    std::string_view spelling;
    std::string_view refusal;
};
#define TOLVAR_CURRENCY_LEGACY_SPELLING(iso, long_name, quoting, rate, spelling, minor)            \
    {ISO_currency::t::iso, #iso, #spelling, "Did you mean " #spelling " or " #minor "?"},
constexpr currency_legacy_spelling currency_legacy_spellings[] = {TOLVAR_ISO_CURRENCIES(
    TOLVAR_ISO_CURRENCY_SKIP, TOLVAR_CURRENCY_LEGACY_SPELLING, TOLVAR_ISO_CURRENCY_SKIP)};
#undef TOLVAR_CURRENCY_LEGACY_SPELLING

// The ISO currencies of the codes before the minor units, in code order.
#define TOLVAR_CURRENCY_CODE_ISO(iso, ...) ISO_currency::t::iso,
constexpr ISO_currency::t currency_code_isos[] = {
    TOLVAR_ISO_CURRENCIES_OF_CODES(TOLVAR_CURRENCY_CODE_ISO, TOLVAR_CURRENCY_CODE_ISO)};
#undef TOLVAR_CURRENCY_CODE_ISO

// The minor units close the codes, in their own order.
constexpr std::size_t currency_first_minor_code = std::size(currency_code_isos);
// `create` subtracts this offset from a code, so the first minor unit must sit right after the
// last ISO entry of the table.
static_assert(static_cast<std::size_t>(code::USDcent) == currency_first_minor_code);
// Pins the far end as well: KWDfils must lie 4 past USDcent, as it does in `Minor::t`. The units
// between them have to be kept in the same order by hand.
static_assert(static_cast<std::size_t>(code::KWDfils) - currency_first_minor_code ==
              static_cast<std::size_t>(Minor::t::KWDfils));

struct currency_mult_and_iso {
    double mult;
    ISO_currency::t iso;
};
// Lets callers do without a case for minor units: GBp becomes 0.01 and GBP, while a major keeps
// itself with 1.0.
currency_mult_and_iso get_mult_and_iso(const t& c) {
    if (const auto* m = std::get_if<Minor::t>(&c)) {
        return {Minor::minor_value_divided_by_iso_value(*m), Minor::to_major(*m)};
    }
    return {1.0, std::get<ISO_currency::t>(c)};
}

using currency_sexpable = plinth::Sexpable::Of_stringable<
    Text_description<t, &Currency::to_string, &Currency::of_string>>;

}  // namespace

std::string to_string(const t& c) {
    if (const auto* m = std::get_if<Minor::t>(&c)) {
        return Minor::to_string(*m);
    }
    const ISO_currency::t iso = std::get<ISO_currency::t>(c);
    // `of_string` refuses the bare codes in this table, so writing one would give text that does
    // not read back.
    for (const currency_legacy_spelling& l : currency_legacy_spellings) {
        if (l.iso == iso) {
            return std::string(l.spelling);
        }
    }
    return ISO_currency::to_string(iso);
}

t of_string(std::string_view s) {
    for (const currency_legacy_spelling& l : currency_legacy_spellings) {
        // Tested ahead of the ISO reader, so a bare "GBP" fails with the hint. The match is
        // case-sensitive, and "GBp" goes on to the readers below.
        if (s == l.code) {
            throw parenlib::Failure(std::string(l.refusal));
        }
        if (s == l.spelling) {
            return l.iso;
        }
    }
    // Kept because the final message quotes both failures; it is dropped if the minor reader
    // succeeds.
    std::exception_ptr iso_failure;
    try {
        return ISO_currency::of_string(s);
    } catch (...) {
        iso_failure = std::current_exception();
    }
    std::exception_ptr minor_failure;
    try {
        return Minor::of_string(s);
    } catch (...) {
        minor_failure = std::current_exception();
    }
    plinth::Plinth_printf::failwithf("Couldn't convert currency %s: %s %s", std::string(s),
                                     plinth::Exn::to_string(iso_failure),
                                     plinth::Exn::to_string(minor_failure));
}

parenlib::Sexp::t sexp_of_t(const t& c) {
    return currency_sexpable::sexp_of_t(c);
}
t t_of_sexp(const parenlib::Sexp::t& s, parenlib::tag<t>) {
    return currency_sexpable::t_of_sexp(s);
}
void pp(std::ostream& out, const t& c) {
    out << to_string(c);
}

int compare(const t& a, const t& b) {
    // A major and a minor are ordered by index alone, so past this point both values hold the same
    // alternative and the `std::get` calls cannot throw.
    if (a.index() != b.index()) {
        return a.index() < b.index() ? -1 : 1;
    }
    if (const auto* m = std::get_if<Minor::t>(&a)) {
        return Minor::compare(*m, std::get<Minor::t>(b));
    }
    return ISO_currency::compare(std::get<ISO_currency::t>(a), std::get<ISO_currency::t>(b));
}
int64_t hash(const t& c) {
    return plinth::Hash::hash_value(c);
}

t create(code c) {
    const auto i = static_cast<std::size_t>(c);
    // The code USDcent equals the offset and gives position 0, GBp gives 1, and so on up to 4.
    if (i < currency_first_minor_code) {
        return currency_code_isos[i];
    }
    return static_cast<Minor::t>(i - currency_first_minor_code);
}

double rough_dollars_per_unit(const t& c) {
    const currency_mult_and_iso mi = get_mult_and_iso(c);
    return ISO_currency::rough_dollars_per_unit(mi.iso) * mi.mult;
}
double rough_convert(const t& from, const t& to, double amount) {
    // For 250 USDcent into USD, with r the dollar's rate, this is 250 * 0.01 * r; dividing by r *
    // 1.0 leaves about 2.5.
    const double dollars = rough_dollars_per_unit(from) * amount;
    return dollars / rough_dollars_per_unit(to);
}
std::pair<normalization, double> how_to_normalize(const t& c) {
    // The ISO currency picks the rule and a minor unit changes just the multiplier, so GBP and GBp
    // share a rule, with 1.0 and 0.01.
    const currency_mult_and_iso mi = get_mult_and_iso(c);
    switch (ISO_currency::how_to_normalize(mi.iso)) {
    case ISO_currency::how::normal:
        return {normalization::Multiply_by, mi.mult};
    case ISO_currency::how::invert:
        return {normalization::Invert_and_multiply_by, mi.mult};
    case ISO_currency::how::one:
        break;
    }
    return {normalization::Constant, mi.mult};
}
double normalize(const t& c, double x) {
    const currency_mult_and_iso mi = get_mult_and_iso(c);
    // The rate is that of the major, so the scaling comes last: if GBP works out at 1.25 dollars,
    // GBp gives 0.0125.
    return ISO_currency::normalize(mi.iso, x) * mi.mult;
}

}  // namespace tolvar::Symbol::Currency
