#pragma once

// Process-wide logs: `Make_global` makes one log on first use (level Info, to the screen) and
// offers the log operations without the log argument; `Global` is the package's own. Its
// `Blocking` logger writes at once with the standard streams, for the time before the
// scheduler runs.

#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "concurrency/extra/log/log.hpp"

namespace nimbic::Log {

template <typename Desc>
struct Make_global {
    // Created on first use and kept for the life of the process.
    static const t& log() {
        static const t* the_log = new t(create(Level::t::Info, {Output::screen()}));
        return *the_log;
    }
    static void set_level(Level::t level) { Log::set_level(log(), level); }
    static void set_output(std::vector<Output::t> outputs) {
        Log::set_output(log(), std::move(outputs));
    }
#define NIMBIC_LOG_GLOBAL_AT_LEVEL(name)                                                           \
    template <typename... Args>                                                                    \
    static void name(const Message::Tags& tags, std::string_view fmt, const Args&... args) {       \
        Log::name(tags, log(), fmt, args...);                                                      \
    }                                                                                              \
    template <typename... Args>                                                                    \
    static void name(std::string_view fmt, const Args&... args) {                                  \
        Log::name(log(), fmt, args...);                                                            \
    }
    NIMBIC_LOG_GLOBAL_AT_LEVEL(raw)
    NIMBIC_LOG_GLOBAL_AT_LEVEL(info)
    NIMBIC_LOG_GLOBAL_AT_LEVEL(error)
    NIMBIC_LOG_GLOBAL_AT_LEVEL(debug)
#undef NIMBIC_LOG_GLOBAL_AT_LEVEL
    static Deferred::t<unit> flushed() {
        return Log::flushed(log());
    }
    template <typename... Args>
    static void printf(const options& o, std::string_view fmt, const Args&... args) {
        Log::printf(o, log(), fmt, args...);
    }
    template <typename A, typename F>
    static void sexp(A value, F sexp_of, const options& o = {}) {
        Log::sexp(log(), std::move(value), std::move(sexp_of), o);
    }
    static void of_lazy(std::function<std::string()> text, const options& o = {}) {
        Log::of_lazy(log(), std::move(text), o);
    }
    static void message(const Message::t& m) {
        Log::message(log(), m);
    }
};

struct Global : Make_global<Global> {
    struct Blocking;
};

// Synchronous logging before the scheduler starts: each call filters the message by the
// blocking level and hands it to the blocking output at once. Once the scheduler runs, the
// logging calls fail with "Log.Global.Blocking function called after scheduler started".
struct Global::Blocking {
    struct Output {
        using t = std::function<void(const Message::t&)>;
        // `Error` messages to standard error, the others to standard output, each a text line
        // flushed at once.
        static const t& screen();
        static t create(t f);
    };
    static void set_level(Level::t level);
    static void set_output(Output::t output);
#define NIMBIC_LOG_BLOCKING_AT_LEVEL(name, lvl)                                                    \
    template <typename... Args>                                                                    \
    static void name(const Message::Tags& tags, std::string_view fmt, const Args&... args) {       \
        write(lvl, tags, parenlib::format(fmt, args...));                                          \
    }                                                                                              \
    template <typename... Args>                                                                    \
    static void name(std::string_view fmt, const Args&... args) {                                  \
        write(lvl, {}, parenlib::format(fmt, args...));                                            \
    }
    NIMBIC_LOG_BLOCKING_AT_LEVEL(raw, std::nullopt)
    NIMBIC_LOG_BLOCKING_AT_LEVEL(info, Level::t::Info)
    NIMBIC_LOG_BLOCKING_AT_LEVEL(error, Level::t::Error)
    NIMBIC_LOG_BLOCKING_AT_LEVEL(debug, Level::t::Debug)
#undef NIMBIC_LOG_BLOCKING_AT_LEVEL

private:
    static void write(std::optional<Level::t> level, const Message::Tags& tags, std::string text);
};

}  // namespace nimbic::Log
