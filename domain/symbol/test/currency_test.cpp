/*
 * Checks currencies, where a value is either an ISO currency or a minor unit such as GBp. The
 * tests cover the text reader with its refusals, round trips over the whole range of both
 * enumerations, the minor unit reader, bytes and order, creation from codes, and conversion to
 * dollars. The enumerators are reached by casting integers, so the loop bounds and the
 * out-of-range tags below have to change together when a currency is added.
 */
#include "domain/symbol/currency.hpp"

#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "base/plinth/lib/core/test/bin_test_util.hpp"
#include "base/plinth/lib/core/test/test_util.hpp"
#include "base/sexp/core/reader.hpp"
#include "domain/symbol/currency.hpp"

namespace {

namespace Currency = tolvar::Symbol::Currency;
namespace Minor = tolvar::Symbol::Currency::Minor;
using iso = tolvar::ISO_currency::t;
using minor_unit = Minor::t;

// What `of_string` gives: the currency, or the text of the Failure it raises.
struct currency_read {
    std::optional<Currency::t> value;
    std::string failure;
};
// Catches only Failure; an exception of another type escapes and fails the calling test.
currency_read currency_of_string(const std::string& text) {
    try {
        return {Currency::of_string(text), ""};
    } catch (const parenlib::Failure& e) {
        return {std::nullopt, e.message()};
    }
}

TEST(Currency, OfStringTable) {
    // The inner error is printed as an S-expression inside a quoted string, so its line break
    // shows as a backslash and an n, and its quotes are escaped once more.
    const std::string xyz_iso =
        "(Failure\n  \"of_string failed on XYZ with (Parenlib.Conv.Of_sexp_error\\n (Failure "
        "\\\"ISO_currency.T.t_of_sexp: unexpected sum tag\\\") XYZ)\")";
    // Differs from the text above only in the reader that is named.
    const std::string xyz_minor =
        "(Failure\n  \"of_string failed on XYZ with (Parenlib.Conv.Of_sexp_error\\n (Failure "
        "\\\"symbol.Currency.Minor.T.t_of_sexp: unexpected sum tag\\\") XYZ)\")";
    struct currency_text_case {
        std::string text;
        std::optional<Currency::t> value;
        std::string failure;
    };
    // The three refused codes differ from their minor units only in the case of the last letter,
    // as GBP and GBp do. The reader therefore asks which was meant, and the longer spelling names
    // the major without doubt.
    const std::vector<currency_text_case> cases = {
        // Legacy spellings of three majors.
        {"GBPOUND", iso::GBP, ""},
        {"ILSHEKEL", iso::ILS, ""},
        {"ZARAND", iso::ZAR, ""},
        // Their bare codes are refused; a lowered first letter is not a bare code.
        {"GBP", std::nullopt, "Did you mean GBPOUND or GBp?"},
        {"ILS", std::nullopt, "Did you mean ILSHEKEL or ILs?"},
        {"ZAR", std::nullopt, "Did you mean ZARAND or ZAr?"},
        {"gBP", iso::GBP, ""},
        // Plain codes, also those no `create` code names.
        {"EUR", iso::EUR, ""},
        {"KWD", iso::KWD, ""},
        {"VEF", iso::VEF, ""},
        // Minor units.
        {"USDcent", minor_unit::USDcent, ""},
        {"GBp", minor_unit::GBp, ""},
        {"gBp", minor_unit::GBp, ""},
        {"ZAr", minor_unit::ZAr, ""},
        {"ILs", minor_unit::ILs, ""},
        {"KWDfils", minor_unit::KWDfils, ""},
        // Both readers fail: the combined text.
        {"XYZ", std::nullopt, "Couldn't convert currency XYZ: " + xyz_iso + " " + xyz_minor},
    };
    for (const currency_text_case& c : cases) {
        const currency_read r = currency_of_string(c.text);
        EXPECT_EQ(r.value, c.value) << c.text;
        EXPECT_EQ(r.failure, c.failure) << c.text;
    }
    const currency_read lower = currency_of_string("usdcent");
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // Lowering more than the first letter makes the text unreadable: gBp is accepted, usdcent is
    // not.
    EXPECT_EQ(lower.failure.rfind("Couldn't convert currency usdcent: (Failure", 0), 0u)
        << lower.failure;
}

TEST(Currency, TextRoundTripsAndSexp) {
    std::vector<Currency::t> all;
    // Relies on the ISO values running from 0 to 59 without a gap. The byte test below rejects 60
    // as the first tag past them.
    for (int i = 0; i < 60; ++i) {
        all.emplace_back(static_cast<iso>(i));
    }
    // Likewise the minor units are 0 to 4, and 5 is rejected below.
    for (int i = 0; i < 5; ++i) {
        all.emplace_back(static_cast<minor_unit>(i));
    }
    for (const Currency::t& c : all) {
        EXPECT_EQ(Currency::of_string(Currency::to_string(c)), c) << Currency::to_string(c);
        EXPECT_EQ(bin_test::load<Currency::Bin_io>(bin_test::dump<Currency::Bin_io>(c)), c);
        // One byte chooses between ISO and minor unit, and one gives the value within it.
        EXPECT_EQ(Currency::Bin_io::bin_size_t(c), 2);
        EXPECT_EQ(Currency::t_of_sexp(Currency::sexp_of_t(c)), c);
    }
    EXPECT_EQ(Currency::to_string(iso::GBP), "GBPOUND");
    EXPECT_EQ(Currency::to_string(iso::ZAR), "ZARAND");
    EXPECT_EQ(Currency::to_string(minor_unit::KWDfils), "KWDfils");
    // The S-expression is the same text as to_string gives, here the long spelling and not the
    // bare ILS.
    EXPECT_EQ(plinth::test::mach(Currency::sexp_of_t(iso::ILS)), "ILSHEKEL");
    // A currency is read through its text, so a list is refused before any code is looked up, with
    // a message that differs from those of the sum readers.
    EXPECT_EQ(plinth::test::of_sexp_message(
                  [] { Currency::t_of_sexp(parenlib::Sexp::of_string("(EUR)")); }),
              "Sexpable.Of_stringable.t_of_sexp expected an atom, but got a list");
}

TEST(Currency, MinorUnitReader) {
    struct minor_error_case {
        std::string text;
        std::string message;
    };
    // These go straight to the minor unit reader, whose message of_string would otherwise bury in
    // its combined text.
    const std::vector<minor_error_case> cases = {
        {"usdcent", "symbol.Currency.Minor.T.t_of_sexp: unexpected sum tag"},
        {"(GBp)", "symbol.Currency.Minor.T.t_of_sexp: sum tag does not take arguments"},
        {"()", "symbol.Currency.Minor.T.t_of_sexp: the empty list is an invalid sum"},
        {"((GBp))", "symbol.Currency.Minor.T.t_of_sexp: a nested list is an invalid sum"},
    };
    for (const minor_error_case& c : cases) {
        EXPECT_EQ(plinth::test::of_sexp_message(
                      [&] { Minor::t_of_sexp(parenlib::Sexp::of_string(c.text)); }),
                  c.message)
            << c.text;
    }
    // A lowered first letter is accepted here too.
    EXPECT_EQ(Minor::of_string("kWDfils"), minor_unit::KWDfils);
    EXPECT_EQ(Minor::to_major(minor_unit::KWDfils), iso::KWD);
    const auto gbp = Minor::of_major(iso::GBP);
    // Stops the test before ok_value is asked of a result that holds an error.
    ASSERT_TRUE(gbp.is_ok());
    EXPECT_EQ(gbp.ok_value(), minor_unit::GBp);
    const auto eur = Minor::of_major(iso::EUR);
    ASSERT_FALSE(eur.is_ok());
    // A major without a minor unit comes back as the error value, so the caller still knows which
    // currency failed.
    EXPECT_EQ(eur.error_value(), iso::EUR);
}

TEST(Currency, BytesAndOrder) {
    // The first byte 0x00 marks an ISO currency and the second is its number: 0x11 is 17 for EUR,
    // and GBP follows with 18.
    EXPECT_EQ(bin_test::dump<Currency::Bin_io>(Currency::t{iso::EUR}),
              (bin_test::Bytes{0x00, 0x11}));
    EXPECT_EQ(bin_test::dump<Currency::Bin_io>(Currency::t{minor_unit::KWDfils}),
              (bin_test::Bytes{0x01, 0x04}));
    EXPECT_EQ(bin_test::dump<Currency::Bin_io>(Currency::t{iso::GBP}), (bin_test::Bytes{0x00, 18}));
    // The number after "at" counts the bytes consumed: a bad outer tag fails at 1, a bad inner one
    // at 2.
    EXPECT_EQ(bin_test::read_failure<Currency::Bin_io>({0x02, 0x00}),
              "Sum_tag / symbol.Currency.T.T'.t at 1");
    EXPECT_EQ(bin_test::read_failure<Currency::Bin_io>({0x01, 0x05}),
              "Sum_tag / symbol.Currency.Minor.T.t at 2");
    EXPECT_EQ(bin_test::read_failure<Currency::Bin_io>({0x00, 60}),
              "Sum_tag / ISO_currency.T.t at 2");

    // Any ISO currency tried here sorts before a minor unit, whatever the letters: ZAR comes
    // before USDcent.
    EXPECT_LT(Currency::compare(iso::ZAR, minor_unit::USDcent), 0);
    // Minor units do not sort alphabetically, since USDcent comes before GBp.
    EXPECT_GT(Currency::compare(minor_unit::GBp, minor_unit::USDcent), 0);
    EXPECT_LT(Currency::compare(iso::AED, iso::USD), 0);
    EXPECT_EQ(Currency::compare(iso::GBP, iso::GBP), 0);
    EXPECT_NE(Currency::t{iso::GBP}, Currency::t{minor_unit::GBp});
    // Asserts only that equal values hash alike; different currencies may collide.
    EXPECT_EQ(Currency::hash(iso::EUR), Currency::hash(iso::EUR));
}

TEST(Currency, Create) {
    EXPECT_EQ(Currency::create(Currency::code::AED), Currency::t{iso::AED});
    EXPECT_EQ(Currency::create(Currency::code::VND), Currency::t{iso::VND});
    EXPECT_EQ(Currency::create(Currency::code::USD), Currency::usd);
    // The code GBPOUND gives plain GBP, as the long spelling does in text.
    EXPECT_EQ(Currency::create(Currency::code::GBPOUND), Currency::of_string("GBPOUND"));
    EXPECT_EQ(Currency::create(Currency::code::ILSHEKEL), Currency::t{iso::ILS});
    EXPECT_EQ(Currency::create(Currency::code::ZARAND), Currency::t{iso::ZAR});
    EXPECT_EQ(Currency::create(Currency::code::USDcent), Currency::t{minor_unit::USDcent});
    EXPECT_EQ(Currency::create(Currency::code::KWDfils), Currency::t{minor_unit::KWDfils});
    // Every ISO code of the set names the currency of the same text.
    for (int i = 0; i <= static_cast<int>(Currency::code::VND); ++i) {
        // The cast needs the ISO codes to fill 0 up to VND without a gap, with VND the last of
        // them.
        const Currency::t c = Currency::create(static_cast<Currency::code>(i));
        // Index 0 is the ISO alternative, so a minor unit code placed before VND would fail here.
        EXPECT_EQ(c.index(), 0u);
        EXPECT_EQ(Currency::of_string(Currency::to_string(c)), c);
    }
}

// The comparisons use exact equality, so a change in the order of the arithmetic can fail them by
// its rounding alone.
TEST(Currency, RoughConversionAsExactDoubles) {
    struct rough_case {
        Currency::t c;
        double dollars_per_unit;
    };
    for (const rough_case& c : std::vector<rough_case>{
             {iso::USD, 1.0},
             {minor_unit::USDcent, 0.01},
             {iso::GBP, 1.5606},
             {minor_unit::GBp, 0.015606},
             {iso::JPY, 0.012786088735455826},
             {minor_unit::KWDfils, 0.003544842254519674},
         }) {
        // The minor unit has its major's rate scaled down: 1.5606 for GBP gives 0.015606 for GBp.
        // The yen figure is 1 / 78.21, which matches the conversion from USD below.
        EXPECT_EQ(Currency::rough_dollars_per_unit(c.c), c.dollars_per_unit)
            << Currency::to_string(c.c);
    }
    EXPECT_EQ(Currency::rough_convert(minor_unit::GBp, iso::GBP, 100.0), 1.0);
    EXPECT_EQ(Currency::rough_convert(iso::USD, minor_unit::USDcent, 1.0), 100.0);
    EXPECT_EQ(Currency::rough_convert(iso::EUR, iso::USD, 10.0), 12.4);
    EXPECT_EQ(Currency::rough_convert(iso::USD, iso::JPY, 1.0), 78.21);
    // Neither side is the dollar, so the rates are divided: 1.5606 / 1.24 gives 1.2585..., where
    // 1.24 follows from 10 EUR being 12.4 USD.
    EXPECT_EQ(Currency::rough_convert(iso::GBP, iso::EUR, 1.0), 1.2585483870967742);

    using N = Currency::normalization;
    struct normalize_case {
        Currency::t c;
        std::pair<N, double> how;
    };
    // A minor unit shares its major's kind and differs in the factor: EUR and GBp multiply, JPY
    // and KWDfils invert first, USD and USDcent ignore the price.
    for (const normalize_case& c : std::vector<normalize_case>{
             {iso::EUR, {N::Multiply_by, 1.0}},
             {minor_unit::GBp, {N::Multiply_by, 0.01}},
             {iso::JPY, {N::Invert_and_multiply_by, 1.0}},
             {minor_unit::KWDfils, {N::Invert_and_multiply_by, 0.001}},
             {iso::USD, {N::Constant, 1.0}},
             {minor_unit::USDcent, {N::Constant, 0.01}},
         }) {
        EXPECT_EQ(Currency::how_to_normalize(c.c), c.how) << Currency::to_string(c.c);
    }
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(Currency::normalize(iso::EUR, 1.3), 1.3);
    // Inverted and then multiplied by 1: 1 / 80 is 0.0125.
    EXPECT_EQ(Currency::normalize(iso::JPY, 80.0), 0.0125);
    EXPECT_EQ(Currency::normalize(minor_unit::GBp, 1.6), 0.016);
    // A constant currency never uses the price, so even NaN gives 1.
    EXPECT_EQ(Currency::normalize(iso::USD, nan), 1.0);
    EXPECT_EQ(Currency::normalize(minor_unit::USDcent, 0.0), 0.01);
    // Inverting a zero price is not trapped; it gives infinity by floating-point division.
    EXPECT_EQ(Currency::normalize(iso::JPY, 0.0), std::numeric_limits<double>::infinity());
    // NaN is unequal to itself, so an equality check could not pass here.
    EXPECT_TRUE(std::isnan(Currency::normalize(iso::EUR, nan)));
}

}  // namespace
