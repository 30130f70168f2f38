#include "base/plinth/lib/time/month.hpp"

#include <gtest/gtest.h>

#include "base/plinth/lib/core/test/calendar_test_support.hpp"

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
    const row rows[] = {{t::Jan, 12, t::Jan},       {t::Jan, -12, t::Jan}, {t::Jan, 16, t::May},
                        {t::Jan, -16, t::Sep},      {t::Sep, 1, t::Oct},   {t::Sep, -1, t::Aug},
                        {t::Dec, INT64_MAX, t::Jul}};
    for (const row& r : rows) {
        SCOPED_TRACE(r.by);
        EXPECT_EQ(Month::shift(r.from, r.by), r.to);
    }
}

TEST(Month, IntConversions) {
    EXPECT_EQ(Month::of_int(0), std::nullopt);
    EXPECT_EQ(Month::of_int(13), std::nullopt);
    EXPECT_EQ(Month::of_int(12), t::Dec);
    EXPECT_EQ(Month::to_int(t::Jan), 1);
    EXPECT_EQ(raised<parenlib::Failure>([] { Month::of_int_exn(13); }), "Month.of_int_exn 13");
    ASSERT_EQ(Month::all.size(), 12u);
    for (size_t i = 0; i + 1 < Month::all.size(); ++i) {
        EXPECT_LT(Month::all[i], Month::all[i + 1]);
    }
}

TEST(Month, Names) {
    for (const char* s : {"Jan", "jan", "JAN"}) {
        SCOPED_TRACE(s);
        EXPECT_EQ(Month::of_string(s), t::Jan);
    }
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

}  // namespace
}  // namespace plinth
