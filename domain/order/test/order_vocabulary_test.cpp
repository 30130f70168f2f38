// The small vocabularies of orders: time in force, sell-type marking, percent-and-dollars
// pairs and not-out information.

#include <cmath>
#include <string>
#include <type_traits>
#include <vector>

#include <gtest/gtest.h>

#include "base/plinth/lib/core/test/bin_test_util.hpp"
#include "base/plinth/lib/core/test/test_util.hpp"
#include "base/sexp/core/reader.hpp"
#include "domain/order/not_out_info.hpp"
#include "domain/order/percent_and_dollars.hpp"
#include "domain/order/percent_and_dollars_bin.hpp"
#include "domain/order/selltype_marking.hpp"
#include "domain/order/selltype_marking_bin.hpp"
#include "domain/order/time_in_force.hpp"
#include "domain/order/time_in_force_bin.hpp"

namespace {

namespace Duration = tolvar::Time_in_force;
namespace Stm = tolvar::Selltype_marking;
namespace Pd = tolvar::Percent_and_dollars;
namespace Noi = tolvar::Not_out_info;
using parenlib::Sexp::of_string;

// Takes each value through its name, its old-style text, its s-expression and its byte, then
// through spellings that must fail.
TEST(TimeInForce, TextsAndBytes) {
    struct row {
        Duration::t value;
        std::string name;
        std::string oldstyle;
        uint8_t byte;
    };
    // Only Day and Opening have a one-letter old style; Closing and IOC use the full name in both
    // forms. So the letter C, which order-file lines accept for Closing, is refused by this
    // reader.
    const std::vector<row> rows = {
        {Duration::t::Day, "Day", "D", 0},
        {Duration::t::Opening, "Opening", "O", 1},
        {Duration::t::Closing, "Closing", "Closing", 2},
        {Duration::t::IOC, "IOC", "IOC", 3},
    };
    for (const row& r : rows) {
        EXPECT_EQ(Duration::to_string(r.value), r.name);
        EXPECT_EQ(Duration::to_oldstyle_string(r.value), r.oldstyle);
        EXPECT_EQ(Duration::of_string(r.name), r.value);
        // One reader takes both styles, so callers need not know which of them wrote the text.
        EXPECT_EQ(Duration::of_string(r.oldstyle), r.value);
        EXPECT_EQ(plinth::test::mach(Duration::sexp_of_t(r.value)), r.name);
        EXPECT_EQ(bin_test::dump<Duration::Bin_io>(r.value), bin_test::Bytes{r.byte});
        EXPECT_EQ(bin_test::load<Duration::Bin_io>({r.byte}), r.value);
    }
    // The case of the first letter is free and the rest must match: day and iOC are read, while
    // DAY and ioc are refused in the tables below.
    EXPECT_EQ(Duration::of_string("day"), Duration::t::Day);
    EXPECT_EQ(Duration::of_string("iOC"), Duration::t::IOC);
    // The four values use the bytes 0 to 3, so 4 is the first tag with no meaning. A fifth value
    // would take it and this line would have to move on.
    EXPECT_EQ(bin_test::read_failure<Duration::Bin_io>({4}), "Sum_tag / time_in_force.T.t at 1");
    struct error_row {
        std::string text;
        std::string raised;
    };
    // of_string wraps the s-expression error in its own Failure, so the message contains the input
    // twice and the inner quotes come out escaped.
    const std::vector<error_row> errors = {
        {"C", "(Failure\"of_string failed on C with (Parenlib.Conv.Of_sexp_error\\n (Failure "
              "\\\"time_in_force.T.t_of_sexp: unexpected sum tag\\\") C)\")"},
        {"DAY", "(Failure\"of_string failed on DAY with (Parenlib.Conv.Of_sexp_error\\n (Failure "
                "\\\"time_in_force.T.t_of_sexp: unexpected sum tag\\\") DAY)\")"},
    };
    for (const error_row& e : errors) {
        EXPECT_EQ(plinth::test::raised([&] { Duration::of_string(e.text); }), e.raised);
    }
    // The name is looked up before arguments are considered: (Day) is known and fails for being a
    // list, while (Week) fails as an unknown tag. A nested list and an empty list have messages of
    // their own.
    const std::vector<error_row> sexp_errors = {
        {"ioc", "time_in_force.T.t_of_sexp: unexpected sum tag"},
        {"(Day)", "time_in_force.T.t_of_sexp: sum tag does not take arguments"},
        {"(Week)", "time_in_force.T.t_of_sexp: unexpected sum tag"},
        {"((Day))", "time_in_force.T.t_of_sexp: a nested list is an invalid sum"},
        {"()", "time_in_force.T.t_of_sexp: the empty list is an invalid sum"},
    };
    for (const error_row& e : sexp_errors) {
        // Compares the bare message without the wrapping and the offending expression, which keeps
        // these rows short.
        EXPECT_EQ(plinth::test::of_sexp_message([&] { Duration::t_of_sexp(of_string(e.text)); }),
                  e.raised);
    }
}

TEST(TimeInForce, Order) {
    // The order follows the byte values and not the alphabet. The result is a sign and not a
    // distance: Day is 0 and IOC is 3, yet the answer is -1.
    EXPECT_EQ(Duration::compare(Duration::t::Day, Duration::t::IOC), -1);
    EXPECT_EQ(Duration::compare(Duration::t::Closing, Duration::t::Closing), 0);
    EXPECT_EQ(Duration::Comparable::max(Duration::t::Opening, Duration::t::Closing),
              Duration::t::Closing);
}

TEST(SelltypeMarking, TextsAndBytes) {
    struct row {
        Stm::t value;
        std::string atom;
        uint8_t byte;
        std::string sell_letter;
    };
    // The letters match the order-file tags for sells, T, S and X. The bytes follow the position
    // in the table, so reordering the values would change stored data.
    const std::vector<row> rows = {
        {Stm::t::ST_short, "ST_short", 0, "T"},
        {Stm::t::ST_long, "ST_long", 1, "S"},
        {Stm::t::ST_exempt, "ST_exempt", 2, "X"},
    };
    for (const row& r : rows) {
        EXPECT_EQ(plinth::test::mach(Stm::Stable::V1::sexp_of_t(r.value)), r.atom);
        EXPECT_EQ(Stm::Stable::V1::t_of_sexp(parenlib::Sexp::atom(r.atom)), r.value);
        EXPECT_EQ(bin_test::dump<Stm::Stable::V1::Bin_io>(r.value), bin_test::Bytes{r.byte});
        // Written through the stable version and read through the current one, so the two must
        // keep the same byte layout.
        EXPECT_EQ(bin_test::load<Stm::Bin_io>({r.byte}), r.value);
        EXPECT_EQ(Stm::to_string(r.value, tolvar::Dir::t::Sell), r.sell_letter);
        // A buy has no marking to show, so the letter is B whichever value is passed.
        EXPECT_EQ(Stm::to_string(r.value, tolvar::Dir::t::Buy), "B");
        // Reading gives a side and not a bare marking: T comes back as a sell that carries
        // ST_short, while B comes back as a buy that carries nothing.
        EXPECT_EQ(Stm::of_string(r.sell_letter), Stm::side(Stm::Sell{r.value}));
    }
    EXPECT_EQ(Stm::of_string("B"), Stm::side(Stm::Buy{}));
    // As with time in force, the first letter may be in either case; st_exempt fails below because
    // its second letter is wrong as well.
    EXPECT_EQ(Stm::t_of_sexp(parenlib::Sexp::atom("sT_exempt")), Stm::t::ST_exempt);
    // The letter must be the whole text, in upper case: no trimming is done, so " S" fails, and so
    // does the doubled BB. The message repeats the input as it came.
    for (const std::string bad : {"b", "", "BB", " S"}) {
        EXPECT_EQ(plinth::test::raised([&] { Stm::of_string(bad); }),
                  "(Invalid_argument\"Selltype_marking.of_string " + bad + "\")");
    }
    // The bytes stop at 2. The error names the stable version even though the current reader was
    // called.
    EXPECT_EQ(bin_test::read_failure<Stm::Bin_io>({3}),
              "Sum_tag / selltype_marking.Stable.V1.t at 1");
    struct error_row {
        std::string text;
        std::string message;
    };
    // ST_long is a known tag, so its extra argument is the complaint; x is unknown, and that is
    // reported before its list form.
    const std::vector<error_row> errors = {
        {"st_exempt", "selltype_marking.Stable.V1.t_of_sexp: unexpected sum tag"},
        {"(ST_long x)", "selltype_marking.Stable.V1.t_of_sexp: sum tag does not take arguments"},
        {"(x)", "selltype_marking.Stable.V1.t_of_sexp: unexpected sum tag"},
        {"(())", "selltype_marking.Stable.V1.t_of_sexp: a nested list is an invalid sum"},
        {"()", "selltype_marking.Stable.V1.t_of_sexp: the empty list is an invalid sum"},
    };
    for (const error_row& e : errors) {
        EXPECT_EQ(plinth::test::of_sexp_message([&] { Stm::t_of_sexp(of_string(e.text)); }),
                  e.message);
    }
}

TEST(PercentAndDollars, FormsBothWays) {
    // The percentage is held as a fraction, so 0.015 is 1.5%, which is also 150bp. That is why
    // both texts below read as this value.
    const Pd::t x{0.015, 20.0};
    EXPECT_EQ(plinth::test::mach(Pd::sexp_of_t(x)), "(1.5% And $20.)");
    EXPECT_EQ(Pd::t_of_sexp(of_string("(1.5% And $20.)")), x);
    EXPECT_EQ(Pd::t_of_sexp(of_string("(150bp and $20)")), x);
    const bin_test::Bytes bytes = {0xb8, 0x1e, 0x85, 0xeb, 0x51, 0xb8, 0x8e, 0x3f,
                                   0,    0,    0,    0,    0,    0,    0x34, 0x40};
    EXPECT_EQ(bin_test::dump<Pd::Bin_io>(x), bytes);
    EXPECT_EQ(bin_test::load<Pd::Bin_io>(bytes), x);
    // Six significant digits in the text; the bytes keep the doubles.
    const Pd::t fine{0.123456789, 1.0};
    EXPECT_EQ(plinth::test::mach(Pd::sexp_of_t(fine)), "(12.3457% And $1.)");
    EXPECT_EQ(bin_test::load<Pd::Bin_io>(bin_test::dump<Pd::Bin_io>(fine)), fine);
}

TEST(PercentAndDollars, ReaderErrors) {
    struct row {
        std::string text;
        std::string raised;
    };
    // The shape is checked first: anything other than a list of three, a lone atom included, gives
    // the same size message. The middle word then follows the usual tag rules, so the lower-case
    // "and" in the test above is read while AND is refused.
    const std::vector<row> rows = {
        {"(1% $2)", "percent_and_dollars.for_sexp_of_sexp: tuple of size 3 expected"},
        {"(1% And $2 x)", "percent_and_dollars.for_sexp_of_sexp: tuple of size 3 expected"},
        {"x", "percent_and_dollars.for_sexp_of_sexp: tuple of size 3 expected"},
        {"(1% AND $2)", "percent_and_dollars.and__of_sexp: unexpected sum tag"},
        {"(1% (And) $2)", "percent_and_dollars.and__of_sexp: sum tag does not take arguments"},
        {"(1% (Or) $2)", "percent_and_dollars.and__of_sexp: unexpected sum tag"},
        {"(1% (()) $2)", "percent_and_dollars.and__of_sexp: a nested list is an invalid sum"},
        {"(1% () $2)", "percent_and_dollars.and__of_sexp: the empty list is an invalid sum"},
    };
    for (const row& r : rows) {
        EXPECT_EQ(plinth::test::of_sexp_message([&] { Pd::t_of_sexp(of_string(r.text)); }),
                  r.raised)
            << r.text;
    }
    // The percentage is read first.
    EXPECT_EQ(plinth::test::raised([] { Pd::t_of_sexp(of_string("(1 AND $2)")); }),
              "(Failure\"Percent.of_string: must end in x, %, or bp: 1\")");
    // The amount needs its leading dollar sign; a bare number is not taken as dollars.
    EXPECT_EQ(plinth::test::raised([] { Pd::t_of_sexp(of_string("(1% And 2)")); }),
              "(Failure\"expect $\")");
}

TEST(PercentAndDollars, BothPositive) {
    // An empty result means the pair is valid.
    EXPECT_TRUE(Pd::both_positive({0.01, 5.0}).empty());
    // The bound itself is excluded, so zero counts as not positive.
    EXPECT_EQ(tolvar::Validate::errors(Pd::both_positive({0.0, 5.0})),
              std::vector<std::string>{"percent: value 0 <= bound 0"});
    // Both faults are collected instead of stopping at the first, and the dollars come out ahead
    // of the percent although the percent is the first field. NaN gets its own message and not a
    // failed comparison.
    EXPECT_EQ(tolvar::Validate::errors(Pd::both_positive({std::nan(""), -1.0})),
              (std::vector<std::string>{"dollars: value -1 <= bound 0", "percent: value is NaN"}));
    // Infinity is above the bound and is refused all the same.
    EXPECT_EQ(tolvar::Validate::errors(Pd::both_positive({1.0, INFINITY})),
              std::vector<std::string>{"dollars: value is infinite"});
}

// The record and its forms are declared in `T`, which the module includes.
static_assert(std::is_same_v<Noi::T::t, Noi::t>);
// Checked at compile time: both names must mean one and the same type, so a lookalike definition
// with equal fields would not do.
static_assert(std::is_same_v<Noi::T::tuple, Noi::tuple>);

TEST(NotOutInfo, FormsBothWays) {
    // The price has more digits than the text form keeps, so that the rounding becomes visible.
    const Noi::t x{42,
                   tolvar::Friend_name::of_string("bank"),
                   tolvar::Symbol::Trading::of_string("IBM"),
                   tolvar::Dir::t::Sell,
                   300,
                   1.23456789012345};
    EXPECT_EQ(Noi::to_string(x), "(42 bank IBM Sell 300 1.23456789012)");
    // Text keeps twelve significant digits, so 1.23456789012345 returns as 1.23456789012.
    // Comparing with the original would fail, hence this adjusted copy.
    Noi::t rounded = x;
    rounded.price = 1.23456789012;
    EXPECT_EQ(Noi::of_string(Noi::to_string(x)), rounded);
    // The tuple does not pass through text, so the full price survives and the original itself is
    // expected.
    EXPECT_EQ(Noi::of_tuple(Noi::to_tuple(x)), x);
    // The reader also takes named fields, here in reverse order, although the writer gives the
    // positional list.
    EXPECT_EQ(Noi::of_string("((price 1.23456789012)(size 300)(dir Sell)(sym IBM)(cpty bank)"
                             "(oid 42))"),
              rounded);
    // A whole price is written without a decimal point, and the lower-case sell below is read like
    // Sell.
    rounded.price = 100.0;
    EXPECT_EQ(Noi::to_string(rounded), "(42 bank IBM Sell 300 100)");
    EXPECT_EQ(Noi::of_string("(42 bank IBM sell 300 100)"), rounded);
}

TEST(NotOutInfo, ReaderErrors) {
    struct row {
        std::string text;
        std::string raised;
    };
    // The input is tried as a record first and then as a list of six, and the error that surfaces
    // comes from the second attempt. A bad price inside a record is therefore reported as a fault
    // of (oid 42): the positional reading wants an integer in first place and meets a pair. In the
    // positional form the price error does come through, as the nan row shows.
    const std::vector<row> rows = {
        // A missing or a seventh field: the record reading fails, so does the list's shape.
        {"((oid 42)(cpty bank)(sym IBM)(dir Sell)(size 300))",
         "(Parenlib.Conv.Of_sexp_error(Failure\"not_out_info.T.tuple_of_sexp: tuple of size 6 "
         "expected\")((oid 42)(cpty bank)(sym IBM)(dir Sell)(size 300)))"},
        {"((oid 42)(cpty bank)(sym IBM)(dir Sell)(size 300)(price 1)(x 1))",
         "(Parenlib.Conv.Of_sexp_error(Failure\"not_out_info.T.tuple_of_sexp: tuple of size 6 "
         "expected\")((oid 42)(cpty bank)(sym IBM)(dir Sell)(size 300)(price 1)(x 1)))"},
        // Six elements the record reading refuses: the order id reader meets the first pair.
        {"((oid 42)(oid 42)(sym IBM)(dir Sell)(size 300)(price 1))",
         "(Parenlib.Conv.Of_sexp_error(Failure\"int_of_sexp: atom needed\")(oid 42))"},
        {"((oid 42)(cpty bank)(sym IBM)(dir Sell)(size 300)(price x))",
         "(Parenlib.Conv.Of_sexp_error(Failure\"int_of_sexp: atom needed\")(oid 42))"},
        {"(42 bank IBM Sell 300 nan)",
         "(Parenlib.Conv.Of_sexp_error(Failure common.Decimal_nan_or_inf)nan)"},
        {"(42 bank IBM Sell 300 1 2)",
         "(Parenlib.Conv.Of_sexp_error(Failure\"not_out_info.T.tuple_of_sexp: tuple of size 6 "
         "expected\")(42 bank IBM Sell 300 1 2))"},
        {"x", "(Parenlib.Conv.Of_sexp_error(Failure\"not_out_info.T.tuple_of_sexp: tuple of size 6 "
              "expected\")x)"},
    };
    for (const row& r : rows) {
        EXPECT_EQ(plinth::test::raised([&] { Noi::t_of_sexp(of_string(r.text)); }), r.raised)
            << r.text;
    }
    // The list is never closed, so the text fails before any field is read. Only the first 38
    // characters are compared, up to the word "with", so the detail that follows is free to
    // change.
    EXPECT_EQ(plinth::test::raised([] { Noi::of_string("(1 2"); }).substr(0, 38),
              "(Failure\"of_string failed on (1 2 with");
}

}  // namespace
