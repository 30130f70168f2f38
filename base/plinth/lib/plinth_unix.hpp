#pragma once

// Operating-system calls of the base library. Every failing call raises `Unix_error` with the
// error code, the call's name and a text naming its arguments (empty for the calls here).
//
// Only the clock, broken-down time and sleeping calls that the time modules use are here so
// far; the rest of the layer joins this module.

#include <cstdint>
#include <optional>
#include <string>

#include "base/sexp/exception.hpp"
#include "base/sexp/sexp.hpp"

namespace plinth::Plinth_unix {

// A system error code, held as the platform's errno value. Its name is that of the first
// code of the layer's fixed list with this value (so 11 is EAGAIN, never EWOULDBLOCK); a
// value in no entry of the list is EUNKNOWNERR of that value.
struct error {
    int system_int;
    bool operator==(const error&) const = default;
};

namespace Error {
// The code of a raw errno value; never fails.
error of_system_int(int value);
}  // namespace Error

// The platform's text of the code ("No such file or directory" for ENOENT).
std::string error_message(error e);
// The atom of the code's name, or (EUNKNOWNERR n).
parenlib::Sexp::t sexp_of_error(error e);

// The system error: code, the failed call's name, the argument text.
class Unix_error : public parenlib::Exception {
public:
    Unix_error(error e, std::string call, std::string arg)
        : error_(e), call_(std::move(call)), arg_(std::move(arg)) {}
    error code() const noexcept { return error_; }
    const std::string& call() const noexcept { return call_; }
    const std::string& arg() const noexcept { return arg_; }

private:
    error error_;
    std::string call_;
    std::string arg_;
};

// Raises `Unix_error` with the code of the raw errno value, the call name and the text.
[[noreturn]] void unix_error(int errno_value, std::string call, std::string arg);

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

// Registers the S-expression form of `Unix_error`; called by the library's `init`.
void register_exceptions();

}  // namespace plinth::Plinth_unix
