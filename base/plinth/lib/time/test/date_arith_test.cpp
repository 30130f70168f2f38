/*
 * Checks moving dates by days, months, weekdays and business days, and listing the dates of a
 * range. Most tests run a table of rows whose dates come from the validating helper date, so a
 * mistyped row throws. Leap days, weekends, reversed ranges and the ends of the years 0 to 9999
 * get rows of their own, as do counts near the limits of int64_t. Running out of range is reported
 * differently by operation: day steps raise Invalid_argument with create_exn's message, month
 * steps an Assert_failure.
 */
#include "base/plinth/lib/time/date_arith.hpp"

#include <gtest/gtest.h>

#include "base/plinth/lib/core/test/calendar_test_support.hpp"

namespace plinth {
namespace {

using test::raised;

Date::t date(int64_t y, int64_t m, int64_t d) {
    return Date::create_exn(y, Month::of_int_exn(m), d);
}

// Builds the full message around the date part. The text lives in one static string, so the
// pointer holds only until the next call; the tests compare it at once and do not keep it.
const char* year_error(const char* y_m_d) {
    static std::string s;
    s.assign("Date.create_exn ").append(y_m_d).append(" error: year outside of [0..9999]");
    return s.c_str();
}

TEST(DateArith, DayOfWeek) {
    struct row {
        Date::t d;
        Weekday::t w;
    };
    // Weekdays count from Sunday as 0, so Thursday 2012-04-19 is 4. The two rows in year 0 lie on
    // either side of its leap day: 60 days apart, and (6 + 60) mod 7 = 3.
    const row rows[] = {{date(2012, 4, 19), 4},  {date(2000, 1, 1), 6}, {date(1970, 1, 1), 4},
                        {date(9999, 12, 31), 5}, {date(0, 1, 1), 6},    {date(0, 3, 1), 3}};
    for (const row& r : rows) {
        SCOPED_TRACE(Date::to_string(r.d));
        EXPECT_EQ(Date::day_of_week(r.d), r.w);
    }
}

TEST(DateArith, AddDaysByCountsAtTheIntegerLimitsFailsWithTheYearError) {
    // The date the count names, however far: no sum or product wraps.
    struct row {
        int64_t n;
        const char* y_m_d;
    };
    // Besides the ends of int64_t, the rows take the ends of a 63-bit integer, 2^62 - 1 and -2^62.
    // The neighbouring counts 2^40 and 2^40 - 1 must name neighbouring days, December 15 and 14.
    const row rows[] = {
        {INT64_MAX, "~y:25252734927768566 ~m:Jul ~d:27"},
        {INT64_MIN, "~y:-25252734927764543 ~m:Jun ~d:6"},
        {(int64_t{1} << 62) - 1, "~y:12626367463885289 ~m:Apr ~d:13"},
        {-(int64_t{1} << 62), "~y:-12626367463881266 ~m:Sep ~d:19"},
        {int64_t{1} << 40, "~y:3010362601 ~m:Dec ~d:15"},
        {(int64_t{1} << 40) - 1, "~y:3010362601 ~m:Dec ~d:14"},
        {-(int64_t{1} << 40), "~y:-3010358578 ~m:Jan ~d:18"},
    };
    for (const row& r : rows) {
        EXPECT_EQ(test::message_of<parenlib::Invalid_argument>(
                      [&] { Date::add_days(date(2012, 1, 1), r.n); }),
                  year_error(r.y_m_d))
            << r.n;
    }
}

TEST(DateArith, AddDaysAndDiff) {
    EXPECT_EQ(Date::add_days(date(2012, 2, 28), 1), date(2012, 2, 29));
    EXPECT_EQ(Date::add_days(date(2012, 2, 28), 2), date(2012, 3, 1));
    EXPECT_EQ(Date::add_days(date(2013, 2, 28), 1), date(2013, 3, 1));
    EXPECT_EQ(Date::add_days(date(0, 3, 1), -1), date(0, 2, 29));
    // January takes up days 0 to 30 and February starts at 31, so 59 days on is February 29: year
    // 0 is a leap year.
    EXPECT_EQ(Date::add_days(date(0, 1, 1), 59), date(0, 2, 29));
    EXPECT_EQ(raised<parenlib::Invalid_argument>([] { Date::add_days(date(9999, 12, 31), 1); }),
              "Date.create_exn ~y:10000 ~m:Jan ~d:1 error: year outside of [0..9999]");
    EXPECT_EQ(Date::diff(date(2012, 3, 1), date(2012, 2, 1)), 29);
    EXPECT_EQ(Date::diff(date(2013, 3, 1), date(2013, 2, 1)), 28);
    EXPECT_EQ(Date::diff(date(2012, 2, 1), date(2012, 3, 1)), -29);
    EXPECT_EQ(Date::diff(date(1970, 1, 1), date(0, 3, 1)), 719468);
    // The 60 is January and February of year 0 (31 + 29); the rest is counted from March 1 of that
    // year.
    EXPECT_EQ(Date::diff(date(9999, 12, 31), date(0, 1, 1)), 3652364 + 60);
    // Every date of a span of years maps to consecutive day numbers and back.
    Date::t d = date(1999, 1, 1);
    // 3000 days from 1999-01-01 run into March 2007, over the leap days of 2000 and 2004. ASSERT
    // stops at the first mismatch, as each step starts from the one before.
    for (int i = 0; i < 3000; ++i) {
        Date::t next = Date::add_days(d, 1);
        ASSERT_EQ(Date::diff(next, d), 1);
        ASSERT_EQ(Date::add_days(next, -1), d);
        ASSERT_EQ(Date::day_of_week(next), Weekday::shift(Date::day_of_week(d), 1));
        d = next;
    }
}

TEST(DateArith, AddMonths) {
    struct row {
        Date::t from;
        int64_t n;
        Date::t to;
    };
    // The day is cut to the length of the month reached: January 31 plus one month is February 29
    // in 2012 but 28 in 2013. February 29 survives 48 months, which end in a leap year, but not
    // 12.
    const row rows[] = {
        {date(2012, 1, 31), 1, date(2012, 2, 29)},   {date(2013, 1, 31), 1, date(2013, 2, 28)},
        {date(2012, 3, 31), -1, date(2012, 2, 29)},  {date(2012, 5, 31), 1, date(2012, 6, 30)},
        {date(2012, 12, 15), 1, date(2013, 1, 15)},  {date(2012, 1, 15), -1, date(2011, 12, 15)},
        {date(2012, 3, 15), -14, date(2011, 1, 15)}, {date(2012, 2, 29), 12, date(2013, 2, 28)},
        {date(2012, 2, 29), 48, date(2016, 2, 29)},  {date(2012, 4, 19), 0, date(2012, 4, 19)},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(Date::to_string(r.from) + " by " + std::to_string(r.n));
        EXPECT_EQ(Date::add_months(r.from, r.n), r.to);
    }
    EXPECT_EQ(raised<parenlib::Assert_failure>([] { Date::add_months(date(9999, 12, 1), 1); }),
              "date");
    EXPECT_THROW(Date::add_months(date(0, 1, 31), -1), parenlib::Assert_failure);
    // Counts at the integers' ends reach a year outside the range: no sum wraps into it.
    for (const int64_t n : {INT64_MAX, INT64_MIN, int64_t{1} << 62, -(int64_t{1} << 62) - 1,
                            (int64_t{1} << 62) - 1, INT64_MAX - 11, INT64_MIN + 12}) {
        EXPECT_EQ(
            raised<parenlib::Assert_failure>([n] { Date::add_months(date(2012, 12, 31), n); }),
            "date")
            << n;
    }
}

TEST(DateArith, AddWeekdays) {
    struct row {
        Date::t from;
        int64_t n;
        Date::t to;
    };
    // A start on a weekend first moves to a weekday in the direction of the count. Saturday the
    // 21st goes to Monday the 23rd for 0 and on to Tuesday for 1, but for -1 it goes back to
    // Friday and then to Thursday the 19th.
    const row rows[] = {
        {date(2012, 4, 20), 1, date(2012, 4, 23)},  {date(2012, 4, 21), 1, date(2012, 4, 24)},
        {date(2012, 4, 21), 0, date(2012, 4, 23)},  {date(2012, 4, 22), 0, date(2012, 4, 23)},
        {date(2012, 4, 23), -1, date(2012, 4, 20)}, {date(2012, 4, 21), -1, date(2012, 4, 19)},
        {date(2012, 4, 19), 0, date(2012, 4, 19)},  {date(9999, 12, 31), 0, date(9999, 12, 31)},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(Date::to_string(r.from) + " by " + std::to_string(r.n));
        EXPECT_EQ(Date::add_weekdays(r.from, r.n), r.to);
    }
}

TEST(DateArith, BusinessDaysCallHolidayOnlyForWeekdays) {
    // Records each date the holiday function is asked about, so the test can show that weekends
    // are ruled out before it is called.
    std::vector<Date::t> asked;
    auto holiday = [&](const Date::t& d) {
        asked.push_back(d);
        return d == date(2012, 4, 20);
    };
    // From Thursday the 19th one business day on is Monday the 23rd: Friday is the holiday and the
    // weekend does not count.
    EXPECT_EQ(Date::add_business_days(date(2012, 4, 19), holiday, 1), date(2012, 4, 23));
    for (const Date::t& d : asked) {
        EXPECT_FALSE(Date::is_weekend(d)) << Date::to_string(d);
    }
    // Emptied so that the check after the next call speaks for that Saturday alone.
    asked.clear();
    EXPECT_FALSE(Date::is_business_day(date(2012, 4, 21), holiday));
    EXPECT_TRUE(asked.empty());
    EXPECT_FALSE(Date::is_business_day(date(2012, 4, 20), holiday));
    EXPECT_TRUE(Date::is_business_day(date(2012, 4, 19), holiday));
}

TEST(DateArith, Ranges) {
    auto holiday = [](const Date::t& d) { return d == date(2012, 4, 20); };
    std::vector<Date::t> five = {date(2012, 4, 19), date(2012, 4, 20), date(2012, 4, 21),
                                 date(2012, 4, 22), date(2012, 4, 23)};
    // Both ends belong to the range. A start after the end gives an empty list and not a
    // descending one, and equal ends give that single day.
    EXPECT_EQ(Date::dates_between(date(2012, 4, 19), date(2012, 4, 23)), five);
    EXPECT_EQ(Date::weekdays_between(date(2012, 4, 19), date(2012, 4, 23)),
              (std::vector<Date::t>{date(2012, 4, 19), date(2012, 4, 20), date(2012, 4, 23)}));
    EXPECT_EQ(Date::business_dates_between(date(2012, 4, 19), date(2012, 4, 23), holiday),
              (std::vector<Date::t>{date(2012, 4, 19), date(2012, 4, 23)}));
    EXPECT_TRUE(Date::dates_between(date(2012, 4, 23), date(2012, 4, 19)).empty());
    EXPECT_TRUE(Date::weekdays_between(date(2012, 4, 23), date(2012, 4, 19)).empty());
    EXPECT_EQ(Date::dates_between(date(2012, 4, 21), date(2012, 4, 21)),
              std::vector<Date::t>{date(2012, 4, 21)});
    EXPECT_TRUE(Date::weekdays_between(date(2012, 4, 21), date(2012, 4, 21)).empty());
    EXPECT_EQ(Date::dates_between(date(0, 1, 1), date(0, 1, 3)),
              (std::vector<Date::t>{date(0, 1, 1), date(0, 1, 2), date(0, 1, 3)}));
}

TEST(DateArith, NeighbouringWeekdays) {
    EXPECT_EQ(Date::previous_weekday(date(2012, 4, 23)), date(2012, 4, 20));
    // From Sunday the 22nd the search passes Saturday and stops at Friday. A start that is itself
    // a weekday is not returned either, as the other rows show.
    EXPECT_EQ(Date::previous_weekday(date(2012, 4, 22)), date(2012, 4, 20));
    EXPECT_EQ(Date::following_weekday(date(2012, 4, 20)), date(2012, 4, 23));
    EXPECT_EQ(Date::following_weekday(date(2012, 4, 19)), date(2012, 4, 20));
    // The day after the last valid date is 10000-01-01, so the step itself fails before any
    // weekday test.
    EXPECT_EQ(
        raised<parenlib::Invalid_argument>([] { Date::following_weekday(date(9999, 12, 31)); }),
        year_error("~y:10000 ~m:Jan ~d:1"));
}

}  // namespace
}  // namespace plinth
