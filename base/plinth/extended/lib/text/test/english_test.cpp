/*
 * Checks the reading of English numbers, dates and times. A date phrase is a day word, an ISO date
 * or a count with a unit and an optional direction, and is resolved against the current date. A
 * time phrase joins such a date and a clock time with "at". The tests pin the current date through
 * an override that the fixture clears after each test, so results do not depend on the day they
 * run.
 */
#include "base/plinth/extended/lib/text/english.hpp"

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/plinth/lib/time/date_arith.hpp"
#include "base/sexp/core/exception.hpp"

namespace {

namespace English = plinth_extended::English;
namespace Date = plinth::Date;

// Phrases read with `today` as the current date.
class EnglishTest : public testing::Test {
protected:
    // Runs after each test, so a pinned date does not reach the next one even when an expectation
    // fails.
    void TearDown() override { English::detail::set_today_for_testing(std::nullopt); }
    std::string date_on(const std::string& today, const std::string& phrase) {
        English::detail::set_today_for_testing(Date::of_string(today));
        return Date::to_string_iso8601_extended(English::parse_date(phrase));
    }
};

TEST_F(EnglishTest, ParseInt) {
    EXPECT_EQ(English::parse_int("one"), 1);
    EXPECT_EQ(English::parse_int("twelve"), 12);
    EXPECT_EQ(English::parse_int("twenty"), 20);
    EXPECT_EQ(English::parse_int("-0x1_0"), -16);
    EXPECT_EQ(English::parse_int("0b101"), 5);
    // Words are matched in lower case and no further than the tested "twenty"; "twenty-one" and
    // "zero" are refused, although digits may carry a sign, a base prefix and underscores.
    for (const char* bad : {"zero", "One", "twenty-one", "", "1e3"}) {
        try {
            English::parse_int(bad);
            ADD_FAILURE() << bad;
        } catch (const parenlib::Failure& e) {
            EXPECT_EQ(e.message(), "int_of_string");
        }
    }
}

TEST_F(EnglishTest, DatePhrases) {
    struct Case {
        std::string today, phrase, expected;
    };
    // Case is ignored, underscores may replace spaces, and a missing direction means forward.
    // Units are plural even after "one". Months and years clamp to the end of a shorter month:
    // 2024-01-31 plus one month is 2024-02-29, and 2024-02-29 plus one year is 2025-02-28. From
    // Friday 2024-01-05 one weekday leads to Monday the 8th.
    const std::vector<Case> cases = {
        {"2023-12-31", "today", "2023-12-31"},
        {"2023-12-31", "ToDaY", "2023-12-31"},
        {"2023-12-31", "tomorrow", "2024-01-01"},
        {"2024-01-01", "yesterday", "2023-12-31"},
        {"2024-03-01", "Yesterday", "2024-02-29"},
        {"2024-01-31", "TOMORROW", "2024-02-01"},
        {"2024-01-31", "2020-05-06", "2020-05-06"},
        {"2024-01-31", "3 days", "2024-02-03"},
        {"2024-01-31", "three days", "2024-02-03"},
        {"2024-01-31", "three days hence", "2024-02-03"},
        {"2024-01-31", "3 days ago", "2024-01-28"},
        {"2024-01-31", "three_days_ago", "2024-01-28"},
        {"2024-01-31", "0 months", "2024-01-31"},
        {"2024-01-31", "one months", "2024-02-29"},
        {"2024-02-29", "1 years", "2025-02-28"},
        {"2024-02-29", "four years hence", "2028-02-29"},
        {"2024-02-29", "2 years ago", "2022-02-28"},
        {"2024-01-05", "1 weekdays", "2024-01-08"},
        {"2024-01-08", "one weekdays ago", "2024-01-05"},
        {"2024-01-31", "Twenty DAYS Ago", "2024-01-11"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(date_on(c.today, c.phrase), c.expected) << c.phrase;
    }
}

TEST_F(EnglishTest, UnrecognizedDates) {
    // Singular units, a doubled space and "zero" are refused, although "0 months" is accepted. The
    // message quotes the phrase itself, so each case checks its own text.
    for (const std::string bad : {"one day", "1 month", "zero days", "3 days later", "3  days",
                                  "3 dyas", "days", "", "1 days ago hence"}) {
        try {
            date_on("2024-01-31", bad);
            ADD_FAILURE() << bad;
        } catch (const parenlib::Invalid_argument& e) {
            EXPECT_EQ(e.message(), "Unrecognized date format \"" + bad + "\"");
        }
    }
}

// Long weekday counts jump whole weeks: the same dates as walking day by day, from every day
// of a week, weekends included.
TEST_F(EnglishTest, LongWeekdayCounts) {
    for (int start = 0; start < 7; ++start) {
        // 2024-01-01 is a Monday, so the seven starts run from Monday to Sunday.
        const Date::t from = Date::add_days(Date::of_string("2024-01-01"), start);
        // The counts lie on and around multiples of five, the weekdays in a week, where jumping
        // whole weeks could land a day off, and go on to 1001.
        for (int64_t n : {9, 10, 11, 14, 15, 23, 100, 1001}) {
            English::detail::set_today_for_testing(from);
            // The sign becomes a word in the phrase: -9 is read as "9 weekdays ago" and compared
            // with adding -9 weekdays directly.
            for (int64_t signed_n : {n, -n}) {
                const std::string phrase =
                    std::to_string(n) + " weekdays" + (signed_n < 0 ? " ago" : " hence");
                EXPECT_EQ(English::parse_date(phrase), Date::add_weekdays(from, signed_n))
                    << Date::to_string(from) << " " << phrase;
            }
        }
    }
}

// Counts far beyond the calendar fail as a date outside it, at once and without overflow.
TEST_F(EnglishTest, HugeCounts) {
    English::detail::set_today_for_testing(Date::of_string("2024-01-31"));
    // The first count is the smallest 64-bit integer, whose negation for "ago" does not fit the
    // type. The largest one taken as years would not fit when turned into months, and walking
    // 999999999999 weekdays one by one would not finish in useful time.
    for (const std::string phrase :
         {"-9223372036854775808 days ago", "9223372036854775807 days", "9223372036854775807 years",
          "-9223372036854775808 years ago", "4611686018427387904 months ago",
          "999999999999 weekdays hence", "-999999999999 weekdays"}) {
        EXPECT_THROW(English::parse_date(phrase), parenlib::Invalid_argument) << phrase;
    }
}

TEST_F(EnglishTest, TimePhrases) {
    English::detail::set_today_for_testing(Date::of_string("2024-03-01"));
    EXPECT_EQ(English::parse_time("yesterday at 10:30"),
              plinth::Time::of_string("2024-02-29 10:30"));
    EXPECT_EQ(English::parse_time("2 days ago at 23:59:59"),
              plinth::Time::of_string("2024-02-28 23:59:59"));
    // A complete date and time is accepted without "at", while a relative day such as "yesterday"
    // needs it.
    EXPECT_EQ(English::parse_time("2024-01-02 03:04"), plinth::Time::of_string("2024-01-02 03:04"));
    try {
        English::parse_time("yesterday 10:30");
        ADD_FAILURE() << "no at";
    } catch (const parenlib::Invalid_argument& e) {
        EXPECT_EQ(e.message(), "Unrecognized time format \"yesterday 10:30\"");
    }
    // When "at" is present but the date part is bad, the error speaks of the date and quotes that
    // part alone.
    try {
        English::parse_time("someday at 10:30");
        ADD_FAILURE() << "bad date";
    } catch (const parenlib::Invalid_argument& e) {
        EXPECT_EQ(e.message(), "Unrecognized date format \"someday\"");
    }
    EXPECT_ANY_THROW(English::parse_time("today at noonish"));
}

}  // namespace
