#include "domain/symbol/currency.hpp"

#include <array>
#include <cstddef>
#include <exception>

#include "base/plinth/lib/containers/hash.hpp"
#include "base/plinth/lib/core/exn.hpp"
#include "base/plinth/lib/core/plinth_printf.hpp"
#include "base/plinth/lib/core/sexpable.hpp"
#include "base/sexp/conv.hpp"

namespace tolvar::Symbol::Currency {

namespace Minor {

namespace {
using currency_minor_stringable = plinth::Sexpable::To_stringable<description>;

// How many major units one minor unit is worth.
double minor_value_divided_by_iso_value(t m) {
    return m == t::KWDfils ? 0.001 : 0.01;
}
}  // namespace

parenlib::Sexp::t sexp_of_t(const t& m) {
    return parenlib::derived_sexp_of(m);
}
t t_of_sexp(const parenlib::Sexp::t& s, parenlib::tag<t>) {
    return parenlib::derived_of_sexp<t>(s);
}
std::string to_string(t m) {
    return currency_minor_stringable::to_string(m);
}
t of_string(std::string_view s) {
    return currency_minor_stringable::of_string(s);
}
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
constexpr std::array<currency_legacy_spelling, 3> currency_legacy_spellings{{
    {ISO_currency::t::GBP, "GBP", "GBPOUND", "Did you mean GBPOUND or GBp?"},
    {ISO_currency::t::ILS, "ILS", "ILSHEKEL", "Did you mean ILSHEKEL or ILs?"},
    {ISO_currency::t::ZAR, "ZAR", "ZARAND", "Did you mean ZARAND or ZAr?"},
}};

// The ISO currencies of the first 51 codes, in code order.
constexpr std::array<ISO_currency::t, 51> currency_code_isos{
    ISO_currency::t::AED, ISO_currency::t::ARS, ISO_currency::t::AUD, ISO_currency::t::BGN,
    ISO_currency::t::BHD, ISO_currency::t::BRL, ISO_currency::t::CAD, ISO_currency::t::CHF,
    ISO_currency::t::CLP, ISO_currency::t::CNH, ISO_currency::t::CNY, ISO_currency::t::COP,
    ISO_currency::t::CZK, ISO_currency::t::DKK, ISO_currency::t::EGP, ISO_currency::t::EUR,
    ISO_currency::t::HKD, ISO_currency::t::HRK, ISO_currency::t::HUF, ISO_currency::t::IDR,
    ISO_currency::t::INR, ISO_currency::t::ISK, ISO_currency::t::JOD, ISO_currency::t::JPY,
    ISO_currency::t::KES, ISO_currency::t::KRW, ISO_currency::t::KWD, ISO_currency::t::LBP,
    ISO_currency::t::MAD, ISO_currency::t::MXN, ISO_currency::t::MYR, ISO_currency::t::NGN,
    ISO_currency::t::NOK, ISO_currency::t::NZD, ISO_currency::t::OMR, ISO_currency::t::PEN,
    ISO_currency::t::PHP, ISO_currency::t::PKR, ISO_currency::t::PLN, ISO_currency::t::QAR,
    ISO_currency::t::RON, ISO_currency::t::RSD, ISO_currency::t::RUB, ISO_currency::t::SAR,
    ISO_currency::t::SEK, ISO_currency::t::SGD, ISO_currency::t::THB, ISO_currency::t::TRY,
    ISO_currency::t::TWD, ISO_currency::t::USD, ISO_currency::t::VND,
};

struct currency_mult_and_iso {
    double mult;
    ISO_currency::t iso;
};
currency_mult_and_iso get_mult_and_iso(const t& c) {
    if (const auto* m = std::get_if<Minor::t>(&c)) {
        return {Minor::minor_value_divided_by_iso_value(*m), Minor::to_major(*m)};
    }
    return {1.0, std::get<ISO_currency::t>(c)};
}

struct currency_stringable_description {
    using t = Currency::t;
    static std::string to_string(const t& c) { return Currency::to_string(c); }
    static t of_string(std::string_view s) { return Currency::of_string(s); }
};
using currency_sexpable = plinth::Sexpable::Of_stringable<currency_stringable_description>;

}  // namespace

std::string to_string(const t& c) {
    if (const auto* m = std::get_if<Minor::t>(&c)) {
        return Minor::to_string(*m);
    }
    const ISO_currency::t iso = std::get<ISO_currency::t>(c);
    for (const currency_legacy_spelling& l : currency_legacy_spellings) {
        if (l.iso == iso) {
            return std::string(l.spelling);
        }
    }
    return ISO_currency::to_string(iso);
}

t of_string(std::string_view s) {
    for (const currency_legacy_spelling& l : currency_legacy_spellings) {
        if (s == l.code) {
            throw parenlib::Failure(std::string(l.refusal));
        }
        if (s == l.spelling) {
            return l.iso;
        }
    }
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
    if (i < currency_code_isos.size()) {
        return currency_code_isos[i];
    }
    switch (c) {
    case code::GBPOUND:
        return ISO_currency::t::GBP;
    case code::ILSHEKEL:
        return ISO_currency::t::ILS;
    case code::ZARAND:
        return ISO_currency::t::ZAR;
    case code::USDcent:
        return Minor::t::USDcent;
    case code::GBp:
        return Minor::t::GBp;
    case code::ZAr:
        return Minor::t::ZAr;
    case code::ILs:
        return Minor::t::ILs;
    default:
        return Minor::t::KWDfils;
    }
}

double rough_dollars_per_unit(const t& c) {
    const currency_mult_and_iso mi = get_mult_and_iso(c);
    return ISO_currency::rough_dollars_per_unit(mi.iso) * mi.mult;
}
double rough_convert(const t& from, const t& to, double amount) {
    const double dollars = rough_dollars_per_unit(from) * amount;
    return dollars / rough_dollars_per_unit(to);
}
std::pair<normalization, double> how_to_normalize(const t& c) {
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
    return ISO_currency::normalize(mi.iso, x) * mi.mult;
}

}  // namespace tolvar::Symbol::Currency
