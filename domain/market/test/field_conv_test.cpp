/*
 * Checks which 8-byte floats the readers for times and times of day accept, and the message and
 * byte position given for those they refuse. The bytes come from the plain float writer, so values
 * that the readers must reject can still be produced. A result of "none" means that the read was
 * accepted.
 */
#include "domain/market/field_conv.hpp"

#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/plinth/lib/core/test/bin_test_util.hpp"
#include "base/wirepack/lib/binable.hpp"
#include "domain/market/test/read_refusal.hpp"

namespace {

namespace Field_conv = tolvar::Field_conv;

using Time_io = wirepack::Binable::S<double, Field_conv::time_form>;
using Ofday_io = wirepack::Binable::S<double, Field_conv::ofday_form>;
using Opt_time_io =
    wirepack::Binable::S<std::optional<double>, wirepack::form_of_converter<Field_conv::time_option,
                                                                            std::optional<double>>>;

// Read back from the plain 8-byte float's bytes.
template <typename B>
std::string read_back(double x) {
    return tolvar::test::refused<B>(bin_test::dump<wirepack::Binable::S<double>>(x));
}

TEST(Field_conv, TimesAndTimesOfDayReadOnlyWhenTheirWritersCanShowThem) {
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double inf = std::numeric_limits<double>::infinity();
    struct read_case {
        double x;
        std::string time;
        std::string ofday;
    };
    // A time may be negative or far in the past, but a time of day must lie within one day, with
    // 86400 itself still allowed. The refusals are placed at 0, where the value starts, not after
    // its eight bytes.
    const std::vector<read_case> cases = {
        {0.0, "none", "none"},
        {86400.0, "none", "none"},
        {1.7e9, "none", "Ofday out of range: 1700000000.000000 at 0"},
        {-1.0, "none", "Ofday out of range: -1.000000 at 0"},
        // The year 1019, and noon on the first day of year 0 (a date in any zone).
        {-3e10, "none", "Ofday out of range: -30000000000.000000 at 0"},
        {-62167176000.0, "none", "Ofday out of range: -62167176000.000000 at 0"},
        // Beyond year 9999 (at noon UTC, the same day in any zone), and beyond any calendar.
        {3.00000024e11,
         "Date.create_exn ~y:11476 ~m:Aug ~d:15 error: year outside of [0..9999] at 0",
         "Ofday out of range: 300000024000.000000 at 0"},
        {1e300, "Time.to_date_ofday at 0",
         "Ofday out of range: " + std::to_string(1e300) + " at 0"},
        {nan, "Time.to_date_ofday at 0", "Ofday.of_span_since_start_of_day: NaN value at 0"},
        {inf, "Time.to_date_ofday at 0", "Ofday.of_span_since_start_of_day: infinite value at 0"},
    };
    for (const read_case& c : cases) {
        EXPECT_EQ(read_back<Time_io>(c.x), c.time) << c.x;
        EXPECT_EQ(read_back<Ofday_io>(c.x), c.ofday) << c.x;
    }
}

// The flag for a present value takes the first byte, so the refused time starts at position 1. An
// absent value has no time to check and reads back without complaint.
TEST(Field_conv, AnOptionalTimeIsCheckedAfterItsFlag) {
    EXPECT_EQ(
        tolvar::test::refused<Opt_time_io>(bin_test::dump<Opt_time_io>(std::optional<double>())),
        "none");
    // Writing 1e300 succeeds; the check is made on reading.
    EXPECT_EQ(tolvar::test::refused<Opt_time_io>(bin_test::dump<Opt_time_io>(std::optional(1e300))),
              "Time.to_date_ofday at 1");
}

}  // namespace
