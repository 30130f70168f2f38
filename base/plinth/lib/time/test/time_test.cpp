/*
 * Checks instants, held as seconds since 1970 in a double, against known dates, times of day and
 * texts. Most cases build the instant with the UTC helper, pass it through a breakdown, printer,
 * reader or search, and compare exactly, since the chosen values are representable. Printers and
 * readers given no zone use the machine zone, which is shared by the process, so tests that depend
 * on it set TZ and then refresh the zone first. The text format switch is also process-wide and is
 * exercised only in child processes.
 */
#include "base/plinth/lib/time/time.hpp"

#include <atomic>
#include <cmath>
#include <cstdint>
#include <limits>
#include <sstream>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "base/plinth/lib/core/info.hpp"
#include "base/plinth/lib/core/pretty_printer.hpp"
#include "base/plinth/lib/core/test/calendar_test_support.hpp"
#include "base/plinth/lib/time/date_arith.hpp"
#include "base/sexp/core/pretty.hpp"
#include "base/sexp/core/printer.hpp"

namespace plinth {
namespace {

using parenlib::Sexp::atom;
using parenlib::Sexp::list;
using test::raised;

// Takes the month as a number from 1 to 12. Both conversions raise on bad input, so a mistyped
// date stops the test instead of giving another day.
Date::t epoch_date(int64_t y, int64_t m, int64_t d) {
    return Date::create_exn(y, Month::of_int_exn(m), d);
}

// Builds a whole-second instant from UTC fields, with milliseconds and microseconds fixed at zero.
// Fields are not limited to their usual ranges: hour 24 is midnight of the next day.
Time::t utc(int64_t y, int64_t m, int64_t d, int64_t h, int64_t mi = 0, int64_t s = 0) {
    return Time::utc_mktime(y, m, d, h, mi, s, 0, 0);
}

// Tests run with New York as the machine zone.
class TimeInNewYork : public testing::Test {
protected:
    // Fixture members are constructed before SetUp runs, so tz_ is already in place when the
    // machine zone is read again. Without the refresh, a zone remembered from an earlier test
    // could still be used.
    void SetUp() override { Zone::machine_zone({.refresh = true}); }
    test::scoped_tz tz_{"America/New_York"};
    Zone::t nyc_ = Zone::find_exn("America/New_York");
};

TEST(Time, UtcMktime) {
    EXPECT_EQ(Time::utc_mktime(1970, 1, 1, 0, 0, 0, 0, 0), 0.0);
    EXPECT_EQ(Time::utc_mktime(1970, 1, 2, 0, 0, 0, 0, 0), 86400.0);
    EXPECT_EQ(utc(2012, 3, 1, 0) - utc(2012, 2, 29, 0), 86400.0);
    // Hour 24 adds a full 86400 seconds, which gives the same instant as hour 0 of the following
    // day.
    EXPECT_EQ(utc(2012, 3, 1, 24), utc(2012, 3, 2, 0));
    // One second, 250 milliseconds and 500 microseconds add up to 1 + 0.25 + 0.0005 = 1.2505. The
    // sum is inexact in binary, so this line allows a few units of rounding.
    EXPECT_DOUBLE_EQ(Time::utc_mktime(1970, 1, 1, 0, 0, 1, 250, 500), 1.2505);
    // Year 0 is a leap year; its January and February, counted in year -1, read back too.
    EXPECT_EQ(utc(0, 3, 1, 0) - utc(0, 2, 29, 0), 86400.0);
    EXPECT_EQ(utc(1, 1, 1, 0) - utc(0, 1, 1, 0), 366 * 86400.0);
    for (const char* text : {"0000-01-01 00:00:00.000000Z", "0000-02-29 23:59:59.000000Z",
                             "0000-03-01 00:00:00.000000Z", "0001-01-01 00:00:00.000000Z"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(Time::to_string_abs(Time::of_string_abs(text), Zone::utc()), text);
    }
}

// Extreme arguments used to overflow the integer day count (at 367 times the month, at the
// year before January, at the sum with the day).
TEST(Time, UtcMktimeOfExtremeArguments) {
    constexpr int64_t max = std::numeric_limits<int64_t>::max();
    constexpr int64_t min = std::numeric_limits<int64_t>::min();
    struct row {
        int64_t year, month, day, hour, minute, sec, ms, us;
        double expected;
    };
    // The expected values follow the day formula rather than a calendar. A month counts as 367/12
    // days, so the largest month gives about 9.22e18 * 367 / 12 * 86400 = 2.437e25 seconds, and
    // the largest day gives 9.22e18 * 86400 = 7.97e23.
    const row rows[] = {
        {1970, max, 1, 0, 0, 0, 0, 0, 2.437183827018506e+25},
        {1970, min, 1, 0, 0, 0, 0, 0, -2.437183827018506e+25},
        {min, 1, 1, 0, 0, 0, 0, 0, -2.9106150864516843e+26},
        {1970, 3, max, 0, 0, 0, 0, 0, 7.968993439842525e+23},
        {max, max, max, max, max, max, max, max, 3.1626401303359716e+26},
        {min, min, min, min, min, min, min, min, -3.162640130335973e+26},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.year << "-" << r.month << "-" << r.day);
        // The comparison is exact, so changing the order of the floating-point additions can fail
        // a row even when the result is only one rounding step away.
        EXPECT_EQ(Time::utc_mktime(r.year, r.month, r.day, r.hour, r.minute, r.sec, r.ms, r.us),
                  r.expected);
    }
}

TEST(Time, ToDateOfdayMovesTheFractionIntoTheDay) {
    // Half a second before the epoch belongs to the previous day. The time of day must be 86400 -
    // 0.5 = 86399.5, not a negative number.
    auto [d, o] = Time::to_date_ofday(-0.5, Zone::utc());
    EXPECT_EQ(d, epoch_date(1969, 12, 31));
    EXPECT_EQ(o, 86399.5);
    // NaN and the infinities belong to no day, so they must raise rather than reach a conversion
    // to an integer day.
    for (double bad : {std::nan(""), 1.0 / 0.0, -1.0 / 0.0}) {
        EXPECT_EQ(
            raised<parenlib::Invalid_argument>([&] { Time::to_date_ofday(bad, Zone::utc()); }),
            "Time.to_date_ofday");
    }
}

// The breakdown's own day count gives Date's dates over Date's whole range (every day of
// 1900..2100, every 97th day elsewhere) and Date's failure just outside it.
TEST(Time, BreakdownDatesAreDateArithmetics) {
    const Date::t epoch = epoch_date(1970, 1, 1);
    const int64_t first = Date::diff(epoch_date(0, 1, 1), epoch);
    const int64_t last = Date::diff(epoch_date(9999, 12, 31), epoch);
    const int64_t dense_from = Date::diff(epoch_date(1900, 1, 1), epoch);
    const int64_t dense_to = Date::diff(epoch_date(2100, 12, 31), epoch);
    for (int64_t n = first; n <= last; n += (n >= dense_from && n < dense_to) ? 1 : 97) {
        // The added half second puts the instant inside day n, so the day number has to be rounded
        // down to be right, for days before 1970 as well.
        const Date::t got = Time::to_date(static_cast<double>(n) * 86400 + 0.5, Zone::utc());
        if (got != Date::add_days(epoch, n)) {
            ADD_FAILURE() << "day " << n;
            // One wrong day is enough to report; a systematic error would otherwise print
            // thousands of lines.
            break;
        }
    }
    // A stride of 97 days can step over the last day, so 9999-12-31 is checked on its own.
    EXPECT_EQ(Time::to_date(static_cast<double>(last) * 86400, Zone::utc()),
              epoch_date(9999, 12, 31));
    // The day after the last is worked out as 10000-01-01 and the day before the first as
    // -1-12-31. Date then refuses the year, and its message shows that the breakdown itself was
    // right.
    EXPECT_EQ(raised<parenlib::Invalid_argument>(
                  [&] { Time::to_date(static_cast<double>(last + 1) * 86400, Zone::utc()); }),
              "Date.create_exn ~y:10000 ~m:Jan ~d:1 error: year outside of [0..9999]");
    EXPECT_EQ(raised<parenlib::Invalid_argument>(
                  [&] { Time::to_date(static_cast<double>(first - 1) * 86400, Zone::utc()); }),
              "Date.create_exn ~y:-1 ~m:Dec ~d:31 error: year outside of [0..9999]");
}

TEST(Time, CacheServesTheSameDayAndMissesAtItsEnd) {
    // The first call leaves 2012-04-09 as the cached day. An hour and a quarter second past noon
    // is 43200 + 3600.25 = 46800.25 within that day, while midnight of the 10th is already outside
    // it, because the end of the day is exclusive.
    Time::t noon = utc(2012, 4, 9, 12);
    EXPECT_EQ(Time::to_date(noon, Zone::utc()), epoch_date(2012, 4, 9));
    EXPECT_EQ(Time::to_date_ofday(noon + 3600.25, Zone::utc()),
              std::make_pair(epoch_date(2012, 4, 9), 46800.25));
    EXPECT_EQ(Time::to_date_ofday(utc(2012, 4, 10, 0), Zone::utc()),
              std::make_pair(epoch_date(2012, 4, 10), 0.0));
    // The same instants read in another zone do not come from the UTC day.
    Zone::t tokyo = Zone::find_exn("Asia/Tokyo");
    // Tokyo is nine hours ahead: noon UTC is 21:00 there, or 75600 seconds, and 15:00 UTC is
    // already midnight of the 10th. An answer taken from the UTC day would differ in both cases.
    EXPECT_EQ(Time::to_date_ofday(noon, tokyo), std::make_pair(epoch_date(2012, 4, 9), 75600.0));
    EXPECT_EQ(Time::to_date_ofday(utc(2012, 4, 9, 15), tokyo),
              std::make_pair(epoch_date(2012, 4, 10), 0.0));
}

TEST(TimeThreads, CacheGivesWholeRecordsToConcurrentReaders) {
    // Threads alternating between two zones and many days replace the cached day all the
    // time; every answer must still be the one a fresh breakdown gives.
    Zone::t tokyo = Zone::find_exn("Asia/Tokyo");
    // The threads only count mismatches, and the main thread asserts once after joining them. The
    // counter is atomic because four threads may add to it.
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int k = 0; k < 4; ++k) {
        threads.emplace_back([&, k] {
            for (int i = 0; i < 20000; ++i) {
                // At the same i, threads with even and odd k ask for different zones, so a cached
                // day suits only some of them.
                const Zone::t& zone = (i + k) % 2 == 0 ? Zone::utc() : tokyo;
                // Each step moves 7 hours, wrapped to 2000 hours, so the instants spread over
                // about 83 days. The extra half second is exactly representable and leaves a
                // fraction to check.
                double t = utc(2012, 1, 1, 0) + 3600.0 * ((i * 7 + k) % 2000) + 0.5;
                double local = t + ((i + k) % 2 == 0 ? 0.0 : 9 * 3600.0);
                // Local seconds are positive for 2012, so the truncating cast and integer division
                // round down and give the days since 1970.
                Date::t expected_date =
                    Date::add_days(epoch_date(1970, 1, 1), static_cast<int64_t>(local) / 86400);
                auto [d, o] = Time::to_date_ofday(t, zone);
                if (d != expected_date || o != std::fmod(local, 86400.0)) {
                    ++wrong;
                }
            }
        });
    }
    // The threads hold references to wrong and tokyo, so they must be joined before the count is
    // read and before those locals go away.
    for (std::thread& th : threads) {
        th.join();
    }
    EXPECT_EQ(wrong.load(), 0);
}

TEST_F(TimeInNewYork, WallClockToInstant) {
    // Noon is 43200 seconds into the day. New York is four hours behind UTC in April, which gives
    // 16:00 UTC.
    EXPECT_EQ(Time::of_date_ofday(nyc_, epoch_date(2012, 4, 9), 43200.0), utc(2012, 4, 9, 16));
    EXPECT_EQ(Time::of_date_ofday(nyc_, epoch_date(1985, 6, 5), 5 * 3600 + 25 * 60),
              utc(1985, 6, 5, 9, 25));
    // In November the offset is five hours, so 17:17:17 becomes 22:17:17 UTC, even for a date two
    // centuries ahead.
    EXPECT_EQ(Time::of_date_ofday(nyc_, epoch_date(2222, 11, 22), 17 * 3600 + 17 * 60 + 17),
              utc(2222, 11, 22, 22, 17, 17));
    EXPECT_EQ(Time::of_local_date_ofday(epoch_date(2012, 4, 9), 43200.0), utc(2012, 4, 9, 16));
    // 02:30 does not exist on 2012-03-11: the offset before the gap (EST) applies.
    EXPECT_EQ(Time::of_date_ofday(nyc_, epoch_date(2012, 3, 11), 2.5 * 3600),
              utc(2012, 3, 11, 7, 30));
    // The wall clock is turned into an instant in the first zone and read back in the second: noon
    // in New York is 16:00 UTC, or 57600 seconds.
    EXPECT_EQ(Time::convert(nyc_, Zone::utc(), epoch_date(2012, 4, 9), 43200.0),
              std::make_pair(epoch_date(2012, 4, 9), 57600.0));
}

TEST_F(TimeInNewYork, UtcOffset) {
    // The offset is local time minus UTC in seconds, so it is negative west of Greenwich. Without
    // a zone argument the machine zone is used, and it follows daylight saving at the given
    // instant.
    EXPECT_EQ(Time::utc_offset(utc(2012, 7, 1, 0)), -4 * 3600.0);
    EXPECT_EQ(Time::utc_offset(utc(2012, 1, 1, 0)), -5 * 3600.0);
    EXPECT_EQ(Time::utc_offset(utc(2012, 1, 1, 0), Zone::utc()), 0.0);
}

TEST_F(TimeInNewYork, Printers) {
    Time::t t = utc(2012, 4, 9, 16);
    EXPECT_EQ(Time::to_string(t), "2012-04-09 12:00:00.000000");
    EXPECT_EQ(Time::to_string_abs(t), "2012-04-09 12:00:00.000000-04:00");
    EXPECT_EQ(Time::to_string_abs(t, Zone::utc()), "2012-04-09 16:00:00.000000Z");
    EXPECT_EQ(Time::to_string_abs(utc(1985, 6, 5, 9, 25)), "1985-06-05 05:25:00.000000-04:00");
    EXPECT_EQ(Time::to_string_abs(utc(2222, 11, 22, 22, 17, 17)),
              "2222-11-22 17:17:17.000000-05:00");
    // A zone with a half-hour offset checks that minutes are carried: 16:00 plus 5:30 is 21:30.
    EXPECT_EQ(Time::to_string_abs(t, Zone::find_exn("Asia/Kolkata")),
              "2012-04-09 21:30:00.000000+05:30");
    // Local mean time of New York before its first transition.
    EXPECT_EQ(Time::to_string_abs(utc(1800, 1, 1, 12), nyc_),
              "1800-01-01 07:03:58.000000-04:56:02");
    EXPECT_EQ(Time::to_string_fix_proto(Time::fix_zone::Utc, t), "20120409-16:00:00.000");
    // The fraction is cut, not rounded: 0.9996 prints as .999. Rounding up would move the printed
    // time into the next second.
    EXPECT_EQ(Time::to_string_fix_proto(Time::fix_zone::Local, t + 0.9996),
              "20120409-12:00:00.999");
    EXPECT_EQ(Time::to_sec_string(t + 0.9996), "2012-04-09 12:00:00");
    EXPECT_EQ(Time::to_localized_string(t, Zone::utc()), "2012-04-09 16:00:00.000000");
    EXPECT_EQ(Time::format(t, "%Y-%m-%d %H:%M:%S %Z"), "2012-04-09 12:00:00 EDT");
    // Less than half a microsecond before midnight prints as the end of the earlier day.
    EXPECT_EQ(Time::to_string(utc(2012, 4, 10, 4) - 2e-7), "2012-04-09 24:00:00.000000");
}

// This test does not use the New York fixture, so it sets UTC and refreshes the zone itself; the
// printers called here take no zone argument.
TEST(Time, PrintersInUtc) {
    test::scoped_tz tz("UTC");
    Zone::machine_zone({.refresh = true});
    Time::t t = utc(2012, 4, 9, 12);
    // Trimming removes a zero fraction, and zero seconds with it. A fraction of whole milliseconds
    // keeps three digits, so half a second prints as .500.
    EXPECT_EQ(Time::to_string_trimmed(t), "2012-04-09 12:00");
    EXPECT_EQ(Time::to_string_trimmed(t + 30), "2012-04-09 12:00:30");
    EXPECT_EQ(Time::to_string_trimmed(t + 0.5), "2012-04-09 12:00:00.500");
    // 34 minutes and 56.789012 seconds past noon print with dashes in place of colons and an
    // underscore after the date. The reader below undoes both changes.
    EXPECT_EQ(Time::to_filename_string(t + 34 * 60 + 56.789012), "2012-04-09_12-34-56.789012");
    EXPECT_EQ(Time::of_filename_string("2012-04-09_12-00-00.000000"), t);
}

TEST_F(TimeInNewYork, OfStringReadsEveryForm) {
    Time::t expected = utc(2012, 4, 9, 16);
    // All of these name 16:00 UTC. Texts with neither zone nor offset are read in the machine
    // zone, so they match only under this fixture. An explicit offset is subtracted: 20:00 at
    // +04:00 is 16:00 UTC.
    for (const char* s : {"2012-04-09 12:00:00.000000-04:00", "2012-04-09 12:00:00.000000-04:00:00",
                          "2012-04-09T16:00:00Z", "2012-04-09 16:00:00.000000Z",
                          "2012-04-09 12:00:00.000000 America/New_York", "2012-04-09 12:00:00",
                          "2012-04-09T12:00", "09 Apr 2012 12:00", "2012-04-09 20:00:00+04:00"}) {
        SCOPED_TRACE(s);
        EXPECT_EQ(Time::of_string(s), expected);
    }
    EXPECT_EQ(Time::of_string("2012-04-09 08:00:00+04:00"), utc(2012, 4, 9, 4));
    EXPECT_EQ(Time::of_string_abs("2012-04-09 16:00Z"), expected);
}

TEST_F(TimeInNewYork, OfStringFailures) {
    // Runs a reader that is expected to fail, checks that the exception kept the full input, and
    // returns its inner cause as text. If nothing is thrown, the fallback string makes the
    // caller's comparison fail visibly.
    auto cause = [](const char* s, auto read) {
        try {
            read(s);
        } catch (const Time::Time_of_string& e) {
            EXPECT_EQ(e.input(), s);
            return Exn::to_string(e.cause());
        }
        return std::string("no Time_of_string");
    };
    auto gen = [](std::string_view s) { return Time::of_string(s); };
    // Unlike the general reader, the absolute one refuses a text with no zone or offset instead of
    // assuming the machine zone.
    auto abs = [](std::string_view s) { return Time::of_string_abs(s); };
    EXPECT_EQ(cause("2012-04-09 12:00:00", abs),
              "(time.Stable.V1.Time_string_not_absolute \"2012-04-09 12:00:00\")");
    EXPECT_EQ(cause("a b c d e", gen), "(Failure \"too many spaces\")");
    EXPECT_EQ(cause("2012-04-09", gen), "(Failure \"no spaces or T found\")");
    // Two blanks: an empty time text and the zone name 12:00.
    EXPECT_EQ(cause("2012-04-09  12:00", gen),
              "(Invalid_argument\n  \"Ofday.of_string (): (Failure \\\"No colon, expected string "
              "of length four\\\")\")");
    EXPECT_EQ(cause("2012-04-09 12:00 No/Such", gen), "(zone.Unknown_zone No/Such)");
    EXPECT_EQ(cause("2012-04-09 08:00:00+0400", gen),
              "(Failure \"offset must be written with a colon: 0400\")");
    EXPECT_EQ(cause("2012-04-09 08:00:00+4", gen),
              "(Failure \"offset must be written with a colon: 4\")");
    EXPECT_EQ(cause("2012-04-09 25:00", gen),
              "(Invalid_argument\n  \"Ofday.of_string (25:00): (Failure \\\"hour out of valid "
              "range: 25\\\")\")");
    // The exception is built by hand, so only its rendering is under test: the input comes first,
    // then the cause nested in its own parentheses.
    std::string rendered = Exn::to_string(std::make_exception_ptr(
        Time::Time_of_string("x", std::make_exception_ptr(parenlib::Failure("y")))));
    EXPECT_EQ(rendered, "(time.Stable.V1.Time_of_string x (Failure y))");
}

TEST_F(TimeInNewYork, FixProtoReader) {
    Time::t t = utc(2012, 4, 9, 16);
    std::string text = Time::to_string_fix_proto(Time::fix_zone::Utc, t);
    EXPECT_EQ(Time::of_string_fix_proto(Time::fix_zone::Utc, text), t);
    // A text without a fraction is accepted too, and Local reads it in the machine zone: noon in
    // New York is t.
    EXPECT_EQ(Time::of_string_fix_proto(Time::fix_zone::Local, "20120409-12:00:00"), t);
    std::string blank = text;
    // Eight digits of date fill positions 0 to 7, so the separator sits at index 8. Replacing only
    // that character isolates the dash check.
    blank[8] = ' ';
    EXPECT_EQ(raised<parenlib::Invalid_argument>(
                  [&] { Time::of_string_fix_proto(Time::fix_zone::Utc, blank); }),
              "Time.of_string_fix_proto " + blank + ": (Failure \"no dash in position 8\")");
    // Four fraction digits are one more than the millisecond form allows, and the surplus is
    // refused rather than ignored.
    EXPECT_EQ(raised<parenlib::Invalid_argument>([&] {
                  Time::of_string_fix_proto(Time::fix_zone::Utc, "20120409-16:00:00.0000");
              }),
              "Time.of_string_fix_proto 20120409-16:00:00.0000: (Failure \"input too long\")");
    EXPECT_EQ(
        raised<parenlib::Invalid_argument>([&] { Time::of_filename_string("2012-04-09 12:00"); }),
        "Time.of_filename_string (2012-04-09 12:00): "
        "(Failure \"no _ between date and time of day\")");
}

TEST_F(TimeInNewYork, LocalizedReader) {
    // The text is taken as wall clock time in the zone passed in, so the result is 16:00 UTC
    // although the machine zone is New York.
    EXPECT_EQ(Time::of_localized_string(Zone::utc(), "2012-04-09 16:00"), utc(2012, 4, 9, 16));
    // The failure is wrapped with the name of the reader, while the original error, which quotes
    // the input, is kept inside.
    EXPECT_EQ(raised<Exn::Reraised>([&] { Time::of_localized_string(Zone::utc(), "2012-04-09"); }),
              "(exn.Reraised Time.of_localstring\n  (Invalid_argument \"no space in date_ofday "
              "string: 2012-04-09\"))");
}

TEST(Time, StableSexpVectors) {
    struct row {
        Time::t instant;
        const char* date;
        const char* rest;
    };
    const row rows[] = {{utc(2012, 4, 9, 16), "2012-04-09", "12:00:00.000000-04:00"},
                        {utc(1985, 6, 5, 9, 25), "1985-06-05", "05:25:00.000000-04:00"},
                        {utc(2222, 11, 22, 22, 17, 17), "2222-11-22", "17:17:17.000000-05:00"}};
    // The offset is part of each text, so the same sexp must give the same instant whatever the
    // machine zone is. A reader that fell back on the local zone would fail for Tokyo and UTC.
    for (const char* machine : {"America/New_York", "Asia/Tokyo", "UTC"}) {
        test::scoped_tz tz(machine);
        Zone::machine_zone({.refresh = true});
        for (const row& r : rows) {
            SCOPED_TRACE(std::string(machine) + " " + r.date);
            EXPECT_EQ(Time::t_of_sexp(list({atom(r.date), atom(r.rest)})), r.instant);
            EXPECT_EQ(Time::t_of_sexp_abs(list({atom(r.date), atom(r.rest)})), r.instant);
        }
    }
    test::scoped_tz tz("America/New_York");
    Zone::machine_zone({.refresh = true});
    for (const row& r : rows) {
        SCOPED_TRACE(r.date);
        // The old form at start-up: no offset.
        std::string old_rest = std::string(r.rest).substr(0, 15);
        // Cutting after 15 characters keeps 12:00:00.000000 and drops the offset. The remaining
        // wall clock is New York's, which is why the zone is set again after the loop.
        EXPECT_EQ(Time::sexp_of_t(r.instant), list({atom(r.date), atom(old_rest)}));
    }
}

TEST_F(TimeInNewYork, SexpReaders) {
    Time::t t = utc(2012, 4, 9, 16);
    EXPECT_EQ(Time::t_of_sexp(list({atom("2012-04-09"), atom("12:00:00.000000-04:00:00")})), t);
    EXPECT_EQ(Time::t_of_sexp(
                  list({atom("2012-04-09"), atom("12:00:00.000000"), atom("America/New_York")})),
              t);
    EXPECT_EQ(Time::t_of_sexp(atom("2012-04-09T16:00:00Z")), t);
    // A quarter of a second is exact both in binary and in the six printed digits, so the round
    // trip can be compared for equality.
    EXPECT_EQ(Time::t_of_sexp(Time::sexp_of_t(t + 0.25)), t + 0.25);
    for (const parenlib::Sexp::t& bad :
         {list({}), list({atom("a"), atom("b"), atom("c"), atom("d")}),
          list({atom("2012-04-09"), list({})})}) {
        // These are wrong shapes: no elements, four elements, and a list where the time of day
        // should be. They fail with the bare reader name, while a well-shaped sexp with bad
        // content also reports the cause, as the next check shows.
        EXPECT_EQ(raised<parenlib::Conv::Of_sexp_error>([&] { Time::t_of_sexp(bad); }),
                  "Time.t_of_sexp");
    }
    EXPECT_EQ(raised<parenlib::Conv::Of_sexp_error>([] {
                  Time::t_of_sexp(list({atom("2012-04-09"), atom("12:00"), atom("No/Such")}));
              }),
              "Time.t_of_sexp: (zone.Unknown_zone No/Such)");
    // The two atoms are joined with a blank before being read, so the error quotes them as one
    // text. It nests three levels: the sexp reader, the string reader and the missing offset.
    EXPECT_EQ(raised<parenlib::Conv::Of_sexp_error>([] {
                  Time::t_of_sexp_abs(list({atom("2012-04-09"), atom("12:00")}));
              }),
              "Time.t_of_sexp: (time.Stable.V1.Time_of_string \"2012-04-09 "
              "12:00\"\n  (time.Stable.V1.Time_string_not_absolute \"2012-04-09 "
              "12:00\"))");
}

TEST(Time, EpochCacheRecordForms) {
    // The record is filled in by hand, so the test covers how fields are written and read back,
    // not how a day's bounds are worked out.
    const Time::Epoch_cache::t day{Zone::find_exn("Asia/Tokyo"), 1333929600.0, 1334016000.0,
                                   epoch_date(2012, 4, 9)};
    const parenlib::Sexp::t s = Time::Epoch_cache::sexp_of_t(day);
    EXPECT_EQ(test::mach(s),
              "((zone Asia/Tokyo)(day_start 1333929600)(day_end 1334016000)(date 2012-04-09))");
    const Time::Epoch_cache::t back = Time::Stable::V1::Epoch_cache::t_of_sexp(s);
    EXPECT_TRUE(back.zone.same_zone(day.zone));
    EXPECT_EQ(back.day_start, day.day_start);
    EXPECT_EQ(back.day_end, day.day_end);
    EXPECT_EQ(back.date, day.date);
    // All absent fields are reported together in one message, in the order of the record, rather
    // than one per attempt.
    EXPECT_EQ(raised<parenlib::Conv::Of_sexp_error>([] {
                  Time::Epoch_cache::t_of_sexp(list({list({atom("zone"), atom("UTC")})}));
              }),
              "time.Stable.V1.Epoch_cache.t_of_sexp: the following record elements were "
              "undefined: day_start day_end date");
    // The other three fields are reused from the valid record above, so the unknown zone is the
    // only thing that can fail.
    EXPECT_EQ(raised<parenlib::Conv::Of_sexp_error>([&] {
                  Time::Epoch_cache::t_of_sexp(list({list({atom("zone"), atom("No/Such")}),
                                                     s.items()[1], s.items()[2], s.items()[3]}));
              }),
              "Time.Zone.t_of_sexp: (zone.Unknown_zone No/Such)");
}

// The format switch is process-wide and cannot go back to `Old`, so each story runs in a
// child process of its own.
TEST(TimeFormatSwitch, TransitionsAndTheirEffects) {
    // Runs the body in a child process and expects exit code 0. Expectations failing in the child
    // would not be recorded by the parent, so the body returns its complaints as text, which goes
    // to stderr and turns the exit code into 1.
    auto story = [](auto body) {
        EXPECT_EXIT(
            {
                test::scoped_tz tz("America/New_York");
                Zone::machine_zone({.refresh = true});
                std::string failures = body();
                std::fputs(failures.c_str(), stderr);
                std::exit(failures.empty() ? 0 : 1);
            },
            testing::ExitedWithCode(0), "");
    };
    Time::t t = utc(2012, 4, 9, 16);
    story([&] {
        std::ostringstream f;
        // Forbidding twice must be harmless. The state it leaves is reported as plain Old, so
        // callers cannot tell forbidden from merely not switched.
        Time::forbid_new_string_and_sexp_formats();
        Time::forbid_new_string_and_sexp_formats();
        if (Time::current_string_and_sexp_format() != Time::string_and_sexp_format::Old) {
            f << "Force_old reads as Old\n";
        }
        std::string m =
            raised<parenlib::Failure>([] { Time::write_new_string_and_sexp_formats__read_both(); });
        if (m != "write_new_string_and_sexp_formats__read_both called after "
                 "forbid_new_string_and_sexp_formats") {
            f << m << "\n";
        }
        // A refused transition must leave the format as it was, so printing still gives no offset.
        if (Time::to_string(t) != "2012-04-09 12:00:00.000000") {
            f << "old form after a refused transition\n";
        }
        return f.str();
    });
    story([&] {
        std::ostringstream f;
        // The reverse order: once the new format is in use, forbidding it raises and must not
        // change the state.
        Time::write_new_string_and_sexp_formats__read_only_new();
        std::string m =
            raised<parenlib::Failure>([] { Time::forbid_new_string_and_sexp_formats(); });
        if (m != "use_new_string_and_sexp_formats called before "
                 "forbid_new_string_and_sexp_formats") {
            f << m << "\n";
        }
        if (Time::current_string_and_sexp_format() !=
            Time::string_and_sexp_format::Write_new_read_only_new) {
            f << "state kept\n";
        }
        if (Time::to_string(t) != "2012-04-09 12:00:00.000000-04:00") {
            f << "new form: " << Time::to_string(t) << "\n";
        }
        // With only the new format readable, a time without an offset is refused. Before the
        // switch the same shape was read in the machine zone.
        std::string r = raised<parenlib::Conv::Of_sexp_error>([] {
            Time::t_of_sexp(list({atom("2012-04-09"), atom("12:00:00.000000")}));
        });
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // check. The rest of the message is left open.
        if (r.rfind("Time.t_of_sexp: ", 0) != 0) {
            f << "relative time refused: " << r << "\n";
        }
        if (Time::t_of_sexp(Time::sexp_of_t(t)) != t) {
            f << "round trip\n";
        }
        return f.str();
    });
}

TEST(Time, NextMultiple) {
    struct row {
        double after;
        double interval;
        double expected;
    };
    // The result is the first base + k * interval strictly after the given time, so 1 by 1 gives
    // 2, not 1. The count starts at the base: after -1 with interval 0.1 the answer is 0, the
    // epoch itself, not -0.9.
    const row rows[] = {{0, 1, 1},
                        {0.1, 1, 1},
                        {0.9, 1, 1},
                        {1, 1, 2},
                        {1.1, 1, 2},
                        {1.9, 1, 2},
                        {1000.1, 1, 1001},
                        {-1, 1, 0},
                        {-1, 0.1, 0},
                        {1, 0.2, 1.2},
                        {0.00001, 0.000001, 0.000011}};
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.after << " by " << r.interval);
        double got = Time::next_multiple(Time::epoch, r.after, r.interval);
        // Intervals such as 0.2 have no exact binary form, so the value is compared with a
        // tolerance. Being strictly later is still checked exactly, since callers that loop on the
        // result would otherwise stand still.
        EXPECT_NEAR(got, r.expected, 1e-6);
        EXPECT_GT(got, r.after);
    }
    // At the limits of a float the grid point is exact or the first float past `after`.
    const double inf = std::numeric_limits<double>::infinity();
    const double now = 1.7e9;
    struct limit_row {
        double base, after, interval, expected;
    };
    // Doubles near 1.7e9 are about 2.4e-7 apart, so adding 1e-9 rounds back to the same number;
    // the next representable value is expected instead. A base later than the given time is itself
    // the answer, even with an infinite interval, as in the row that yields 5.
    const limit_row limits[] = {
        {0, 1, inf, inf},
        {1, 1, inf, inf},
        {5, 1, inf, 5},
        {0, 1, 4.7e15, 4.7e15},
        {0, 1, 1e300, 1e300},
        {0, now, std::numeric_limits<double>::denorm_min(), std::nextafter(now, inf)},
        {0, now, 1e-9, std::nextafter(now, inf)},
        {-1e300, 0, 1e-300, 1e-300}};
    for (const limit_row& r : limits) {
        SCOPED_TRACE(testing::Message()
                     << r.base << " + k * " << r.interval << " after " << r.after);
        EXPECT_EQ(Time::next_multiple(r.base, r.after, r.interval), r.expected);
    }
    // A NaN interval passes through to the result; the exception is kept for zero and negative
    // intervals.
    EXPECT_TRUE(std::isnan(Time::next_multiple(0, 1, std::nan(""))));
    for (double bad : {0.0, -1.0}) {
        EXPECT_EQ(raised<Info::Exn>([&] { Time::next_multiple(0, 1, bad); }),
                  std::string("(\"Time.next_multiple got nonpositive interval\" ") +
                      (bad == 0 ? "0s" : "-1s") + ")");
    }
}

TEST_F(TimeInNewYork, Occurrence) {
    using Time::before_or_after;
    Time::t nine = utc(2012, 4, 9, 13);  // 09:00 in New York
    Ofday::t at_nine = 9 * 3600.0;
    // An instant exactly on the time of day counts for both directions. One second past it moves
    // the forward search a day ahead, and one second before it moves the backward search a day
    // back.
    EXPECT_EQ(Time::occurrence(before_or_after::First_after_or_at, nine, at_nine, nyc_), nine);
    EXPECT_EQ(Time::occurrence(before_or_after::First_after_or_at, nine + 1, at_nine, nyc_),
              nine + 86400);
    EXPECT_EQ(Time::occurrence(before_or_after::Last_before_or_at, nine, at_nine, nyc_), nine);
    EXPECT_EQ(Time::occurrence(before_or_after::Last_before_or_at, nine - 1, at_nine, nyc_),
              nine - 86400);
    // Across the spring change the next 09:00 is 23 hours later.
    Time::t before_change = utc(2012, 3, 10, 14);  // 09:00 EST
    // 09:00 on the 10th is 14:00 UTC under standard time, and 09:00 on the 11th is 13:00 UTC under
    // daylight time. Adding a fixed 86400 seconds would land on 10:00.
    EXPECT_EQ(
        Time::occurrence(before_or_after::First_after_or_at, before_change + 1, at_nine, nyc_),
        before_change + 23 * 3600);
}

TEST(Time, PrettyPrinters) {
    // The printers are looked up by name in the list of registered ones, which catches a type
    // whose printer was left out of it.
    std::vector<std::string> names = Pretty_printer::all();
    for (const char* name : {"Plinth.Span.pp", "Plinth.Ofday.pp", "Plinth.Date.pp",
                             "Plinth.Zone.pp", "Plinth.Time.pp"}) {
        EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
    }
    std::string out;
    {
        // The engine writes into out by way of its own layout, so it is flushed and its scope
        // closed before the text is examined.
        parenlib::Pretty::t engine(out);
        Span::pp(engine, 90.0);
        engine.text(" ");
        Ofday::pp(engine, 45000.0);
        engine.text(" ");
        Date::pp(engine, epoch_date(2012, 4, 9));
        engine.text(" ");
        Zone::pp(engine, Zone::utc());
        engine.text(" ");
        Time::pp(engine, utc(2012, 4, 9, 16));
        engine.flush();
    }
    // The comparison stops after 45 characters, just before the last digit of the day. This test
    // does not set the machine zone, and 16:00 UTC is already the 10th in zones far enough east.
    EXPECT_EQ(out.substr(0, 45), "1.5m 12:30:00.000000 2012-04-09 UTC 2012-04-0");
}

TEST(Time, Pauses) {
    // Zero is a valid pause and finishes with Ok like any other completed one.
    EXPECT_EQ(Time::pause_for(0.0), Time::Pause_result::t(Time::Pause_result::Ok{}));
    EXPECT_EQ(Time::pause_for(0.001), Time::Pause_result::t(Time::Pause_result::Ok{}));
    Time::pause(0.0);
    // A negative or NaN length raises a Unix error naming nanosleep, rather than being treated as
    // no pause.
    EXPECT_EQ(raised<Plinth_unix::Unix_error>([] { Time::pause_for(-1.0); }),
              "(Unix.Unix_error \"Invalid argument\" nanosleep \"\")");
    EXPECT_EQ(raised<Plinth_unix::Unix_error>([] { Time::pause_for(std::nan("")); }),
              "(Unix.Unix_error \"Invalid argument\" nanosleep \"\")");
}

}  // namespace
}  // namespace plinth
