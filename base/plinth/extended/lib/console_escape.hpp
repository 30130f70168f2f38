#pragma once

// Display attributes of a terminal as select-graphic-rendition escape sequences.

#include <string>
#include <string_view>
#include <variant>
#include <vector>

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

// The sequence ESC "[" codes joined by ";" "m"; the empty string for no attribute.
std::string sequence(const std::vector<attr>& attrs);
// The text alone for no attribute, else the sequence, the text and ESC "[0m"; whatever the
// standard output is.
std::string string_with_attr(const std::vector<attr>& attrs, std::string_view text);

}  // namespace Escape

// Whether standard output is a terminal that takes escape sequences (TERM set and not
// "dumb"); decided at the first call and kept.
bool is_color_tty();

}  // namespace plinth_extended::Console
