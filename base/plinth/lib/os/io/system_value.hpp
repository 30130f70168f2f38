#pragma once

// The one door from the library's values into the system's narrower types. The library's
// integers are 63-bit, its floats may be NaN or beyond any system range and its strings may
// hold any byte; the system's `uid_t`, `pid_t`, `int`, `time_t` and C strings cannot. Such a
// value is never cast or cut: these give nothing for it, or raise the call's own error, so a
// wrapper refuses it before the system acts on something its caller never named.

#include <cerrno>
#include <cmath>
#include <concepts>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <utility>

#include <sys/types.h>

#include "base/plinth/lib/os/io/unix_error.hpp"

namespace plinth::Plinth_unix::System_value {

// `v` as a `T`, when `T` holds it.
template <std::integral T>
constexpr std::optional<T> of_int(int64_t v) noexcept {
    if (!std::in_range<T>(v)) {
        return std::nullopt;
    }
    return static_cast<T>(v);
}

// `of_int`, refusing a value `T` cannot hold with `Unix_error` `errno_value` named `call`.
template <std::integral T>
T of_int_exn(int64_t v, const char* call, int errno_value = EINVAL) {
    if (std::optional<T> r = of_int<T>(v)) {
        return *r;
    }
    unix_error(errno_value, call, std::to_string(v));
}

// A user or group id for a call that takes the all-ones id as "keep the current one" (chown,
// setreuid): -1 asks for that, any other `v` goes through `of_int_exn`.
template <std::unsigned_integral T>
T id_or_unchanged_exn(int64_t v, const char* call, int errno_value = EINVAL) {
    if (v == -1) {
        return std::numeric_limits<T>::max();
    }
    return of_int_exn<T>(v, call, errno_value);
}

// `v` as one process's id. Zero and negative ids name a group or every process in the
// system's calls, so only a positive `v` that `pid_t` holds is one.
constexpr std::optional<pid_t> pid(int64_t v) noexcept {
    if (v <= 0) {
        return std::nullopt;
    }
    return of_int<pid_t>(v);
}

// `pid`, refusing what names no process with `Unix_error` `errno_value` (ESRCH by default,
// what the system gives for a process that does not exist) named `call`.
inline pid_t pid_exn(int64_t v, const char* call, int errno_value = ESRCH) {
    if (std::optional<pid_t> p = pid(v)) {
        return *p;
    }
    unix_error(errno_value, call, std::to_string(v));
}

// `v` toward zero, when `T` holds its whole part; nothing for NaN and values beyond `T`.
template <std::integral T>
constexpr std::optional<T> of_float(double v) noexcept {
    // 2^digits, the first whole number past T's top, is exact in a double; so is its negation,
    // T's bottom when signed. NaN fails both comparisons.
    constexpr double past_top = static_cast<double>(std::numeric_limits<T>::max() / 2 + 1) * 2.0;
    constexpr double bottom = std::is_signed_v<T> ? -past_top : 0.0;
    const double whole = std::trunc(v);
    if (!(whole >= bottom && whole < past_top)) {
        return std::nullopt;
    }
    return static_cast<T>(whole);
}

// Whether `s` reaches the system whole as a C string: it holds no NUL byte.
inline bool is_c_safe(const std::string& s) noexcept {
    return s.find('\0') == std::string::npos;
}

// `s` as a C string for `call`. A NUL inside would cut it short, so the string is refused
// instead with `Unix_error` `errno_value` named `call`, the whole string as its argument.
inline const char* c_string(const std::string& s, const char* call, int errno_value = EINVAL) {
    if (!is_c_safe(s)) {
        unix_error(errno_value, call, s);
    }
    return s.c_str();
}

// A file name for `call`: one holding a NUL names no file, so it is refused with ENOENT.
inline const char* path(const std::string& s, const char* call) {
    return c_string(s, call, ENOENT);
}

}  // namespace plinth::Plinth_unix::System_value
