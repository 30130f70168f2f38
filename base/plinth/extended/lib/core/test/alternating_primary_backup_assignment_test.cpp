/*
 * Checks a selection that takes a date and two values and returns them as a pair, in the given
 * order on one day and swapped on the next. Fixed dates around 1970-01-01 pin which days swap;
 * random dates check that the order has a period of two days.
 */
#include "base/plinth/extended/lib/core/alternating_primary_backup_assignment.hpp"

#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "base/plinth/lib/lists/plinth_random.hpp"
#include "base/plinth/lib/time/date_arith.hpp"

namespace plinth_extended {
namespace {

namespace Alternation = Alternating_primary_backup_assignment;
using alternation_pair = std::pair<std::string, std::string>;

TEST(AlternatingPrimaryBackup, SwapsFromOneDayToTheNext) {
    const alternation_pair kept{"a", "b"};
    const alternation_pair swapped{"b", "a"};
    // 1969-12-31 is one day before 1970-01-01, so the count is negative there and the alternation
    // must not break at zero.
    const struct {
        const char* date;
        alternation_pair expected;
    } cases[] = {
        {"1969-12-31", swapped}, {"1970-01-01", kept}, {"1970-01-02", swapped},
        {"1970-01-03", kept},    {"1969-12-30", kept},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Alternation::select(plinth::Date::of_string(c.date), std::string("a"),
                                      std::string("b")),
                  c.expected)
            << c.date;
    }
}

TEST(AlternatingPrimaryBackup, TwoDaysApartGiveTheSameOrder) {
    const plinth::Date::t start = plinth::Date::of_string("1900-01-01");
    for (int i = 0; i < 20; ++i) {
        // Offsets reach about 219 years past 1900, so draws can fall on either side of 1970.
        const plinth::Date::t d = plinth::Date::add_days(start, plinth::Plinth_random::int_(80000));
        const auto first = Alternation::select(d, 1, 2);
        EXPECT_EQ(Alternation::select(plinth::Date::add_days(d, 2), 1, 2), first);
        EXPECT_NE(Alternation::select(plinth::Date::add_days(d, 1), 1, 2), first);
    }
}

}  // namespace
}  // namespace plinth_extended
