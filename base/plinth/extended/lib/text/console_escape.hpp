#pragma once

// Display attributes of a terminal as select-graphic-rendition escape sequences.

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/sexp/core/format.hpp"

namespace plinth_extended::Console {

namespace Escape {

enum class color { Black, Red, Green, Yellow, Blue, Magenta, Cyan, White };
enum class text_attr { Reset, Bright, Dim, Underscore, Blink, Reverse, Hidden };
// A background colour.
struct Bg {
    color c = color::Black;
    bool operator==(const Bg&) const = default;
};
// A text attribute, a foreground colour, or a background colour.
using attr = std::variant<text_attr, color, Bg>;

// Cursor control, written to standard output without a flush.
void kill_line();
void bell();
void home_cursor();
void save_cursor();
void unsave_cursor();

// The text alone for no attribute, else the sequence, the text and ESC "[0m"; whatever the
// standard output is.
std::string string_with_attr(const std::vector<attr>& attrs, std::string_view text);

// `len` bytes of `text` from `pos`: between the attribute sequence and the reset, then a
// flush, when standard output takes colours and there are attributes; else the bytes alone.
// Invalid_argument "output" when the range is not inside the text.
void output(const std::vector<attr>& attrs, std::FILE* oc, std::string_view text, int64_t pos,
            int64_t len);
void output_string(const std::vector<attr>& attrs, std::FILE* oc, std::string_view text);
namespace detail {
// The sequence ESC "[" codes joined by ";" "m"; the empty string for no attribute.
std::string sequence(const std::vector<attr>& attrs);
// The formatted text, styled as by `output`, always flushed.
void fprintf_text(const std::vector<attr>& attrs, std::FILE* oc, std::string_view text);
}  // namespace detail

template <typename... Args>
void printf(const std::vector<attr>& attrs, std::string_view fmt, const Args&... args) {
    detail::fprintf_text(attrs, stdout, parenlib::format(fmt, args...));
}
template <typename... Args>
void eprintf(const std::vector<attr>& attrs, std::string_view fmt, const Args&... args) {
    detail::fprintf_text(attrs, stderr, parenlib::format(fmt, args...));
}

}  // namespace Escape

// Whether standard output is a terminal that takes escape sequences (TERM set and not
// "dumb"); decided at the first call and kept.
bool is_color_tty();

namespace detail {
// Test seam: an answer of `is_color_tty` in place of the terminal's, until reset with nothing.
void set_color_tty_for_testing(std::optional<bool> flag);
}  // namespace detail

}  // namespace plinth_extended::Console
