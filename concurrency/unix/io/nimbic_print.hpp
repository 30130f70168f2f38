#pragma once

// The familiar printing operations, routed through the standard writers: a print only appends
// to a writer's buffer and never blocks or flushes. Text printed here and text written to
// `Writer::stdout_()` or `Writer::stderr_()` share one buffer and one order.

#include <cstdint>
#include <string_view>

#include "base/sexp/core/format.hpp"
#include "concurrency/unix/io/writer_create.hpp"
#include "concurrency/unix/io/writer_write.hpp"

namespace nimbic::Nimbic_print {

void print_char(char c);
void prerr_char(char c);
void print_string(std::string_view s);
void prerr_string(std::string_view s);
// Decimal digits, with a leading "-" when negative.
void print_int(int64_t i);
void prerr_int(int64_t i);
// "%.12g", with a "." appended when that is only digits and "-".
void print_float(double x);
void prerr_float(double x);
// The string, then a newline: two writes.
void print_endline(std::string_view s);
void prerr_endline(std::string_view s);
void print_newline();
void prerr_newline();

namespace detail {
// The formatted text, in one write to the writer `get_writer` gives.
template <typename Get_writer, typename... Args>
void do_printf(Get_writer&& get_writer, std::string_view fmt, const Args&... args) {
    const Writer::t& w = get_writer();
    Writer::write(w, parenlib::format(fmt, args...));
}
}  // namespace detail

template <typename... Args>
void printf(std::string_view fmt, const Args&... args) {
    detail::do_printf(Writer::stdout_, fmt, args...);
}
// A C-string format, taken as it is: under an opened umbrella the C library's `printf` is seen
// beside these, and a call with arguments is this one, as its arguments are exact matches and
// the C one's go through `...`. With the format alone the two tie, so the call is ambiguous
// rather than the C library's.
template <typename... Args>
void printf(const char* fmt, const Args&... args) {
    detail::do_printf(Writer::stdout_, fmt, args...);
}
void printf(const char* fmt);
template <typename... Args>
void fprintf(const Writer::t& w, std::string_view fmt, const Args&... args) {
    detail::do_printf([&w]() -> const Writer::t& { return w; }, fmt, args...);
}
template <typename... Args>
void eprintf(std::string_view fmt, const Args&... args) {
    detail::do_printf(Writer::stderr_, fmt, args...);
}

}  // namespace nimbic::Nimbic_print
