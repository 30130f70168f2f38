/*
 * Checks dollar amounts held as plain doubles: their text, S-expression and binary forms, the
 * tolerant comparison operators and the rough currency conversions. Text is tested in both
 * directions, with a value written by to_string also fed back through of_string. EXPECT_EQ on
 * doubles demands the same value to the last bit, so the expected conversions are spelled out as
 * arithmetic in a set grouping instead of as rounded decimals.
 */
#include "domain/contract/dollars.hpp"

#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/plinth/lib/core/test/bin_test_util.hpp"
#include "base/plinth/lib/core/test/test_util.hpp"
#include "base/sexp/core/reader.hpp"
#include "domain/contract/dollars_bin.hpp"

namespace {

namespace Dollars = tolvar::Dollars;
using dollars_iso = tolvar::ISO_currency::t;
using dollars_minor = tolvar::Symbol::Currency::Minor::t;

TEST(Dollars, TextForm) {
    struct dollars_text_case {
        double x;
        std::string text;
    };
    // Whole amounts keep a bare trailing dot. The sum 0.1 + 0.2 is stored as 0.30000000000000004
    // yet written as $0.3, so the text may carry fewer digits than the double.
    for (const dollars_text_case& c : std::vector<dollars_text_case>{
             {12.0, "$12."},
             {1.5, "$1.5"},
             {-3.0, "$-3."},
             {0.1 + 0.2, "$0.3"},
             {1e20, "$1e+20"},
             {std::numeric_limits<double>::infinity(), "$inf"},
         }) {
        EXPECT_EQ(Dollars::to_string(c.x), c.text);
        EXPECT_EQ(plinth::test::mach(Dollars::sexp_of_t(c.x)), c.text);
    }
    // The reader accepts more than the writer produces: the dot is optional and an exponent may
    // follow.
    for (const std::string text : {"$12", "$12.", "$1.2e1"}) {
        EXPECT_EQ(Dollars::of_string(text), 12.0) << text;
    }
    EXPECT_EQ(Dollars::of_string("$-0.5"), -0.5);
    EXPECT_EQ(Dollars::t_of_sexp(parenlib::Sexp::of_string("$2.5")), 2.5);
    EXPECT_EQ(Dollars::of_string(Dollars::to_string(1234.56789)), 1234.56789);
}

TEST(Dollars, ReaderFailures) {
    EXPECT_EQ(plinth::test::message_of<parenlib::Failure>([] { Dollars::of_string("12"); }),
              "expect $");
    // Empty text fails on the access to its first character, before any comparison with the dollar
    // sign, hence a bounds error and not "expect $".
    EXPECT_EQ(plinth::test::message_of<parenlib::Invalid_argument>([] { Dollars::of_string(""); }),
              "index out of bounds");
    // What follows the dollar sign goes to the float reader, whose message quotes just that rest:
    // nothing here, x1 in the next case.
    EXPECT_EQ(plinth::test::message_of<parenlib::Invalid_argument>([] { Dollars::of_string("$"); }),
              "Float.of_string ");
    EXPECT_EQ(
        plinth::test::message_of<parenlib::Invalid_argument>([] { Dollars::of_string("$x1"); }),
        "Float.of_string x1");
    EXPECT_EQ(plinth::test::of_sexp_message(
                  [] { Dollars::t_of_sexp(parenlib::Sexp::of_string("(1 2)")); }),
              "Sexpable.Of_stringable.t_of_sexp expected an atom, but got a list");
}

TEST(Dollars, FloatOperationsAndBytes) {
    EXPECT_EQ(Dollars::of_cents(150.0), 1.5);
    EXPECT_EQ(Dollars::of_dollars(2.25), 2.25);
    EXPECT_EQ(Dollars::abs(-2.0), 2.0);
    EXPECT_EQ(Dollars::round_down(2.7), 2.0);
    // The double is written lowest byte first: 1.0 is 0x3FF0000000000000, so F0 and 3F come last.
    EXPECT_EQ(bin_test::dump<Dollars::Bin_io>(1.0),
              (bin_test::Bytes{0, 0, 0, 0, 0, 0, 0xF0, 0x3F}));
}

TEST(Dollars, OperatorsAreTolerantAtOneTenMillionth) {
    using namespace Dollars::Infix;
    EXPECT_EQ(plus(1.5, 2.0), 3.5);
    EXPECT_EQ(minus(1.5, 2.0), -0.5);
    EXPECT_EQ(times(1.5, 2.0), 3.0);
    EXPECT_EQ(divide(3.0, 2.0), 1.5);
    EXPECT_EQ(ratio(3.0, 2.0), 1.5);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct dollars_compare_case {
        double a, b;
        bool gt, lt, eq, ge, le, ne;
    };
    // A gap of 5e-8 counts as equal and one of 2e-7 does not. With NaN the sole true result is ne.
    for (const dollars_compare_case& c : std::vector<dollars_compare_case>{
             {1.0, 1.00000005, false, false, true, true, true, false},
             {1.0000002, 1.0, true, false, false, true, false, true},
             {1.00000005, 1.0, false, false, true, true, true, false},
             {1.0, 1.0000002, false, true, false, false, true, true},
             {nan, 1.0, false, false, false, false, false, true},
         }) {
        EXPECT_EQ(gt(c.a, c.b), c.gt) << c.a << " " << c.b;
        EXPECT_EQ(lt(c.a, c.b), c.lt) << c.a << " " << c.b;
        EXPECT_EQ(eq(c.a, c.b), c.eq) << c.a << " " << c.b;
        EXPECT_EQ(ge(c.a, c.b), c.ge) << c.a << " " << c.b;
        EXPECT_EQ(le(c.a, c.b), c.le) << c.a << " " << c.b;
        EXPECT_EQ(ne(c.a, c.b), c.ne) << c.a << " " << c.b;
    }
}

TEST(Dollars, RoughConversionsAsExactDoubles) {
    EXPECT_EQ(Dollars::to_other_currency_rough(1.0, dollars_minor::USDcent), 100.0);
    EXPECT_EQ(Dollars::to_other_currency_rough(1.0, dollars_iso::EUR), 1.0 / 1.24);
    EXPECT_EQ(Dollars::to_other_currency_rough(1.0, dollars_iso::USD), 1.0);
    EXPECT_EQ(Dollars::of_other_currency_rough(100.0, dollars_minor::GBp), 1.5606 * 0.01 * 100.0);
    EXPECT_EQ(Dollars::of_other_currency_rough(3.0, dollars_iso::JPY), (1.0 / 78.21) * 3.0);
    EXPECT_EQ(Dollars::of_trade_rough(2.5, 100, 100.0, dollars_iso::USD), 25000.0);
    EXPECT_EQ(Dollars::of_trade_rough(2.5, 0, 100.0, dollars_iso::USD), 0.0);
    // Floating-point multiplication is not associative, so this grouping matters: the trade amount
    // first, then the rate already scaled by 0.001.
    EXPECT_EQ(Dollars::of_trade_rough(1.1, 3, 10.0, dollars_minor::KWDfils),
              ((3.0 * 1.1) * 10.0) * ((1.0 / 0.2821) * 0.001));
}

}  // namespace
