#pragma once

// A terminal colour: one of nine names, or red, green and blue intensities on the terminal's
// scale 0 to 1000; with a hue-saturation-lightness form for brightness arithmetic.

#include <cstdint>
#include <string>
#include <variant>

#include "base/sexp/conv/record.hpp"
#include "base/sexp/conv/variant.hpp"
#include "base/sexp/core/sexp.hpp"

namespace tolvar_curses::Color {

namespace HSL {
struct t {
    double hue = 0;
    double sat = 0;
    double lum = 0;
    bool operator==(const t&) const = default;
};
constexpr auto describe(parenlib::tag<t>) {
    return parenlib::record<t>("color.M.HSL.t", parenlib::field("hue", &t::hue),
                               parenlib::field("sat", &t::sat), parenlib::field("lum", &t::lum));
}
parenlib::Sexp::t sexp_of_t(const t& c);
t t_of_sexp(const parenlib::Sexp::t& s, parenlib::tag<t> = {});
// `lum` times the factor, limited to 0 .. 1.
t scale_lum(double factor, const t& c);
// Writes "{hue: %.f; sat: %.f; lum: %.f}\n" (each field times the scale) to standard error.
void debug_print(const t& c, double scale = 255.0);
}  // namespace HSL

namespace RGB {
struct t {
    int64_t r = 0;
    int64_t g = 0;
    int64_t b = 0;
    bool operator==(const t&) const = default;
    auto operator<=>(const t&) const = default;
};
constexpr auto describe(parenlib::tag<t>) {
    return parenlib::record<t>("color.M.RGB.t", parenlib::field("r", &t::r),
                               parenlib::field("g", &t::g), parenlib::field("b", &t::b));
}
parenlib::Sexp::t sexp_of_t(const t& c);
t t_of_sexp(const parenlib::Sexp::t& s, parenlib::tag<t> = {});
int64_t compare(const t& a, const t& b);

HSL::t to_hsl(const t& c);
t from_hsl(const HSL::t& c);
t scale_brightness(const t& c, double factor);
t make_a_bit_brighter(const t& c, double factor = 1.1);
bool are_quite_different(const t& a, const t& b, double threshold = 0.2);
// Writes "{r: %.f; g: %.f; b: %.f}\n" (each component times scale / 1000) to standard error.
void debug_print(const t& c, double scale = 255.0);
}  // namespace RGB

enum class simple { Black, Blue, Brown, Cyan, Green, Magenta, Red, White, Yellow };
constexpr auto describe(parenlib::tag<simple>) {
    return parenlib::poly_enumeration<simple>("color.M.simple", "Black", "Blue", "Brown", "Cyan",
                                              "Green", "Magenta", "Red", "White", "Yellow");
}
parenlib::Sexp::t sexp_of_simple(const simple& c);
simple simple_of_sexp(const parenlib::Sexp::t& s);
int64_t compare_simple(simple a, simple b);

// The alternatives of `t`: a simple colour, or `RGB` of intensities.
struct Simple {
    simple color = simple::White;
    bool operator==(const Simple&) const = default;
};
struct Rgb {
    RGB::t rgb;
    bool operator==(const Rgb&) const = default;
};
using t = std::variant<Simple, Rgb>;
constexpr auto describe(parenlib::tag<t>) {
    return parenlib::poly_variant<t>("color.M.t", parenlib::inherit(&Simple::color),
                                     parenlib::case_<Rgb>("RGB", &Rgb::rgb));
}
parenlib::Sexp::t sexp_of_t(const t& c);
t t_of_sexp(const parenlib::Sexp::t& s, parenlib::tag<t> = {});
int64_t compare(const t& a, const t& b);
std::string to_string(const t& c);
t of_string(const std::string& s);

inline t of_simple(simple c) {
    return Simple{c};
}
inline t of_rgb(int64_t r, int64_t g, int64_t b) {
    return Rgb{{r, g, b}};
}
inline const t black = of_simple(simple::Black);
inline const t blue = of_simple(simple::Blue);
inline const t brown = of_simple(simple::Brown);
inline const t cyan = of_simple(simple::Cyan);
inline const t green = of_simple(simple::Green);
inline const t magenta = of_simple(simple::Magenta);
inline const t red = of_simple(simple::Red);
inline const t white = of_simple(simple::White);
inline const t yellow = of_simple(simple::Yellow);

}  // namespace tolvar_curses::Color
