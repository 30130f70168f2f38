/*
 * Fixes the generic driver to the curses back end and offers the result as plain functions, so a
 * caller names neither the template nor the back end. Each function forwards straight to the
 * driver and keeps no state here. The handle from start_curses is what the keyboard, resize,
 * drawing and stop calls take, so it has to be obtained before them; the size, mouse and
 * current_screen calls take no handle.
 */
#pragma once

// The toolkit for applications: the driver over the terminal, and the vocabulary of what it
// draws and reads.

#include <cstdint>
#include <string>

#include "curses_toolkit/attr.hpp"
#include "curses_toolkit/button.hpp"
#include "curses_toolkit/color.hpp"
#include "curses_toolkit/curses_screen.hpp"
#include "curses_toolkit/key.hpp"
#include "curses_toolkit/key_with_double_tap.hpp"
#include "curses_toolkit/ncurses.hpp"
#include "curses_toolkit/widget.hpp"

namespace tolvar_curses::Std {

using Driver = Ncurses::Make<Curses_screen>;
// Checked at compile time, so a driver that drifts from the interface fails here and not inside an
// application's code.
static_assert(Ncurses_intf::S<Driver>);

namespace Key = tolvar_curses::Key;
using t = Ncurses_intf::t;
using Update_options = Ncurses_intf::Update_options;
inline t start_curses() {
    return Driver::start_curses();
}
inline int64_t num_cols() {
    return Driver::num_cols();
}
inline int64_t num_rows() {
    return Driver::num_rows();
}
inline void stop_curses(const t& h) {
    Driver::stop_curses(h);
}
inline nimbic::Nimbic_stream::t<Key::t> keyboard_input(const t& h) {
    return Driver::keyboard_input(h);
}
inline nimbic::Nimbic_stream::t<plinth::unit> resizings(const t& h) {
    return Driver::resizings(h);
}
inline void toggle_mouse_clicks() {
    Driver::toggle_mouse_clicks();
}
inline bool mouse_clicks_enabled() {
    return Driver::mouse_clicks_enabled();
}
inline std::string current_screen() {
    return Driver::current_screen();
}
inline void update_screen(const t& h, const Widget::t& w, const Update_options& o = {}) {
    Driver::update_screen(h, w, o);
}

namespace Attr = tolvar_curses::Attr;
namespace Widget = tolvar_curses::Widget;
namespace Button = tolvar_curses::Button;
namespace Color = tolvar_curses::Color;
namespace Key_with_double_tap = tolvar_curses::Key_with_double_tap;

}  // namespace tolvar_curses::Std
