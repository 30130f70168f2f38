#pragma once

// Clocks, broken-down times and sleeping.

#include <cstdint>
#include <optional>
#include <string>

#include "base/plinth/lib/unix_error.hpp"
#include "base/sexp/conv.hpp"
#include "base/sexp/record.hpp"

namespace plinth::Plinth_unix {

// A broken-down time, fields in the platform's order.
struct tm {
    int64_t tm_sec;
    int64_t tm_min;
    int64_t tm_hour;
    int64_t tm_mday;
    int64_t tm_mon;
    int64_t tm_year;
    int64_t tm_wday;
    int64_t tm_yday;
    bool tm_isdst;
    bool operator==(const tm&) const = default;
};

// The current time in seconds since the epoch, microsecond resolution. Raises `Unix_error`
// "gettimeofday" on failure.
double gettimeofday();

// The seconds (truncated toward zero) broken down in UTC or in the process's local zone with
// the reentrant platform calls; Failure "gmtime" or "localtime" when they cannot.
tm gmtime(double seconds);
tm localtime(double seconds);
// The inverse of `gmtime` in whole seconds; Failure "timegm" for a result of -1.
double timegm(const tm& t);
// The text of the platform's strftime with `format` applied to `t` (zero offset, no zone
// name); the empty string when the text is empty or does not fit.
std::string strftime(const tm& t, const std::string& format);
// Sleeps `seconds`; 0.0 when the time elapsed, the time left when a signal cut the sleep
// short. A negative or NaN time raises `Unix_error` EINVAL "nanosleep".
double nanosleep(double seconds);

namespace detail {
// As `gmtime` and `localtime`, none when the platform cannot break the time down.
std::optional<tm> gmtime_opt(double seconds);
std::optional<tm> localtime_opt(double seconds);
}  // namespace detail

}  // namespace plinth::Plinth_unix
