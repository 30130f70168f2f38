/*
 * Checks the contract record and the unit types it is built on: S-expression and binary forms,
 * field-by-field ordering, symbol mapping and payoff arithmetic. The unit types carry no data, so
 * their tests concern just the shape of what is written and read. Contracts mostly come from
 * make_contract_domestic, which leaves multiplier and shares at 100, and this makes the expected
 * payoffs easy to work out by hand. A counting symbol type reveals when the record comparison
 * looks at the underlying at all.
 */
#include "domain/contract/options_make_contract.hpp"

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/plinth/lib/core/test/bin_test_util.hpp"
#include "base/plinth/lib/core/test/test_util.hpp"
#include "base/sexp/core/reader.hpp"
#include "domain/contract/options_contract.hpp"
#include "domain/contract/options_units.hpp"
#include "domain/contract/test/options_test_symbol.hpp"

namespace {

namespace Options = tolvar::Options;
namespace Units = tolvar::Options::Units;
using make_contract_sym = options_test::symbol;
using make_contract = Options::Contract<make_contract_sym>;
using opt_type = Options::Type::t;
using exercise = Options::Exercise_type::t;

// Symbols whose comparison counts its calls.
struct counting_symbol : options_test::symbol {
    // One counter is shared by all comparisons of this type, so a test must reset it before the
    // calls it wants to count.
    static inline int calls = 0;
    // Hides the inherited compare. The contract template calls the function through its symbol
    // type parameter, so no virtual dispatch is needed, and the result is still that of the base
    // symbol.
    static int compare(const t& a, const t& b) {
        ++calls;
        return options_test::symbol::compare(a, b);
    }
};

// Builds an IBM contract with a fixed expiration, varying just the strike, cash and option type.
// Two contracts from here with equal arguments therefore compare equal.
make_contract::t make_contract_domestic(double strike, double cash = 0.0,
                                        opt_type type = opt_type::Call) {
    return make_contract::create_domestic("IBM", 1.0e9, type, strike, {.cash_per_contract = cash});
}

TEST(OptionsUnits, BaseUnitsAreEmptyValues) {
    using C = Units::Conv<Units::cash>;
    // An empty type has a single value, so any two instances compare equal.
    EXPECT_EQ(C::compare(Units::cash{}, Units::cash{}), 0);
    EXPECT_EQ(plinth::test::mach(C::sexp_of(Units::cash{})), "()");
    EXPECT_EQ(plinth::test::of_sexp_message([] { C::of_sexp(parenlib::Sexp::of_string("a")); }),
              "unit_of_sexp: empty list needed");
    // Even a unit without data takes one zero byte in binary form.
    EXPECT_EQ(bin_test::dump<Units::Bin_io<Units::contract>>(Units::contract{}),
              bin_test::Bytes{0});
    // Checked at compile time: the two names must stay aliases of one type, or the file does not
    // build.
    static_assert(std::is_same_v<Units::multiplied_contract, Units::und_share_for_consideration>);
}

// The multiplier is a quotient of two empty units, written as the variant Div around a pair of
// empty lists.
TEST(OptionsUnits, MultiplierForms) {
    using B = Units::Bin_io<Units::multiplier>;
    using C = Units::Conv<Units::multiplier>;
    EXPECT_EQ(plinth::test::mach(C::sexp_of(Units::multiplier{})), "(Div(()()))");
    // Nothing is compared, as the value holds no data. The check is that the reader does not
    // throw; the binary load below works the same way.
    C::of_sexp(parenlib::Sexp::of_string("(Div (() ()))"));
    EXPECT_EQ(bin_test::dump<B>(Units::multiplier{}),
              (bin_test::Bytes{0x63, 0xEA, 0x67, 0x00, 0x00, 0x00}));
    bin_test::load<B>({0x63, 0xEA, 0x67, 0x00, 0x00, 0x00});
    // Changing the first byte alone makes the tag unknown. The error position is 0, the start of
    // the tag.
    EXPECT_EQ(bin_test::read_failure<B>({0x65, 0xEA, 0x67, 0x00, 0x00, 0x00}),
              "Variant / options.Make_contract.multiplier at 0");
    EXPECT_EQ(C::compare(Units::multiplier{}, Units::multiplier{}), 0);

    struct unit_error_case {
        std::string text;
        std::string message;
    };
    const std::string loc = "options.Make_contract.multiplier_of_sexp";
    // The rows follow the reader inwards: first the tag, then its number of arguments, then the
    // size of the pair, and last the two units. In the last row the outer layers are sound, so the
    // message comes from the unit reader and lacks the multiplier's prefix.
    const std::vector<unit_error_case> cases = {
        {"(Mul (() ()))", loc + ": no matching variant found"},
        {"Mul", loc + ": no matching variant found"},
        {"(Div (()))", loc + ": tuple of size 2 expected"},
        {"(Div a)", loc + ": tuple of size 2 expected"},
        {"(Div)", loc + ": polymorphic variant tag \"Div\" has incorrect number of arguments"},
        {"(Div (() ()) ())",
         loc + ": polymorphic variant tag \"Div\" has incorrect number of arguments"},
        {"Div", loc + ": polymorphic variant tag takes an argument"},
        {"((Div) (() ()))", loc + ": a nested list is an invalid polymorphic variant"},
        {"()", loc + ": the empty list is an invalid polymorphic variant"},
        {"(Div (a ()))", "unit_of_sexp: empty list needed"},
    };
    for (const unit_error_case& c : cases) {
        EXPECT_EQ(
            plinth::test::of_sexp_message([&] { C::of_sexp(parenlib::Sexp::of_string(c.text)); }),
            c.message)
            << c.text;
    }
    // Another unit type reports under its own reader's name, so the prefix is not shared between
    // units.
    EXPECT_EQ(plinth::test::of_sexp_message([] {
                  Units::Conv<Units::cash_per_contract>::of_sexp(parenlib::Sexp::of_string("X"));
              }),
              "options.Make_contract.cpc_of_sexp: no matching variant found");
}

// Writes a contract, checks the order of its fields and reads it back. The error rows then cover a
// missing, a repeated and an unknown field, and an atom in place of the record.
TEST(OptionsContractRecord, SexpForm) {
    const make_contract::t c = make_contract_domestic(40.0, 0.5);
    const parenlib::Sexp::t s = make_contract::sexp_of_t(c);
    const std::string text = plinth::test::mach(s);
    // Only the tail of the record is matched, which leaves the underlying and the expiration to
    // the round trip that follows.
    EXPECT_NE(text.find("(strike 40)(multiplier 100)(shares_per_contract 100)"
                        "(cash_per_contract 0.5)(exercise_type American)"),
              std::string::npos)
        << text;
    EXPECT_EQ(make_contract::compare(make_contract::t_of_sexp(s), c), 0);

    // A valid beginning without its closing parenthesis. Each row appends the remaining fields and
    // closes the list, so a row differs from a good record by a single mistake.
    const std::string head =
        "((underlying (Domestic_equity IBM)) (expiration (2010-12-31 17:00:00.000000)) "
        "(opt_type Put) (strike 1) (multiplier 100) ";
    struct record_error_case {
        std::string text;
        std::string message;
    };
    const std::vector<record_error_case> cases = {
        {head + "(shares_per_contract 100) (exercise_type American))",
         "options.Make_contract.T.t_of_sexp: the following record elements were undefined: "
         "cash_per_contract"},
        {head + "(strike 2) (shares_per_contract 100) (cash_per_contract 0) "
                "(exercise_type American))",
         "options.Make_contract.T.t_of_sexp: duplicate fields: strike"},
        {head + "(shares_per_contract 100) (cash_per_contract 0) (exercise_type American) "
                "(delta 1))",
         "options.Make_contract.T.t_of_sexp: extra fields: delta"},
        {"IBM", "options.Make_contract.T.t_of_sexp: list instead of atom for record expected"},
    };
    for (const record_error_case& c : cases) {
        EXPECT_EQ(plinth::test::of_sexp_message(
                      [&] { make_contract::t_of_sexp(parenlib::Sexp::of_string(c.text)); }),
                  c.message)
            << c.text;
    }
}

// Pins the binary layout, because stored or transmitted contracts depend on each field keeping its
// offset.
TEST(OptionsContractRecord, Bytes) {
    const make_contract::t c =
        make_contract::create(Options::Underlying::domestic_equity<make_contract_sym>("ABC"), 2.0,
                              opt_type::Call, 1.0, 100.0, 100.0, 0.5, exercise::European);
    const bin_test::Bytes bytes = bin_test::dump<make_contract::Bin_io>(c);
    // One byte tags the underlying, four hold the symbol (length 3 and its letters), and 42 hold
    // the rest: five doubles of 8 bytes make 40, plus one byte each for option type and exercise
    // type.
    EXPECT_EQ(bytes.size(), 1u + 4u + 42u);
    EXPECT_EQ(make_contract::Bin_io::bin_size_t(c), 1 + 4 + 42);
    EXPECT_EQ((bin_test::Bytes(bytes.begin(), bytes.begin() + 5)),
              (bin_test::Bytes{0, 3, 'A', 'B', 'C'}));
    // The underlying fills offsets 0 to 4 and the expiration 5 to 12, so the option type sits at
    // 13.
    EXPECT_EQ(bytes[13], 1);     // Call
    EXPECT_EQ(bytes.back(), 1);  // European
    EXPECT_EQ(make_contract::compare(bin_test::load<make_contract::Bin_io>(bytes), c), 0);
}

TEST(OptionsContractRecord, CompareAndMap) {
    using counting = Options::Contract<counting_symbol>;
    const counting::t a = counting::create_domestic("IBM", 1.0, opt_type::Put, 10.0);
    // Cleared after the contract is built, so that comparisons made during construction could not
    // be counted.
    counting_symbol::calls = 0;
    EXPECT_EQ(counting::compare(a, a), 0);
    // Comparing an object with itself returns 0 without looking at the symbol, so identity is
    // tested first.
    EXPECT_EQ(counting_symbol::calls, 0);
    const counting::t copy = a;
    EXPECT_EQ(counting::compare(a, copy), 0);
    // A copy is equal but is a different object, so the fields are compared and the symbol exactly
    // once.
    EXPECT_EQ(counting_symbol::calls, 1);

    const make_contract::t put = make_contract_domestic(10.0, 0.0, opt_type::Put);
    const make_contract::t call = make_contract_domestic(10.0, 0.0, opt_type::Call);
    EXPECT_LT(make_contract::compare(put, call), 0);
    make_contract::t italian = put;
    // The exercise type alone differs here, which proves that it takes part in the ordering.
    italian.exercise_type = exercise::Italian;
    EXPECT_LT(make_contract::compare(put, italian), 0);
    EXPECT_GT(make_contract::compare(make_contract_domestic(10.0, 0.5),
                                     make_contract_domestic(10.0, 0.25)),
              0);
    // The underlying is decisive: A sorts before B although its expiration, option type and strike
    // are all larger.
    EXPECT_LT(make_contract::compare(make_contract::create_domestic("A", 9.0, opt_type::Call, 99.0),
                                     make_contract::create_domestic("B", 1.0, opt_type::Put, 1.0)),
              0);

    const make_contract::t on_index = make_contract::create(
        Options::Underlying::index<make_contract_sym>(Options::Underlying::Index::t::TAIEX, "TX"),
        1.0, opt_type::Put, 10.0, 50.0, 50.0, 0.0, exercise::European);
    // The mapping replaces the symbol by its length, so "TX" becomes 2, and the result has another
    // symbol type. The index and the other terms must come through unchanged.
    const auto mapped = make_contract::map<options_test::number_symbol>(
        on_index, [](const std::string& s) { return static_cast<int64_t>(s.size()); });
    EXPECT_EQ(plinth::test::mach(
                  Options::Underlying::sexp_of_t<options_test::number_symbol>(mapped.underlying)),
              "(Index((index TAIEX)(risk_pricing_symbol 2)))");
    EXPECT_EQ(mapped.multiplier.value, 50.0);
    EXPECT_EQ(mapped.exercise_type, exercise::European);
}

// With strike 40 and underlying price 45 the call costs 40 x 100 = 4000 to exercise and delivers
// 45 x 100 = 4500, a gain of 500 or 5 per unit. The put gives the same figures with the sign
// reversed: the values are not floored at zero.
TEST(OptionsPayoffs, ExamplesAsExactDoubles) {
    const make_contract::t call = make_contract_domestic(40.0);
    const make_contract::t put = make_contract_domestic(40.0, 0.0, opt_type::Put);
    EXPECT_EQ(make_contract::consideration(call), 4000.0);
    EXPECT_EQ(make_contract::deliverable_value(call, 45.0), 4500.0);
    EXPECT_EQ(make_contract::exercise_value(call, 45.0), 500.0);
    EXPECT_EQ(make_contract::option_payout(call, 45.0), 5.0);
    EXPECT_EQ(make_contract::exercise_value(put, 45.0), -500.0);
    EXPECT_EQ(make_contract::option_payout(put, 45.0), -5.0);
    EXPECT_EQ(make_contract::log_moneyness(call, 45.0), -0.11778303565638351);
    EXPECT_EQ(make_contract::log_moneyness(call, 45.0), std::log(40.0 / 45.0));

    // Cash of 500 is added to what is delivered, 4500 + 500 = 5000, so the gain becomes 1000 and
    // the payout 10. For the log it is taken off the strike side instead: log((4000 - 500) /
    // 4500).
    const make_contract::t with_cash = make_contract_domestic(40.0, 500.0);
    EXPECT_EQ(make_contract::deliverable_value(with_cash, 45.0), 5000.0);
    EXPECT_EQ(make_contract::exercise_value(with_cash, 45.0), 1000.0);
    EXPECT_EQ(make_contract::option_payout(with_cash, 45.0), 10.0);
    EXPECT_EQ(make_contract::log_moneyness(with_cash, 45.0), -0.25131442828090605);

    // A ratio of 0 or of at most 1e-7 gives log(0.001).
    EXPECT_EQ(make_contract::log_moneyness(make_contract_domestic(40.0, 4000.0), 45.0),
              -6.907755278982137);
    // This cash leaves 5e-8 x 4500 on the strike side, so the ratio to 4500 is about 5e-8:
    // positive, but small enough to be treated like zero.
    EXPECT_EQ(
        make_contract::log_moneyness(make_contract_domestic(40.0, 4000.0 - 5e-8 * 4500.0), 45.0),
        -6.907755278982137);
    // A price of zero makes the ratio 4000 / 0, which is infinity, and so is its logarithm.
    EXPECT_EQ(make_contract::log_moneyness(call, 0.0), std::numeric_limits<double>::infinity());
    EXPECT_EQ(make_contract::option_premium(call, 2.5), 250.0);
    // Premium and payout are inverse in scale: a payout of 5 times 100 gives back the exercise
    // value of 500.
    EXPECT_EQ(make_contract::option_premium(call, make_contract::option_payout(call, 45.0)),
              make_contract::exercise_value(call, 45.0));
}

}  // namespace
