#include "base/plinth/lib/plinth_unix.hpp"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <ctime>
#include <memory>
#include <utility>

#include <sys/time.h>

#include "base/sexp/exn_converter.hpp"

namespace plinth::Plinth_unix {

namespace {

struct named_code {
    const char* name;
    int value;
};

// The layer's codes in their fixed order; a raw value takes the first entry that matches.
constexpr named_code codes[] = {
    {"E2BIG", E2BIG},
    {"EACCES", EACCES},
    {"EAGAIN", EAGAIN},
    {"EBADF", EBADF},
    {"EBUSY", EBUSY},
    {"ECHILD", ECHILD},
    {"EDEADLK", EDEADLK},
    {"EDOM", EDOM},
    {"EEXIST", EEXIST},
    {"EFAULT", EFAULT},
    {"EFBIG", EFBIG},
    {"EINTR", EINTR},
    {"EINVAL", EINVAL},
    {"EIO", EIO},
    {"EISDIR", EISDIR},
    {"EMFILE", EMFILE},
    {"EMLINK", EMLINK},
    {"ENAMETOOLONG", ENAMETOOLONG},
    {"ENFILE", ENFILE},
    {"ENODEV", ENODEV},
    {"ENOENT", ENOENT},
    {"ENOEXEC", ENOEXEC},
    {"ENOLCK", ENOLCK},
    {"ENOMEM", ENOMEM},
    {"ENOSPC", ENOSPC},
    {"ENOSYS", ENOSYS},
    {"ENOTDIR", ENOTDIR},
    {"ENOTEMPTY", ENOTEMPTY},
    {"ENOTTY", ENOTTY},
    {"ENXIO", ENXIO},
    {"EPERM", EPERM},
    {"EPIPE", EPIPE},
    {"ERANGE", ERANGE},
    {"EROFS", EROFS},
    {"ESPIPE", ESPIPE},
    {"ESRCH", ESRCH},
    {"EXDEV", EXDEV},
    {"EWOULDBLOCK", EWOULDBLOCK},
    {"EINPROGRESS", EINPROGRESS},
    {"EALREADY", EALREADY},
    {"ENOTSOCK", ENOTSOCK},
    {"EDESTADDRREQ", EDESTADDRREQ},
    {"EMSGSIZE", EMSGSIZE},
    {"EPROTOTYPE", EPROTOTYPE},
    {"ENOPROTOOPT", ENOPROTOOPT},
    {"EPROTONOSUPPORT", EPROTONOSUPPORT},
    {"ESOCKTNOSUPPORT", ESOCKTNOSUPPORT},
    {"EOPNOTSUPP", EOPNOTSUPP},
    {"EPFNOSUPPORT", EPFNOSUPPORT},
    {"EAFNOSUPPORT", EAFNOSUPPORT},
    {"EADDRINUSE", EADDRINUSE},
    {"EADDRNOTAVAIL", EADDRNOTAVAIL},
    {"ENETDOWN", ENETDOWN},
    {"ENETUNREACH", ENETUNREACH},
    {"ENETRESET", ENETRESET},
    {"ECONNABORTED", ECONNABORTED},
    {"ECONNRESET", ECONNRESET},
    {"ENOBUFS", ENOBUFS},
    {"EISCONN", EISCONN},
    {"ENOTCONN", ENOTCONN},
    {"ESHUTDOWN", ESHUTDOWN},
    {"ETOOMANYREFS", ETOOMANYREFS},
    {"ETIMEDOUT", ETIMEDOUT},
    {"ECONNREFUSED", ECONNREFUSED},
    {"EHOSTDOWN", EHOSTDOWN},
    {"EHOSTUNREACH", EHOSTUNREACH},
    {"ELOOP", ELOOP},
    {"EOVERFLOW", EOVERFLOW},
};
static_assert(sizeof codes / sizeof codes[0] == 68);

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
    if (!(whole >= -9.2e18 && whole <= 9.2e18)) {
        return std::nullopt;
    }
    return static_cast<time_t>(whole);
}

}  // namespace

error Error::of_system_int(int value) {
    return error{value};
}

std::string error_message(error e) {
    char buf[256];
    // The GNU form returns the text, which may or may not be the buffer.
    return std::string(strerror_r(e.system_int, buf, sizeof buf));
}

parenlib::Sexp::t sexp_of_error(error e) {
    for (const named_code& c : codes) {
        if (c.value == e.system_int) {
            return parenlib::Sexp::atom(c.name);
        }
    }
    return parenlib::Sexp::list(
        {parenlib::Sexp::atom("EUNKNOWNERR"), parenlib::Sexp::atom(std::to_string(e.system_int))});
}

void unix_error(int errno_value, std::string call, std::string arg) {
    throw Unix_error(Error::of_system_int(errno_value), std::move(call), std::move(arg));
}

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
    c.tm_isdst = 0;
    c.tm_gmtoff = 0;
    c.tm_zone = nullptr;
    time_t r = ::timegm(&c);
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
    return std::string(buf.get(), n);
}

double nanosleep(double seconds) {
    double whole = std::floor(seconds);
    timespec req{};
    timespec rem{};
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
        if (errno == EINTR) {
            return static_cast<double>(rem.tv_sec) + static_cast<double>(rem.tv_nsec) / 1e9;
        }
        unix_error(errno, "nanosleep", "");
    }
    throw parenlib::Failure("unix_nanosleep: impossible return value from nanosleep(2)");
}

void register_exceptions() {
    parenlib::Conv::Exn_converter::add_auto<Unix_error>([](const Unix_error& e) {
        using parenlib::Sexp::atom;
        return parenlib::Sexp::list({atom("Unix.Unix_error"), atom(error_message(e.code())),
                                     atom(e.call()), atom(e.arg())});
    });
}

}  // namespace plinth::Plinth_unix
