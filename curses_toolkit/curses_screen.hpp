#pragma once

// The screen back end that takes over the terminal through ncurses: one screen per process.
// Everything runs on the scheduler thread, but for the writes to the terminal: those are made
// on a pool thread (see terminal_output.hpp), so that a stalled terminal never holds up the
// scheduler.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "curses_toolkit/screen_intf.hpp"

namespace tolvar_curses {

struct Curses_screen {
    // What a key code can decode to besides a key: a mouse event waiting to be fetched.
    struct Mouse {
        bool operator==(const Mouse&) const = default;
    };
    using Decoded = std::variant<Key::basic, Mouse>;
    // The key of a code that getch returns in keypad mode.
    static Decoded key_of_curses_key_code(int64_t code);

    // Where key codes come from: curses itself, or a script in tests.
    struct Key_source {
        std::function<int64_t()> getch;
        std::function<void(int64_t)> ungetch;
    };
    // One read: at most one key; Esc followed by a waiting key is Alt of it. A mouse event
    // calls `on_mouse` and gives no key.
    static std::optional<Key::t> read_key(const Key_source& source,
                                          const std::function<void()>& on_mouse);

    // Sets ESCDELAY to 25, enters curses mode and sets up the colours; on failure the terminal
    // is released again. From then on the terminal's size is checked every 0.1 s and each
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
