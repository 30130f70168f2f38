// What the toolkit's modules keep to themselves. A name a module keeps in its namespace is
// probed through a view of the module and a fallback of the same name: the lookup is
// ambiguous, and this file does not compile, if the module ever offers it. A member of a
// back end or of the driver is probed through a requires-expression.

#include "curses_toolkit/curses_screen.hpp"
#include "curses_toolkit/ncurses.hpp"
#include "curses_toolkit/string_screen.hpp"
#include "curses_toolkit/widget.hpp"

namespace Toolkit_probe {
namespace Fallback {
inline constexpr bool layout = false;
inline constexpr bool invariant = false;
inline constexpr bool hbox2 = false;
inline constexpr bool vbox2 = false;
inline constexpr bool change_attr = false;
inline constexpr bool scrolled_draw = false;
inline constexpr bool len_at = false;
inline constexpr bool len_bind = false;
inline constexpr bool len_between = false;
inline constexpr bool one_child = false;
inline constexpr bool Canvas = false;
}  // namespace Fallback
namespace Widget {
using namespace ::tolvar_curses::Widget;
using namespace Fallback;
}  // namespace Widget
static_assert(!Widget::layout && !Widget::invariant && !Widget::hbox2 && !Widget::vbox2 &&
              !Widget::change_attr && !Widget::scrolled_draw && !Widget::len_at &&
              !Widget::len_bind && !Widget::len_between && !Widget::one_child && !Widget::Canvas);

template <typename S>
constexpr bool offers_key_decoding = requires {
    typename S::Mouse;
}
|| requires {
    &S::key_of_curses_key_code;
}
|| requires {
    &S::read_key;
};
template <typename S>
constexpr bool offers_screen_internals = requires {
    &S::get_line;
}
|| requires {
    &S::state;
};
template <typename D>
constexpr bool offers_driver_internals = requires {
    &D::gather_keys;
}
|| requires {
    &D::poll_key;
}
|| requires {
    &D::call_update;
}
|| requires {
    &D::schedule_update;
}
|| requires {
    &D::update;
}
|| requires {
    &D::make_click;
}
|| requires {
    &D::default_click;
}
|| requires {
    &D::_set_mouse_clicks;
};

using tolvar_curses::Curses_screen;
static_assert(!offers_key_decoding<Curses_screen>);
static_assert(!offers_screen_internals<tolvar_curses::String_screen::Make<8>>);
static_assert(!offers_driver_internals<tolvar_curses::Ncurses::Make<Curses_screen>>);
// Controls: the same probes see what is offered.
static_assert(requires { &Curses_screen::poll_key; });
static_assert(requires { &tolvar_curses::String_screen::Make<8>::dump; });
}  // namespace Toolkit_probe
