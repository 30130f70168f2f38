// Building and drawing a screen shaped like the game server's status display (a 100 x 24
// board of coloured cells, the status table, a blank line and the result) on the in-memory
// screen, against the display's budget of one frame every 0.1 s.

#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/ratio_reporter.hpp"
#include "curses_toolkit/init.hpp"
#include "curses_toolkit/string_screen.hpp"
#include "curses_toolkit/widget.hpp"

namespace {

using namespace tolvar_curses;
namespace W = tolvar_curses::Widget;

using Screen = String_screen::Make<100>;

std::vector<W::t> team_cells(const std::string& name, const Color::t& color, int frame) {
    return {W::text(name), W::bg(color, W::text("   ")), W::text(std::to_string(frame % 97)),
            W::text("118.4"), W::text(std::to_string(21 - frame % 21))};
}

W::t screen_widget(int frame) {
    std::vector<W::t> board_rows;
    for (int row = 0; row < 24; ++row) {
        std::vector<W::t> cells;
        for (int col = 0; col < 50; ++col) {
            int owner = (row * 7 + col * 3 + frame) % 5;
            const Color::t& c = owner == 0 ? Color::red : owner == 1 ? Color::green : Color::white;
            cells.push_back(W::fg(c, W::text(owner < 2 ? "[]" : " .")));
        }
        board_rows.push_back(W::hbox(cells));
    }
    std::vector<W::t> header;
    for (const char* title : {"Team Name", "Color", "Score", "Time Remaining", "Chomplets Left"}) {
        header.push_back(W::fg(Color::white, W::text(title)));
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
        Screen::clear();
        W::t w = screen_widget(frame++);
        ctx = W::draw_rect(w, Rectangle::create(100, 30, 0, 0), std::move(ctx));
        benchmark::DoNotOptimize(Screen::dump());
    }
    state.SetItemsProcessed(state.iterations());
}

// The budget: ten frames a second.
void BM_budget_10hz(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(state.iterations());
    }
    state.counters["items_per_second"] = 10;
}

BENCHMARK(BM_status_screen);
BENCHMARK(BM_budget_10hz);

}  // namespace

int main(int argc, char** argv) {
    tolvar_curses::init();
    return bench::run_with_ratios(
        argc, argv, {{"toolkit_status_screen", "BM_status_screen", "BM_budget_10hz"}});
}
