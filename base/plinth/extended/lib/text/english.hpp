#pragma once

// Dates and times as a person types them: the base library's texts, "today", "tomorrow",
// "yesterday", "<count> <unit> [ago|hence]" and "<date phrase> at <time of day>". Relative
// phrases count from today's date in the local time zone.

#include <cstdint>
#include <optional>
#include <string_view>

#include "base/plinth/lib/time/date.hpp"
#include "base/plinth/lib/time/time.hpp"

namespace plinth_extended::English {

// "one" to "twenty", else the integer parser's text (Failure "int_of_string").
int64_t parse_int(std::string_view s);
// Units: "days", "weekdays", "months", "years" (twelve months each). Invalid_argument
// "Unrecognized date format \"<text>\"" for anything else.
plinth::Date::t parse_date(std::string_view s);
// Invalid_argument "Unrecognized time format \"<text>\"" for a text that is no time and holds
// no word "at"; the date phrase's and the time parser's failures pass through.
plinth::Time::t parse_time(std::string_view s);

namespace detail {
// Test seam: the date that counts as today, until reset with nothing.
void set_today_for_testing(std::optional<plinth::Date::t> today);
}  // namespace detail

}  // namespace plinth_extended::English
