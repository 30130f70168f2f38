/*
 * Checks the text of time spans and dates. Spans are a table of seconds and expected text; date
 * formatting runs once per zone in a fixture that switches the process to that zone and then puts
 * the old one back. The expected dates are the same for both zones, so a shift between local time
 * and UTC would show.
 */
#include "base/plinth/extended/lib/core/extended_time.hpp"

#include <cstdlib>
#include <ctime>
#include <limits>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "base/plinth/lib/core/test/test_util.hpp"
#include "base/plinth/lib/time/zone.hpp"
#include "base/sexp/core/exception.hpp"

namespace plinth_extended {
namespace {

namespace Span_ext = Extended_time::Span_ext;
namespace Date_ext = Extended_time::Date_ext;

TEST(ExtendedTimeSpan, ToStringHum) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    const struct {
        double span;
        std::string text;
    } cases[] = {
        {0.0, "0:00:00.000"},
        {-0.0, "0:00:00.000"},
        {1e-310, "0:00:00.000"},
        {1e-300, "0:00:00.000"},
        {1.5, "0:00:01.500"},
        {12.3456789, "0:00:12.345"},
        {3661.25, "1:01:01.250"},
        {90000.0, "25:00:00.000"},
        {86399.9995, "23:59:59.999"},
        {59.9999996, "0:01:00.000"},
        {0.0015, "0:00:00.001"},
        {0.0009996, "0:00:00.001"},
        {0.0004996, "0:00:00.000"},
        {-90.0, "-0:01:30.000"},
        {-5e-8, "0:00:00.000"},
        {-4e-7, "-0:00:00.000"},
        {inf, "inf"},
        {-inf, "-inf"},
        {std::numeric_limits<double>::quiet_NaN(), "nan"},
        {4.6e12, "1277777777:46:40.000"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Span_ext::to_string_hum(c.span), c.text) << c.span;
    }
    // The message shows 4.7e18, the span times 1e6: that microsecond count is out of range, while
    // the one for 4.6e12 still fits.
    EXPECT_EQ(plinth::test::message_of<parenlib::Invalid_argument>(
                  [] { Span_ext::to_string_hum(4.7e12); }),
              "Float.iround_nearest_exn: argument out of bounds (4700000000000000000.000000)");
}

// TZ set for the test's life, the machine zone refreshed on both ends.
class ExtendedTimeZoned : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        // The text getenv points to may be overwritten by setenv, so it is copied first.
        if (const char* old = std::getenv("TZ")) {
            old_tz_ = old;
        }
        setenv("TZ", GetParam(), 1);
        tzset();
        plinth::Zone::machine_zone({.refresh = true});
    }
    void TearDown() override {
        old_tz_ ? setenv("TZ", old_tz_->c_str(), 1) : unsetenv("TZ");
        tzset();
        plinth::Zone::machine_zone({.refresh = true});
    }

private:
    // Empty when TZ was not set, so that TearDown unsets it instead of leaving an empty value.
    std::optional<std::string> old_tz_;
};

TEST_P(ExtendedTimeZoned, DateFormatWithAndWithoutTimeOfDay) {
    const plinth::Date::t d = plinth::Date::of_string("2012-03-04");
    EXPECT_EQ(Date_ext::format("%Y-%m-%d %H:%M:%S", d), "2012-03-04 00:00:00");
    // The time of day is in seconds: 34200 is 9 * 3600 + 30 * 60.
    EXPECT_EQ(Date_ext::format("%Y-%m-%d %H:%M:%S", d, {.ofday = 34200.0}), "2012-03-04 09:30:00");
    EXPECT_EQ(Date_ext::format("%a %d %b", d, {.ofday = 86399.0}), "Sun 04 Mar");
}

INSTANTIATE_TEST_SUITE_P(Zones, ExtendedTimeZoned, ::testing::Values("UTC", "America/New_York"));

}  // namespace
}  // namespace plinth_extended
