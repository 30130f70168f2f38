#pragma once

// The screen back end that takes over the terminal through ncurses: one screen per process.
// Everything runs on the scheduler thread, but for the writes to the terminal: those are made
// on a pool thread (see terminal_output.hpp), so that a stalled terminal never holds up the
// scheduler.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "curses_toolkit/screen_intf.hpp"

namespace tolvar_curses {

struct Curses_screen {
    // Sets ESCDELAY to 25, enters curses mode and sets up the colours; on failure the terminal
    // is released again. A terminal that cannot be opened (TERM unset or unknown) fails with
    // "Curses.start initscr". From then on the terminal's size is checked every 0.1 s and each
    // change is told to curses, then noticed in `resizes`, until that tail is closed. SIGINT
    // leaves curses mode and shuts the scheduler down with status 1.
    static void start(const Screen_intf::Resize_tail& resizes);
    // Leaves curses mode; a second stop does nothing.
    static void stop();
    static void adds(const Adds_style& style, int64_t row, int64_t col, std::string_view text);
    // While the terminal is still taking an earlier frame, this one waits (the newest waiting
    // frame wins) and is written once the terminal has taken that one.
    static void refresh(bool full_redraw, std::optional<std::pair<int64_t, int64_t>> cursor);
    static void clear();
    static std::optional<Key::t> poll_key(const Click_handler& on_click);
    // The size of the terminal on standard input, (rows, columns).
    static std::pair<int64_t, int64_t> size();
    static void show_small_cursor();
    static void show_block_cursor();
    static void hide_cursor();
    // Failure when TERM is unset or names a gnome terminal.
    static void set_mouse_clicks(bool on);
    static bool mouse_clicks_enabled();
    static constexpr bool deferred_drawing = true;
    // The rows on the screen, joined with "\n".
    static std::string get_current_buffer();
};

static_assert(Screen_intf::S<Curses_screen>);

}  // namespace tolvar_curses
