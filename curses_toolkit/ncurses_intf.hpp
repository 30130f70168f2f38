#pragma once

// What the screen driver offers applications, whatever screen it runs.

#include <concepts>
#include <cstdint>
#include <string>

#include "concurrency/kernel/core/tail.hpp"
#include "curses_toolkit/key.hpp"
#include "curses_toolkit/widget.hpp"

namespace tolvar_curses::Ncurses_intf {

// A running screen: the keys read and the resizes noticed, each the write end of streams.
struct t {
    nimbic::Tail::t<Key::t> keys;
    nimbic::Tail::t<plinth::unit> resizes;
};

struct Update_options {
    // Only the click areas change; nothing is written.
    bool clickables_only = false;
    // The terminal is repainted whole, not only where it changed.
    bool full_redraw = false;
    // Drawn now rather than at the next key poll.
    bool immediately = false;
};

template <typename D>
concept S = requires(const t& h, const Widget::t& w, const Update_options& o) {
    { D::start_curses() } -> std::same_as<t>;
    { D::num_cols() } -> std::same_as<int64_t>;
    { D::num_rows() } -> std::same_as<int64_t>;
    { D::stop_curses(h) } -> std::same_as<void>;
    { D::keyboard_input(h) } -> std::same_as<nimbic::Nimbic_stream::t<Key::t>>;
    { D::resizings(h) } -> std::same_as<nimbic::Nimbic_stream::t<plinth::unit>>;
    { D::toggle_mouse_clicks() } -> std::same_as<void>;
    { D::mouse_clicks_enabled() } -> std::same_as<bool>;
    { D::current_screen() } -> std::same_as<std::string>;
    { D::update_screen(h, w, o) } -> std::same_as<void>;
};

}  // namespace tolvar_curses::Ncurses_intf
