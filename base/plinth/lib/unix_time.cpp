/*
 * Converts between double seconds and the platform's time calls, and sleeps. Breaking down goes
 * through whole_seconds to a reentrant platform call and then of_c_tm; the detail functions report
 * failure as none, and the public ones turn that into Failure. In the other direction, timegm and
 * strftime first build a platform record with to_c_tm. No state is kept here between calls.
 */
#include "base/plinth/lib/unix_time.hpp"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <ctime>
#include <memory>
#include <utility>

#include <sys/time.h>

namespace plinth::Plinth_unix {

namespace {

// A negative platform tm_isdst, meaning unknown, becomes true, as the test is only for nonzero.
tm of_c_tm(const ::tm& c) {
    return tm{c.tm_sec,  c.tm_min,  c.tm_hour, c.tm_mday,      c.tm_mon,
              c.tm_year, c.tm_wday, c.tm_yday, c.tm_isdst != 0};
}

::tm to_c_tm(const tm& t) {
    ::tm c{};
    c.tm_sec = static_cast<int>(t.tm_sec);
    c.tm_min = static_cast<int>(t.tm_min);
    c.tm_hour = static_cast<int>(t.tm_hour);
    c.tm_mday = static_cast<int>(t.tm_mday);
    c.tm_mon = static_cast<int>(t.tm_mon);
    c.tm_year = static_cast<int>(t.tm_year);
    c.tm_wday = static_cast<int>(t.tm_wday);
    c.tm_yday = static_cast<int>(t.tm_yday);
    c.tm_isdst = t.tm_isdst ? 1 : 0;
    return c;
}

// The whole seconds toward zero, none when they do not fit the platform's time value.
std::optional<time_t> whole_seconds(double seconds) {
    double whole = std::trunc(seconds);
    // Written as a negated range test so that NaN fails too. The bounds lie just inside the signed
    // 64-bit range, which keeps the cast defined; -1.5 gives -1.
    if (!(whole >= -9.2e18 && whole <= 9.2e18)) {
        return std::nullopt;
    }
    return static_cast<time_t>(whole);
}

}  // namespace

double gettimeofday() {
    timeval tv{};
    if (::gettimeofday(&tv, nullptr) != 0) {
        unix_error(errno, "gettimeofday", "");
    }
    return static_cast<double>(tv.tv_sec) + static_cast<double>(tv.tv_usec) / 1'000'000.0;
}

std::optional<tm> detail::gmtime_opt(double seconds) {
    auto s = whole_seconds(seconds);
    ::tm c{};
    // The test of s comes first, since it guards the dereference.
    if (!s || gmtime_r(&*s, &c) == nullptr) {
        return std::nullopt;
    }
    return of_c_tm(c);
}

std::optional<tm> detail::localtime_opt(double seconds) {
    auto s = whole_seconds(seconds);
    ::tm c{};
    if (!s || localtime_r(&*s, &c) == nullptr) {
        return std::nullopt;
    }
    return of_c_tm(c);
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
    ::tm c = to_c_tm(t);
    // Daylight saving is cleared because the fields are read as UTC.
    c.tm_isdst = 0;
    c.tm_gmtoff = 0;
    c.tm_zone = nullptr;
    time_t r = ::timegm(&c);
    // -1 is the platform's error value but also the second before the epoch, so 23:59:59 on 31
    // December 1969 raises as well.
    if (r == -1) {
        throw parenlib::Failure("timegm");
    }
    return static_cast<double>(r);
}

std::string strftime(const tm& t, const std::string& format) {
    ::tm c = to_c_tm(t);
    c.tm_gmtoff = 0;
    c.tm_zone = nullptr;
    size_t size = format.size() + 131072;
    std::unique_ptr<char[]> buf(new (std::nothrow) char[size]);
    if (!buf) {
        throw parenlib::Failure("unix_strftime: malloc failed");
    }
    size_t n = ::strftime(buf.get(), size, format.c_str(), &c);
    // A result of 0 leaves the buffer's contents unspecified; building from the length n ignores
    // them.
    return std::string(buf.get(), n);
}

double nanosleep(double seconds) {
    double whole = std::floor(seconds);
    timespec req{};
    timespec rem{};
    // The negated comparison catches NaN, and the upper bound stops infinity before the casts.
    // 2.25 then becomes 2 seconds and 250000000 nanoseconds.
    if (!(seconds >= 0.0) || whole > 9.2e18) {
        unix_error(EINVAL, "nanosleep", "");
    }
    req.tv_sec = static_cast<time_t>(whole);
    req.tv_nsec = static_cast<long>((seconds - whole) * 1e9);
    int r = ::nanosleep(&req, &rem);
    if (r == 0) {
        return 0.0;
    }
    if (r == -1) {
        // The platform fills rem only when a signal interrupts the sleep.
        if (errno == EINTR) {
            return static_cast<double>(rem.tv_sec) + static_cast<double>(rem.tv_nsec) / 1e9;
        }
        unix_error(errno, "nanosleep", "");
    }
    throw parenlib::Failure("unix_nanosleep: impossible return value from nanosleep(2)");
}

}  // namespace plinth::Plinth_unix
