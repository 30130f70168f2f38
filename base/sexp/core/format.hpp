#pragma once

// The typed printf-style formatter of the system. Every format string the system prints
// ("%d", "%.20G", "%S", ...) goes through `format`, which checks each directive against its
// argument at run time and always formats numbers in the C numeric locale, whatever the
// process locale.
//
// Directives: "%%", "%!" (the flush directive: no text, the printer decides what it flushes)
// and "%" [flags "-+ #0"] [width] ["." precision] conversion, the conversion one of
//   d i       a signed integer (any integral argument but char and bool)
//   u x X o   an integer printed unsigned (a negative value prints its 64-bit pattern)
//   f F e E g G   a float (float or double)
//   s         a string (std::string, std::string_view, const char*)
//   S         a string, quoted with the S-expression escaping: always in double quotes
//   c         a char
// A directive whose argument has another type, a missing or a surplus argument, and a
// malformed directive raise `Invalid_argument` with a text beginning "format: ".

#include <concepts>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

namespace parenlib {

namespace detail {
// One formatting argument, type-erased without allocation.
struct format_arg {
    enum class kind : uint8_t { integer, floating, string, character };
    kind k;
    union {
        int64_t i;
        double f;
        std::string_view s;
        char c;
    };
    format_arg(int64_t v) noexcept : k(kind::integer), i(v) {}
    format_arg(double v) noexcept : k(kind::floating), f(v) {}
    format_arg(std::string_view v) noexcept : k(kind::string), s(v) {}
    format_arg(char v) noexcept : k(kind::character), c(v) {}
};

template <typename T>
format_arg to_format_arg(const T& v) {
    if constexpr (std::is_same_v<T, char>) {
        return format_arg(v);
    } else if constexpr (std::is_same_v<T, bool>) {
        static_assert(!std::is_same_v<T, bool>, "format: print a bool through a string");
    } else if constexpr (std::is_integral_v<T> || std::is_enum_v<T>) {
        static_assert(!std::is_enum_v<T>, "format: convert an enum explicitly");
        return format_arg(static_cast<int64_t>(v));
    } else if constexpr (std::is_floating_point_v<T>) {
        return format_arg(static_cast<double>(v));
    } else {
        return format_arg(std::string_view(v));
    }
}

void format_into(std::string& out, std::string_view fmt, std::span<const format_arg> args);
}  // namespace detail

// `fmt` filled with `args`, directive by directive; see above for the directives and failures.
template <typename... Args>
std::string format(std::string_view fmt, const Args&... args) {
    std::string out;
    const detail::format_arg converted[sizeof...(Args) + 1] = {detail::to_format_arg(args)...,
                                                               detail::format_arg('\0')};
    detail::format_into(out, fmt, std::span(converted, sizeof...(Args)));
    return out;
}

// As `format`, appending to `out`.
template <typename... Args>
void format_to(std::string& out, std::string_view fmt, const Args&... args) {
    const detail::format_arg converted[sizeof...(Args) + 1] = {detail::to_format_arg(args)...,
                                                               detail::format_arg('\0')};
    detail::format_into(out, fmt, std::span(converted, sizeof...(Args)));
}

}  // namespace parenlib
