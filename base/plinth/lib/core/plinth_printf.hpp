#pragma once

// Printing and failing with a formatted message: the formats are those of `parenlib::format`
// (the one typed formatter of the system, always in the C numeric locale). The failures never
// return.

#include <cstdio>
#include <string>
#include <string_view>
#include <utility>

#include "base/sexp/core/channel.hpp"
#include "base/sexp/core/exception.hpp"
#include "base/sexp/core/format.hpp"

namespace plinth::Plinth_printf {

namespace detail {
// Whether `fmt` holds the flush directive "%!".
bool asks_flush(std::string_view fmt);
// Flushes a C stream; a failure raises Sys_error.
void flush(std::FILE* oc);
}  // namespace detail

// Writes the formatted text to `oc`: a C stream, or a channel whose namespace has
// `output_string(oc, text)` and `flush(oc)` (an `Out_channel::t`). The channel is flushed
// after the text when the format holds "%!", and only then. A failed write or flush raises
// the channel's error.
template <typename Oc, typename... Args>
void fprintf(const Oc& oc, std::string_view fmt, const Args&... args) {
    using detail::flush;
    using parenlib::Sexp::Channel::output_string;
    output_string(oc, parenlib::format(fmt, args...));
    if (detail::asks_flush(fmt)) {
        flush(oc);
    }
}

// `fprintf` to standard output.
template <typename... Args>
void printf(std::string_view fmt, const Args&... args) {
    Plinth_printf::fprintf(stdout, fmt, args...);
}

// `fprintf` to standard error.
template <typename... Args>
void eprintf(std::string_view fmt, const Args&... args) {
    Plinth_printf::fprintf(stderr, fmt, args...);
}

// Takes what `fprintf` takes and does nothing: neither formats nor writes.
template <typename Oc, typename... Args>
void ifprintf(const Oc&, std::string_view, const Args&...) {}

// The formatted text.
template <typename... Args>
std::string sprintf(std::string_view fmt, const Args&... args) {
    return parenlib::format(fmt, args...);
}

// Appends the formatted text to `b`; a refused format leaves `b` as it was.
template <typename... Args>
void bprintf(std::string& b, std::string_view fmt, const Args&... args) {
    b += parenlib::format(fmt, args...);
}

// `fprintf`, then `k(oc)`.
template <typename K, typename Oc, typename... Args>
decltype(auto) kfprintf(K&& k, const Oc& oc, std::string_view fmt, const Args&... args) {
    Plinth_printf::fprintf(oc, fmt, args...);
    return std::forward<K>(k)(oc);
}

// `k` of the formatted text.
template <typename K, typename... Args>
decltype(auto) ksprintf(K&& k, std::string_view fmt, const Args&... args) {
    return std::forward<K>(k)(parenlib::format(fmt, args...));
}

// `bprintf`, then `k(b)`.
template <typename K, typename... Args>
decltype(auto) kbprintf(K&& k, std::string& b, std::string_view fmt, const Args&... args) {
    Plinth_printf::bprintf(b, fmt, args...);
    return std::forward<K>(k)(b);
}

// Raises `Failure` with `fmt` filled with `args`.
template <typename... Args>
[[noreturn]] void failwithf(std::string_view fmt, const Args&... args) {
    throw parenlib::Failure(parenlib::format(fmt, args...));
}

// Raises `Invalid_argument` with `fmt` filled with `args`.
template <typename... Args>
[[noreturn]] void invalid_argf(std::string_view fmt, const Args&... args) {
    throw parenlib::Invalid_argument(parenlib::format(fmt, args...));
}

namespace detail {
[[noreturn]] void exit_with_message(const std::string& message);
}

// Writes the message and a newline on standard error, flushes it, then exits with status 1
// through the normal exit path (at-exit actions run, output channels are flushed).
template <typename... Args>
[[noreturn]] void exitf(std::string_view fmt, const Args&... args) {
    detail::exit_with_message(parenlib::format(fmt, args...));
}

}  // namespace plinth::Plinth_printf
