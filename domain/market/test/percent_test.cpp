/*
 * Checks percentages, which are plain doubles written with an `x`, `%` or `bp` suffix, and the
 * two-way type that holds either an absolute amount or a percentage. Values go through text,
 * S-expression and binary forms in both directions, and bad input is matched against exact error
 * texts. The second type builds on the first: its `Pct` case uses the percentage reader and
 * writer, so suffix errors show up there too. The last tests cover applying a value to an amount
 * and validating it.
 */
#include "domain/market/percent.hpp"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/plinth/lib/core/test/bin_test_util.hpp"
#include "base/plinth/lib/core/test/test_util.hpp"
#include "base/sexp/core/exception.hpp"
#include "base/sexp/core/reader.hpp"
#include "domain/market/abs_or_pct.hpp"
#include "domain/market/abs_or_pct_bin.hpp"
#include "domain/market/common.hpp"
#include "domain/market/percent_bin.hpp"

namespace {

namespace Percent = tolvar::Percent;
namespace Abs_or_pct = tolvar::Abs_or_pct;

TEST(Percent, ReferenceValuesBothWays) {
    struct reference_case {
        double value;
        std::string text;
        bin_test::Bytes bytes;
    };
    // The text and the bytes are fixed expectations, so a change to either stored form fails here
    // even if writing and reading still agree with each other.
    const std::vector<reference_case> cases = {
        {0.375, "37.5%", {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xd8, 0x3f}},
        {4.5, "4.5x", {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x12, 0x40}},
        {0.0002, "2bp", {0x2d, 0x43, 0x1c, 0xeb, 0xe2, 0x36, 0x2a, 0x3f}},
        {0.000075, "0.75bp", {0x61, 0x32, 0x55, 0x30, 0x2a, 0xa9, 0x13, 0x3f}},
    };
    for (const reference_case& c : cases) {
        EXPECT_EQ(plinth::test::mach(Percent::sexp_of_t(c.value)), c.text);
        EXPECT_EQ(Percent::t_of_sexp(parenlib::Sexp::atom(c.text)), c.value) << c.text;
        // Writing goes through the stable V1 form and reading through the current one, so the two
        // must stay compatible.
        EXPECT_EQ(bin_test::dump<Percent::Stable::V1::Bin_io>(c.value), c.bytes);
        EXPECT_EQ(bin_test::load<Percent::Bin_io>(c.bytes), c.value);
    }
}

TEST(Percent, Texts) {
    struct text_case {
        double value;
        std::string text;
    };
    // The magnitude picks the suffix: 1 and above gives `x`, 0.01 up to 1 gives `%`, and smaller
    // values give `bp`. So 0.99 is `99%`, 0.01 is `1%` and 0.0099 is `99bp`. Zero is the exception
    // and is written `0x`, without a sign even for -0.0. Six significant digits are kept, so
    // 1234567 loses its last one.
    const std::vector<text_case> cases = {
        {0.0, "0x"},
        {-0.0, "0x"},
        {1.0, "1x"},
        {0.99, "99%"},
        {0.01, "1%"},
        {0.0099, "99bp"},
        {-0.5, "-50%"},
        {1234567.0, "1.23457E+06x"},
        {0.07, "7%"},
        {-3.0, "-3x"},
        {std::numeric_limits<double>::infinity(), "INFx"},
    };
    for (const text_case& c : cases) {
        EXPECT_EQ(Percent::to_string(c.value), c.text) << c.value;
    }
    // The first three characters are skipped and only the suffix is checked; NaN is written with
    // `bp`.
    EXPECT_EQ(Percent::to_string(std::nan("")).substr(3), "bp");
}

TEST(Percent, Readers) {
    EXPECT_EQ(Percent::of_string("37.5%"), 0.375);
    EXPECT_EQ(Percent::of_string("2bp"), 0.0002);
    EXPECT_EQ(Percent::of_string("4.5x"), 4.5);
    struct error_case {
        std::string text;
        std::string raised;
    };
    // The suffix is checked first and is case-sensitive, so `1.5X` fails before its number is
    // read. What remains goes to the float reader, which is why a lone `x` complains about an
    // empty string. NaN and infinity parse as numbers and are refused after that.
    const std::vector<error_case> cases = {
        {"1.5X", "(Failure\"Percent.of_string: must end in x, %, or bp: 1.5X\")"},
        {"1.5 pct", "(Failure\"Percent.of_string: must end in x, %, or bp: 1.5 pct\")"},
        {"1.5", "(Failure\"Percent.of_string: must end in x, %, or bp: 1.5\")"},
        {"x", "(Invalid_argument\"Float.of_string \")"},
        {"bp", "(Invalid_argument\"Float.of_string \")"},
        {"abc%", "(Invalid_argument\"Float.of_string abc\")"},
        {"nan%", "(Parenlib.Conv.Of_sexp_error(Failure common.Decimal_nan_or_inf)nan)"},
        {"infx", "(Parenlib.Conv.Of_sexp_error(Failure common.Decimal_nan_or_inf)inf)"},
    };
    for (const error_case& c : cases) {
        EXPECT_EQ(plinth::test::raised([&] { Percent::of_string(c.text); }), c.raised) << c.text;
    }
    // The permissive readers exist beside the strict one and accept the same two values that were
    // refused above.
    EXPECT_TRUE(std::isnan(Percent::of_string_allow_nan_and_inf("nan%")));
    EXPECT_EQ(Percent::of_string_allow_nan_and_inf("infx"),
              std::numeric_limits<double>::infinity());
    EXPECT_EQ(plinth::test::of_sexp_message(
                  [] { Percent::t_of_sexp(parenlib::Sexp::of_string("(1%)")); }),
              "Sexpable.Of_stringable.t_of_sexp expected an atom, but got a list");
    EXPECT_EQ(Percent::t_of_sexp_allow_nan_and_inf(parenlib::Sexp::atom("infx")),
              std::numeric_limits<double>::infinity());
    // Given a list, the permissive reader works on its printed text and so reports a missing
    // suffix, whereas the strict one says that it expected an atom.
    EXPECT_EQ(plinth::test::raised(
                  [] { Percent::t_of_sexp_allow_nan_and_inf(parenlib::Sexp::of_string("(1%)")); }),
              "(Failure\"Percent.of_string: must end in x, %, or bp: (1%)\")");
}

TEST(Percent, BasisPoints) {
    // Converting to an integer truncates, and 3 basis points do not survive the trip: 0.0003 *
    // 10000 comes out just under 3 as a double and becomes 2. The value 5 happens to come back
    // intact.
    EXPECT_EQ(Percent::to_bp_int(Percent::of_bp_int(3)), 2);
    EXPECT_EQ(Percent::to_bp_int(Percent::of_bp_int(5)), 5);
    // Truncation is towards zero, so -1.5 becomes -1, not -2.
    EXPECT_EQ(Percent::to_bp_int(-0.00015), -1);
    EXPECT_EQ(plinth::test::raised([] { Percent::to_bp_int(std::nan("")); }),
              "(Invalid_argument\"Float.to_int on nan or inf\")");
    EXPECT_EQ(tolvar::Common::bp(25.0), 0.0025);
    for (double x : {0.0, 1.0, 25.0, -3.5, 1e9}) {
        // Exact equality is intended: both functions must give the identical double, not merely a
        // close one.
        EXPECT_EQ(tolvar::Common::bp(x), Percent::of_bp(x));
        EXPECT_EQ(Percent::to_bp(Percent::of_float(x)), 10000.0 * x);
    }
}

TEST(AbsOrPct, ReferenceValuesBothWays) {
    struct reference_case {
        Abs_or_pct::t value;
        std::string text;
        bin_test::Bytes bytes;
    };
    // The first byte is the case tag, 0 for `Abs` and 1 for `Pct`, followed by the eight bytes of
    // the number.
    const std::vector<reference_case> cases = {
        {Abs_or_pct::abs(1.25),
         "(Abs 1.25)",
         {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xf4, 0x3f}},
        {Abs_or_pct::pct(0.0001),
         "(Pct 1bp)",
         {0x01, 0x2d, 0x43, 0x1c, 0xeb, 0xe2, 0x36, 0x1a, 0x3f}},
    };
    for (const reference_case& c : cases) {
        EXPECT_EQ(parenlib::Sexp::to_string_hum(Abs_or_pct::sexp_of_t(c.value)), c.text);
        EXPECT_EQ(Abs_or_pct::t_of_sexp(parenlib::Sexp::of_string(c.text)), c.value);
        EXPECT_EQ(bin_test::dump<Abs_or_pct::Bin_io>(c.value), c.bytes);
        EXPECT_EQ(bin_test::load<Abs_or_pct::Stable::V1::Bin_io>(c.bytes), c.value);
    }
    EXPECT_EQ(parenlib::Sexp::to_string_hum(Abs_or_pct::sexp_of_t(Abs_or_pct::abs(5.0))),
              "(Abs 5)");
    // The reader also takes the case names with a small first letter, though the writer uses the
    // capital.
    EXPECT_EQ(Abs_or_pct::t_of_sexp(parenlib::Sexp::of_string("(abs 1.25)")),
              Abs_or_pct::abs(1.25));
    EXPECT_EQ(Abs_or_pct::t_of_sexp(parenlib::Sexp::of_string("(pct 1bp)")),
              Abs_or_pct::pct(0.0001));
    // Tag 2 matches no case. The reported position is 1, just past the tag byte, so the eight
    // bytes after it are not consumed.
    EXPECT_EQ(bin_test::read_failure<Abs_or_pct::Bin_io>({0x02, 0, 0, 0, 0, 0, 0, 0, 0}),
              "Sum_tag / abs_or_pct.Stable.V1.t at 1");
}

TEST(AbsOrPct, ReaderErrors) {
    struct error_case {
        std::string text;
        std::string raised;
    };
    // One row for each malformed shape: a bare name without its argument, an empty list, a list
    // where the name belongs, too many arguments, and an unknown name. `ABS` is unknown because
    // only the first letter may vary in case.
    const std::vector<error_case> cases = {
        {"Abs", "abs_or_pct.Stable.V1.t_of_sexp: sum tag must be a structured value"},
        {"()", "abs_or_pct.Stable.V1.t_of_sexp: the empty list is an invalid sum"},
        {"((Abs) 1)", "abs_or_pct.Stable.V1.t_of_sexp: a nested list is an invalid sum"},
        {"(Abs 1 2)",
         "abs_or_pct.Stable.V1.t_of_sexp: sum tag \"Abs\" has incorrect number of arguments"},
        {"(ABS 1)", "abs_or_pct.Stable.V1.t_of_sexp: unexpected sum tag"},
    };
    for (const error_case& c : cases) {
        EXPECT_EQ(plinth::test::of_sexp_message(
                      [&] { Abs_or_pct::t_of_sexp(parenlib::Sexp::of_string(c.text)); }),
                  c.raised)
            << c.text;
    }
    // An error in the argument comes from the number reader unchanged and is not wrapped in the
    // sum type's own message.
    EXPECT_EQ(
        plinth::test::raised([] { Abs_or_pct::t_of_sexp(parenlib::Sexp::of_string("(Abs nan)")); }),
        "(Parenlib.Conv.Of_sexp_error(Failure common.Decimal_nan_or_inf)nan)");
    EXPECT_EQ(plinth::test::raised(
                  [] { Abs_or_pct::t_of_sexp(parenlib::Sexp::of_string("(Pct 0.01)")); }),
              "(Failure\"Percent.of_string: must end in x, %, or bp: 0.01\")");
}

TEST(AbsOrPct, ApplyValidateAndVariants) {
    // An absolute amount ignores the value it is applied to, while a percentage multiplies it: 0.1
    // * 200 = 20.
    EXPECT_EQ(Abs_or_pct::apply(Abs_or_pct::abs(5.0), 100.0), 5.0);
    EXPECT_EQ(Abs_or_pct::apply(Abs_or_pct::pct(0.1), 200.0), 20.0);
    // Any finite percentage of zero is zero, however large or negative.
    for (double p : {0.0, 0.5, -3.0, 1e300}) {
        EXPECT_EQ(Abs_or_pct::apply(Abs_or_pct::pct(p), 0.0), 0.0);
    }
    const auto fails = [](double) { return tolvar::Validate::fail("m"); };
    const auto passes = [](double) { return tolvar::Validate::pass; };
    // `validate` takes the check for absolute amounts first and the one for percentages second,
    // and runs the one that fits the value. Here the unused check passes, so swapped arguments
    // would give no error at all. The case name is put in front of the message.
    EXPECT_EQ(tolvar::Validate::errors(Abs_or_pct::validate(Abs_or_pct::pct(0.1), passes, fails)),
              std::vector<std::string>{"pct: m"});
    EXPECT_EQ(tolvar::Validate::errors(Abs_or_pct::validate(Abs_or_pct::abs(1.0), fails, passes)),
              std::vector<std::string>{"abs: m"});
    // Checks are not protected: a raise passes through.
    EXPECT_THROW(Abs_or_pct::validate(
                     Abs_or_pct::abs(1.0),
                     [](double) -> tolvar::Validate::t { throw parenlib::Failure("x"); }, passes),
                 parenlib::Failure);
    // Both cases take one argument, and they are listed in the order of their binary tags.
    EXPECT_EQ(Abs_or_pct::Variants::arities(),
              (std::vector<std::pair<std::string, int64_t>>{{"Abs", 1}, {"Pct", 1}}));
}

}  // namespace
