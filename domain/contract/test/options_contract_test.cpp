/*
 * Checks which option contracts validate accepts, which single rule it reports otherwise, and the
 * delta, accessor and dummy helpers of a contract. The validation table feeds contract::create,
 * and contract_refusal then runs validate and unwraps the error to the message of the broken rule.
 * Since one message comes back even when several terms are bad, the table also pins the order in
 * which the rules are tried. Contracts use a test symbol type, so tickers are given as plain
 * strings.
 */
#include "domain/contract/options_contract.hpp"

#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/plinth/lib/core/test/test_util.hpp"
#include "base/sexp/core/printer.hpp"
#include "domain/contract/test/options_test_symbol.hpp"

namespace {

namespace Options = tolvar::Options;
namespace Underlying = tolvar::Options::Underlying;
using contract_sym = options_test::symbol;
using contract = Options::Contract<contract_sym>;
using contract_index = Underlying::Index::t;

// The inner message of a refusal ("" when accepted), after checking the wrapping.
std::string contract_refusal(const contract::t& c) {
    // An accepted contract gives the empty string, so the tables can write "" for success. A
    // refusal must render as a two-element list, the tag and then a pair of the rule's message and
    // the contract itself.
    const auto r = contract::validate(c);
    if (r.is_ok()) {
        return "";
    }
    const parenlib::Sexp::t s = plinth::Error::sexp_of_t(r.error_value());
    // EXPECT_TRUE records a failure but carries on, so the condition below tests is_list again
    // before it touches items. ASSERT_TRUE can't be used here, because it returns void and this
    // function returns a string.
    EXPECT_TRUE(s.is_list());
    if (!s.is_list() || s.items().size() != 2 || s.items()[1].is_atom() ||
        s.items()[1].items().size() != 2) {
        // A string that matches no expected message makes the caller's comparison fail and shows
        // the odd shape in its output.
        return "unexpected rendering " + plinth::test::mach(s);
    }
    EXPECT_EQ(s.items()[0], parenlib::Sexp::atom("Invalid options contract"));
    EXPECT_EQ(s.items()[1].items()[1], contract::sexp_of_t(c));
    const parenlib::Sexp::t& inner = s.items()[1].items()[0];
    // An inner message is normally an atom. A list is printed in machine form, so that it still
    // shows up in the mismatch.
    return inner.is_atom() ? inner.text() : plinth::test::mach(inner);
}

TEST(OptionsContract, ValidationRules) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double expiry = 1.3e9;
    const auto domestic = Underlying::domestic_equity<contract_sym>("IBM");
    const auto foreign = Underlying::foreign_equity<contract_sym>("BP");
    const auto vix = Underlying::index<contract_sym>(contract_index::VIX, "VX");
    const auto kospi = Underlying::index<contract_sym>(contract_index::KOSPI, "KS");
    const auto taiex = Underlying::index<contract_sym>(contract_index::TAIEX, "TX");
    const auto nifty = Underlying::index<contract_sym>(contract_index::NIFTY, "NF");
    const auto unspecified = Underlying::unspecified<contract_sym>("X");
    // Three noons around the KOSPI multiplier change: 100000 is accepted on June 29 and refused on
    // July 2, while 500000 is already accepted on June 30.
    const double before_change = plinth::Time::of_string("2012-06-29 12:00:00 nyc");
    const double after_change = plinth::Time::of_string("2012-07-02 12:00:00 nyc");
    const double at_change = plinth::Time::of_string("2012-06-30 12:00:00 nyc");

    // Domestic and foreign equities enforce the same relation between multiplier and shares but
    // word it differently, so the message shows which branch ran. The spelling in these strings
    // has to match the validator's output exactly.
    const std::string domestic_rule =
        "If the multiplier is not 100, it must match the shares per contract";
    const std::string same_rule = "When multipler <> 100, it must be equal to shares_per_contract";
    const std::string cash_rule = "Cash component has to be between 0 and 20,000 inclusive.";
    const std::string strike_rule = "strike must be positive";
    // One row per contract. The fields after the underlying follow the argument order of
    // contract::create, except that the option type and exercise type are fixed in the loop. An
    // empty refusal means the contract must pass.
    struct validation_case {
        std::string what;
        Underlying::t<contract_sym> underlying;
        double expiration, strike, multiplier, shares, cash;
        std::string refusal;
    };
    // Rule order shows in the rows. A domestic 150 against 100 shares breaks the matching rule
    // alone, while 400 against 400 satisfies it and fails the 50 to 300 range. A strike of 5e-8 is
    // refused as not positive although it is above zero, and 0.01 passes. An unspecified
    // underlying is refused whatever its terms: the row with strike -1 and cash -5 gives the same
    // message as the row with valid terms. NaN shows that domestic equities try the matching rule
    // before the range, and foreign ones the range first.
    const std::vector<validation_case> cases = {
        {"domestic: shares need not match 100", domestic, expiry, 10.0, 100.0, 150.0, 0.0, ""},
        {"domestic: multiplier rule first", domestic, expiry, 10.0, 150.0, 100.0, 0.0,
         domestic_rule},
        {"domestic: multiplier range", domestic, expiry, 10.0, 400.0, 400.0, 0.0,
         "Option multiplier has to be between 50.00 and 300.00 inclusive."},
        {"domestic: lowest multiplier", domestic, expiry, 10.0, 50.0, 50.0, 0.0, ""},
        {"domestic: highest multiplier", domestic, expiry, 10.0, 300.0, 300.0, 0.0, ""},
        {"domestic: shares range", domestic, expiry, 10.0, 100.0, 1001.0, 0.0,
         "Option shares_per_contract has to be between 1.00 and 1000.00 inclusive."},
        {"domestic: cash 0 and 20000", domestic, expiry, 10.0, 100.0, 100.0, 20000.0, ""},
        {"domestic: cash below 0", domestic, expiry, 10.0, 100.0, 100.0, -0.01, cash_rule},
        {"domestic: cash above 20000", domestic, expiry, 10.0, 100.0, 100.0, 20000.01, cash_rule},
        {"domestic: strike within tolerance of 0", domestic, expiry, 0.00000005, 100.0, 100.0, 0.0,
         strike_rule},
        {"domestic: small strike", domestic, expiry, 0.01, 100.0, 100.0, 0.0, ""},
        {"domestic: negative strike", domestic, expiry, -1.0, 100.0, 100.0, 0.0, strike_rule},
        {"foreign: both ranges pass, multiplier rule", foreign, expiry, 10.0, 400.0, 100.0, 0.0,
         same_rule},
        {"foreign: equal terms", foreign, expiry, 10.0, 400.0, 400.0, 0.0, ""},
        {"foreign: multiplier range", foreign, expiry, 10.0, 5.0, 5.0, 0.0,
         "Option multiplier has to be between 10.00 and 1000.00 inclusive."},
        {"VIX: same multiplier and spc", vix, expiry, 10.0, 100.0, 50.0, 0.0,
         "index options must have the same multiplier and spc"},
        {"VIX: accepted", vix, expiry, 10.0, 100.0, 100.0, 0.0, ""},
        {"VIX: index range", vix, expiry, 10.0, 600000.0, 600000.0, 0.0,
         "Option multiplier has to be between 50.00 and 500000.00 inclusive."},
        {"KOSPI before the change", kospi, before_change, 10.0, 100000.0, 100000.0, 0.0, ""},
        {"KOSPI after the change", kospi, after_change, 10.0, 100000.0, 100000.0, 0.0,
         "KOSPI index options must have multiplier of 500000.000000"},
        {"KOSPI at the change", kospi, at_change, 10.0, 500000.0, 500000.0, 0.0, ""},
        {"TAIEX", taiex, expiry, 10.0, 100.0, 100.0, 0.0,
         "TAIEX index options must have multiplier of 50.000000"},
        {"NIFTY", nifty, expiry, 10.0, 50.0, 50.0, 0.0, ""},
        {"unspecified, valid terms", unspecified, expiry, 10.0, 100.0, 100.0, 0.0,
         "Unspecified underlying cannot be validated"},
        {"unspecified, any terms", unspecified, expiry, -1.0, 0.0, 0.0, -5.0,
         "Unspecified underlying cannot be validated"},
        // NaN terms fail the first rule that reads them.
        {"NaN domestic multiplier", domestic, expiry, 10.0, nan, 100.0, 0.0, domestic_rule},
        {"NaN foreign multiplier", foreign, expiry, 10.0, nan, nan, 0.0,
         "Option multiplier has to be between 10.00 and 1000.00 inclusive."},
        {"NaN shares", domestic, expiry, 10.0, 100.0, nan, 0.0,
         "Option shares_per_contract has to be between 1.00 and 1000.00 inclusive."},
        {"NaN cash", domestic, expiry, 10.0, 100.0, 100.0, nan, cash_rule},
        {"NaN strike", domestic, expiry, nan, 100.0, 100.0, 0.0, strike_rule},
        // Expirations that have no date keep the tag and the rule: the contract is written
        // with the expiration's number.
        {"NaN expiration", domestic, nan, -1.0, 100.0, 100.0, 0.0, strike_rule},
        {"infinite expiration", domestic, std::numeric_limits<double>::infinity(), -1.0, 100.0,
         100.0, 0.0, strike_rule},
        {"expiration at minus infinity", domestic, -std::numeric_limits<double>::infinity(), -1.0,
         100.0, 100.0, 0.0, strike_rule},
        {"expiration in the year 10000", domestic,
         plinth::Time::utc_mktime(10000, 6, 1, 12, 0, 0, 0, 0), -1.0, 100.0, 100.0, 0.0,
         strike_rule},
    };
    // Every row is built as an American call; the label in the failure output tells which row
    // broke.
    for (const validation_case& c : cases) {
        const contract::t k =
            contract::create(c.underlying, c.expiration, Options::Type::t::Call, c.strike,
                             c.multiplier, c.shares, c.cash, Options::Exercise_type::t::American);
        EXPECT_EQ(contract_refusal(k), c.refusal) << c.what;
    }
}

// The human-readable error puts the tag, a colon and then the pair in parentheses. The rule's
// message is quoted because it contains spaces, and the contract follows it with no space between.
TEST(OptionsContract, RenderedUnderTheTag) {
    const contract::t c = contract::create_domestic("IBM", 0.0, Options::Type::t::Put, -1.0);
    const auto r = contract::validate(c);
    ASSERT_FALSE(r.is_ok());
    EXPECT_EQ(plinth::Error::to_string_hum(r.error_value()),
              "Invalid options contract: (\"strike must be positive\"" +
                  plinth::test::mach(contract::sexp_of_t(c)) + ")");
}

TEST(OptionsContract, DeltasAccessAndDummy) {
    const contract::t put = contract::create_domestic("IBM", 0.0, Options::Type::t::Put, 10.0);
    const contract::t call = contract::create_domestic("IBM", 0.0, Options::Type::t::Call, 10.0);
    // The largest delta is shares per contract over multiplier, with both at 100 by default, so
    // 100 / 100 = 1.
    EXPECT_EQ(contract::max_delta(put), 1.0);
    // A put's delta is scaled by the maximum and raised by 1, giving the delta of the matching
    // call: -0.3 / 1 + 1 = 0.7. A call's delta of 0.6 stays as it is.
    EXPECT_EQ(contract::normalize_to_call_delta(-0.3, put), 0.7);
    EXPECT_EQ(contract::normalize_to_call_delta(0.6, call), 0.6);
    // With 150 shares the maximum is 150 / 100 = 1.5, and -0.75 / 1.5 + 1 = 0.5. Without the
    // division the result would be 0.75.
    const contract::t wide = contract::create_domestic("IBM", 0.0, Options::Type::t::Put, 10.0,
                                                       {.shares_per_contract = 150.0});
    EXPECT_EQ(contract::max_delta(wide), 1.5);
    EXPECT_EQ(contract::normalize_to_call_delta(-0.75, wide), 0.5);
    // A multiplier of zero is not rejected when the contract is created. The division 100 / 0 then
    // yields infinity under IEEE arithmetic and raises no error.
    const contract::t zero =
        contract::create_domestic("IBM", 0.0, Options::Type::t::Call, 10.0, {.multiplier = 0.0});
    EXPECT_EQ(contract::max_delta(zero), std::numeric_limits<double>::infinity());

    // Position 0 is the alternative that create_domestic fills in.
    EXPECT_EQ(contract::underlying(put).index(), 0u);
    const auto rps = contract::risk_pricing_symbol_for_underlying(put);
    ASSERT_TRUE(rps.is_ok());
    EXPECT_EQ(rps.ok_value(), "IBM");
    // An unspecified underlying has no risk pricing symbol to give, so the accessor returns an
    // error result even though a name was supplied.
    const contract::t unspecified =
        contract::create(Underlying::unspecified<contract_sym>("X"), 0.0, Options::Type::t::Put,
                         10.0, 100.0, 100.0, 0.0, Options::Exercise_type::t::American);
    EXPECT_FALSE(contract::risk_pricing_symbol_for_underlying(unspecified).is_ok());

    // The dummy has to pass validation itself, so it can stand wherever a valid contract is
    // required. It equals a domestic put with strike 40 and default terms.
    const contract::t d = contract::dummy("SPY");
    EXPECT_TRUE(contract::validate(d).is_ok());
    const contract::t expected = contract::create_domestic(
        "SPY", plinth::Time::of_string("2010-12-31 12:00:00 nyc"), Options::Type::t::Put, 40.0);
    EXPECT_EQ(contract::compare(d, expected), 0);
    // Noon in New York is 17:00 UTC in December, when the offset is five hours.
    EXPECT_EQ(d.expiration, plinth::Time::of_string("2010-12-31 17:00:00Z"));
    EXPECT_EQ(d.cash_per_contract.value, 0.0);
    EXPECT_EQ(d.exercise_type, Options::Exercise_type::t::American);
}

}  // namespace
