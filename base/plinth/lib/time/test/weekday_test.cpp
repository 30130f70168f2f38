/*
 * Checks weekdays held as integers from 0 for Sunday to 6 for Saturday: conversion to and from
 * names, sexps and the day enumeration, shifting by days, and failures outside that range.
 */
#include "base/plinth/lib/time/weekday.hpp"

#include <gtest/gtest.h>

#include "base/plinth/lib/core/test/calendar_test_support.hpp"

namespace plinth {
namespace {

using parenlib::Sexp::atom;
using test::raised;

TEST(Weekday, NamesAndSexpRoundTrip) {
    const char* names[] = {"SUN", "MON", "TUE", "WED", "THU", "FRI", "SAT"};
    for (int64_t i = 0; i < 7; ++i) {
        SCOPED_TRACE(names[i]);
        EXPECT_EQ(Weekday::to_string(i), names[i]);
        EXPECT_EQ(Weekday::sexp_of_t(i), atom(names[i]));
        EXPECT_EQ(Weekday::t_of_sexp(atom(names[i])), i);
    }
    // Case does not matter when reading, but only the three-letter names are known, so the full
    // word Sunday is refused.
    for (const char* s : {"sun", "Sun", "sUn"}) {
        EXPECT_EQ(Weekday::of_string(s), Weekday::sun);
    }
    EXPECT_EQ(raised<parenlib::Failure>([] { Weekday::of_string("Sunday"); }),
              "Invalid weekday: Sunday");
    EXPECT_EQ(raised<parenlib::Failure>([] { Weekday::t_of_sexp(atom("xyz")); }),
              "Invalid weekday: xyz");
    EXPECT_EQ(
        raised<parenlib::Conv::Of_sexp_error>([] { Weekday::t_of_sexp(parenlib::Sexp::list({})); }),
        "Sexpable.Of_stringable.t_of_sexp expected an atom, but got a list");
}

TEST(Weekday, ShiftAndPredicates) {
    EXPECT_EQ(Weekday::shift(Weekday::sat, 1), Weekday::sun);
    EXPECT_EQ(Weekday::shift(Weekday::sun, -1), Weekday::sat);
    // Shifts wrap modulo 7 in both directions. Fourteen days is two whole weeks, and Monday less
    // eight is 1 - 8 = -7, which wraps to 0, Sunday.
    EXPECT_EQ(Weekday::shift(Weekday::mon, 14), Weekday::mon);
    EXPECT_EQ(Weekday::shift(Weekday::mon, -8), Weekday::sun);
    for (int64_t i = 0; i < 7; ++i) {
        EXPECT_EQ(Weekday::is_sun_or_sat(i), i == 0 || i == 6);
    }
    // Out-of-range numbers fail in the manner of each function: an empty optional, a Failure, an
    // assertion, or an index error from the name lookup.
    EXPECT_EQ(Weekday::of_int(7), std::nullopt);
    EXPECT_EQ(Weekday::of_int(-1), std::nullopt);
    EXPECT_EQ(raised<parenlib::Failure>([] { Weekday::of_int_exn(7); }), "Weekday.of_int_exn 7");
    EXPECT_EQ(Weekday::create(Weekday::day::Wed), 3);
    EXPECT_EQ(Weekday::get(3), Weekday::day::Wed);
    EXPECT_EQ(raised<parenlib::Assert_failure>([] { Weekday::invariant(7); }), "weekday");
    EXPECT_EQ(raised<parenlib::Invalid_argument>([] { Weekday::to_string(9); }),
              "index out of bounds");
}

}  // namespace
}  // namespace plinth
