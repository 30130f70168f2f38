#pragma once

// The attributes a character cell is written with.

#include <cstdint>
#include <string>
#include <vector>

#include "base/plinth/extended/lib/text/console_escape.hpp"
#include "curses_toolkit/color.hpp"

namespace tolvar_curses::Attr {

struct t {
    bool bold = false;
    bool underline = false;
    // Carried and compared, but never shown: the widgets do not pass it to the screen.
    bool blink = false;
    Color::t fg = Color::white;
    Color::t bg = Color::black;
    bool operator==(const t&) const = default;
};
constexpr auto describe(parenlib::tag<t>) {
    return parenlib::record<t>("attr.M.t", parenlib::field("bold", &t::bold),
                               parenlib::field("underline", &t::underline),
                               parenlib::field("blink", &t::blink), parenlib::field("fg", &t::fg),
                               parenlib::field("bg", &t::bg));
}
parenlib::Sexp::t sexp_of_t(const t& a);
t t_of_sexp(const parenlib::Sexp::t& s, parenlib::tag<t> = {});
std::string to_string(const t& a);
t of_string(const std::string& s);

struct Create_options {
    Color::t fg = Color::white;
    Color::t bg = Color::black;
    bool blink = false;
    bool bold = false;
    bool underline = false;
};
inline t create(const Create_options& o = {}) {
    return {o.bold, o.underline, o.blink, o.fg, o.bg};
}
// White on black, flags off.
inline const t default_{};
inline t reverse_color(const t& a) {
    return {a.bold, a.underline, a.blink, a.bg, a.fg};
}
// By bold, underline, blink (false first), then fg and bg.
int64_t compare(const t& a, const t& b);
// Bright gives bold, Underscore underline; the first foreground and the first background
// colour of the list count; the rest has no effect.
t of_console_attrs(const std::vector<plinth_extended::Console::Escape::attr>& attrs);

}  // namespace tolvar_curses::Attr
