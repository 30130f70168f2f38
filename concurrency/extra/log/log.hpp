#pragma once

// The non-blocking logger. A log is a handle on a pipe of updates (messages, level and output
// changes, flushes): logging only appends to the pipe, and one processor per log drains it in
// batches, filters the messages by the level in force at their place and hands them to the
// output, one output call at a time. Copies of a handle are the same log; when the last one
// goes, the log is closed (and so flushed) by a finaliser job. At shutdown every live log is
// flushed and the shutdown waits for all outstanding flushes.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "base/plinth/lib/core/plinth_lazy.hpp"
#include "base/sexp/core/format.hpp"
#include "base/sexp/core/sexp.hpp"
#include "concurrency/extra/log/log_level.hpp"
#include "concurrency/extra/log/log_message.hpp"
#include "concurrency/extra/log/log_output.hpp"
#include "concurrency/kernel/core/ivar.hpp"
#include "concurrency/kernel/pipes/pipe.hpp"

namespace nimbic::Log {

using plinth::unit;

namespace Update {
struct Msg {
    Message::t message;
};
struct New_level {
    Level::t level;
};
struct New_output {
    Output::t output;
};
struct Flush {
    Ivar::t<unit> done;
};
using t = std::variant<Msg, New_level, New_output, Flush>;
// (Constructor argument); only for error messages.
parenlib::Sexp::t sexp_of_t(const t& u);
std::string to_string(const t& u);
}  // namespace Update

struct record {
    Pipe::Writer::t<Update::t> updates;
};
using t = std::shared_ptr<record>;

// Each fails with "Log: can't process %s because this log has been closed" on a closed log.
void set_level(const t& log, Level::t level);
void set_output(const t& log, std::vector<Output::t> outputs);
// Flushes (without waiting) and closes; nothing on a closed log.
void close(const t& log);
// Determined once every update pushed before the call has been processed and written.
Deferred::t<unit> flushed(const t& log);
t create(Level::t level, std::vector<Output::t> outputs);

struct options {
    Message::Tags tags = {};
    std::optional<Level::t> level = std::nullopt;
};

// The message with this text, stamped now.
void of_lazy(const t& log, std::function<std::string()> text, const options& o = {});
// The caller's own message, as it is.
void message(const t& log, const Message::t& m);

namespace detail {
void push_text(const t& log, const options& o, std::string text);
}  // namespace detail

template <typename... Args>
void printf(const options& o, const t& log, std::string_view fmt, const Args&... args) {
    detail::push_text(log, o, parenlib::format(fmt, args...));
}
// The machine form of the value's S-expression, computed when first needed.
template <typename A, typename F>
void sexp(const t& log, A value, F sexp_of, const options& o = {}) {
    of_lazy(
        log,
        [value = std::move(value), sexp_of = std::move(sexp_of)] {
            return parenlib::Sexp::to_string_mach(sexp_of(value));
        },
        o);
}

#define NIMBIC_LOG_AT_LEVEL(name, lvl)                                                             \
    template <typename... Args>                                                                    \
    void name(const Message::Tags& tags, const t& log, std::string_view fmt,                       \
              const Args&... args) {                                                               \
        printf({.tags = tags, .level = lvl}, log, fmt, args...);                                   \
    }                                                                                              \
    template <typename... Args>                                                                    \
    void name(const t& log, std::string_view fmt, const Args&... args) {                           \
        printf({.level = lvl}, log, fmt, args...);                                                 \
    }
NIMBIC_LOG_AT_LEVEL(raw, std::nullopt)
NIMBIC_LOG_AT_LEVEL(info, Level::t::Info)
NIMBIC_LOG_AT_LEVEL(error, Level::t::Error)
NIMBIC_LOG_AT_LEVEL(debug, Level::t::Debug)
#undef NIMBIC_LOG_AT_LEVEL

namespace detail {
// Whether a message passes a log at `current`: always without a level.
bool passes(Level::t current, const Message::t& m);
}  // namespace detail

}  // namespace nimbic::Log
