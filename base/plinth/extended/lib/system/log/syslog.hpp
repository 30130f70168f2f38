#pragma once

// The system log: opening it with an identity, options and a default facility, messages at a
// level and facility (always passed to the C library as data, never as a format), the mask of
// levels that reach the log, and closing it.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/sexp/core/format.hpp"

namespace plinth_extended::Syslog {

// The position is the POSIX priority.
enum class lev { EMERG, ALERT, CRIT, ERR, WARNING, NOTICE, INFO, DEBUG };
enum class fac {
    KERN,
    USER,
    MAIL,
    DAEMON,
    AUTH,
    SYSLOG,
    LPR,
    NEWS,
    UUCP,
    CRON,
    AUTHPRIV,
    FTP,
    LOCAL0,
    LOCAL1,
    LOCAL2,
    LOCAL3,
    LOCAL4,
    LOCAL5,
    LOCAL6,
    LOCAL7,
};
enum class opt { PID, CONS, ODELAY, NDELAY, NOWAIT, PERROR };

// The eight levels in increasing severity, DEBUG first; a process-wide copy that callers may
// change (the severity order reads it), not for use by several threads at once.
std::array<lev, 8>& levels();
// Their names in the same order.
std::array<std::string, 8>& level_names();

// The constructor name: "EMERG", ..., "DEBUG".
std::string string_of_lev(lev l);
// The reverse, exact; Failure "lev_of_string: unknown level" otherwise.
lev lev_of_string(const std::string& s);
// Position of `a` in `levels` minus that of `b`: positive when `a` is more severe. Not_found
// for a level missing from `levels`.
int64_t compare_lev(lev a, lev b);

struct openlog_options {
    // Default: the program's first command-line word.
    std::optional<std::string> id = std::nullopt;
    std::vector<opt> options = {};
    fac facility = fac::USER;
};
// Sets the current facility and opens the log.
void openlog(const openlog_options& o = {});

struct message_options {
    // Default: the current facility (USER until `openlog` changes it).
    std::optional<fac> facility = std::nullopt;
    lev level = lev::INFO;
};
void syslog(const std::string& message, const message_options& o = {});
// `syslog`, then "FACILITY/LEVEL: message" on standard error.
void esyslog(const std::string& message, const message_options& o = {});
template <typename... Args>
void syslog_printf(const message_options& o, std::string_view fmt, const Args&... args) {
    syslog(parenlib::format(fmt, args...), o);
}
template <typename... Args>
void esyslog_printf(const message_options& o, std::string_view fmt, const Args&... args) {
    esyslog(parenlib::format(fmt, args...), o);
}

struct setlogmask_options {
    std::vector<lev> allowed_levels = {};
    // The range of `levels` from `from_lev` to `to_lev`, none when it is empty.
    lev from_lev = lev::DEBUG;
    lev to_lev = lev::EMERG;
};
// A mask of 0 (empty range, no allowed levels) leaves the system's mask unchanged.
void setlogmask(const setlogmask_options& o = {});
void closelog();

namespace detail {
// The C library's calls; tests replace them so that nothing reaches the machine's log.
struct calls {
    void (*openlog)(const char* id, int options, int facility);
    // Called with the format "%s" and the message as its one argument.
    void (*syslog)(int priority, const char* format, const char* message);
    int (*setlogmask)(int mask);
    void (*closelog)();
};
// Until reset with none.
void set_calls_for_testing(std::optional<calls> c);
}  // namespace detail

}  // namespace plinth_extended::Syslog
