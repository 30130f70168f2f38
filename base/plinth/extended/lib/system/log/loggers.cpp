/*
 * Checks a message against the threshold, then runs the logger's emit function under its mutex.
 * The channel writer's function carries the previous message, the time of its last line and a
 * repeat count from call to call; that state has no lock of its own and relies on the logger's
 * mutex, so two loggers must not share one writer function. The ready-made loggers are built on
 * first use and shared by the whole process.
 */
#include "base/plinth/extended/lib/system/log/loggers.hpp"

#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <utility>

#include "base/plinth/extended/lib/system/process/unix_utils.hpp"
#include "base/plinth/lib/os/files/plinth_sys.hpp"
#include "base/plinth/lib/os/files/unix_time.hpp"

namespace plinth_extended::Loggers {
namespace {

// One more than the longest level name, "WARNING".
constexpr size_t level_width = 8;

// The level's name, a colon, and blanks that line the texts up.
std::string level_field(Syslog::lev l) {
    std::string name = Syslog::string_of_lev(l);
    // `INFO` gets four blanks after the colon and `WARNING` one; a name longer than `level_width`
    // would wrap the unsigned subtraction.
    return name + ":" + std::string(level_width - name.size(), ' ');
}

struct channel_state {
    std::function<void(const std::string&)> write_line;
    std::function<double()> now;
    std::string program;
    std::optional<std::pair<Syslog::lev, std::string>> previous;
    double last_time = -std::numeric_limits<double>::infinity();
    int64_t repeats = 0;

    // Needs `previous` set, which a positive `repeats` implies. The count is cleared before the
    // write, so a write that throws does not leave it to be reported twice.
    void write_repeat_line() {
        const int64_t count = repeats;
        repeats = 0;
        write_line(parenlib::format("%s  %s-%slast message repeated %d times\n",
                                    detail::time_text(last_time), program,
                                    level_field(previous->first), count));
    }

    void emit(Syslog::lev l, const std::string& text) {
        const double t = now();
        if (previous && previous->first == l && previous->second == text) {
            ++repeats;
            // Equal messages at 0, 0.5 and 1.2 seconds give one line, then "repeated 2 times" at
            // 1.2; `last_time` moves first because the repeat line prints it.
            if (t - last_time > 1.0) {
                last_time = t;
                write_repeat_line();
            }
            return;
        }
        // Must come before `previous` is replaced: the repeat line prints the old level.
        if (repeats > 0) {
            write_repeat_line();
        }
        last_time = t;
        previous = {l, text};
        write_line(
            parenlib::format("%s  %s-%s%s\n", detail::time_text(t), program, level_field(l), text));
    }
};

}  // namespace

void logger::emit_text(Syslog::lev l, const std::string& text) {
    if (!may_log(l)) {
        return;
    }
    // Signals are blocked before the mutex is taken, so a handler for one of them cannot interrupt
    // the holder and wait on the same mutex.
    Unix_utils::wrap_block_signals(
        [&] { plinth::Mutex0::critical_section(mutex_, [&] { emit_(l, text); }); });
}

std::string detail::time_text(double t) {
    const plinth::Plinth_unix::tm tm = plinth::Plinth_unix::localtime(t);
    return parenlib::format("%04d-%02d-%02d/%02d:%02d:%05.2f", tm.tm_year + 1900, tm.tm_mon + 1,
                            tm.tm_mday, tm.tm_hour, tm.tm_min,
                            static_cast<double>(tm.tm_sec) + std::fmod(t, 1.0));
}

emit_fn detail::channel_writer(std::function<void(const std::string&)> write_line,
                               std::function<double()> now, std::string program) {
    // Copies of the returned function share this state, so the repeat count stays single.
    auto state = std::make_shared<channel_state>();
    state->write_line = std::move(write_line);
    state->now = std::move(now);
    state->program = std::move(program);
    return [state](Syslog::lev l, const std::string& text) { state->emit(l, text); };
}

emit_fn channel_writer(const plinth::Out_channel::t& channel) {
    return detail::channel_writer(
        [channel](const std::string& line) {
            plinth::Out_channel::output_string(channel, line);
            plinth::Out_channel::flush(channel);
        },
        [] { return plinth::Plinth_unix::gettimeofday(); }, plinth::Plinth_sys::executable_name());
}

logger& stderr_logger() {
    static logger l(channel_writer(plinth::Out_channel::stderr_()));
    return l;
}

logger& syslog_logger() {
    static logger l(
        [](Syslog::lev level, const std::string& text) { Syslog::syslog(text, {.level = level}); });
    return l;
}

logger& null_logger() {
    static logger l([](Syslog::lev, const std::string&) {});
    return l;
}

}  // namespace plinth_extended::Loggers
