/*
 * Wraps curses calls in plain functions, turning its status codes into bool and its macros into
 * values. A successful initscr creates the screen and the one-cell pad; key reading, no-delay mode
 * and keypad mode all go through that pad, so it must come before them. Drawing goes to the
 * standard screen instead and reaches the terminal at refresh_screen. Mouse clicks arrive as a key
 * code first, after which get_mouse_click fetches the details.
 */
#include "curses_toolkit/ncurses_glue.hpp"

#include <cstdio>
#include <cstdlib>
#include <vector>

#include <curses.h>
#include <term.h>
// The terminal description's capability names, macros of term.h, that this file uses itself.
#undef buttons
#undef key_mouse
#include <fcntl.h>
#include <unistd.h>

namespace tolvar_curses::Ncurses_glue {

namespace {
// Keys are read through a pad: a read through the standard screen would first write its
// changes to the terminal.
WINDOW* key_window = nullptr;
int output_fd = -1;
}  // namespace

int read_code() {
    return wgetch(key_window);
}
void unread_code(int code) {
    ::ungetch(code);
}

namespace {
// The reported events, in the order the button numbers 1 .. 6 test them.
constexpr mmask_t click_bits[] = {BUTTON1_CLICKED,        BUTTON2_CLICKED,
                                  BUTTON3_CLICKED,        BUTTON1_DOUBLE_CLICKED,
                                  BUTTON2_DOUBLE_CLICKED, BUTTON3_DOUBLE_CLICKED};
}  // namespace

void setup_get_mouse_click() {
    ::keypad(key_window, TRUE);
    mmask_t mask = 0;
    for (mmask_t bit : click_bits) {
        mask |= bit;
    }
    // The mask replaces the previous one, so events outside the six are not reported.
    mousemask(mask, nullptr);
}

void disable_get_mouse_click() {
    mousemask(0, nullptr);
}

Mouse_click get_mouse_click() {
    // Zeroed so that the fields read below are defined even if getmouse fills in nothing.
    MEVENT event{};
    Mouse_click out;
    out.status = getmouse(&event) == OK ? 0 : err;
    out.x = event.x;
    out.y = event.y;
    // The first matching bit wins: a double click of button 1 matches index 3 and becomes number
    // 4.
    for (int i = 0; i < 6; ++i) {
        if ((event.bstate & click_bits[i]) != 0) {
            out.button = i + 1;
            break;
        }
    }
    return out;
}

// The number must be 1 to 6; the 0 that get_mouse_click gives for no button would index before the
// table.
Button::t button_of_number(int n) {
    static constexpr Button::t buttons[] = {Button::t::Button1,
                                            Button::t::Button2,
                                            Button::t::Button3,
                                            Button::t::Button1_double_clicked,
                                            Button::t::Button2_double_clicked,
                                            Button::t::Button3_double_clicked};
    return buttons[n - 1];
}

int key_mouse() {
    return KEY_MOUSE;
}

bool initscr() {
    // After endwin the curses screen still exists and the next refresh resumes it, so a later
    // start needs no second setup.
    if (key_window != nullptr) {
        return true;
    }
    // A failed newterm leaves curses' memory behind; a failed setupterm does not.
    int setup_error = 0;
    // Passing an error variable makes setupterm return on failure instead of ending the process.
    if (setupterm(nullptr, STDOUT_FILENO, &setup_error) != OK) {
        return false;
    }
    // This was only a probe; newterm loads its own terminal description.
    del_curterm(cur_term);
    // Takes the lowest free descriptor and marks it to be closed on exec, so child programs do not
    // inherit it.
    output_fd = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0);
    if (output_fd < 0) {
        return false;
    }
    FILE* out = fdopen(output_fd, "w");
    if (out == nullptr) {
        ::close(output_fd);
        output_fd = -1;
        return false;
    }
    if (newterm(nullptr, out, stdin) == nullptr) {
        // fclose also closes the descriptor, so only the variable is left to reset.
        std::fclose(out);
        output_fd = -1;
        return false;
    }
    // Set only after newterm has succeeded, so a failed attempt can be repeated.
    key_window = newpad(1, 1);
    return true;
}
int output_descriptor() {
    return output_fd;
}
void endwin() {
    ::endwin();
}
bool cbreak() {
    return ::cbreak() != ERR;
}
bool noecho() {
    return ::noecho() != ERR;
}
void nonl() {
    ::nonl();
}
bool nodelay() {
    return ::nodelay(key_window, TRUE) != ERR;
}
bool intrflush() {
    return ::intrflush(stdscr, FALSE) != ERR;
}
bool keypad() {
    return ::keypad(key_window, TRUE) != ERR;
}
bool start_color() {
    return ::start_color() != ERR;
}
int colors() {
    // Curses sets COLORS, like COLOR_PAIRS, in start_color, so that must run first.
    return COLORS;
}
int color_pairs() {
    return COLOR_PAIRS;
}

int color_number(int index) {
    static constexpr int numbers[] = {COLOR_BLACK, COLOR_RED,     COLOR_GREEN, COLOR_YELLOW,
                                      COLOR_BLUE,  COLOR_MAGENTA, COLOR_CYAN,  COLOR_WHITE};
    return numbers[index];
}

void color_content(int n, int64_t& r, int64_t& g, int64_t& b) {
    short rs = 0, gs = 0, bs = 0;
    ::color_content(static_cast<short>(n), &rs, &gs, &bs);
    r = rs;
    g = gs;
    b = bs;
}

bool init_pair(int pair, int fg, int bg) {
    return ::init_pair(static_cast<short>(pair), static_cast<short>(fg), static_cast<short>(bg)) !=
           ERR;
}

void resizeterm(int rows, int cols) {
    ::resizeterm(rows, cols);
}

void put_text(int row, int col, std::string_view text, bool bold, bool reverse, bool underline,
              int pair) {
    chtype attrs = (bold ? A_BOLD : 0) | (reverse ? A_REVERSE : 0) | (underline ? A_UNDERLINE : 0) |
                   COLOR_PAIR(pair);
    std::vector<chtype> cells;
    cells.reserve(text.size() + 1);
    for (char c : text) {
        // Without the unsigned cast a byte such as 0xe9 could sign-extend and switch on attribute
        // bits.
        cells.push_back(static_cast<unsigned char>(c) | attrs);
    }
    // A zero cell ends the list for mvaddchstr, which cuts the text at the right edge rather than
    // wrapping.
    cells.push_back(0);
    mvaddchstr(row, col, cells.data());
}

char char_at(int row, int col) {
    // The mask drops attributes and colour; mvinch also moves the curses cursor to this cell.
    return static_cast<char>(mvinch(row, col) & A_CHARTEXT);
}

void refresh_screen(bool full_redraw, std::optional<std::pair<int, int>> cursor) {
    if (full_redraw) {
        // Takes effect at the refresh below, so it has to be set before it.
        clearok(stdscr, TRUE);
    }
    if (cursor) {
        move(cursor->first, cursor->second);
    }
    ::refresh();
}

void erase_screen() {
    ::erase();
}
void curs_set(int visibility) {
    ::curs_set(visibility);
}

}  // namespace tolvar_curses::Ncurses_glue
