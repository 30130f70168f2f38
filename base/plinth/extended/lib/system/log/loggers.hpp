#pragma once

// printf-style loggers with the system log's eight levels and a threshold. A logger emits
// through a function given at creation; the channel writer prints time-stamped lines and
// folds runs of one message into "last message repeated N times" lines. Ready-made: standard
// error, the system log, and a logger that discards.

#include <atomic>
#include <functional>
#include <string>
#include <string_view>

#include "base/plinth/extended/lib/system/log/syslog.hpp"
#include "base/plinth/lib/os/io/out_channel.hpp"
#include "base/plinth/lib/os/mutex0.hpp"
#include "base/sexp/core/format.hpp"

namespace plinth_extended::Loggers {

// Emits one finished message at one level.
using emit_fn = std::function<void(Syslog::lev, const std::string&)>;

class logger {
public:
    explicit logger(emit_fn emit) : emit_(std::move(emit)) {}
    logger(const logger&) = delete;
    logger& operator=(const logger&) = delete;

    void set_lev(Syslog::lev l) { threshold_ = l; }
    Syslog::lev get_lev() const { return threshold_; }
    // At least as severe as the threshold.
    bool may_log(Syslog::lev l) const { return Syslog::compare_lev(l, threshold_) >= 0; }
    // Formats the text (also when it is dropped), then emits it when `may_log`, holding the
    // logger's mutex with the usual signals blocked.
    template <typename... Args>
    void generic(Syslog::lev l, std::string_view fmt, const Args&... args) {
        emit_text(l, parenlib::format(fmt, args...));
    }
// One method a level, named as the level in lower case.
#define PLINTH_EXTENDED_LOGGER_LEVEL(name, level)                                                  \
    template <typename... Args>                                                                    \
    void name(std::string_view fmt, const Args&... args) {                                         \
        generic(Syslog::lev::level, fmt, args...);                                                 \
    }
    PLINTH_EXTENDED_LOGGER_LEVEL(debug, DEBUG)
    PLINTH_EXTENDED_LOGGER_LEVEL(info, INFO)
    PLINTH_EXTENDED_LOGGER_LEVEL(notice, NOTICE)
    PLINTH_EXTENDED_LOGGER_LEVEL(warning, WARNING)
    PLINTH_EXTENDED_LOGGER_LEVEL(err, ERR)
    PLINTH_EXTENDED_LOGGER_LEVEL(crit, CRIT)
    PLINTH_EXTENDED_LOGGER_LEVEL(alert, ALERT)
    PLINTH_EXTENDED_LOGGER_LEVEL(emerg, EMERG)
#undef PLINTH_EXTENDED_LOGGER_LEVEL

private:
    void emit_text(Syslog::lev l, const std::string& text);

    emit_fn emit_;
    std::atomic<Syslog::lev> threshold_{Syslog::lev::NOTICE};
    plinth::Mutex0::t mutex_ = plinth::Mutex0::create();
};

// Lines "TIME  PROGRAM-LEVEL:<blanks>text" on `channel`, each flushed; a message equal to the
// previous one (level and text) only counts, and is written as a repeat line when more than a
// second has passed since the last line or before the next different message. Its state
// belongs to one logger.
emit_fn channel_writer(const plinth::Out_channel::t& channel);

// Channel writer on standard error.
logger& stderr_logger();
// Sends through `Syslog::syslog` at the current facility.
logger& syslog_logger();
// Discards (after formatting).
logger& null_logger();

namespace detail {
// The channel writer over `write_line` (which writes and flushes) with `now` as the clock, in
// seconds since the epoch, and `program` as the program's path.
emit_fn channel_writer(std::function<void(const std::string&)> write_line,
                       std::function<double()> now, std::string program);
// "YYYY-MM-DD/HH:MM:SS.ss" in local time.
std::string time_text(double t);
}  // namespace detail

}  // namespace plinth_extended::Loggers
