/*
 * Runs the terminal through curses: it enters and leaves curses mode, picks colour pairs, draws
 * text, reads keys and clicks, and sends frames. One State object is shared by the whole process.
 * start must come before adds, which draws with a pair chosen by to_attr; refresh then goes
 * through show, which either writes the frame or parks the newest one in State::waiting until
 * after_output runs. poll_key feeds curses input to read_key, while a repeating timer watches the
 * terminal size. stop leaves curses mode and does nothing on a repeated call.
 */
#include "curses_toolkit/curses_screen.hpp"

#include <array>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <map>

#include <sys/ioctl.h>
#include <unistd.h>

#include "base/plinth/lib/os/files/plinth_sys.hpp"
#include "base/plinth/lib/os/io/system_value.hpp"
#include "base/plinth/lib/os/process/unix_environment.hpp"
#include "base/sexp/core/exception.hpp"
#include "base/sexp/core/format.hpp"
#include "concurrency/kernel/core/clock.hpp"
#include "concurrency/unix/scheduler/shutdown.hpp"
#include "concurrency/unix/scheduler/signal.hpp"
#include "curses_toolkit/detail/curses_keys.hpp"
#include "curses_toolkit/ncurses_glue.hpp"
#include "curses_toolkit/terminal_output.hpp"

namespace tolvar_curses {

namespace {

namespace Glue = Ncurses_glue;
using detail::Curses_keys::Decoded;
using detail::Curses_keys::Key_source;
using detail::Curses_keys::Mouse;
using Rgb = Color::RGB::t;

// A refresh that waits for the terminal to take the previous one.
struct Frame {
    bool full_redraw = false;
    std::optional<std::pair<int64_t, int64_t>> cursor;
};

struct State {
    bool started = false;
    // Makes a second stop do nothing and keeps after_output quiet; start clears it.
    bool stopped = false;
    bool mouse = false;
    // This flag and the next stay set after stop, so a later start does not register the handlers
    // twice.
    bool exit_registered = false;
    bool sigint_handled = false;
    // Maps intensities to a palette index; the next table maps a foreground and background to a
    // curses pair number. init_colors fills both, and find_rgb_pair adds to the second.
    std::map<Rgb, int> color_table;
    std::map<std::pair<Rgb, Rgb>, int> pair_table;
    std::optional<int> num_colors;
    std::optional<int> max_pairs;
    std::optional<Frame> waiting;
};

State& state() {
    static State s;
    return s;
}

void check(bool ok, const char* what) {
    if (!ok) {
        throw parenlib::Failure(what);
    }
}

void check_assert(bool ok, int line) {
    if (!ok) {
        throw parenlib::Assert_failure("curses_screen", line, 0);
    }
}

void assert_started(const char* operation) {
    if (!state().started) {
        throw parenlib::Invalid_argument(
            parenlib::format("called Curses.%s without calling Curses.start", operation));
    }
}

int num_colors() {
    State& s = state();
    // Read once and kept. The first read must follow start_color, which is when curses sets the
    // count.
    if (!s.num_colors) {
        s.num_colors = Glue::colors();
    }
    return *s.num_colors;
}

int max_pairs() {
    State& s = state();
    if (!s.max_pairs) {
        int64_t c = Glue::colors();
        // With 8 colours the limit is at most 64, the pairs init_colors makes, so other colours
        // fall back to find_closest_pair. With 256 colours the square is 65536, and 256 applies if
        // the terminal has that many pairs.
        s.max_pairs =
            static_cast<int>(std::min<int64_t>(std::min<int64_t>(c * c, Glue::color_pairs()), 256));
    }
    return *s.max_pairs;
}

// The curses number of a simple colour; brown is shown as yellow.
int to_raw(Color::simple c) {
    // Indices into the glue's black, red, green, yellow, blue, magenta, cyan, white.
    switch (c) {
    case Color::simple::Black:
        return Glue::color_number(0);
    case Color::simple::Red:
        return Glue::color_number(1);
    case Color::simple::Green:
        return Glue::color_number(2);
    case Color::simple::Yellow:
    case Color::simple::Brown:
        return Glue::color_number(3);
    case Color::simple::Blue:
        return Glue::color_number(4);
    case Color::simple::Magenta:
        return Glue::color_number(5);
    case Color::simple::Cyan:
        return Glue::color_number(6);
    case Color::simple::White:
        return Glue::color_number(7);
    }
    return 0;
}

// A palette index as intensities on the scale 0 .. 1000.
Rgb to_rgb(int n) {
    // The first 16 colours are asked of curses; the others are computed.
    if (n < 16) {
        Rgb c;
        Glue::color_content(n, c.r, c.g, c.b);
        return c;
    }
    if (n < 232) {
        // Indices 16 to 231 form a 6 by 6 by 6 cube in steps of 200: 196 has i = 180, so levels 5,
        // 0 and 0, thus {1000, 0, 0}.
        int i = n - 16;
        auto level = [](int l) { return static_cast<int64_t>(l * (1000.0 / 5)); };
        return {level(i / 36), level((i % 36) / 6), level(i % 6)};
    }
    // A ramp of greys up from black: 244 is 12 steps of about 43.48, cut to 521.
    auto grey = static_cast<int64_t>((n - 232) * (1000.0 / 23));
    return {grey, grey, grey};
}

// Numbers the 64 pairs of the eight basic colours from 0 to 63 without a lookup. White on black, 7
// and 0, falls on 0, the pair curses reserves for its default; black on white is 63.
int get_fast_index(int fg, int bg) {
    return 8 * bg + 7 - fg;
}

// The added 5 keeps calc_rgb_diff from dividing by 0 for black.
double calc_brightness(const Rgb& c) {
    return static_cast<double>(c.r + c.g + c.b) / 3.0 + 5.0;
}

// Compares hue and saturation: the brightness is divided out.
double calc_rgb_diff(const Rgb& a, const Rgb& c) {
    // {1000, 0, 0} has brightness 338.3 and {500, 0, 0} 171.7, so their red ratios are 2.96 and
    // 2.91 and the two count as nearly equal.
    double ba = calc_brightness(a);
    double bc = calc_brightness(c);
    auto sqr_diff = [&](int64_t x, int64_t y) {
        double d = static_cast<double>(x) / ba - static_cast<double>(y) / bc;
        return d * d;
    };
    return sqr_diff(a.r, c.r) + sqr_diff(a.g, c.g) + sqr_diff(a.b, c.b);
}

bool is_zero_rgb(const Rgb& c) {
    return c == Rgb{0, 0, 0};
}

int find_closest_color(const Rgb& target) {
    double best = std::numeric_limits<double>::infinity();
    int index = -1;
    for (const auto& [rgb, i] : state().color_table) {
        // Black has no hue to match, so find_color reaches it by exact lookup alone. On equal
        // distances the first in table order wins, because the test below is strict.
        if (is_zero_rgb(rgb)) {
            continue;
        }
        double d = calc_rgb_diff(target, rgb);
        if (d < best) {
            best = d;
            index = i;
        }
    }
    return index;
}

int find_color(const Rgb& c) {
    auto it = state().color_table.find(c);
    return it != state().color_table.end() ? it->second : find_closest_color(c);
}

int find_closest_pair(const Rgb& fg, const Rgb& bg) {
    double best = std::numeric_limits<double>::infinity();
    int pair = -1;
    for (const auto& [colors, p] : state().pair_table) {
        // A pair of equal colours would hide the text, so it is passed over unless the caller
        // asked for equal colours.
        if (fg != bg && colors.first == colors.second) {
            continue;
        }
        double d = calc_rgb_diff(fg, colors.first) + calc_rgb_diff(bg, colors.second);
        if (d < best) {
            best = d;
            pair = p;
        }
    }
    return pair;
}

int find_rgb_pair(const Rgb& fg, const Rgb& bg) {
    auto& table = state().pair_table;
    auto it = table.find({fg, bg});
    if (it != table.end()) {
        return it->second;
    }
    // Numbers are handed out in order and entries are not removed. If the eight basic colours
    // differ in intensity, init_colors leaves 64 entries and the next new pair is 64.
    int n = static_cast<int>(table.size());
    if (n >= max_pairs()) {
        return find_closest_pair(fg, bg);
    }
    int fgc = find_color(fg);
    int bgc = find_color(bg);
    table[{fg, bg}] = n;
    check(Glue::init_pair(n, fgc, bgc), "Curses.Color.find_rgb_pair init_pair");
    return n;
}

// The colour pair of a foreground and a background.
int to_attr(const Color::t& fg, const Color::t& bg) {
    const auto* sf = std::get_if<Color::Simple>(&fg);
    const auto* sb = std::get_if<Color::Simple>(&bg);
    // Two names need no table, as the number follows from get_fast_index. If just one is a name,
    // it is turned into intensities and both go through the pair table.
    if (sf && sb) {
        return get_fast_index(to_raw(sf->color), to_raw(sb->color));
    }
    auto triple = [](const Color::t& c) {
        if (const auto* s = std::get_if<Color::Simple>(&c)) {
            return to_rgb(to_raw(s->color));
        }
        return std::get<Color::Rgb>(c).rgb;
    };
    return find_rgb_pair(triple(fg), triple(bg));
}

void init_colors() {
    check(Glue::start_color(), "Curses.Color.init start_color");
    // get_fast_index needs eight colours, 64 pairs and colour numbers from 0 to 7, with black at 0
    // and white at 7 so that pair 0 is white on black.
    check_assert(Glue::colors() >= 8, __LINE__);
    check_assert(Glue::color_pairs() >= 64, __LINE__);
    for (int i = 0; i < 8; ++i) {
        check_assert(Glue::color_number(i) >= 0 && Glue::color_number(i) <= 7, __LINE__);
    }
    check_assert(Glue::color_number(0) == 0 && Glue::color_number(7) == 7, __LINE__);
    State& s = state();
    for (int i = 0; i < num_colors(); ++i) {
        // A later index replaces an earlier one of the same intensities: with 256 colours, 16 and
        // 232 are both {0, 0, 0}, so black maps to 232.
        s.color_table[to_rgb(i)] = i;
    }
    for (int bg = 0; bg < 8; ++bg) {
        for (int fg = 0; fg < 8; ++fg) {
            int p = get_fast_index(fg, bg);
            s.pair_table[{to_rgb(fg), to_rgb(bg)}] = p;
            // Pair 0 is curses' own default and is not set through init_pair.
            if (p > 0) {
                check(Glue::init_pair(p, fg, bg), "Curses.Color.init init_pair");
            }
        }
    }
}

const std::array<Decoded, 512>& key_table() {
    static const auto table = [] {
        std::array<Decoded, 512> t;
        for (int code = 0; code < 512; ++code) {
            t[code] = detail::Curses_keys::key_of_curses_key_code(code);
        }
        return t;
    }();
    return table;
}

// The decoding of a code; codes outside the table are strange keys.
Decoded lookup(int64_t code) {
    if (code >= 0 && code < 512) {
        return key_table()[static_cast<std::size_t>(code)];
    }
    return Key::Strange{code};
}

void stop_at_exit() {
    Curses_screen::stop();
}

void tell_curses_size(std::pair<int64_t, int64_t> size) {
    Glue::resizeterm(static_cast<int>(size.first), static_cast<int>(size.second));
}

// One pass every 0.1 s until the tail is closed; a change undone within a period is no change.
void gather_resizings(const Screen_intf::Resize_tail& resizes, std::pair<int64_t, int64_t> last) {
    // The callback schedules its successor, handing on the size it last saw. Closing the tail ends
    // the chain at the next pass.
    nimbic::Deferred::upon(nimbic::Clock::after(0.1), [resizes, last](const plinth::unit&) {
        if (nimbic::Tail::is_closed(resizes)) {
            return;
        }
        std::pair<int64_t, int64_t> now = Curses_screen::size();
        if (now != last) {
            // Curses learns the new size before the tail announces it, so that a redraw made in
            // answer fits the screen.
            tell_curses_size(now);
            nimbic::Tail::extend(resizes, plinth::unit{});
        }
        gather_resizings(resizes, now);
    });
}

// A position curses can be told. One no `int` holds lies beyond every screen: it is not cut
// into one that is on it.
std::optional<std::pair<int, int>> curses_position(int64_t row, int64_t col) {
    namespace System_value = plinth::Plinth_unix::System_value;
    // With a 32-bit int, a plain cast would turn row 4294967301 into 5.
    std::optional<int> r = System_value::of_int<int>(row);
    std::optional<int> c = System_value::of_int<int>(col);
    if (!r || !c) {
        return std::nullopt;
    }
    return std::pair<int, int>{*r, *c};
}

void after_output();

// Sends what curses wrote to the terminal; see `after_output`.
void send_output() {
    Terminal_output::send(after_output);
}

// While the terminal takes a frame, later frames are not written: the newest waits, asking
// for a full redraw if any of those it replaces did, and is written once that frame is out.
void show(const Frame& f) {
    if (Terminal_output::writing()) {
        State& s = state();
        s.waiting = Frame{f.full_redraw || (s.waiting && s.waiting->full_redraw), f.cursor};
        return;
    }
    // A cursor beyond every screen stays where it is, as curses leaves one beyond this one.
    auto [row, col] = f.cursor.value_or(std::pair<int64_t, int64_t>{0, 0});
    Glue::refresh_screen(f.full_redraw, curses_position(row, col));
    send_output();
}

void after_output() {
    State& s = state();
    // A write may finish after stop; nothing more is sent then, as curses mode has been left.
    if (s.stopped) {
        return;
    }
    // The slot is emptied before show runs, since show may fill it again.
    if (std::optional<Frame> f = std::exchange(s.waiting, std::nullopt)) {
        show(*f);
    } else {
        // Other calls, such as hide_cursor, may have produced output while the last write ran.
        send_output();
    }
}

}  // namespace

std::optional<Key::t> detail::Curses_keys::read_key(const Key_source& source,
                                                    const std::function<void()>& on_mouse) {
    // Expects err at once when no input is left, which nodelay in start provides for curses.
    int64_t c = source.getch();
    if (c == Glue::err) {
        return std::nullopt;
    }
    Decoded d = lookup(c);
    if (std::holds_alternative<Mouse>(d)) {
        on_mouse();
        return std::nullopt;
    }
    const Key::basic& k = std::get<Key::basic>(d);
    if (!std::holds_alternative<Key::Esc>(k)) {
        return Key::of_basic(k);
    }
    // Terminals commonly send Alt-x as Esc followed by x, so a key right behind Esc is joined with
    // it: 27 then 120 gives alt of Char x.
    int64_t c2 = source.getch();
    if (c2 == Glue::err) {
        return Key::of_basic(k);
    }
    Decoded d2 = lookup(c2);
    const auto* k2 = std::get_if<Key::basic>(&d2);
    if (k2 == nullptr || std::holds_alternative<Key::Esc>(*k2)) {
        // A mouse event or a second Esc makes no Alt combination. It goes back to the source for
        // the next call, and this Esc stands alone.
        source.ungetch(c2);
        return Key::of_basic(k);
    }
    return Key::alt(*k2);
}

void Curses_screen::start(const Screen_intf::Resize_tail& resizes) {
    // The milliseconds curses waits after Esc for the rest of a key sequence. It must be in the
    // environment before initscr, which reads it.
    plinth::Plinth_unix::putenv("ESCDELAY", "25");
    State& s = state();
    s.stopped = false;
    if (!s.sigint_handled) {
        // The process then ends through exit, whose handlers include leaving curses mode.
        nimbic::Signal::handle({nimbic::Signal::sigint},
                               [](nimbic::Signal::t) { nimbic::Shutdown::shutdown(1); });
        s.sigint_handled = true;
    }
    // Still outside the try: when initscr fails there is no curses mode to leave.
    check(Glue::initscr(), "Curses.start initscr");
    try {
        if (!s.exit_registered) {
            // The State object was built by the call to state above, before this registration.
            // Exit works in reverse order, so it is still alive when stop_at_exit runs.
            std::atexit(stop_at_exit);
            s.exit_registered = true;
        }
        check(Glue::cbreak(), "Curses.start cbreak");
        check(Glue::noecho(), "Curses.start noecho");
        // Otherwise the Enter key's 13 would arrive as 10, which decodes as Ctrl-J.
        Glue::nonl();
        check(Glue::nodelay(), "Curses.start nodelay");
        check(Glue::intrflush(), "Curses.start intrflush");
        // Has arrows and function keys arrive as single KEY_ codes, which the decoder expects.
        check(Glue::keypad(), "Curses.start keypad");
        init_colors();
        Terminal_output::capture(Glue::output_descriptor());
        s.started = true;
        std::pair<int64_t, int64_t> now = size();
        // Brings curses in line with the size the kernel reports; the timer then compares against
        // that same value.
        tell_curses_size(now);
        gather_resizings(resizes, now);
    } catch (...) {
        // A failure past initscr must not leave the terminal in curses mode, so it is restored
        // before the error goes on.
        stop();
        throw;
    }
}

void Curses_screen::stop() {
    State& s = state();
    // Callers, the failure path of start and the exit handler can get here; the flag lets the
    // first one do the work.
    if (!s.stopped) {
        s.stopped = true;
        // A parked frame is dropped so that it is not drawn later.
        s.waiting.reset();
        Terminal_output::release();
        Glue::endwin();
    }
}

void Curses_screen::adds(const Adds_style& style, int64_t row, int64_t col, std::string_view text) {
    assert_started("adds");
    // Beyond the screen curses draws nothing; beyond an `int` neither.
    std::optional<std::pair<int, int>> at = curses_position(row, col);
    if (!at) {
        return;
    }
    // A style without colours gives white on black, which is pair 0.
    int pair = to_attr(style.fg.value_or(Color::white), style.bg.value_or(Color::black));
    Glue::put_text(at->first, at->second, text, style.bold.value_or(false),
                   style.reverse.value_or(false), style.underline.value_or(false), pair);
}

void Curses_screen::refresh(bool full_redraw, std::optional<std::pair<int64_t, int64_t>> cursor) {
    show({full_redraw, cursor});
}

void Curses_screen::clear() {
    Glue::erase_screen();
}

std::optional<Key::t> Curses_screen::poll_key(const Click_handler& on_click) {
    static const Key_source curses{[] { return static_cast<int64_t>(Glue::read_code()); },
                                   [](int64_t c) { Glue::unread_code(static_cast<int>(c)); }};
    std::optional<Key::t> k = detail::Curses_keys::read_key(curses, [&on_click] {
        Glue::Mouse_click click = Glue::get_mouse_click();
        // A failed read or a click without a button is dropped. poll_key returns no key either
        // way, just as for a click that is reported.
        if (click.status != Glue::err && click.button != 0) {
            on_click(Glue::button_of_number(click.button), click.x, click.y);
        }
    });
    // Reading may switch the terminal's keypad mode.
    send_output();
    return k;
}

std::pair<int64_t, int64_t> Curses_screen::size() {
    winsize ws{};
    // Asks the kernel rather than curses, so a resize is seen before resizeterm is called. If the
    // call fails, ws stays zero and the size is 0 by 0.
    ioctl(STDIN_FILENO, TIOCGWINSZ, &ws);
    return {ws.ws_row, ws.ws_col};
}

void Curses_screen::show_small_cursor() {
    // 1 is curses' normal cursor, 2 the very visible one and 0 none. The change is sent without
    // waiting for the next refresh.
    Glue::curs_set(1);
    send_output();
}
void Curses_screen::show_block_cursor() {
    Glue::curs_set(2);
    send_output();
}
void Curses_screen::hide_cursor() {
    Glue::curs_set(0);
    send_output();
}

void Curses_screen::set_mouse_clicks(bool on) {
    auto term = plinth::Plinth_sys::getenv("TERM");
    // This check and the next come before anything changes, and they apply to switching off as
    // well.
    if (!term) {
        throw parenlib::Failure("No $TERM environment variable set");
    }
    // A match anywhere in the value counts, as in gnome-256color.
    if (term->find("gnome") != std::string::npos) {
        throw parenlib::Failure(parenlib::format(
            "$TERM environment variable is set to '%s', which is known to cause problems with "
            "mouse support",
            *term));
    }
    if (on) {
        Glue::setup_get_mouse_click();
    } else {
        Glue::disable_get_mouse_click();
    }
    send_output();
    // Set last, so a throw above leaves the earlier value.
    state().mouse = on;
}

bool Curses_screen::mouse_clicks_enabled() {
    return state().mouse;
}

std::string Curses_screen::get_current_buffer() {
    assert_started("get_current_buffer");
    auto [rows, cols] = size();
    std::string out;
    // Room for cols characters and a newline per row. The last row gets no newline: 2 rows of 3
    // give 7 characters, one less than reserved.
    out.reserve(static_cast<std::size_t>(rows * (cols + 1)));
    for (int64_t row = 0; row < rows; ++row) {
        if (row > 0) {
            out += '\n';
        }
        for (int64_t col = 0; col < cols; ++col) {
            out += Glue::char_at(static_cast<int>(row), static_cast<int>(col));
        }
    }
    return out;
}

}  // namespace tolvar_curses
