#pragma once

// Figures of the running system: the resource usage of the process or its children, and the
// system configuration values.

#include <cstdint>

#include "base/sexp/conv/record.hpp"
#include "base/sexp/conv/variant.hpp"

namespace plinth::Plinth_unix {

namespace Resource_usage {
struct t {
    double utime = 0;
    double stime = 0;
    int64_t maxrss = 0;
    int64_t ixrss = 0;
    int64_t idrss = 0;
    int64_t isrss = 0;
    int64_t minflt = 0;
    int64_t majflt = 0;
    int64_t nswap = 0;
    int64_t inblock = 0;
    int64_t oublock = 0;
    int64_t msgsnd = 0;
    int64_t msgrcv = 0;
    int64_t nsignals = 0;
    int64_t nvcsw = 0;
    int64_t nivcsw = 0;
    bool operator==(const t&) const = default;
};
constexpr auto describe(parenlib::tag<t>) {
    using parenlib::field;
    using I = parenlib::Conv::int64;
    return parenlib::record<t>(
        "plinth_unix.Resource_usage.t", field("utime", &t::utime), field("stime", &t::stime),
        field("maxrss", &t::maxrss).conv<I>(), field("ixrss", &t::ixrss).conv<I>(),
        field("idrss", &t::idrss).conv<I>(), field("isrss", &t::isrss).conv<I>(),
        field("minflt", &t::minflt).conv<I>(), field("majflt", &t::majflt).conv<I>(),
        field("nswap", &t::nswap).conv<I>(), field("inblock", &t::inblock).conv<I>(),
        field("oublock", &t::oublock).conv<I>(), field("msgsnd", &t::msgsnd).conv<I>(),
        field("msgrcv", &t::msgrcv).conv<I>(), field("nsignals", &t::nsignals).conv<I>(),
        field("nvcsw", &t::nvcsw).conv<I>(), field("nivcsw", &t::nivcsw).conv<I>());
}
parenlib::Sexp::t sexp_of_t(const t& r);
t t_of_sexp(const parenlib::Sexp::t& s, parenlib::tag<t> = {});
using Fields = parenlib::Fields<t>;

enum class who { Self, Children };
// `Unix_error` "getrusage" when the system refuses.
t get(who w);
// Field by field; the counters wrap around.
t add(const t& a, const t& b);
}  // namespace Resource_usage

enum class sysconf_name {
    ARG_MAX_,
    CHILD_MAX_,
    HOST_NAME_MAX_,
    LOGIN_NAME_MAX_,
    OPEN_MAX_,
    PAGESIZE_,
    RE_DUP_MAX_,
    STREAM_MAX_,
    SYMLOOP_MAX_,
    TTY_NAME_MAX_,
    TZNAME_MAX_,
    POSIX_VERSION_,
    PHYS_PAGES_,
    AVPHYS_PAGES_,
    IOV_MAX_,
};
constexpr auto describe(parenlib::tag<sysconf_name>) {
    return parenlib::enumeration<sysconf_name>(
        "plinth_unix.sysconf", "ARG_MAX", "CHILD_MAX", "HOST_NAME_MAX", "LOGIN_NAME_MAX",
        "OPEN_MAX", "PAGESIZE", "RE_DUP_MAX", "STREAM_MAX", "SYMLOOP_MAX", "TTY_NAME_MAX",
        "TZNAME_MAX", "POSIX_VERSION", "PHYS_PAGES", "AVPHYS_PAGES", "IOV_MAX");
}
parenlib::Sexp::t sexp_of_sysconf(sysconf_name name);
// Also reads the names with a lower-case first letter.
sysconf_name sysconf_of_sexp(const parenlib::Sexp::t& s);
// The system's value. A variable without a limit raises `Unix_error` (EUNKNOWNERR 0)
// "sysconf": the error code is cleared before the call, so it is never a stale one.
int64_t sysconf(sysconf_name name);

}  // namespace plinth::Plinth_unix
