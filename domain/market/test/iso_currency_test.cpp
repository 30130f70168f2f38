/*
 * Pins the currency table: the codes, their order, their text and binary forms, and the reference
 * prices used to turn quotes into dollars. A currency's position in the list of codes is at once
 * its enum value and its byte, so the list drives the round trips. Later tests cover the reader's
 * errors, the ordering, and the three conventions that say whether a quote is used as it is,
 * inverted, or ignored.
 */
#include "domain/market/iso_currency.hpp"

#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/plinth/lib/core/test/bin_test_util.hpp"
#include "base/plinth/lib/core/test/test_util.hpp"
#include "base/sexp/core/reader.hpp"
#include "domain/market/iso_currency_bin.hpp"

namespace {

namespace Iso = tolvar::ISO_currency;
using iso = Iso::t;

// The order matters: entry i must be the enumerator with value i. Inserting a code in the middle
// would shift the bytes of those after it, and data already written would then read as other
// currencies.
const std::vector<std::string> iso_currency_codes = {
    "AED", "ARS", "AUD", "BDT", "BGN", "BHD", "BRL", "CAD", "CHF", "CLP", "CNH", "CNY",
    "COP", "CZK", "DKK", "DZD", "EGP", "EUR", "GBP", "HKD", "HRK", "HUF", "IDR", "ILS",
    "INR", "IRR", "ISK", "JOD", "JPY", "KES", "KRW", "KWD", "KZT", "LBP", "MAD", "MXN",
    "MYR", "NGN", "NOK", "NZD", "OMR", "PEN", "PHP", "PKR", "PLN", "QAR", "RON", "RSD",
    "RUB", "SAR", "SEK", "SGD", "THB", "TRY", "TWD", "UAH", "USD", "VEF", "VND", "ZAR"};

TEST(IsoCurrency, EveryCodeThroughTextSexpAndByte) {
    ASSERT_EQ(iso_currency_codes.size(), 60u);
    for (std::size_t i = 0; i < iso_currency_codes.size(); ++i) {
        const std::string& code = iso_currency_codes[i];
        const iso c = static_cast<iso>(i);
        EXPECT_EQ(Iso::to_string(c), code);
        EXPECT_EQ(Iso::of_string(code), c);
        EXPECT_EQ(plinth::test::mach(Iso::sexp_of_t(c)), code);
        std::string lowered = code;
        // Lowers the first letter only, as in "aED", which the reader accepts.
        lowered[0] = static_cast<char>(lowered[0] - 'A' + 'a');
        EXPECT_EQ(Iso::t_of_sexp(parenlib::Sexp::of_string(lowered)), c) << lowered;
        EXPECT_EQ(bin_test::dump<Iso::Bin_io>(c), bin_test::Bytes{static_cast<uint8_t>(i)});
        EXPECT_EQ(bin_test::load<Iso::T::Bin_io>({static_cast<uint8_t>(i)}), c);
        std::ostringstream out;
        Iso::pp(out, c);
        EXPECT_EQ(out.str(), code);
    }
    // The codes take bytes 0 to 59, so 60 is the first one without a meaning. The failure is
    // placed at 1, after the byte has been read.
    EXPECT_EQ(bin_test::read_failure<Iso::Bin_io>({60}), "Sum_tag / ISO_currency.T.t at 1");
}

TEST(IsoCurrency, ReaderErrors) {
    struct iso_error_case {
        std::string text;
        std::string message;
    };
    // A code in lower case throughout is refused just like an unknown one. The list forms fail
    // with separate messages, since a currency takes no arguments.
    const std::vector<iso_error_case> cases = {
        {"eur", "ISO_currency.T.t_of_sexp: unexpected sum tag"},
        {"XYZ", "ISO_currency.T.t_of_sexp: unexpected sum tag"},
        {"(EUR)", "ISO_currency.T.t_of_sexp: sum tag does not take arguments"},
        {"()", "ISO_currency.T.t_of_sexp: the empty list is an invalid sum"},
        {"((EUR))", "ISO_currency.T.t_of_sexp: a nested list is an invalid sum"},
    };
    for (const iso_error_case& c : cases) {
        EXPECT_EQ(plinth::test::of_sexp_message(
                      [&] { Iso::t_of_sexp(parenlib::Sexp::of_string(c.text)); }),
                  c.message)
            << c.text;
    }
    // of_string reports a Failure that carries the text and the reader's own error, not the
    // reader's exception. The pair "aed" and "aED" shows that only the first letter may change
    // case.
    EXPECT_EQ(plinth::test::message_of<parenlib::Failure>([] { Iso::of_string("aed"); }),
              "of_string failed on aed with (Parenlib.Conv.Of_sexp_error\n (Failure "
              "\"ISO_currency.T.t_of_sexp: unexpected sum tag\") aed)");
    EXPECT_EQ(Iso::of_string("aED"), iso::AED);
}

TEST(IsoCurrency, OrderAndHash) {
    // The order is that of the codes list, where CAD is entry 7 and CHF entry 8.
    EXPECT_LT(Iso::compare(iso::CAD, iso::CHF), 0);
    EXPECT_GT(Iso::compare(iso::ZAR, iso::AED), 0);
    EXPECT_EQ(Iso::compare(iso::USD, iso::USD), 0);
    EXPECT_EQ(Iso::Comparable::max(iso::AED, iso::ZAR), iso::ZAR);
    EXPECT_EQ(Iso::hash(iso::EUR), Iso::hash(iso::EUR));
    EXPECT_NE(Iso::hash(iso::EUR), Iso::hash(iso::GBP));
}

TEST(IsoCurrency, LongNamesAndConventions) {
    struct iso_reference_case {
        iso c;
        std::string long_name;
        Iso::how how;
        double rate;
        double rough;
    };
    // The last column follows from the convention and the rate: a normal rate is used as it
    // stands, an inverted one becomes 1 / rate, and the dollar is 1. For JPY, 78.21 yen to the
    // dollar gives about 0.0128 dollars for one yen. The comparison below is exact, so the
    // expected values are written as the same division and not as rounded decimals.
    const std::vector<iso_reference_case> cases = {
        {iso::AUD, "Australian Dollar", Iso::how::normal, 1.0569, 1.0569},
        {iso::EUR, "Euro", Iso::how::normal, 1.24, 1.24},
        {iso::GBP, "British Pound", Iso::how::normal, 1.5606, 1.5606},
        {iso::NZD, "New Zealand Dollar", Iso::how::normal, 0.8203, 0.8203},
        {iso::CAD, "Canadian Dollar", Iso::how::invert, 0.9999, 1.0 / 0.9999},
        {iso::JPY, "Japanese Yen", Iso::how::invert, 78.21, 1.0 / 78.21},
        {iso::USD, "US Dollar", Iso::how::one, 1.0, 1.0},
        {iso::CNH, "Offshore Chinese Renminbi", Iso::how::invert, 6.378, 1.0 / 6.378},
        {iso::CNY, "Chinese Renminbi (Yuan)", Iso::how::invert, 6.3739, 1.0 / 6.3739},
        // Reference data, spelt as recorded.
        {iso::COP, "Columbian Peso", Iso::how::invert, 1788.5, 1.0 / 1788.5},
        {iso::UAH, "Ukranian Hryvnia", Iso::how::invert, 8.1085, 1.0 / 8.1085},
        {iso::IRR, "Iranian Rial", Iso::how::invert, 12294.9502, 1.0 / 12294.9502},
    };
    for (const iso_reference_case& c : cases) {
        EXPECT_EQ(Iso::long_name(c.c), c.long_name);
        EXPECT_EQ(Iso::how_to_normalize(c.c), c.how);
        EXPECT_EQ(Iso::how_to_normalize_and_rough_conversion_price(c.c).second, c.rate);
        EXPECT_EQ(Iso::rough_dollars_per_unit(c.c), c.rough) << Iso::to_string(c.c);
    }
    // The recorded CAD rate is just below 1, so this fails if the inversion is left out.
    EXPECT_GT(Iso::rough_dollars_per_unit(iso::CAD), 1.0);
    int normal = 0, one = 0;
    for (std::size_t i = 0; i < 60; ++i) {
        const Iso::how h = Iso::how_to_normalize(static_cast<iso>(i));
        // Adds one when the comparison holds. The totals show that AUD, EUR, GBP and NZD, listed
        // above, are the only normal currencies, and USD the only one fixed at 1.
        normal += h == Iso::how::normal;
        one += h == Iso::how::one;
    }
    EXPECT_EQ(normal, 4);
    EXPECT_EQ(one, 1);
    // The rough rates belong to one fixed day, which is pinned together with them.
    EXPECT_EQ(Iso::rough_conversion_date(), plinth::Date::of_string("2012-08-06"));
}

TEST(IsoCurrency, DollarsPerUnitOfQuotes) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(Iso::dollars_per_unit(Iso::how::normal, 1.3), 1.3);
    EXPECT_EQ(Iso::dollars_per_unit(Iso::how::invert, 80.0), 0.0125);
    // For the dollar the price is ignored, so even 0 or NaN gives 1.
    EXPECT_EQ(Iso::dollars_per_unit(Iso::how::one, 0.0), 1.0);
    EXPECT_EQ(Iso::dollars_per_unit(Iso::how::one, nan), 1.0);
    // A zero price under inversion gives infinity by floating-point division; it is not refused,
    // so a caller must expect it.
    EXPECT_EQ(Iso::dollars_per_unit(Iso::how::invert, 0.0),
              std::numeric_limits<double>::infinity());
    // NaN compares unequal to itself, so it has to be tested with isnan.
    EXPECT_TRUE(std::isnan(Iso::dollars_per_unit(Iso::how::invert, nan)));
    EXPECT_TRUE(std::isnan(Iso::dollars_per_unit(Iso::how::normal, nan)));
    EXPECT_EQ(Iso::dollars_per_unit(Iso::how::normal, 0.0), 0.0);
    // normalize looks up the currency's convention and applies it to the price: 1.30 stays for
    // EUR, 80 becomes 1 / 80 = 0.0125 for JPY, and 55 is ignored for USD.
    EXPECT_EQ(Iso::normalize(iso::EUR, 1.30), 1.30);
    EXPECT_EQ(Iso::normalize(iso::JPY, 80.0), 0.0125);
    EXPECT_EQ(Iso::normalize(iso::USD, 55.0), 1.0);
}

}  // namespace
