/*
 * Checks the low-level helpers for times: fixed-width digit writing and reading, conversion of
 * hours, minutes and seconds to a double, basic arithmetic, the clock, and UTC calendar fields.
 * Most cases stand alone, but the digit writer test reuses one buffer, so each expected string
 * there depends on the writes before it.
 */
#include "base/plinth/lib/time/time_internal.hpp"

#include <cmath>

#include <gtest/gtest.h>

#include "base/plinth/lib/core/test/calendar_test_support.hpp"

namespace plinth {
namespace {

using test::raised;

TEST(TimeInternal, DigitWriters) {
    std::string buf = "xxxxxxx";
    // Arguments are the buffer, the position and the value. Values are padded with zeros to the
    // full width, and characters outside that width stay as they were.
    Time_internal::blit_two_digits(buf, 3, 7);
    EXPECT_EQ(buf, "xxx07xx");
    Time_internal::blit_four_digits(buf, 0, 0);
    EXPECT_EQ(buf, "00007xx");
    Time_internal::blit_three_digits(buf, 4, 999);
    EXPECT_EQ(buf, "0000999");
    EXPECT_EQ(
        raised<parenlib::Invalid_argument>([&] { Time_internal::blit_two_digits(buf, 0, 100); }),
        "Time.string_of_int_2_digits: argument must be (0, 99) 100");
    EXPECT_EQ(
        raised<parenlib::Invalid_argument>([&] { Time_internal::blit_two_digits(buf, 0, -1); }),
        "Time.string_of_int_2_digits: argument must be (0, 99) -1");
    EXPECT_EQ(
        raised<parenlib::Invalid_argument>([&] { Time_internal::blit_four_digits(buf, 0, 10000); }),
        "Time.string_of_int_4_digits: argument must be (0, 9999) 10000");
    EXPECT_EQ(
        raised<parenlib::Invalid_argument>([&] { Time_internal::blit_three_digits(buf, 0, 1000); }),
        "Time.string_of_int_3_digits: argument must be (0, 999) 1000");
    // Four digits from position 5 would need nine characters, but the buffer has seven.
    EXPECT_EQ(
        raised<parenlib::Invalid_argument>([&] { Time_internal::blit_four_digits(buf, 5, 1234); }),
        "index out of bounds");
    // None of the rejected calls above changed the buffer, not even the one whose first two digits
    // would have fitted.
    EXPECT_EQ(buf, "0000999");
}

TEST(TimeInternal, DigitReaders) {
    EXPECT_EQ(Time_internal::parse_two_digits("a09", 1), 9);
    EXPECT_EQ(Time_internal::parse_four_digits("x2024", 1), 2024);
    EXPECT_EQ(raised<parenlib::Failure>([] { Time_internal::parse_two_digits("1x", 0); }),
              "Char.get_digit_exn 'x': not a digit");
    EXPECT_EQ(raised<parenlib::Invalid_argument>([] { Time_internal::parse_two_digits("5", 0); }),
              "index out of bounds");
}

TEST(TimeInternal, FloatOfHhMmSs) {
    EXPECT_EQ(Time_internal::float_of_hh_mm_ss(0, 0, 0.5), 0.5);
    EXPECT_EQ(Time_internal::float_of_hh_mm_ss(24, 0, 0.0), 86400.0);
    // A negative hour negates the whole time: -(3600 + 1800 + 15) = -5415.
    EXPECT_EQ(Time_internal::float_of_hh_mm_ss(-1, 30, 15.0), -5415.0);
    EXPECT_EQ(Time_internal::float_of_hh_mm_ss(1, 30, 15.0), 5415.0);
    // Counts at the integers' ends: the exact product, rounded once.
    struct row {
        int64_t hh;
        int64_t mm;
        double ss;
        double seconds;
    };
    // Near 2^63 hours, neighbouring doubles are millions of seconds apart, so INT64_MAX rounds to
    // the same result as 2^63, and the 59 minutes of the second row vanish. INT64_MIN has no
    // positive counterpart in int64_t, so its magnitude cannot be taken by plain negation. The
    // last row is exact and would collapse to 3600 if hours were cut to 32 bits.
    const row rows[] = {
        {int64_t{1} << 62, 0, 0.0, std::ldexp(3600.0, 62)},
        {-(int64_t{1} << 62), 59, 0.5, -std::ldexp(3600.0, 62)},
        {INT64_MAX, 0, 0.0, std::ldexp(3600.0, 63)},
        {INT64_MIN, 0, 0.0, -std::ldexp(3600.0, 63)},
        {0, INT64_MAX, 0.0, std::ldexp(60.0, 63)},
        {INT64_MAX, INT64_MAX, 0.0, std::ldexp(3660.0, 63)},
        {INT64_MIN, INT64_MAX, 0.0, -std::ldexp(3660.0, 63)},
        {(int64_t{1} << 32) + 1, 0, 0.0, 3600.0 * 4294967297.0},
    };
    for (const row& r : rows) {
        EXPECT_EQ(Time_internal::float_of_hh_mm_ss(r.hh, r.mm, r.ss), r.seconds)
            << r.hh << " " << r.mm;
    }
}

TEST(TimeInternal, Arithmetic) {
    double t = 1000.25;
    EXPECT_EQ(Time_internal::diff(t, t + 1.5), -1.5);
    EXPECT_EQ(Time_internal::abs_diff(t, t + 1.5), 1.5);
    EXPECT_NEAR(Time_internal::sub(Time_internal::add(t, 0.1), 0.1), t, 1e-9);
    // The two offsets bracket the tolerance, which lies between 0.5 and 2 microseconds.
    EXPECT_TRUE(Time_internal::Robust::robustly_eq(t, t + 5e-7));
    EXPECT_FALSE(Time_internal::Robust::robustly_eq(t, t + 2e-6));
}

TEST(TimeInternal, NowIsTheWallClock) {
    double before = Time_internal::now();
    // 1.6e9 seconds after the epoch falls in September 2020, so a clock set earlier fails here.
    EXPECT_GT(before, 1.6e9);
    EXPECT_GE(Time_internal::now(), before);
}

TEST(TimeInternal, ToTmUtc) {
    Plinth_unix::tm t = Time_internal::to_tm_utc(0.0);
    // Fields run from seconds up to the year: day 1, month 0, year 70 counted from 1900, weekday 4
    // for Thursday, day 0 of the year.
    EXPECT_EQ(t, (Plinth_unix::tm{0, 0, 0, 1, 0, 70, 4, 0, false}));
    Plinth_unix::tm u = Time_internal::to_tm_utc(86399.9);
    EXPECT_EQ(u.tm_hour, 23);
    EXPECT_EQ(u.tm_min, 59);
    EXPECT_EQ(u.tm_sec, 59);
    // The fraction is cut toward zero, so -0.5 still lands in 1970; rounding down would give 1969.
    EXPECT_EQ(Time_internal::to_tm_utc(-0.5).tm_year, 70);
    EXPECT_EQ(raised<Plinth_unix::Unix_error>([] { Time_internal::to_tm_utc(1e300); }),
              "(Unix.Unix_error \"Invalid argument\" gmtime \"\")");
}

}  // namespace
}  // namespace plinth
