/*
 * Exercises library names as reached through the Std umbrella, partly by compile-time checks and
 * partly by running them. The runtime tests cover short module names, field descriptors of a small
 * record, and date and time functions that follow the machine's time zone. Those last tests change
 * the zone for the whole process, so each sets it and refreshes the cached zone before asking for
 * a date.
 */
#include "base/plinth/lib/std.hpp"

#include <cstdlib>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include <gtest/gtest.h>

#include "base/plinth/lib/core/test/calendar_test_support.hpp"
#include "base/plinth/lib/time/date_arith.hpp"
#include "base/sexp/conv/record.hpp"

namespace {

namespace Std = plinth::Std;

// The runtime's own library and the signatures are members of the umbrella.
struct percent {
    using t = int64_t;
    // Holds hundredths as an integer, so 0.5 becomes 50 and to_float gives 0.5 back; the cast
    // drops any remaining fraction.
    static t of_float(double x) { return static_cast<t>(x * 100); }
    static double to_float(t p) { return static_cast<double>(p) / 100; }
};
static_assert(std::is_same_v<Std::Runtime_stdlib::string, std::string>);
static_assert(Std::Std_modules::max_int == plinth::Int::max_value &&
              Std::Std_modules::min_int == plinth::Int::min_value);
static_assert(Std::Floatable::S<percent> && Std::Interfaces::Floatable::S<percent>);
// Two conversions are enough for Floatable but not for the fuller number signatures, which shows
// that those do refuse a type.
static_assert(!Std::Float_intf::S<percent> && !Std::Int_intf::S<percent>);
static_assert(Std::Substring_intf::S<Std::Substring>);

// The internal prelude's short names reach through the umbrella.
TEST(Std_modules, ShortNamesAreTheModules) {
    ::setenv("STD_TEST_VARIABLE", "x", 1);
    EXPECT_EQ(Std::Sys::getenv("STD_TEST_VARIABLE"), std::optional<std::string>("x"));
    ::unsetenv("STD_TEST_VARIABLE");
    Std::Queue::t<int64_t> q = Std::Queue::create<int64_t>();
    EXPECT_TRUE(Std::Queue::is_empty(q));
    // The result takes the sign of the divisor, whereas the built-in % would give -1.
    EXPECT_EQ(Std::Int::modulo(-1, 3), 2);
    // A stop of 0 means the end of the string, so this is not an empty slice.
    EXPECT_EQ(Std::String::slice("abc", 1, 0), "bc");
    // The backslashes are doubled only in the source: a,b gains a single one before the comma.
    EXPECT_EQ(Std::String::Escaping::escape({','}, '\\')("a,b"), "a\\,b");
}

struct order {
    std::string id;
    int64_t size = 0;
    bool operator==(const order&) const = default;
};
// The order of this list sets the field numbers used below: 0 is id and 1 is size. Only size is
// marked mutable, and that is what gives it a setter.
constexpr auto describe(parenlib::tag<order>) {
    return parenlib::record<order>("std_test.order", parenlib::field("id", &order::id),
                                   parenlib::field("size", &order::size).mutable_());
}
using order_fields = parenlib::Fields<order>;

TEST(Std_field, descriptor_operations) {
    constexpr auto id = order_fields::field<0>;
    constexpr auto size = order_fields::field<1>;
    const order o{"a", 5};
    EXPECT_EQ(Std::Field::name(id), "id");
    EXPECT_EQ(Std::Field::get(size, o), 5);
    // fset returns a changed copy, so o must still compare equal to its first value afterwards.
    EXPECT_EQ(Std::Field::fset(id, o, "b"), (order{"b", 5}));
    EXPECT_EQ(o, (order{"a", 5}));
    // Only the mutable field has a setter, and it writes in place.
    EXPECT_FALSE(Std::Field::setter(id).has_value());
    // The setter writes to its argument, and o is const, so it is given a copy.
    order m = o;
    (*Std::Field::setter(size))(m, 7);
    EXPECT_EQ(m, (order{"a", 7}));
}

// One zone and date to try: formatted is the expected text for the start of that date in the zone
// tz.
struct tz_row {
    const char* tz;
    const char* date;
    const char* format;
    const char* formatted;
    // A UTC instant just before local midnight, and the date it falls on there.
    double before_midnight;
    const char* date_before_midnight;
};

double utc(int64_t y, int64_t mo, int64_t d, int64_t h, int64_t mi, int64_t s) {
    return plinth::Time::utc_mktime(y, mo, d, h, mi, s, 0, 0);
}

TEST(Std_time, date_operations_follow_tz) {
    // Each instant is 23:59:59 on the local clock. Tokyo is nine hours ahead, so 14:59:59 UTC is
    // the last second of 9 April there; New York is five hours behind before the change, so
    // 04:59:59 UTC on 11 March is still 10 March.
    const std::vector<tz_row> rows = {
        {"UTC", "2012-04-09", "%Y-%m-%d", "2012-04-09", utc(2012, 4, 9, 23, 59, 59), "2012-04-09"},
        {"Asia/Tokyo", "2012-04-09", "%Y-%m-%d %H:%M:%S %Z", "2012-04-09 00:00:00 JST",
         utc(2012, 4, 9, 14, 59, 59), "2012-04-09"},
        // The day clocks move forward, at 02:00.
        {"America/New_York", "2012-03-11", "%Y-%m-%d %H:%M %Z", "2012-03-11 00:00 EST",
         utc(2012, 3, 11, 4, 59, 59), "2012-03-10"},
        // The day clocks move back, at 02:00.
        {"Europe/London", "2012-10-28", "%d/%m/%Y %H:%M %Z", "28/10/2012 00:00 BST",
         utc(2012, 10, 27, 22, 59, 59), "2012-10-27"},
        // Clocks jumped from midnight to 01:00 that day: the day starts at 01:00.
        {"America/Sao_Paulo", "2012-10-21", "%Y-%m-%d %H:%M", "2012-10-21 01:00",
         utc(2012, 10, 21, 2, 59, 59), "2012-10-20"},
    };
    for (const tz_row& r : rows) {
        SCOPED_TRACE(r.tz);
        plinth::test::scoped_tz tz(r.tz);
        // Must follow the change of TZ and come before the date calls, or the zone remembered from
        // an earlier row could still be in use.
        plinth::Zone::machine_zone({.refresh = true});
        const auto date = plinth::Date::of_string(r.date);
        EXPECT_EQ(Std::Date::format(date, r.format), r.formatted);
        EXPECT_EQ(Std::Date::format(date, "%Y-%m-%d"), r.date);
        EXPECT_EQ(plinth::Date::to_string(Std::Time::Date::of_time(r.before_midnight)),
                  r.date_before_midnight);
        // One second later the next date must have begun, even in Sao Paulo, where the local clock
        // goes from 23:59:59 to 01:00:00.
        EXPECT_EQ(plinth::Date::to_string(Std::Time::Date::of_time(r.before_midnight + 1.0)),
                  plinth::Date::to_string(
                      plinth::Date::add_days(plinth::Date::of_string(r.date_before_midnight), 1)));
    }
}

TEST(Std_time, today_and_now_read_the_machine_zone) {
    // The last two zones are 14 hours ahead of UTC and 11 behind, so their dates always differ. A
    // today that ignored the zone would therefore fail for at least one of them, whatever the hour
    // of the run.
    for (const char* name : {"UTC", "Pacific/Kiritimati", "Pacific/Pago_Pago"}) {
        SCOPED_TRACE(name);
        plinth::test::scoped_tz tz(name);
        const auto zone = plinth::Zone::machine_zone({.refresh = true});
        // The date is taken on both sides of the call, as midnight may pass in between; today may
        // match either.
        const auto before = plinth::Time::to_date(plinth::Time::now(), zone);
        const auto today = Std::Date::today();
        const auto after = plinth::Time::to_date(plinth::Time::now(), zone);
        EXPECT_TRUE(today == before || today == after);
        // Counted in seconds from midnight, so 0 is allowed and 86400 is not.
        const double ofday = Std::Time::Ofday::now();
        EXPECT_TRUE(0.0 <= ofday && ofday < 86400.0) << ofday;
    }
    // The top-level date module is the extended one.
    EXPECT_EQ(&Std::Date::today, &Std::Time::Date::today);
    EXPECT_EQ(Std::sec(1.5), plinth::Span::of_sec(1.5));
}

}  // namespace
