#pragma once

// Two additions to the base library's time: a date formatted through the local time zone, and
// a span as hours, minutes, seconds and milliseconds.

#include <optional>
#include <string>

#include "base/plinth/lib/time/date.hpp"
#include "base/plinth/lib/time/ofday.hpp"
#include "base/plinth/lib/time/span.hpp"

namespace plinth_extended::Extended_time {

namespace Date_ext {
struct format_options {
    // The time of day of the date; midnight by default.
    std::optional<plinth::Ofday::t> ofday = std::nullopt;
};
// strftime of `pattern` for the date at that time of day, read as local time. The pattern
// comes first, unlike the base library's `Date.format`.
std::string format(const std::string& pattern, const plinth::Date::t& date, format_options o = {});
}  // namespace Date_ext

namespace Span_ext {
// "%d:%02d:%02d.%03d" of the magnitude's hours (not reduced to days), minutes, seconds and
// milliseconds, after one rounding to the microsecond; "-" first for a span below -1e-7; "inf"
// and "nan"; a zero or subnormal span is 0:00:00.000. A normal span of 2^62 - 512
// microseconds or more raises the rounding's Invalid_argument.
std::string to_string_hum(plinth::Span::t s);
}  // namespace Span_ext

}  // namespace plinth_extended::Extended_time
