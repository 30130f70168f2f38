/*
 * Wraps assorted system queries and settings: the system's names, shell-style matching and word
 * expansion, scheduling policy and memory locking. Flag lists become bit masks through one shared
 * helper. Matching and expansion report trouble as Failure with a fixed text, while the other
 * system calls go through check_result with the name of the call.
 */
#include "base/plinth/lib/os/process/unix_system_info.hpp"

#include <fnmatch.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/utsname.h>
#include <wordexp.h>

#include "base/plinth/lib/os/io/system_value.hpp"
#include "base/plinth/lib/os/io/unix_error.hpp"
#include "base/sexp/core/exception.hpp"

namespace plinth::Plinth_unix {

namespace {
// The OR of the bits of `flags`, by the flags' positions in `bits`.
template <typename Flag, size_t N>
int combine(const std::vector<Flag>& flags, const int (&bits)[N]) {
    int r = 0;
    for (Flag f : flags) {
        // An empty list gives 0 and a repeated flag changes nothing. The enumerator value is the
        // index, so each table passed in must follow the order of its flag enum.
        r |= bits[static_cast<size_t>(f)];
    }
    return r;
}
}  // namespace

parenlib::Sexp::t Utsname::sexp_of_t(const t& r) {
    return parenlib::derived_sexp_of(r);
}
Utsname::t Utsname::t_of_sexp(const parenlib::Sexp::t& s, parenlib::tag<t>) {
    return parenlib::derived_of_sexp<t>(s);
}

Utsname::t uname() {
    struct utsname u {};
    check_result(::uname(&u), "uname");
    return {u.sysname, u.nodename, u.release, u.version, u.machine};
}

bool fnmatch(const std::string& pattern, const std::string& name,
             const std::vector<Fnmatch_flags::flag>& flags) {
    constexpr int bits[] = {FNM_NOESCAPE,  FNM_PATHNAME,    FNM_PERIOD,
                            FNM_FILE_NAME, FNM_LEADING_DIR, FNM_CASEFOLD};
    // Cut at a NUL, either string would be matched short.
    if (!System_value::is_c_safe(pattern) || !System_value::is_c_safe(name)) {
        throw parenlib::Failure("fnmatch");
    }
    const int r = ::fnmatch(pattern.c_str(), name.c_str(), combine(flags, bits));
    if (r == 0) {
        return true;
    }
    if (r == FNM_NOMATCH) {
        return false;
    }
    // Any other result is an error in matching, not a mismatch, so it must not come back as false.
    throw parenlib::Failure("fnmatch");
}

std::vector<std::string> wordexp(const std::string& text,
                                 const std::vector<Wordexp_flags::flag>& flags) {
    constexpr int bits[] = {WRDE_NOCMD, WRDE_SHOWERR, WRDE_UNDEF};
    wordexp_t w{};
    // A NUL is no character a shell word may hold; cut there, the rest would go unread.
    if (!System_value::is_c_safe(text)) {
        throw parenlib::Failure("wordexp: bad char");
    }
    const int r = ::wordexp(text.c_str(), &w, combine(flags, bits));
    if (r != 0) {
        // Out of memory is the one failure that may leave some words already allocated in w, so
        // only it frees them.
        if (r == WRDE_NOSPACE) {
            ::wordfree(&w);
        }
        switch (r) {
        case WRDE_NOSPACE:
            throw parenlib::Failure("wordexp: out of memory");
        case WRDE_BADCHAR:
            throw parenlib::Failure("wordexp: bad char");
        case WRDE_BADVAL:
            throw parenlib::Failure("wordexp: undefined shell variable");
        case WRDE_CMDSUB:
            throw parenlib::Failure("wordexp: unwanted command substitution");
        case WRDE_SYNTAX:
            throw parenlib::Failure("wordexp: syntax error");
        default:
            throw parenlib::Failure("wordexp: impossible");
        }
    }
    // The strings are copied before wordfree releases the storage they point into.
    std::vector<std::string> words(w.we_wordv, w.we_wordv + w.we_wordc);
    ::wordfree(&w);
    return words;
}

parenlib::Sexp::t Scheduler::Policy::sexp_of_t(t p) {
    return describe(parenlib::tag<t>{}).sexp_of(p);
}
Scheduler::Policy::t Scheduler::Policy::t_of_sexp(const parenlib::Sexp::t& s) {
    return describe(parenlib::tag<t>{}).of_sexp(s);
}

void Scheduler::set(Policy::t policy, int64_t priority, set_options o) {
    constexpr int policies[] = {SCHED_FIFO, SCHED_RR, SCHED_OTHER};
    // Pid 0 means the caller to both scheduler calls below.
    const pid_t pid = o.pid ? System_value::pid_exn(*o.pid, "sched_getparam") : 0;
    const int system_priority = System_value::of_int_exn<int>(priority, "sched_setscheduler");
    sched_param p{};
    // The current parameters are read first so that only the priority field changes; an unknown
    // pid therefore fails here, as sched_getparam, before anything is set.
    check_result(::sched_getparam(pid, &p), "sched_getparam");
    p.sched_priority = system_priority;
    check_result(::sched_setscheduler(pid, policies[static_cast<int>(policy)], &p),
                 "sched_setscheduler");
}

void Mman::mlockall(const std::vector<Mcl_flags::t>& flags) {
    constexpr int bits[] = {MCL_CURRENT, MCL_FUTURE};
    // With no flags the mask is 0, which the system rejects with EINVAL, so an empty list is an
    // error and not a no-op.
    check_result(::mlockall(combine(flags, bits)), "mlockall");
}

void Mman::munlockall() {
    check_result(::munlockall(), "munlockall");
}

}  // namespace plinth::Plinth_unix
