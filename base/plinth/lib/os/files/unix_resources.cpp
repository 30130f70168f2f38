/*
 * Offers resource usage and system configuration values on top of `Stubs`, which makes the calls
 * and raises their errors. The converters draw on the `describe` functions of the types, and `add`
 * does its sums here without a system call.
 */
#include "base/plinth/lib/os/files/unix_resources.hpp"

#include "base/plinth/lib/os/files/unix_stubs.hpp"

namespace plinth::Plinth_unix {

namespace Resource_usage {

parenlib::Sexp::t sexp_of_t(const t& r) {
    return parenlib::derived_sexp_of(r);
}
t t_of_sexp(const parenlib::Sexp::t& s, parenlib::tag<t>) {
    return parenlib::derived_of_sexp<t>(s);
}

t get(who w) {
    return Stubs::getrusage(w == who::Children);
}

t add(const t& a, const t& b) {
    // Signed overflow is undefined, so the sum is taken in unsigned arithmetic: the largest
    // int64_t plus 1 gives the smallest.
    auto sum = [](int64_t x, int64_t y) {
        return static_cast<int64_t>(static_cast<uint64_t>(x) + static_cast<uint64_t>(y));
    };
    // The values are matched by position, so they must follow the field order of `t`; two swapped
    // counters would still compile.
    return t{a.utime + b.utime,         a.stime + b.stime,           sum(a.maxrss, b.maxrss),
             sum(a.ixrss, b.ixrss),     sum(a.idrss, b.idrss),       sum(a.isrss, b.isrss),
             sum(a.minflt, b.minflt),   sum(a.majflt, b.majflt),     sum(a.nswap, b.nswap),
             sum(a.inblock, b.inblock), sum(a.oublock, b.oublock),   sum(a.msgsnd, b.msgsnd),
             sum(a.msgrcv, b.msgrcv),   sum(a.nsignals, b.nsignals), sum(a.nvcsw, b.nvcsw),
             sum(a.nivcsw, b.nivcsw)};
}

}  // namespace Resource_usage

parenlib::Sexp::t sexp_of_sysconf(sysconf_name name) {
    return parenlib::sexp_of(name);
}
sysconf_name sysconf_of_sexp(const parenlib::Sexp::t& s) {
    return parenlib::of_sexp<sysconf_name>(s);
}

int64_t sysconf(sysconf_name name) {
    return Stubs::sysconf(name);
}

}  // namespace plinth::Plinth_unix
