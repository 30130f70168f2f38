/*
 * Converts between epoch seconds held in a double and broken-down time records, in UTC or the
 * local zone, and reads the clock. Towards a record, seconds are truncated and range-checked
 * before the platform call; the detail functions return nothing on failure, where their wrappers
 * throw. Towards seconds, the record must first fit the platform's struct.
 */
#include "base/plinth/lib/os/files/unix_time.hpp"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <ctime>
#include <memory>
#include <utility>

#include "base/plinth/lib/os/files/unix_stubs.hpp"

namespace plinth::Plinth_unix {

namespace {

// The whole seconds toward zero, none when they do not fit the platform's time value.
std::optional<time_t> whole_seconds(double seconds) {
    double whole = std::trunc(seconds);
    // The negated test also refuses NaN, which fails both comparisons; the bounds lie just inside
    // the signed 64-bit limit of about 9.223e18.
    if (!(whole >= -9.2e18 && whole <= 9.2e18)) {
        return std::nullopt;
    }
    return static_cast<time_t>(whole);
}

}  // namespace

PARENLIB_DERIVED_SEXP_CONVERTERS_OF(tm)
PARENLIB_DERIVED_SEXP_CONVERTERS_OF(process_times)
PARENLIB_DERIVED_SEXP_CONVERTERS_OF(interval_timer)
PARENLIB_DERIVED_SEXP_CONVERTERS_OF(interval_timer_status)

double gettimeofday() {
    auto [seconds, micros] = Stubs::gettimeofday_parts();
    return static_cast<double>(seconds) + static_cast<double>(micros) / 1'000'000.0;
}

std::optional<tm> detail::gmtime_opt(double seconds) {
    auto s = whole_seconds(seconds);
    ::tm c{};
    // A time within range can still fail here: 1e18 seconds falls in a year near 3.2e10, too large
    // for the platform's int year.
    if (!s || gmtime_r(&*s, &c) == nullptr) {
        return std::nullopt;
    }
    return Stubs::of_platform_tm(c);
}

std::optional<tm> detail::localtime_opt(double seconds) {
    auto s = whole_seconds(seconds);
    ::tm c{};
    if (!s || localtime_r(&*s, &c) == nullptr) {
        return std::nullopt;
    }
    return Stubs::of_platform_tm(c);
}

tm gmtime(double seconds) {
    if (auto t = detail::gmtime_opt(seconds)) {
        return *t;
    }
    throw parenlib::Failure("gmtime");
}

tm localtime(double seconds) {
    if (auto t = detail::localtime_opt(seconds)) {
        return *t;
    }
    throw parenlib::Failure("localtime");
}

double timegm(const tm& t) {
    std::optional<::tm> platform = Stubs::to_platform_tm(t);
    if (!platform) {
        throw parenlib::Failure("timegm");
    }
    ::tm c = *platform;
    c.tm_isdst = 0;
    c.tm_gmtoff = 0;
    c.tm_zone = nullptr;
    time_t r = ::timegm(&c);
    if (r == -1) {
        throw parenlib::Failure("timegm");
    }
    return static_cast<double>(r);
}

double time() {
    return static_cast<double>(::time(nullptr));
}

std::pair<double, tm> mktime(const tm& t) {
    std::optional<::tm> platform = Stubs::to_platform_tm(t);
    if (!platform) {
        unix_error(ERANGE, "mktime", "");
    }
    ::tm c = *platform;
    // A negative flag makes the platform decide from the zone's rules whether daylight time
    // applies; the caller's flag is ignored.
    c.tm_isdst = -1;
    time_t r = ::mktime(&c);
    if (r == -1) {
        unix_error(ERANGE, "mktime", "");
    }
    // The call normalised `c` in place, so 32 January comes back as 1 February.
    return {static_cast<double>(r), Stubs::of_platform_tm(c)};
}

}  // namespace plinth::Plinth_unix
