/*
 * Checks how dates are validated, printed, parsed and ordered. Text goes in through of_string,
 * which accepts several layouts, or through s-expressions, either an atom or the older record of
 * y, m and d; whichever way is used, an impossible day is caught with create_exn's message. The
 * failure tests compare whole messages, because each entry point wraps the underlying error in its
 * own way. Changing the wording of an error therefore breaks tests here.
 */
#include "base/plinth/lib/time/date.hpp"

#include <gtest/gtest.h>

#include "base/plinth/lib/core/test/calendar_test_support.hpp"

namespace plinth {
namespace {

using Month::t::Apr;
using Month::t::Feb;
using parenlib::Sexp::atom;
using parenlib::Sexp::list;
using test::raised;

Date::t ymd(int64_t y, int64_t m, int64_t d) {
    return Date::create_exn(y, Month::of_int_exn(m), d);
}

TEST(Date, CreateExnValidatesInOrder) {
    struct row {
        int64_t y;
        Month::t m;
        int64_t d;
        const char* message;
    };
    // The first row is wrong in both year and day and must report the year, which fixes the order
    // of the checks. The violation messages give the length of the actual month: 28 days for
    // February 1900, 29 for 2012.
    const row rows[] = {
        {10000, Feb, 0, "Date.create_exn ~y:10000 ~m:Feb ~d:0 error: year outside of [0..9999]"},
        {-1, Feb, 1, "Date.create_exn ~y:-1 ~m:Feb ~d:1 error: year outside of [0..9999]"},
        {2012, Apr, 0, "Date.create_exn ~y:2012 ~m:Apr ~d:0 error: day <= 0"},
        {2012, Apr, 31, "Date.create_exn ~y:2012 ~m:Apr ~d:31 error: 30 day month violation"},
        {1900, Feb, 29, "Date.create_exn ~y:1900 ~m:Feb ~d:29 error: 28 day month violation"},
        {2012, Feb, 30, "Date.create_exn ~y:2012 ~m:Feb ~d:30 error: 29 day month violation"},
        {2012, Month::t::Jan, 32,
         "Date.create_exn ~y:2012 ~m:Jan ~d:32 error: 31 day month violation"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.message);
        EXPECT_EQ(raised<parenlib::Invalid_argument>([&] { Date::create_exn(r.y, r.m, r.d); }),
                  r.message);
    }
    EXPECT_EQ(Date::create_exn(2000, Feb, 29), (Date::t{2000, Feb, 29}));
    EXPECT_EQ(Date::create_exn(0, Feb, 29), (Date::t{0, Feb, 29}));
}

TEST(Date, LeapYears) {
    // Centuries are leap years only when divisible by 400, which rules out 1900 and lets in 2000
    // and 0.
    EXPECT_FALSE(Date::is_leap_year(1900));
    EXPECT_TRUE(Date::is_leap_year(2000));
    EXPECT_TRUE(Date::is_leap_year(2012));
    EXPECT_FALSE(Date::is_leap_year(2013));
    EXPECT_TRUE(Date::is_leap_year(0));
}

TEST(Date, Printers) {
    Date::t d = ymd(2012, 4, 19);
    EXPECT_EQ(Date::to_string(d), "2012-04-19");
    EXPECT_EQ(Date::to_string_iso8601_basic(d), "20120419");
    EXPECT_EQ(Date::to_string_american(d), "04/19/2012");
    // The year is padded to four digits, so 5 prints as 0005.
    EXPECT_EQ(Date::to_string(ymd(5, 1, 1)), "0005-01-01");
    for (const char* s : {"1066-10-16", "1955-11-05", "2012-04-19"}) {
        SCOPED_TRACE(s);
        EXPECT_EQ(Date::sexp_of_t(Date::of_string(s)), atom(s));
        EXPECT_EQ(Date::to_string(Date::t_of_sexp(atom(s))), s);
    }
}

TEST(Date, OfStringLayouts) {
    // One date in all accepted layouts. With slashes the year may come first or last, and month
    // and day may have one digit; month names are matched without regard to case.
    const char* texts[] = {"2012-04-19",  "20120419",  "2012/04/19", "2012/4/19",
                           "04/19/2012",  "4/19/2012", "4/19/12",    "19 Apr 2012",
                           "2012 Apr 19", "19Apr2012", "19APR2012",  "19apr2012"};
    for (const char* s : texts) {
        SCOPED_TRACE(s);
        EXPECT_EQ(Date::of_string(s), ymd(2012, 4, 19));
    }
    struct row {
        const char* text;
        Date::t expected;
    };
    // Years below 100 are moved into a century: up to 74 becomes 20xx and from 75 on 19xx. The
    // value decides and not the number of digits, so "0012" is 2012 while 100 stays as it is.
    const row years[] = {{"12/31/99", ymd(1999, 12, 31)},
                         {"1/1/74", ymd(2074, 1, 1)},
                         {"1/1/75", ymd(1975, 1, 1)},
                         {"0012/04/19", ymd(2012, 4, 19)},
                         {"4/19/100", ymd(100, 4, 19)}};
    for (const row& r : years) {
        SCOPED_TRACE(r.text);
        EXPECT_EQ(Date::of_string(r.text), r.expected);
    }
}

TEST(Date, OfStringFailures) {
    struct row {
        const char* text;
        const char* cause;
    };
    // Each cause is the s-expression of the inner error, which of_string puts behind its own
    // prefix with the text. The dashed layout needs two-digit fields, so "2012-4-19" fails
    // although "2012/4/19" is accepted, and a trailing space is not trimmed. The line break in the
    // longer causes is part of the expected message.
    const row rows[] = {
        {"2012-4-19", "(Failure \"invalid date: 2012-4-19\")"},
        {"2012-04-19 ", "(Failure \"invalid date: 2012-04-19 \")"},
        {"2012-13-01", "(Failure \"Month.of_int_exn 13\")"},
        {"2013-02-29",
         "(Invalid_argument\n  \"Date.create_exn ~y:2013 ~m:Feb ~d:29 error: 28 day month "
         "violation\")"},
        {"2012-02-30",
         "(Invalid_argument\n  \"Date.create_exn ~y:2012 ~m:Feb ~d:30 error: 29 day month "
         "violation\")"},
        {"19 Abr 2012", "(Failure \"Invalid month: Abr\")"},
        {"2012-0a-19", "(Failure \"Char.get_digit_exn 'a': not a digit\")"},
        {"1/2", "(Failure \"invalid date: 1/2\")"},
        {"1/2/3/4", "(Failure \"invalid date: 1/2/3/4\")"},
        {"x/2/2012", "(Failure \"Int.of_string: \\\"x\\\"\")"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.text);
        EXPECT_EQ(raised<parenlib::Invalid_argument>([&] { Date::of_string(r.text); }),
                  std::string("Date.of_string (") + r.text + "): " + r.cause);
    }
}

TEST(Date, OfStringIso8601Basic) {
    EXPECT_EQ(Date::of_string_iso8601_basic("xx20120419", 2), ymd(2012, 4, 19));
    // Eight characters are needed from the position: 3 + 8 = 11 is more than the string's 10,
    // while 2 + 8 just fits.
    EXPECT_EQ(
        raised<parenlib::Invalid_argument>([] { Date::of_string_iso8601_basic("xx20120419", 3); }),
        "Date.of_string_iso8601_basic: pos + 8 > string length");
}

TEST(Date, OldRecordSexp) {
    auto pair = [](const char* n, const char* v) { return list({atom(n), atom(v)}); };
    EXPECT_EQ(Date::t_of_sexp(list({pair("y", "2012"), pair("m", "4"), pair("d", "19")})),
              ymd(2012, 4, 19));
    // Fields are found by name, so their order does not matter.
    EXPECT_EQ(Date::t_of_sexp(list({pair("d", "19"), pair("m", "4"), pair("y", "2012")})),
              ymd(2012, 4, 19));
    // The kind of exception depends on the field: a bad month number escapes as a plain Failure,
    // while a day that does not fit the month, or a missing field, becomes an Of_sexp_error.
    EXPECT_EQ(raised<parenlib::Failure>([&] {
                  Date::t_of_sexp(list({pair("y", "2012"), pair("m", "13"), pair("d", "1")}));
              }),
              "Month.of_int_exn 13");
    EXPECT_EQ(raised<parenlib::Conv::Of_sexp_error>([&] {
                  Date::t_of_sexp(list({pair("y", "2012"), pair("m", "2"), pair("d", "30")}));
              }),
              "Date.create_exn ~y:2012 ~m:Feb ~d:30 error: 29 day month violation");
    EXPECT_EQ(raised<parenlib::Conv::Of_sexp_error>([&] {
                  Date::t_of_sexp(list({pair("y", "2012"), pair("m", "2")}));
              }),
              "date.Stable.V1.Sexpable.Old_date.t_of_sexp: the following record "
              "elements were undefined: d");
    EXPECT_EQ(raised<parenlib::Conv::Of_sexp_error>([] { Date::t_of_sexp(atom("2012-4-19")); }),
              "Date.of_string (2012-4-19): (Failure \"invalid date: "
              "2012-4-19\")");
    // The stable module writes the old form too.
    namespace Old_date = Date::Stable::V1::Sexpable::Old_date;
    // The old form holds the month as a plain number, so April is written as 4. The current reader
    // accepts what this one writes.
    const parenlib::Sexp::t old = Old_date::sexp_of_t({2012, 4, 19});
    EXPECT_EQ(old, list({pair("y", "2012"), pair("m", "4"), pair("d", "19")}));
    EXPECT_EQ(Date::t_of_sexp(old), ymd(2012, 4, 19));
    EXPECT_EQ(Old_date::t_of_sexp(old).d, 19);
}

TEST(Date, Ordering) {
    // In each pair the earlier date has the larger day, so comparing days before months or years
    // would fail.
    EXPECT_LT(ymd(2011, 12, 31), ymd(2012, 1, 1));
    EXPECT_LT(ymd(2012, 1, 31), ymd(2012, 2, 1));
    EXPECT_EQ(Date::compare(ymd(2012, 1, 31), ymd(2012, 2, 1)), -1);
    EXPECT_EQ(Date::compare(ymd(2012, 2, 1), ymd(2012, 2, 1)), 0);
}

}  // namespace
}  // namespace plinth
