#pragma once

// Reading with a format: the typed counterpart of `Plinth_printf`, which reads numbers the same
// way whatever the process locale (a terminal program may have set one with a decimal comma).
//
// The format is read byte by byte:
//   a blank       any run, empty included, of blanks, tabs, line feeds and carriage returns
//   "%%"          the byte %
//   "%" [width] conversion, where the conversion is one of
//     d           an optional sign, then decimal digits, within the native int's range
//     Ld          the same within the 64-bit range
//     Lu          decimal digits, no sign, within the signed 64-bit range
//     x           hexadecimal digits of either case: a native int's bit pattern, 63 bits at most
//     f e g       a decimal float: an optional sign, digits with an optional fraction (one digit
//                 at least), then an optional exponent "e" or "E", an optional sign and digits
//     s           one or more bytes up to the next blank or the end of the input
//     c           one byte, whatever it is (takes no width)
//   any other byte    that byte
// A width reads at most that many bytes for the conversion. No conversion skips blanks before
// it; a blank in the format does. The input after the last matched byte is left unread.
//
// Outputs, one per conversion in order, are `int64_t` (d, Ld, Lu, x), `double` (f, e, g),
// `std::string` (s) or `char` (c); each is written when its conversion completes. An output of
// the wrong type, a missing or surplus output, and a malformed format raise `Invalid_argument`
// with a text beginning "scanf: ", before any input is read. A byte that does not match raises
// `Scanf::Scan_failure` "scanf: bad input at char number N: ..." (N counts the bytes this call
// consumed); the input ending first raises `End_of_file`.

#include <array>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

namespace plinth::Plinth_scanf {

namespace detail {
// Where one conversion's value goes.
using output = std::variant<int64_t*, double*, std::string*, char*>;

template <typename T>
output to_output(T& out) {
    static_assert(std::is_same_v<T, int64_t> || std::is_same_v<T, double> ||
                      std::is_same_v<T, std::string> || std::is_same_v<T, char>,
                  "scanf: read into an int64_t, a double, a std::string or a char");
    return &out;
}

void scan(std::string_view text, std::string_view fmt, std::span<const output> outs);
void scan(std::FILE* ic, std::string_view fmt, std::span<const output> outs);
}  // namespace detail

// Reads the start of `text` by `fmt` into `outs`; text after the last matched byte is ignored.
template <typename... Outs>
void sscanf(std::string_view text, std::string_view fmt, Outs&... outs) {
    const std::array<detail::output, sizeof...(Outs)> converted{detail::to_output(outs)...};
    detail::scan(text, fmt, converted);
}

// Reads from the C stream `ic` by `fmt` into `outs`, consuming only the bytes the format
// matched. A failed read raises `Sys_error`.
template <typename... Outs>
void fscanf(std::FILE* ic, std::string_view fmt, Outs&... outs) {
    const std::array<detail::output, sizeof...(Outs)> converted{detail::to_output(outs)...};
    detail::scan(ic, fmt, converted);
}

// `fscanf` from standard input.
template <typename... Outs>
void scanf(std::string_view fmt, Outs&... outs) {
    Plinth_scanf::fscanf(stdin, fmt, outs...);
}

}  // namespace plinth::Plinth_scanf
