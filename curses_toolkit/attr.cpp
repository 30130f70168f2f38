/*
 * Orders cell attributes, converts them to and from s-expressions and strings, and builds them
 * from the console library's attribute lists. The conversions work on the whole record, while
 * compare and of_console_attrs go through its fields by hand. Nothing is kept between calls.
 */
#include "curses_toolkit/attr.hpp"

#include <algorithm>

#include "curses_toolkit/text_form.hpp"

namespace tolvar_curses::Attr {

namespace Escape = plinth_extended::Console::Escape;

parenlib::Sexp::t sexp_of_t(const t& a) {
    return parenlib::derived_sexp_of(a);
}
t t_of_sexp(const parenlib::Sexp::t& s, parenlib::tag<t>) {
    return parenlib::derived_of_sexp<t>(s);
}
std::string to_string(const t& a) {
    return Text_form::to_string(a);
}
t of_string(const std::string& s) {
    return Text_form::of_string<t>(s);
}

// The first difference decides, so bold outranks underline and blink together. A new flag must
// join this list, or two attributes that == tells apart would compare as 0.
int64_t compare(const t& a, const t& b) {
    for (auto [x, y] : {std::pair{a.bold, b.bold}, std::pair{a.underline, b.underline},
                        std::pair{a.blink, b.blink}}) {
        if (x != y) {
            return x ? 1 : -1;
        }
    }
    if (int64_t c = Color::compare(a.fg, b.fg); c != 0) {
        return c;
    }
    return Color::compare(a.bg, b.bg);
}

namespace {
// The console's colours, in their order, as the toolkit's.
Color::t of_console(Escape::color c) {
    // Indexed by the numeric value of the console colour, so the entries must keep that enum's
    // order.
    static constexpr Color::simple names[] = {
        Color::simple::Black, Color::simple::Red,     Color::simple::Green, Color::simple::Yellow,
        Color::simple::Blue,  Color::simple::Magenta, Color::simple::Cyan,  Color::simple::White};
    return Color::of_simple(names[static_cast<int>(c)]);
}
}  // namespace

t of_console_attrs(const std::vector<Escape::attr>& attrs) {
    auto has = [&](Escape::text_attr x) {
        return std::find(attrs.begin(), attrs.end(), Escape::attr{x}) != attrs.end();
    };
    // Blink stays false and the colours start as white on black, so an empty list gives the same
    // value as default_.
    t a = create(
        {.bold = has(Escape::text_attr::Bright), .underline = has(Escape::text_attr::Underscore)});
    auto fg = std::find_if(attrs.begin(), attrs.end(), [](const Escape::attr& x) {
        return std::holds_alternative<Escape::color>(x);
    });
    if (fg != attrs.end()) {
        a.fg = of_console(std::get<Escape::color>(*fg));
    }
    auto bg = std::find_if(attrs.begin(), attrs.end(), [](const Escape::attr& x) {
        return std::holds_alternative<Escape::Bg>(x);
    });
    if (bg != attrs.end()) {
        a.bg = of_console(std::get<Escape::Bg>(*bg).c);
    }
    return a;
}

}  // namespace tolvar_curses::Attr
