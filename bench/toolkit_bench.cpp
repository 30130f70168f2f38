// Building and drawing a screen shaped like the game server's status display (a 100 x 24
// board of coloured cells, the status table, a blank line and the result) on the in-memory
// screen, against ncurses writing the same cells into a 100 x 30 terminal whose output goes
// to /dev/null.

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <curses.h>

#include "bench/ratio_reporter.hpp"
#include "curses_toolkit/init.hpp"
#include "curses_toolkit/string_screen.hpp"
#include "curses_toolkit/widget.hpp"

namespace {

using namespace tolvar_curses;
namespace W = tolvar_curses::Widget;

using Screen = String_screen::Make<100>;

// Five cells, one for each title in the header. The score and the count, which runs from 21 down
// to 1, depend on the frame, so the text changes between frames.
std::vector<W::t> team_cells(const std::string& name, const Color::t& color, int frame) {
    return {W::text(name), W::bg(color, W::text("   ")), W::text(std::to_string(frame % 97)),
            W::text("118.4"), W::text(std::to_string(21 - frame % 21))};
}

// Builds the whole widget tree anew for each frame. The layout takes 29 lines: 24 of board, 3 of
// table, a blank and the result.
W::t screen_widget(int frame) {
    std::vector<W::t> board_rows;
    for (int row = 0; row < 24; ++row) {
        std::vector<W::t> cells;
        // Fifty cells of two characters fill the width of 100.
        for (int col = 0; col < 50; ++col) {
            // The frame shifts the pattern: the top left cell has owner 0, red, in frame 0 and
            // owner 1, green, in frame 1. curses_frame uses the same formula and must keep doing
            // so for the work to match.
            int owner = (row * 7 + col * 3 + frame) % 5;
            const Color::t& c = owner == 0 ? Color::red : owner == 1 ? Color::green : Color::white;
            cells.push_back(W::fg(c, W::text(owner < 2 ? "[]" : " .")));
        }
        board_rows.push_back(W::hbox(cells));
    }
    std::vector<W::t> header;
    for (const char* title : {"Team Name", "Color", "Score", "Time Remaining", "Chomplets Left"}) {
        header.push_back(W::fg(Color::white, W::text(title)));
        // Each title is followed by a gap cell, and row_of does the same for the team rows, so
        // every row has ten cells and the columns line up.
        header.push_back(W::text("  "));
    }
    auto row_of = [](const std::vector<W::t>& cells) {
        std::vector<W::t> out;
        for (const W::t& c : cells) {
            out.push_back(W::fg(Color::white, c));
            out.push_back(W::fg(Color::white, W::text("  ")));
        }
        return out;
    };
    W::t table = W::table({header, row_of(team_cells("team-one", Color::red, frame)),
                           row_of(team_cells("team-two", Color::green, frame))});
    return W::vbox({W::vbox(board_rows), table, W::space(),
                    W::fg(Color::white, W::text("(Team1_wins Normal_victory)"))});
}

void BM_status_screen(benchmark::State& state) {
    Drawing_context::t ctx = Drawing_context::create({Screen::size, Screen::adds});
    int frame = 0;
    for (auto _ : state) {
        // The screen is shared through the type's static functions, so the cells of the previous
        // frame are cleared first.
        Screen::clear();
        W::t w = screen_widget(frame++);
        // The context is moved into the call and replaced by the one returned, ready for the next
        // frame.
        ctx = W::draw_rect(w, Rectangle::create(100, 30, 0, 0), std::move(ctx));
        // Reading the screen out is part of the timed work, as refresh is on the ncurses side.
        benchmark::DoNotOptimize(Screen::dump());
    }
    state.SetItemsProcessed(state.iterations());
}

// ---- the peer: ncurses on an xterm whose output is discarded ----

enum pair : short { red_text = 1, green_text, white_text, white_on_red, white_on_green };

class curses_terminal {
public:
    // The members are initialised in the order they are declared, so both streams are open before
    // newterm receives them.
    curses_terminal()
        : out_(std::fopen("/dev/null", "w")), in_(std::fopen("/dev/null", "r")),
          screen_(newterm("xterm-256color", out_, in_)) {
        // newterm returns null when it cannot set up the terminal type; the object then holds just
        // the streams, and ready reports false.
        if (screen_ == nullptr) {
            return;
        }
        // A null device has no window size to ask for, so the size the drawing needs is set
        // explicitly.
        resize_term(30, 100);
        // Colour has to be started before pairs are defined. The pairs are numbered from 1 because
        // pair 0 is the terminal's default.
        start_color();
        init_pair(red_text, COLOR_RED, COLOR_BLACK);
        init_pair(green_text, COLOR_GREEN, COLOR_BLACK);
        init_pair(white_text, COLOR_WHITE, COLOR_BLACK);
        init_pair(white_on_red, COLOR_WHITE, COLOR_RED);
        init_pair(white_on_green, COLOR_WHITE, COLOR_GREEN);
    }
    // A copy would end the same screen and close the same streams twice.
    curses_terminal(const curses_terminal&) = delete;
    curses_terminal& operator=(const curses_terminal&) = delete;
    ~curses_terminal() {
        // The screen goes before the streams, since it still uses them while it shuts down.
        if (screen_ != nullptr) {
            endwin();
            delscreen(screen_);
        }
        std::fclose(in_);
        std::fclose(out_);
    }
    bool ready() const { return screen_ != nullptr; }

private:
    FILE* out_;
    FILE* in_;
    SCREEN* screen_;
};

void curses_frame(int frame) {
    // Blanks the window in memory only; refresh later sends the differences from what was last
    // shown.
    erase();
    for (int row = 0; row < 24; ++row) {
        move(row, 0);
        for (int col = 0; col < 50; ++col) {
            int owner = (row * 7 + col * 3 + frame) % 5;
            attrset(COLOR_PAIR(owner == 0 ? red_text : owner == 1 ? green_text : white_text));
            addstr(owner < 2 ? "[]" : " .");
        }
    }
    using row_cells = std::array<std::string, 5>;
    const std::array<row_cells, 3> table = {
        row_cells{"Team Name", "Color", "Score", "Time Remaining", "Chomplets Left"},
        row_cells{"team-one", "   ", std::to_string(frame % 97), "118.4",
                  std::to_string(21 - frame % 21)},
        row_cells{"team-two", "   ", std::to_string(frame % 97), "118.4",
                  std::to_string(21 - frame % 21)}};
    // The first pass finds the widest text in each column and the second pads to it. The widths
    // come to 9, 5, 5, 14 and 14.
    std::array<int, 5> widths{};
    for (const row_cells& r : table) {
        for (size_t c = 0; c < r.size(); ++c) {
            widths[c] = std::max(widths[c], static_cast<int>(r[c].size()));
        }
    }
    for (size_t r = 0; r < table.size(); ++r) {
        move(24 + static_cast<int>(r), 0);
        for (size_t c = 0; c < table[r].size(); ++c) {
            const bool swatch = r > 0 && c == 1;
            attrset(COLOR_PAIR(!swatch ? white_text : r == 1 ? white_on_red : white_on_green));
            addstr(table[r][c].c_str());
            // Back to white before the padding, so that the swatch's background covers its three
            // spaces and no more.
            attrset(COLOR_PAIR(white_text));
            // Prints an empty string in a field of the missing width, then the two-space gap:
            // "team-one" is 8 wide in a column of 9 and gets one blank more.
            printw("%*s  ", widths[c] - static_cast<int>(table[r][c].size()), "");
        }
    }
    attrset(COLOR_PAIR(white_text));
    // Row 28 leaves row 27 blank under the table, which ends at row 26.
    mvaddstr(28, 0, "(Team1_wins Normal_victory)");
    refresh();
}

void BM_status_screen_ncurses(benchmark::State& state) {
    // Set up once, outside the loop, so starting and ending the terminal is not timed.
    curses_terminal terminal;
    // Without a screen the drawing calls have nothing to draw on, so the run is reported as an
    // error and left before the loop.
    if (!terminal.ready()) {
        state.SkipWithError("no xterm-256color terminal description");
        return;
    }
    int frame = 0;
    for (auto _ : state) {
        curses_frame(frame++);
    }
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_status_screen);
BENCHMARK(BM_status_screen_ncurses);

}  // namespace

int main(int argc, char** argv) {
    tolvar_curses::init();
    return bench::run_with_ratios(
        argc, argv, {{"toolkit_status_screen", "BM_status_screen", "BM_status_screen_ncurses"}});
}
