#pragma once

// The toolkit's own thin layer over the ncurses API, so that no other file sees the curses
// header's macros.

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

#include "curses_toolkit/button.hpp"

namespace tolvar_curses::Ncurses_glue {

constexpr int err = -1;

// wgetch of the key pad, which never writes to the terminal; -1 when nothing is waiting in
// no-delay mode. The program has
// no process-wide lock around its own threads yet, so the read holds none.
int read_code();
void unread_code(int code);
// Keypad mode and reports of the six clicks of the button table.
void setup_get_mouse_click();
void disable_get_mouse_click();
struct Mouse_click {
    int status = err;
    int x = 0;
    int y = 0;
    // 1 .. 6 as in the button table, 0 for none.
    int button = 0;
};
Mouse_click get_mouse_click();
// The button of a click number 1 .. 6.
Button::t button_of_number(int n);

// The key code ncurses gives a mouse event.
int key_mouse();

// The start sequence; each returns false when curses reports failure. The first initscr sets
// curses up on a copy of standard output and a pad to read keys through (nodelay and keypad
// act on the pad); later ones do nothing. False when the terminal cannot be opened (TERM
// unset or of a type without a description).
bool initscr();
// The descriptor curses writes the terminal's output to.
int output_descriptor();
void endwin();
bool cbreak();
bool noecho();
void nonl();
bool nodelay();
bool intrflush();
bool keypad();
bool start_color();
int colors();
int color_pairs();
// The curses numbers of black, red, green, yellow, blue, magenta, cyan and white.
int color_number(int index);
void color_content(int n, int64_t& r, int64_t& g, int64_t& b);
bool init_pair(int pair, int fg, int bg);
void resizeterm(int rows, int cols);

// Writes the bytes from (row, col) with the attribute bits, not moving the cursor.
void put_text(int row, int col, std::string_view text, bool bold, bool reverse, bool underline,
              int pair);
// The byte at (row, col).
char char_at(int row, int col);
// Places the cursor at `cursor` first, when given.
void refresh_screen(bool full_redraw, std::optional<std::pair<int, int>> cursor);
void erase_screen();
void curs_set(int visibility);

}  // namespace tolvar_curses::Ncurses_glue
