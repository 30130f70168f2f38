/*
 * Checks times of day held as a double count of seconds since midnight, from 0 to 86400 with both
 * ends included. The tests cover construction, printing, two text readers with different grammars,
 * arithmetic that can leave the range, and S-expressions. Expected values are mostly whole seconds
 * or binary fractions such as .25, which compare exactly. Error cases pin the exception type as
 * well as the text, since the type separates a bad slice from bad contents.
 */
#include "base/plinth/lib/time/ofday.hpp"

#include <cmath>

#include <gtest/gtest.h>

#include "base/plinth/lib/core/test/calendar_test_support.hpp"

namespace plinth {
namespace {

using test::raised;

TEST(Ofday, RangeCheck) {
    EXPECT_EQ(Ofday::of_span_since_start_of_day(0.0), 0.0);
    EXPECT_EQ(Ofday::of_span_since_start_of_day(86400.0), 86400.0);
    // The bounds are tested a millisecond beyond each end. NaN and infinity have messages of their
    // own, so they are told apart from ordinary out-of-range numbers.
    EXPECT_EQ(raised<parenlib::Invalid_argument>([] { Ofday::of_float(-0.001); }),
              "Ofday out of range: -0.001000");
    EXPECT_EQ(raised<parenlib::Invalid_argument>([] { Ofday::of_float(86400.001); }),
              "Ofday out of range: 86400.001000");
    EXPECT_EQ(raised<parenlib::Invalid_argument>([] { Ofday::of_float(std::nan("")); }),
              "Ofday.of_span_since_start_of_day: NaN value");
    EXPECT_EQ(raised<parenlib::Invalid_argument>([] { Ofday::of_float(1.0 / 0.0); }),
              "Ofday.of_span_since_start_of_day: infinite value");
    // 25 hours make 90000 seconds, and the range check applies to that sum.
    EXPECT_EQ(raised<parenlib::Invalid_argument>([] { Ofday::create({.hours = 25}); }),
              "Ofday out of range: 90000.000000");
    // A negative part is accepted as long as the total is in range: 3600 - 1800 = 1800.
    EXPECT_EQ(Ofday::create({.hours = 1, .minutes = -30}), 1800.0);
}

TEST(Ofday, Printers) {
    struct row {
        double ofday;
        const char* full;
        const char* trimmed;
    };
    // Printing rounds to whole microseconds before splitting into fields, so 86399.9999996 becomes
    // 24:00:00.000000 and not a time with 60 seconds. The trimmed form drops zero seconds and
    // fractions, but a nonzero fraction keeps the seconds, as in 12:30:00.250. It shows three
    // decimals when milliseconds suffice and six otherwise.
    const row rows[] = {
        {0.0, "00:00:00.000000", "00:00"},
        {86400.0, "24:00:00.000000", "24:00"},
        {45296.789012, "12:34:56.789012", "12:34:56.789012"},
        {86399.9999996, "24:00:00.000000", "24:00"},
        {45000.0, "12:30:00.000000", "12:30"},
        {45005.0, "12:30:05.000000", "12:30:05"},
        {45005.25, "12:30:05.250000", "12:30:05.250"},
        {45000.25, "12:30:00.250000", "12:30:00.250"},
        {45005.000001, "12:30:05.000001", "12:30:05.000001"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.full);
        EXPECT_EQ(Ofday::to_string(r.ofday), r.full);
        EXPECT_EQ(Ofday::to_string_trimmed(r.ofday), r.trimmed);
    }
    EXPECT_EQ(Ofday::to_sec_string(45005.25), "12:30:05");
    EXPECT_EQ(Ofday::to_millisec_string(45005.25), "12:30:05.250");
}

TEST(Ofday, OfString) {
    struct row {
        const char* text;
        double ofday;
    };
    // Text without a colon must be exactly four characters, read as hours and minutes. With
    // colons, single digits are enough: 9:5:1 is 32400 + 300 + 1 = 32701. Hour 24 is accepted only
    // as the very end of the day.
    const row rows[] = {{"12:30", 45000.0}, {"1230", 45000.0},  {"12:30:05.25", 45005.25},
                        {"9:5:1", 32701.0}, {"24:00", 86400.0}, {"24:00:00", 86400.0}};
    for (const row& r : rows) {
        SCOPED_TRACE(r.text);
        EXPECT_EQ(Ofday::of_string(r.text), r.ofday);
    }
}

TEST(Ofday, OfStringFailures) {
    struct row {
        const char* text;
        const char* cause;
    };
    // The outer message quotes the whole input and embeds the inner exception as text. Hence "ab"
    // appears with escaped quotes, being a string inside another string.
    const row rows[] = {
        {"24:00:01", "(Failure \"hour out of valid range: 24\")"},
        {"12:60", "(Failure \"minutes out of valid range: 60\")"},
        {"12:30:60", "(Failure \"seconds out of valid range: 60\")"},
        {"123", "(Failure \"No colon, expected string of length four\")"},
        {"1:2:3:4", "(Failure \"More than two colons\")"},
        {"ab:00", "(Failure \"Int.of_string: \\\"ab\\\"\")"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.text);
        EXPECT_EQ(raised<parenlib::Invalid_argument>([&] { Ofday::of_string(r.text); }),
                  std::string("Ofday.of_string (") + r.text + "): " + r.cause);
    }
}

TEST(Ofday, OfStringIso8601Extended) {
    struct row {
        const char* text;
        double ofday;
    };
    // This reader takes hours alone, and either a point or a comma before the fraction.
    const row rows[] = {{"12", 43200.0},          {"12:30", 45000.0},
                        {"12:30:05", 45005.0},    {"12:30:05.5", 45005.5},
                        {"12:30:05,5", 45005.5},  {"12:30:05.123456", 45005.123456},
                        {"24:00:00.000", 86400.0}};
    for (const row& r : rows) {
        SCOPED_TRACE(r.text);
        // Allows a few units in the last place, because a decimal fraction such as .123456 has no
        // exact double.
        EXPECT_DOUBLE_EQ(Ofday::of_string_iso8601_extended(r.text), r.ofday);
    }
    // Skips the 11 characters of "2013-01-01T" and reads the 8 that follow.
    EXPECT_EQ(Ofday::of_string_iso8601_extended("2013-01-01T12:30:05", {.pos = 11, .len = 8}),
              45005.0);
}

TEST(Ofday, OfStringIso8601ExtendedFailures) {
    struct row {
        const char* text;
        const char* cause;
    };
    // Length is judged before punctuation: "1230", valid for `of_string`, fails here for its four
    // characters, while "12300" is long enough to reach the check for the first colon.
    const row rows[] = {
        {"24:00:00.001", "24 hours and non-zero subseconds"},
        {"12:30:05.", "length = 9"},
        {"12:3", "2 < len < 5"},
        {"1230", "2 < len < 5"},
        {"12300", "first colon missing"},
        {"25:00", "hour > 24"},
        {"12:60", "minute > 60"},
        {"1", "len < 2"},
        {"12:30:5", "5 < len < 8"},
        {"12:30-05", "second colon missing"},
        {"12:30:60", "second > 60"},
        {"24:01", "24 hours and non-zero minute"},
        {"12:30:05x1", "missing subsecond separator"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.text);
        EXPECT_EQ(
            raised<parenlib::Invalid_argument>([&] { Ofday::of_string_iso8601_extended(r.text); }),
            std::string("Ofday.of_string_iso8601_extended(") + r.text + "): (Failure \"" + r.cause +
                "\")");
    }
    // The message quotes only the selected slice, not the whole string.
    EXPECT_EQ(raised<parenlib::Invalid_argument>([] {
                  Ofday::of_string_iso8601_extended("2013-01-01T1x:30:05", {.pos = 11, .len = 8});
              }),
              "Ofday.of_string_iso8601_extended(1x:30:05): "
              "(Failure \"Char.get_digit_exn 'x': not a digit\")");
    // A slice that does not fit the string raises Failure directly, without the Invalid_argument
    // wrapper that parse errors get.
    EXPECT_EQ(raised<parenlib::Failure>(
                  [] { Ofday::of_string_iso8601_extended("12:00", {.pos = 3, .len = 3}); }),
              "Ofday.of_string_iso8601_extended: pos + len past end: 3 + 3 > 5");
    EXPECT_EQ(raised<parenlib::Failure>([] {
                  Ofday::of_string_iso8601_extended("12:00", {.pos = -1, .len = std::nullopt});
              }),
              "Ofday.of_string_iso8601_extended: Negative position: -1 < 0");
}

TEST(Ofday, AddSubDiff) {
    EXPECT_EQ(Ofday::add(86000.0, 500.0), std::nullopt);
    EXPECT_EQ(Ofday::add(86000.0, 400.0), 86400.0);
    EXPECT_EQ(Ofday::sub(0.0, 1.0), std::nullopt);
    // The difference is reduced to the nearest equivalent within an hour, above -1800 and up to
    // 1800 inclusive. Here 3480 becomes 3480 - 3600 = -120. Exactly half an hour comes out
    // positive whichever operand is larger, and 1801 already wraps to -1799.
    EXPECT_EQ(Ofday::diff_mod_hour(3540.0, 60.0), -120.0);
    EXPECT_EQ(Ofday::diff_mod_hour(3600.0, 1800.0), 1800.0);
    EXPECT_EQ(Ofday::diff_mod_hour(1800.0, 3600.0), 1800.0);
    EXPECT_EQ(Ofday::diff_mod_hour(1801.0, 0.0), -1799.0);
    EXPECT_EQ(Ofday::diff_mod_hour(5400.0, 0.0), 1800.0);
}

TEST(Ofday, Sexp) {
    using parenlib::Sexp::atom;
    EXPECT_EQ(Ofday::sexp_of_t(45005.25), atom("12:30:05.250000"));
    EXPECT_EQ(Ofday::t_of_sexp(atom("12:30")), 45000.0);
    EXPECT_EQ(
        raised<parenlib::Conv::Of_sexp_error>([] { Ofday::t_of_sexp(parenlib::Sexp::list({})); }),
        "Ofday.t_of_sexp");
    // Reading an atom goes through the `of_string` grammar, and its error text is carried inside
    // the conversion error.
    EXPECT_EQ(raised<parenlib::Conv::Of_sexp_error>([] { Ofday::t_of_sexp(atom("123")); }),
              "Ofday.t_of_sexp: Ofday.of_string (123): (Failure \"No colon, "
              "expected string of length four\")");
}

}  // namespace
}  // namespace plinth
