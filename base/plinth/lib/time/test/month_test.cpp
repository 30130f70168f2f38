/*
 * Exercises month arithmetic, integer and text conversions, S-expression forms and the per-month
 * variant descriptors. Each test calls the library directly and shares no state with the others,
 * so they can run in any order. Failing conversions are checked by exception type and full
 * message, which makes the wording of those messages part of what is pinned here.
 */
#include "base/plinth/lib/time/month.hpp"

#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "base/plinth/lib/core/test/calendar_test_support.hpp"
#include "base/plinth/lib/time/month_variants.hpp"

namespace plinth {
namespace {

using Month::t;
using parenlib::Sexp::atom;
using parenlib::Sexp::list;
using test::raised;

TEST(Month, Shift) {
    struct row {
        t from;
        int64_t by;
        t to;
    };
    // Shifts wrap modulo 12 in both directions: counting Jan as 0, -16 leaves remainder 8, which
    // is Sep. INT64_MAX leaves remainder 7, so Dec (11) goes to 18, then 6, which is Jul. Adding
    // the raw count to the month's index before reducing it would overflow on that row.
    const row rows[] = {{t::Jan, 12, t::Jan},       {t::Jan, -12, t::Jan}, {t::Jan, 16, t::May},
                        {t::Jan, -16, t::Sep},      {t::Sep, 1, t::Oct},   {t::Sep, -1, t::Aug},
                        {t::Dec, INT64_MAX, t::Jul}};
    for (const row& r : rows) {
        SCOPED_TRACE(r.by);
        EXPECT_EQ(Month::shift(r.from, r.by), r.to);
    }
}

TEST(Month, IntConversions) {
    // Integers count months from 1, so 0 and 13 are the nearest values outside the range. `of_int`
    // answers them with nullopt, while `of_int_exn` raises.
    EXPECT_EQ(Month::of_int(0), std::nullopt);
    EXPECT_EQ(Month::of_int(13), std::nullopt);
    EXPECT_EQ(Month::of_int(12), t::Dec);
    EXPECT_EQ(Month::to_int(t::Jan), 1);
    EXPECT_EQ(raised<parenlib::Failure>([] { Month::of_int_exn(13); }), "Month.of_int_exn 13");
    ASSERT_EQ(Month::all.size(), 12u);
    // Strictly increasing neighbours, together with the size of 12, prove that `all` is sorted and
    // has no repeats.
    for (size_t i = 0; i + 1 < Month::all.size(); ++i) {
        EXPECT_LT(Month::all[i], Month::all[i + 1]);
    }
}

TEST(Month, Names) {
    for (const char* s : {"Jan", "jan", "JAN"}) {
        SCOPED_TRACE(s);
        EXPECT_EQ(Month::of_string(s), t::Jan);
    }
    // Mixed case, leading space, the full name and empty text are all refused; the message repeats
    // the input unchanged.
    for (const char* s : {"jAN", " Jan", "January", ""}) {
        SCOPED_TRACE(s);
        EXPECT_EQ(raised<parenlib::Failure>([&] { Month::of_string(s); }),
                  std::string("Invalid month: ") + s);
    }
    EXPECT_EQ(Month::to_string(t::Oct), "Oct");
}

TEST(Month, Sexp) {
    EXPECT_EQ(Month::sexp_of_t(t::Jan), atom("Jan"));
    EXPECT_EQ(Month::t_of_sexp(atom("Jan")), t::Jan);
    EXPECT_EQ(Month::t_of_sexp(atom("dec")), t::Dec);
    struct row {
        parenlib::Sexp::t sexp;
        const char* message;
    };
    // The S-expression reader is stricter than `of_string`: "JAN" fails here. A known name wrapped
    // in a list gets a different message from an unknown one, so the tag is recognised before its
    // shape is rejected.
    const row rows[] = {
        {atom("0"), "month.Stable.V1.t_of_sexp: unexpected sum tag"},
        {atom("JAN"), "month.Stable.V1.t_of_sexp: unexpected sum tag"},
        {list({atom("Jan")}), "month.Stable.V1.t_of_sexp: sum tag does not take arguments"},
        {list({atom("Foo")}), "month.Stable.V1.t_of_sexp: unexpected sum tag"},
        {list({list({})}), "month.Stable.V1.t_of_sexp: a nested list is an invalid sum"},
        {list({}), "month.Stable.V1.t_of_sexp: the empty list is an invalid sum"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.message);
        EXPECT_EQ(raised<parenlib::Conv::Of_sexp_error>([&] { Month::t_of_sexp(r.sexp); }),
                  r.message);
    }
}

// One descriptor per month, in month order; `map` calls the function of its month only.
TEST(Month, Variants) {
    constexpr auto oct = Month::Variants::descriptor<9>();
    EXPECT_EQ(oct.name, "Oct");
    // Ordinals count from 0, unlike `to_int`: Oct is 9 here but 10 as an integer.
    EXPECT_EQ(oct.ordinal, 9);
    EXPECT_EQ(oct.constructor, t::Oct);
    int64_t calls = 0;
    const auto named = [&](std::vector<std::string_view> acc, const auto& d) {
        ++calls;
        acc.push_back(d.name);
        return acc;
    };
    const std::vector<std::string_view> seen =
        Month::Variants::fold(std::vector<std::string_view>{}, named, named, named, named, named,
                              named, named, named, named, named, named, named);
    EXPECT_EQ(seen.front(), "Jan");
    EXPECT_EQ(seen.back(), "Dec");
    EXPECT_EQ(calls, 12);
    const auto position = [](const auto& d) { return d.ordinal; };
    // May is the fifth month, hence ordinal 4.
    EXPECT_EQ(Month::Variants::map(t::May, position, position, position, position, position,
                                   position, position, position, position, position, position,
                                   position),
              4);
    EXPECT_EQ(Month::Variants::arities().front(), (std::pair<std::string, int64_t>{"Jan", 0}));
}

}  // namespace
}  // namespace plinth
