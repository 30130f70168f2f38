/*
 * Frames text between an SGR escape sequence and a reset. Fractions and named colours are first
 * reduced to an index in the 256-colour palette, which palette_sequence turns into a foreground
 * sequence. The string forms go through styled, which strips escapes already in the text; the
 * header's printing templates go through detail::print, which keeps them.
 */
#include "base/plinth/extended/lib/text/color_print.hpp"

#include <cstdio>

#include "base/plinth/extended/lib/core/regex.hpp"
#include "base/plinth/lib/numbers/float.hpp"
#include "base/sexp/core/channel.hpp"

namespace plinth_extended::Color_print {

namespace {

struct cube_point {
    // Each component lies in 0..5, the range cube needs.
    int64_t r, g, b;
};
// In the order of `color`.
constexpr cube_point points[] = {
    {0, 0, 0}, {5, 0, 3}, {3, 5, 5}, {0, 3, 3}, {5, 0, 5}, {5, 5, 3}, {3, 3, 3}, {5, 5, 5},
    {2, 0, 2}, {5, 3, 3}, {0, 2, 0}, {2, 0, 0}, {0, 5, 3}, {5, 5, 2}, {0, 0, 2}, {0, 2, 5},
    {0, 2, 2}, {5, 2, 0}, {5, 2, 5}, {2, 5, 0}, {5, 0, 0}, {3, 5, 0}, {5, 5, 0}, {3, 3, 5},
    {0, 3, 5}, {3, 0, 5}, {3, 0, 3}, {2, 5, 2}, {0, 0, 5}, {0, 5, 5}, {0, 5, 0}, {2, 0, 5},
    {3, 3, 0}, {2, 2, 0}, {2, 2, 2}, {5, 2, 2}, {5, 3, 5}, {5, 3, 0}, {2, 5, 5}, {5, 0, 2},
    {0, 5, 2}, {2, 2, 5}, {3, 5, 3},
};
// Ties the table's length to the names listed in describe. A swapped order still compiles, yet
// color_index relies on it.
static_assert(std::size(points) == describe(parenlib::tag<color>{}).size);

// With max 5, a fraction of 0.5 gives 2.5 and so 3. NaN is false in both comparisons and therefore
// reaches the rounding.
int64_t scale(double f, int64_t max) {
    if (f <= 0) {
        return 0;
    }
    if (f >= 1) {
        return max;
    }
    return plinth::Float::iround_nearest_exn(static_cast<double>(max) * f);
}

// Components in 0..5 give 16..231, just below the grays, which start at 232.
int64_t cube(int64_t r, int64_t g, int64_t b) {
    return 16 + 36 * r + 6 * g + b;
}

std::string sequence(std::string_view code) {
    return "\x1b[" + std::string(code) + "m";
}

const std::string reset = sequence("0");

// Stripping comes first because a reset inside the text would end the outer style early.
std::string styled(const std::string& seq, std::string_view text) {
    return seq + normal(text) + reset;
}

}  // namespace

parenlib::Sexp::t sexp_of_color(color c) {
    return parenlib::sexp_of(c);
}
color color_of_sexp(const parenlib::Sexp::t& s) {
    return parenlib::of_sexp<color>(s);
}

int64_t gray_index(double brightness) {
    return 232 + scale(brightness, 23);
}
int64_t rgb_index(double r, double g, double b) {
    return cube(scale(r, 5), scale(g, 5), scale(b, 5));
}
int64_t color_index(color c) {
    // Orange is entry 17, {5, 2, 0}, hence 16 + 180 + 12 = 208.
    const cube_point& p = points[static_cast<std::size_t>(c)];
    return cube(p.r, p.g, p.b);
}

std::string normal(std::string_view text) {
    // Compiled once, at the first call. The lazy match stops at the first m; a greedy one would
    // also swallow the words between two sequences.
    static const Regex::t escape = Regex::create("\x1b\\[.*?m");
    return Regex::replace_all(escape, text, "");
}

namespace detail {
std::string palette_sequence(int64_t index) {
    return sequence("38;5;" + std::to_string(index));
}
void print(std::string_view seq, std::string_view text) {
    // The flush makes text without a line end appear at once.
    parenlib::Sexp::Channel::output_string(stdout, std::string(seq) + std::string(text) + reset);
    std::fflush(stdout);
}
}  // namespace detail

// Each style's sequence, and a text in that style.
#define PLINTH_EXTENDED_STYLE(name, code)                                                          \
    std::string detail::name##_sequence() {                                                        \
        return sequence(code);                                                                     \
    }                                                                                              \
    std::string name(std::string_view text) {                                                      \
        return styled(detail::name##_sequence(), text);                                            \
    }
PLINTH_EXTENDED_STYLE(bold, "1")
PLINTH_EXTENDED_STYLE(underline, "4")
PLINTH_EXTENDED_STYLE(inverse, "7")
PLINTH_EXTENDED_STYLE(red, "31")
PLINTH_EXTENDED_STYLE(green, "32")
PLINTH_EXTENDED_STYLE(yellow, "33")
PLINTH_EXTENDED_STYLE(blue, "34")
PLINTH_EXTENDED_STYLE(magenta, "35")
PLINTH_EXTENDED_STYLE(cyan, "36")
#undef PLINTH_EXTENDED_STYLE

std::string gray(std::string_view text, double brightness) {
    return styled(detail::palette_sequence(gray_index(brightness)), text);
}
std::string rgb(std::string_view text, double r, double g, double b) {
    return styled(detail::palette_sequence(rgb_index(r, g, b)), text);
}
std::string color_(std::string_view text, color c) {
    return styled(detail::palette_sequence(color_index(c)), text);
}

}  // namespace plinth_extended::Color_print
