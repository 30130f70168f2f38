#pragma once

// Failing with a formatted message: the formats are those of `parenlib::format` (the one
// typed formatter of the system, always in the C numeric locale). None of these returns.

#include <string>
#include <string_view>

#include "base/sexp/exception.hpp"
#include "base/sexp/format.hpp"

namespace plinth::Plinth_printf {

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
