/*
 * Checks the parsing of sizes, fractions and prices from text, and the mapping of Reuters and
 * Activ exchange codes to exchanges. The numeric cases form one table: each row's operation runs
 * inside a wrapper that turns either the value or the raised exception into a string, so successes
 * and failures are compared alike. The exchange tests are tables as well, compared through the
 * byte form of the results. Limits that a double cannot show exactly are checked separately as
 * integers.
 */
#include "domain/feed/qf_utils.hpp"

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/plinth/lib/core/test/test_util.hpp"
#include "base/sexp/core/format.hpp"
#include "domain/tick/test/tick_bytes.hpp"

namespace {

namespace Q = tolvar::Qf_utils;

// What an operation gives for a text: its value printed with "%.17g" (any NaN as "nan"), or
// the raised exception.
template <typename F>
std::string qf_utils_outcome(F f) {
    // Stays empty if f throws. The "no exception" text returned by raised decides which of the two
    // strings is the outcome, so a thrown error cannot be mistaken for a value.
    std::string value;
    const std::string exn = plinth::test::raised([&] {
        const double x = f();
        // NaN is spelled out by hand because printf may print its sign. The 17 significant digits
        // are enough to tell any two distinct doubles apart.
        value = std::isnan(x) ? "nan" : parenlib::format("%.17g", x);
    });
    return exn == "no exception" ? value : exn;
}

struct qf_utils_case {
    // A std::function lets the four lambdas below, each of its own type, share one table.
    std::function<double(std::string_view)> op;
    std::string text;
    std::string expected;
};

// The cast to double makes sizes fit the shared table but rounds large ones: 4611686018427387903
// prints the same as 2^62. The exact clamped value is therefore checked in Constants.
const auto size = [](std::string_view s) { return static_cast<double>(Q::size_of_string_exn(s)); };
const auto frac = [](std::string_view s) { return Q::float_of_frac_exn(s); };
const auto term = [](std::string_view s) { return Q::float_of_term_exn(s); };
const auto price = [](std::string_view s) { return Q::price_of_string_exn(s); };

TEST(QfUtils, SizesFractionsAndPrices) {
    const std::string int_failure = "(Failure int_of_string)";
    // Sizes are read as 64-bit integers, then refused if negative and clamped if too large; a
    // decimal beyond 64 bits fails outright, while sixteen hex f digits wrap to -1 and are refused
    // as negative. A price with a blank is a whole part plus a fraction: "-1 3/8" is -(1 + 0.375)
    // = -1.375, but "1 -3/8" is 1 - 0.375 = 0.625. Without a blank it gives what a term gives, a
    // fraction or a plain float.
    const std::vector<qf_utils_case> cases = {
        {size, "100", "100"},
        {size, "0", "0"},
        {size, "0x10", "16"},
        {size, "1_000", "1000"},
        {size, "4611686018427387903", "4.6116860184273879e+18"},
        // Past 63 bits the 64-bit reading clamps, also for a base prefix that wraps to negative.
        {size, "4611686018427387904", "4.6116860184273879e+18"},
        {size, "9223372036854775807", "4.6116860184273879e+18"},
        {size, "0x4000000000000000", "4.6116860184273879e+18"},
        {size, "0xffffffffffffffff", "(Invalid_argument\"size_of_string: negative size: -1\")"},
        {size, "9223372036854775808", int_failure},
        {size, "-5", "(Invalid_argument\"size_of_string: negative size: -5\")"},
        {size, "-9223372036854775808",
         "(Invalid_argument\"size_of_string: negative size: -9223372036854775808\")"},
        {size, "", int_failure},
        {size, "abc", int_failure},
        {size, "+5", int_failure},
        {size, " 5", int_failure},
        {frac, "3/8", "0.375"},
        {frac, "-3/8", "-0.375"},
        {frac, "3/-8", "-0.375"},
        {frac, "1/0", "inf"},
        {frac, "-1/0", "-inf"},
        {frac, "0/0", "nan"},
        {frac, "1/2/3", int_failure},
        {frac, "/8", int_failure},
        {frac, "3/", int_failure},
        {frac, "1.5/2", int_failure},
        {frac, "12", "(Invalid_argument\"float_of_frac: 12\")"},
        {term, "12.5", "12.5"},
        {term, "3/8", "0.375"},
        {term, "1e3", "1000"},
        {term, "x", "(Invalid_argument\"Float.of_string x\")"},
        {price, "1 3/8", "1.375"},
        {price, "3/8", "0.375"},
        {price, "12.5", "12.5"},
        {price, "100", "100"},
        // The fraction takes the whole part's sign, a zero whole part included.
        {price, "-1 3/8", "-1.375"},
        {price, "-0 3/8", "-0.375"},
        {price, "0 3/8", "0.375"},
        {price, "1 -3/8", "0.625"},
        // A fraction's own sign does not undo the whole part's ("-1 -3/8" gave -0.625).
        {price, "-1 -3/8", "-1.375"},
        {price, "-1 3/-8", "-1.375"},
        {price, "-1 -3/-8", "-1.375"},
        {price, "-0 -3/8", "-0.375"},
        {price, "-1 -1/0", "-inf"},
        {price, "1 1/0", "inf"},
        {price, "1 0.5", "(Invalid_argument\"float_of_frac: 0.5\")"},
        // The fraction is read before the whole part.
        {price, "1.5 0.5", "(Invalid_argument\"float_of_frac: 0.5\")"},
        {price, "1.5 3/8", int_failure},
        {price, "1  3/8", int_failure},
        {price, " 3/8", int_failure},
        {price, "12.5x", "(Invalid_argument\"Float.of_string 12.5x\")"},
        {price, "", "(Invalid_argument\"Float.of_string \")"},
    };
    for (const auto& c : cases) {
        // The text is streamed so that a failure names its row, since the rows have no labels.
        EXPECT_EQ(qf_utils_outcome([&] { return c.op(c.text); }), c.expected) << c.text;
    }
}

TEST(QfUtils, Constants) {
    // Half of 2^63 - 1, rounded down, is 2^62 - 1 = 4611686018427387903.
    EXPECT_EQ(Q::max_size, std::numeric_limits<int64_t>::max() / 2);
    EXPECT_EQ(Q::max_size_int64, Q::max_size);
    EXPECT_EQ(Q::max_size_int32, std::numeric_limits<int32_t>::max());
    // Compared as an integer, so an error of one in the clamp shows here, unlike in the table
    // above.
    EXPECT_EQ(Q::size_of_string_exn("9223372036854775807"), Q::max_size);
}

}  // namespace

namespace {

using tolvar::Tick_trade_exchange::named;
using tolvar::Tick_trade_exchange::Unknown_exchange;

TEST(QfUtils, ReutersExchangeCodes) {
    struct row {
        std::string text;
        tolvar::Tick_trade_exchange::t exchange;
    };
    // The code is read as an integer first, so "007" and "0x7" both mean 7. An unlisted number is
    // reported in plain decimal, "009" becoming "9", while text that is not a number, has a
    // leading blank or overflows 64 bits is kept unchanged. Two codes, 7 and 43, give the same
    // exchange, so the mapping cannot be inverted.
    const row rows[] = {
        {"1", named::Amex},
        {"2", named::Nyse},
        {"3", named::Nasdaq_bx},
        {"4", named::Nsx},
        {"5", named::Arca},
        {"6", named::Nasdaq_psx},
        {"7", named::Nasdaq},
        {"8", named::Cmx},
        {"18", named::Cbsx},
        {"37", named::Ise},
        {"43", named::Nasdaq},
        {"53", named::Adf},
        {"217", named::Bats},
        {"007", named::Nasdaq},
        {"0x7", named::Nasdaq},
        {"9", Unknown_exchange{"9"}},
        {"009", Unknown_exchange{"9"}},
        {"17", Unknown_exchange{"17"}},
        {"0", Unknown_exchange{"0"}},
        {"-1", Unknown_exchange{"-1"}},
        {"N", Unknown_exchange{"N"}},
        {"", Unknown_exchange{""}},
        {" 7", Unknown_exchange{" 7"}},
        {"99999999999999999999", Unknown_exchange{"99999999999999999999"}},
    };
    for (const row& r : rows) {
        EXPECT_EQ(tick_test::bytes(Q::trade_exchange_of_reuters_code(r.text)),
                  tick_test::bytes(r.exchange))
            << r.text;
    }
    // The integer entry point skips the text reading but follows the same rule: an unlisted
    // number, negative ones included, becomes its decimal text.
    EXPECT_EQ(tick_test::bytes(Q::trade_exchange_of_reuters_int(217)),
              tick_test::bytes(named::Bats));
    EXPECT_EQ(tick_test::bytes(Q::trade_exchange_of_reuters_int(-7)),
              tick_test::bytes(Unknown_exchange{"-7"}));
}

TEST(QfUtils, ActivExchangeCodes) {
    struct row {
        std::string text;
        tolvar::Tick_trade_exchange::t exchange;
    };
    // Here the code is matched as exact text: lower case "q", a trailing blank or a full exchange
    // name is not recognised, and the unknown exchange keeps the text as given.
    const row rows[] = {
        {"A", named::Amex},
        {"B", named::Nasdaq_bx},
        {"BT", named::Bats},
        {"BY", named::Bats_y},
        {"C", named::Nsx},
        {"DA", named::Edga},
        {"DX", named::Edgx},
        {"MW", named::Cmx},
        {"N", named::Nyse},
        {"PA", named::Arca},
        {"Q", named::Nasdaq},
        {"QD", named::Adf},
        {"W", named::Cbsx},
        {"X", named::Nasdaq_psx},
        {"Y", named::Ise},
        {"q", Unknown_exchange{"q"}},
        {"", Unknown_exchange{""}},
        {"N ", Unknown_exchange{"N "}},
        {"Nasdaq", Unknown_exchange{"Nasdaq"}},
    };
    for (const row& r : rows) {
        EXPECT_EQ(tick_test::bytes(Q::trade_exchange_of_activ_code(r.text)),
                  tick_test::bytes(r.exchange))
            << r.text;
    }
}

}  // namespace
