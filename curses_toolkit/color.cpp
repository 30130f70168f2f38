/*
 * Converts colours between intensities on 0 to 1000 and hue, saturation and lightness, and gives
 * colours an order and a text form. Brightness changes go from to_hsl through scale_lum to
 * from_hsl, so that hue and saturation are kept apart from rounding. Hue is a fraction of a full
 * turn and may be slightly negative, which from_hsl accepts. The functions keep no state between
 * calls.
 */
#include "curses_toolkit/color.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

#include "base/plinth/lib/numbers/float.hpp"
#include "base/sexp/core/exception.hpp"
#include "base/sexp/core/format.hpp"
#include "curses_toolkit/text_form.hpp"

namespace tolvar_curses::Color {

namespace {

using plinth::Float::robustly_eq;
using plinth::Float::robustly_gt;
using plinth::Float::robustly_lt;

// std::min returns its first argument when the comparison fails, so a NaN comes out as 1.0.
double clamp01(double x) {
    return std::max(0.0, std::min(1.0, x));
}

// 1000 times x, halves rounded up.
int64_t scale(double x) {
    return plinth::Float::to_int(std::floor(1000.0 * x + 0.5));
}

// Gives one intensity as a fraction for position t on the colour circle, where p is the lowest and
// q the highest value. It climbs from p to q in the first sixth, holds q up to one half, falls
// back to p by two thirds and stays there.
double channel(double p, double q, double t) {
    // One turn is enough: to_hsl gives hues from -1/6 to 5/6, and from_hsl shifts them by a third
    // either way, so t lies between -1/2 and 7/6.
    if (robustly_lt(t, 0.0)) {
        t += 1.0;
    } else if (robustly_gt(t, 1.0)) {
        t -= 1.0;
    }
    if (robustly_lt(6.0 * t, 1.0)) {
        return (q - p) * 6.0 * t + p;
    }
    if (robustly_lt(2.0 * t, 1.0)) {
        return q;
    }
    if (robustly_lt(3.0 * t, 2.0)) {
        return (q - p) * (2.0 / 3.0 - t) * 6.0 + p;
    }
    return p;
}

void print_three(const char* fmt, double a, double b, double c) {
    std::fputs(parenlib::format(fmt, a, b, c).c_str(), stderr);
}

// The simple colours in the order of their binary tags read as signed 32-bit integers.
int64_t rank(simple c) {
    // The position is the sort key and differs from the enum's own order: Brown comes before Blue
    // here, after it there.
    static constexpr std::array<simple, 9> order{simple::Black, simple::Brown, simple::Magenta,
                                                 simple::White, simple::Red,   simple::Yellow,
                                                 simple::Blue,  simple::Cyan,  simple::Green};
    return std::find(order.begin(), order.end(), c) - order.begin();
}

}  // namespace

namespace HSL {

parenlib::Sexp::t sexp_of_t(const t& c) {
    return parenlib::derived_sexp_of(c);
}
t t_of_sexp(const parenlib::Sexp::t& s, parenlib::tag<t>) {
    return parenlib::derived_of_sexp<t>(s);
}

t scale_lum(double factor, const t& c) {
    return {c.hue, c.sat, clamp01(factor * c.lum)};
}

void debug_print(const t& c, double scale) {
    print_three("{hue: %.f; sat: %.f; lum: %.f}\n", c.hue * scale, c.sat * scale, c.lum * scale);
}

}  // namespace HSL

namespace RGB {

parenlib::Sexp::t sexp_of_t(const t& c) {
    return parenlib::derived_sexp_of(c);
}
t t_of_sexp(const parenlib::Sexp::t& s, parenlib::tag<t>) {
    return parenlib::derived_of_sexp<t>(s);
}

int64_t compare(const t& a, const t& b) {
    auto c = a <=> b;
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

HSL::t to_hsl(const t& c) {
    double r = static_cast<double>(c.r) / 1000.0;
    double g = static_cast<double>(c.g) / 1000.0;
    double b = static_cast<double>(c.b) / 1000.0;
    double max = std::max({r, g, b});
    double min = std::min({r, g, b});
    double lum = (max + min) / 2.0;
    // Greys have no hue, and d would be 0 as a divisor below. Saturation is set to exactly 0.0,
    // which from_hsl tests for.
    if (robustly_eq(min, max)) {
        return {0.0, 0.0, lum};
    }
    double d = max - min;
    double sat = robustly_lt(lum, 0.5) ? d / (max + min) : d / ((2.0 - max) - min);
    double h;
    if (robustly_eq(r, max)) {
        // Negative when blue exceeds green: {1000, 0, 500} gives -0.5, a hue of -1/12, which
        // channel wraps.
        h = (g - b) / d;
    } else if (robustly_eq(g, max)) {
        h = 2.0 + (b - r) / d;
    } else if (robustly_eq(b, max)) {
        h = 4.0 + (r - g) / d;
    } else {
        throw parenlib::Failure("one of them (r,g,b) has to be the max ... ");
    }
    return {h / 6.0, sat, lum};
}

t from_hsl(const HSL::t& c) {
    if (c.sat == 0.0) {
        int64_t v = scale(c.lum);
        return {v, v, v};
    }
    // Pure red, {0, 1, 0.5}, gives q = 1 and p = 0; the channels are then taken at 1/3, 0 and
    // -1/3, which yields {1000, 0, 0}.
    double q = robustly_lt(c.lum, 0.5) ? (1.0 + c.sat) * c.lum : (c.lum + c.sat) - c.lum * c.sat;
    double p = 2.0 * c.lum - q;
    return {scale(channel(p, q, 1.0 / 3.0 + c.hue)), scale(channel(p, q, c.hue)),
            scale(channel(p, q, c.hue - 1.0 / 3.0))};
}

t scale_brightness(const t& c, double factor) {
    return from_hsl(HSL::scale_lum(factor, to_hsl(c)));
}

t make_a_bit_brighter(const t& c, double factor) {
    HSL::t h = to_hsl(c);
    // Scaling a lightness of 0 would leave black unchanged, so dark colours start from 0.1. With
    // the default factor black becomes 0.11, which is {110, 110, 110}.
    if (h.lum < 0.1) {
        h.lum = 0.1;
    }
    return from_hsl(HSL::scale_lum(factor, h));
}

bool are_quite_different(const t& a, const t& b, double threshold) {
    HSL::t x = to_hsl(a);
    HSL::t y = to_hsl(b);
    double dh = x.hue - y.hue;
    double ds = x.sat - y.sat;
    double dl = x.lum - y.lum;
    // Greys of 500 and 600 differ by 0.1 in lightness alone, so they do not pass the default
    // threshold of 0.2.
    return std::sqrt(dh * dh + ds * ds + dl * dl) > threshold;
}

void debug_print(const t& c, double scale) {
    double k = scale / 1000.0;
    print_three("{r: %.f; g: %.f; b: %.f}\n", k * static_cast<double>(c.r),
                k * static_cast<double>(c.g), k * static_cast<double>(c.b));
}

}  // namespace RGB

parenlib::Sexp::t sexp_of_simple(const simple& c) {
    return parenlib::derived_sexp_of(c);
}
simple simple_of_sexp(const parenlib::Sexp::t& s) {
    return parenlib::derived_of_sexp<simple>(s);
}

int64_t compare_simple(simple a, simple b) {
    int64_t d = rank(a) - rank(b);
    return d < 0 ? -1 : d > 0 ? 1 : 0;
}

parenlib::Sexp::t sexp_of_t(const t& c) {
    return parenlib::derived_sexp_of(c);
}
t t_of_sexp(const parenlib::Sexp::t& s, parenlib::tag<t>) {
    return parenlib::derived_of_sexp<t>(s);
}

int64_t compare(const t& a, const t& b) {
    const auto* sa = std::get_if<Simple>(&a);
    const auto* sb = std::get_if<Simple>(&b);
    if (sa != nullptr && sb != nullptr) {
        return compare_simple(sa->color, sb->color);
    }
    // Names sort before intensities, so a name does not compare equal to an RGB value, even one
    // that looks the same.
    if (sa != nullptr || sb != nullptr) {
        return sa != nullptr ? -1 : 1;
    }
    return RGB::compare(std::get<Rgb>(a).rgb, std::get<Rgb>(b).rgb);
}

std::string to_string(const t& c) {
    return Text_form::to_string(c);
}

t of_string(const std::string& s) {
    return Text_form::of_string<t>(s);
}

}  // namespace tolvar_curses::Color
