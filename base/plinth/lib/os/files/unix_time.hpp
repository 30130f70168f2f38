#pragma once

// Clocks, broken-down times and sleeping.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "base/plinth/lib/os/io/unix_error.hpp"
#include "base/sexp/conv/forwarders.hpp"
#include "base/sexp/conv/record.hpp"
#include "base/sexp/conv/variant.hpp"
#include "base/sexp/core/conv.hpp"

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
constexpr auto describe(parenlib::tag<tm>) {
    using parenlib::field;
    return parenlib::record<tm>("plinth_unix.tm", field("tm_sec", &tm::tm_sec),
                                field("tm_min", &tm::tm_min), field("tm_hour", &tm::tm_hour),
                                field("tm_mday", &tm::tm_mday), field("tm_mon", &tm::tm_mon),
                                field("tm_year", &tm::tm_year), field("tm_wday", &tm::tm_wday),
                                field("tm_yday", &tm::tm_yday), field("tm_isdst", &tm::tm_isdst));
}
PARENLIB_SEXP_CONVERTERS_OF(tm);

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

// Seconds since the epoch, whole seconds.
double time();
// The seconds of the local time `t` (week day and year day ignored) and the normalised record;
// `Unix_error` ERANGE "mktime" when the platform cannot.
std::pair<double, tm> mktime(const tm& t);
// The record `text` describes by the platform's strptime format `fmt`; text after the matched
// part is ignored. Failure "unix_strptime: match failed".
tm strptime(const std::string& fmt, const std::string& text);

// Processor seconds of the process and of its waited-for children.
struct process_times {
    double tms_utime = 0;
    double tms_stime = 0;
    double tms_cutime = 0;
    double tms_cstime = 0;
    bool operator==(const process_times&) const = default;
};
constexpr auto describe(parenlib::tag<process_times>) {
    using parenlib::field;
    using P = process_times;
    return parenlib::record<P>("plinth_unix.process_times", field("tms_utime", &P::tms_utime),
                               field("tms_stime", &P::tms_stime),
                               field("tms_cutime", &P::tms_cutime),
                               field("tms_cstime", &P::tms_cstime));
}
PARENLIB_SEXP_CONVERTERS_OF(process_times);
process_times times();

enum class interval_timer { ITIMER_REAL_, ITIMER_VIRTUAL_, ITIMER_PROF_ };
constexpr auto describe(parenlib::tag<interval_timer>) {
    return parenlib::enumeration<interval_timer>("plinth_unix.interval_timer", "ITIMER_REAL",
                                                 "ITIMER_VIRTUAL", "ITIMER_PROF");
}
PARENLIB_SEXP_CONVERTERS_OF(interval_timer);
struct interval_timer_status {
    double it_interval = 0;
    double it_value = 0;
    bool operator==(const interval_timer_status&) const = default;
};
constexpr auto describe(parenlib::tag<interval_timer_status>) {
    using parenlib::field;
    using S = interval_timer_status;
    return parenlib::record<S>("plinth_unix.interval_timer_status",
                               field("it_interval", &S::it_interval),
                               field("it_value", &S::it_value));
}
PARENLIB_SEXP_CONVERTERS_OF(interval_timer_status);
interval_timer_status getitimer(interval_timer which);
// Installs `status` and returns the previous one.
interval_timer_status setitimer(interval_timer which, const interval_timer_status& status);

// The seconds left of the previous alarm.
int64_t alarm(int64_t seconds);
// Sleeps; a signal ends the sleep early without error.
void sleep(int64_t seconds);
// Waits until a signal handler has run.
void pause();
// Sets the access and modification times, cut to whole seconds; both 0.0 means now.
// `Unix_error` "utimes" with the raw path.
void utimes(const std::string& path, double access, double modification);

// The POSIX clocks, by clock id.
namespace Clock {
inline constexpr int64_t process_cpu = 2;  // CLOCK_PROCESS_CPUTIME_ID
inline constexpr int64_t thread_cpu = 3;   // CLOCK_THREAD_CPUTIME_ID
double get_time(int64_t clock);
void set_time(int64_t clock, double seconds);
double get_resolution(int64_t clock);
// The calling thread's CPU-time clock as the thread library reports it.
int64_t get_thread_clock();
}  // namespace Clock

namespace detail {
// As `gmtime` and `localtime`, none when the platform cannot break the time down.
std::optional<tm> gmtime_opt(double seconds);
std::optional<tm> localtime_opt(double seconds);
}  // namespace detail

}  // namespace plinth::Plinth_unix
