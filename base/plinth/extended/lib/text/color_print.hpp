#pragma once

// Text styled for colour terminals: fixed styles and foreground colours of the 256-colour
// palette. The sequences are always produced, whatever standard output is; every string form
// first strips the text's own escape sequences, so styles do not nest.

#include <cstdint>
#include <string>
#include <string_view>

#include "base/sexp/conv/variant.hpp"
#include "base/sexp/core/format.hpp"

namespace plinth_extended::Color_print {

// Named points of the 6x6x6 colour cube.
enum class color {
    Black,
    Deep_pink,
    Pale_turquoise,
    Sea_green,
    Magenta,
    Wheat,
    Light_gray,
    White,
    Dark_magenta,
    Light_pink,
    Dark_green,
    Dark_red,
    Medium_spring_green,
    Khaki,
    Dark_blue,
    Dodger_blue,
    Dark_cyan,
    Orange,
    Orchid,
    Chartreuse,
    Red,
    Green_yellow,
    Yellow,
    Light_steel_blue,
    Deep_sky_blue,
    Violet,
    Purple,
    Light_green,
    Blue,
    Cyan,
    Green,
    Blue_violet,
    Gold,
    Dark_yellow,
    Gray,
    Pink,
    Plum,
    Amber,
    Turquoise,
    Rose,
    Spring_green,
    Light_slate_blue,
    Bright_green,
};
// The name as an atom, in both directions; binary form (`Color_bin_io`, color_print_bin.hpp):
// the name's 4-byte tag.
constexpr auto describe(parenlib::tag<color>) {
    return parenlib::poly_enumeration<color>(
        "color_print.color", "Black", "Deep_pink", "Pale_turquoise", "Sea_green", "Magenta",
        "Wheat", "Light_gray", "White", "Dark_magenta", "Light_pink", "Dark_green", "Dark_red",
        "Medium_spring_green", "Khaki", "Dark_blue", "Dodger_blue", "Dark_cyan", "Orange", "Orchid",
        "Chartreuse", "Red", "Green_yellow", "Yellow", "Light_steel_blue", "Deep_sky_blue",
        "Violet", "Purple", "Light_green", "Blue", "Cyan", "Green", "Blue_violet", "Gold",
        "Dark_yellow", "Gray", "Pink", "Plum", "Amber", "Turquoise", "Rose", "Spring_green",
        "Light_slate_blue", "Bright_green");
}
parenlib::Sexp::t sexp_of_color(color c);
color color_of_sexp(const parenlib::Sexp::t& s);

// Palette indices: 232 + the brightness scaled to 0..23; 16 + 36r + 6g + b for components
// scaled to 0..5; a named colour's cube point. A fraction at most 0 scales to 0, at least 1 to
// the maximum, else to the nearest integer (halves up); NaN fails in the rounding.
int64_t gray_index(double brightness);
int64_t rgb_index(double r, double g, double b);
int64_t color_index(color c);

// The text without any ESC "[" ... "m" sequence.
std::string normal(std::string_view text);
std::string bold(std::string_view text);
std::string underline(std::string_view text);
std::string inverse(std::string_view text);
std::string red(std::string_view text);
std::string yellow(std::string_view text);
std::string green(std::string_view text);
std::string blue(std::string_view text);
std::string magenta(std::string_view text);
std::string cyan(std::string_view text);
std::string gray(std::string_view text, double brightness);
std::string rgb(std::string_view text, double r, double g, double b);
std::string color_(std::string_view text, color c);

namespace detail {
// The sequences of the printing forms.
std::string bold_sequence();
std::string underline_sequence();
std::string inverse_sequence();
std::string red_sequence();
std::string yellow_sequence();
std::string green_sequence();
std::string blue_sequence();
std::string magenta_sequence();
std::string cyan_sequence();
std::string palette_sequence(int64_t index);
// Writes the sequence, the text unstripped and the reset to standard output, and flushes.
void print(std::string_view sequence, std::string_view text);
}  // namespace detail

#define PLINTH_EXTENDED_COLOR_PRINTF(name)                                                         \
    template <typename... Args>                                                                    \
    void name##printf(std::string_view fmt, const Args&... args) {                                 \
        detail::print(detail::name##_sequence(), parenlib::format(fmt, args...));                  \
    }
PLINTH_EXTENDED_COLOR_PRINTF(bold)
PLINTH_EXTENDED_COLOR_PRINTF(underline)
PLINTH_EXTENDED_COLOR_PRINTF(inverse)
PLINTH_EXTENDED_COLOR_PRINTF(red)
PLINTH_EXTENDED_COLOR_PRINTF(yellow)
PLINTH_EXTENDED_COLOR_PRINTF(green)
PLINTH_EXTENDED_COLOR_PRINTF(blue)
PLINTH_EXTENDED_COLOR_PRINTF(magenta)
PLINTH_EXTENDED_COLOR_PRINTF(cyan)
#undef PLINTH_EXTENDED_COLOR_PRINTF

template <typename... Args>
void grayprintf(double brightness, std::string_view fmt, const Args&... args) {
    detail::print(detail::palette_sequence(gray_index(brightness)), parenlib::format(fmt, args...));
}
template <typename... Args>
void rgbprintf(double r, double g, double b, std::string_view fmt, const Args&... args) {
    detail::print(detail::palette_sequence(rgb_index(r, g, b)), parenlib::format(fmt, args...));
}
template <typename... Args>
void colorprintf(color c, std::string_view fmt, const Args&... args) {
    detail::print(detail::palette_sequence(color_index(c)), parenlib::format(fmt, args...));
}

}  // namespace plinth_extended::Color_print
