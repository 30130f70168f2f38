/*
 * Translates levels, facilities and options into the C library's constants through tables indexed
 * by enum position, and makes the calls through a replaceable set of function pointers. `openlog`
 * stores the facility that later messages use when they name none. Severity comparisons and mask
 * ranges follow the array behind `levels`, which callers can change, while names and priorities
 * come from the fixed tables.
 */
#include "base/plinth/extended/lib/system/log/syslog.hpp"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <deque>
#include <mutex>

#include <syslog.h>

#include "base/plinth/lib/os/files/plinth_sys.hpp"
#include "base/plinth/lib/os/io/system_value.hpp"
#include "base/sexp/core/exception.hpp"

namespace plinth_extended::Syslog {
namespace {

namespace System_value = plinth::Plinth_unix::System_value;

// In the order of `lev`, the reverse of `levels`: `string_of_lev` indexes it by enum value and
// `lev_of_string` casts the index back, so a reordering must change both.
constexpr std::array<const char*, 8> lev_names{"EMERG",   "ALERT",  "CRIT", "ERR",
                                               "WARNING", "NOTICE", "INFO", "DEBUG"};
constexpr std::array<int, 8> priorities{LOG_EMERG,   LOG_ALERT,  LOG_CRIT, LOG_ERR,
                                        LOG_WARNING, LOG_NOTICE, LOG_INFO, LOG_DEBUG};
constexpr std::array<const char*, 20> fac_names{"KERN",     "USER",   "MAIL",   "DAEMON", "AUTH",
                                                "SYSLOG",   "LPR",    "NEWS",   "UUCP",   "CRON",
                                                "AUTHPRIV", "FTP",    "LOCAL0", "LOCAL1", "LOCAL2",
                                                "LOCAL3",   "LOCAL4", "LOCAL5", "LOCAL6", "LOCAL7"};
// In the order of `fac`. The platform's codes need not be contiguous, so they are looked up and
// not computed from the position.
constexpr std::array<int, 20> facilities{
    LOG_KERN,   LOG_USER,   LOG_MAIL,   LOG_DAEMON,   LOG_AUTH,   LOG_SYSLOG, LOG_LPR,
    LOG_NEWS,   LOG_UUCP,   LOG_CRON,   LOG_AUTHPRIV, LOG_FTP,    LOG_LOCAL0, LOG_LOCAL1,
    LOG_LOCAL2, LOG_LOCAL3, LOG_LOCAL4, LOG_LOCAL5,   LOG_LOCAL6, LOG_LOCAL7};
constexpr std::array<int, 6> option_bits{LOG_PID,    LOG_CONS,   LOG_ODELAY,
                                         LOG_NDELAY, LOG_NOWAIT, LOG_PERROR};

void c_openlog(const char* id, int options, int facility) {
    ::openlog(id, options, facility);
}
void c_syslog(int priority, const char* format, const char* message) {
    ::syslog(priority, format, message);
}
int c_setlogmask(int mask) {
    return ::setlogmask(mask);
}
void c_closelog() {
    ::closelog();
}

std::mutex calls_mutex;
detail::calls current_calls{c_openlog, c_syslog, c_setlogmask, c_closelog};

// Returns a copy, so the mutex is not held during the C library call; a call that already has its
// copy is unaffected by a later replacement.
detail::calls the_calls() {
    std::lock_guard lock(calls_mutex);
    return current_calls;
}

std::atomic<fac> current_facility{fac::USER};

size_t index(auto e) {
    return static_cast<size_t>(e);
}

std::string string_of_fac(fac f) {
    return fac_names[index(f)];
}

// The C library keeps a pointer to the identity, so every copy stays for the process's life.
const char* keep_identity(std::string id) {
    static std::mutex mutex;
    // A deque leaves its elements in place when it grows at the end, so pointers handed out
    // earlier stay valid; a vector could move short strings and their characters with them.
    static std::deque<std::string> kept;
    std::lock_guard lock(mutex);
    return kept.emplace_back(std::move(id)).c_str();
}

}  // namespace

std::array<lev, 8>& levels() {
    static std::array<lev, 8> all{lev::DEBUG, lev::INFO, lev::NOTICE, lev::WARNING,
                                  lev::ERR,   lev::CRIT, lev::ALERT,  lev::EMERG};
    return all;
}

std::array<std::string, 8>& level_names() {
    static std::array<std::string, 8> names{"DEBUG", "INFO", "NOTICE", "WARNING",
                                            "ERR",   "CRIT", "ALERT",  "EMERG"};
    return names;
}

std::string string_of_lev(lev l) {
    return lev_names[index(l)];
}

lev lev_of_string(const std::string& s) {
    for (size_t i = 0; i < lev_names.size(); ++i) {
        if (s == lev_names[i]) {
            return static_cast<lev>(i);
        }
    }
    throw parenlib::Failure("lev_of_string: unknown level");
}

// With the default order, INFO against NOTICE is 1 - 2 = -1, less severe, and ERR against NOTICE
// is 4 - 2 = 2.
int64_t compare_lev(lev a, lev b) {
    const std::array<lev, 8>& all = levels();
    auto position = [&](lev l) {
        auto it = std::find(all.begin(), all.end(), l);
        if (it == all.end()) {
            throw parenlib::Not_found();
        }
        return it - all.begin();
    };
    return position(a) - position(b);
}

void openlog(const openlog_options& o) {
    const std::string& id = o.id ? *o.id : plinth::Plinth_sys::argv().at(0);
    // Cut at a NUL, the identity would name another program.
    System_value::c_string(id, "openlog");
    // Set after the identity check, so a refused identity leaves the current facility as it was.
    current_facility = o.facility;
    int bits = 0;
    for (opt x : o.options) {
        bits |= option_bits[index(x)];
    }
    the_calls().openlog(keep_identity(id), bits, facilities[index(o.facility)]);
}

void syslog(const std::string& message, const message_options& o) {
    // The C library ends the message at a NUL: one holding a NUL is refused, not cut.
    const char* text = System_value::c_string(message, "syslog");
    const fac f = o.facility.value_or(current_facility.load());
    // Facility and priority occupy separate bits, so OR joins them: `LOG_USER` (8) and `LOG_INFO`
    // (6) give 14.
    the_calls().syslog(facilities[index(f)] | priorities[index(o.level)], "%s", text);
}

void esyslog(const std::string& message, const message_options& o) {
    // Resolved once and passed on, so the log and standard error name the same facility even if
    // another thread calls `openlog` in between. `syslog` goes first: a message it refuses is not
    // printed either.
    const fac f = o.facility.value_or(current_facility.load());
    syslog(message, {.facility = f, .level = o.level});
    const std::string line =
        parenlib::format("%s/%s: %s\n", string_of_fac(f), string_of_lev(o.level), message);
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

void setlogmask(const setlogmask_options& o) {
    const std::array<lev, 8>& all = levels();
    const auto position = [&](lev l) { return std::find(all.begin(), all.end(), l) - all.begin(); };
    int mask = 0;
    // The range follows `levels`, the bits follow the priorities: WARNING to ERR covers positions
    // 3 and 4 and sets bits 4 and 3, a mask of 24. A reversed range runs no step. A level missing
    // from `levels` gets position 8, and the bound on `k` keeps the index inside the array.
    for (auto k = position(o.from_lev); k <= position(o.to_lev) && k < 8; ++k) {
        mask |= LOG_MASK(priorities[index(all[k])]);
    }
    for (lev l : o.allowed_levels) {
        mask |= LOG_MASK(priorities[index(l)]);
    }
    the_calls().setlogmask(mask);
}

void closelog() {
    the_calls().closelog();
}

void detail::set_calls_for_testing(std::optional<calls> c) {
    std::lock_guard lock(calls_mutex);
    current_calls = c.value_or(calls{c_openlog, c_syslog, c_setlogmask, c_closelog});
}

}  // namespace plinth_extended::Syslog
