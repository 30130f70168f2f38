/*
 * Turns the game state into widgets, and at the end into plain text. `Screen::to_widget` defers
 * the work to draw time, when `layout` gets the real box size, measures the full screen and falls
 * back to a shortened board with a hint. `Screen::summary` leaves the board out and draws the
 * table, result and notices into strings through `text_lines`. Both paths get their rows from
 * `Team_row::of_state` and their table from `Table::to_widget`, which measures itself before it
 * cuts names. Nothing is kept between calls, so each call reads the state as it is then.
 */
#include "game/status_display.hpp"

#include <algorithm>
#include <string_view>
#include <utility>

#include "base/sexp/core/format.hpp"
#include "base/sexp/core/printer.hpp"
#include "game/board_drawing.hpp"

namespace varadezoz_aro::Server {

namespace W = tolvar_curses::Widget;
namespace Color = tolvar_curses::Color;

namespace {

// Serves as the first header cell and as the lower bound of the name column, 9 bytes.
constexpr std::string_view name_title = "Team Name";
constexpr std::string_view cut_mark = "~";

// At most `width` bytes of the name, the last of them the mark when it is cut. The cut never
// falls inside a UTF-8 character, whose remaining bytes would show as '?'.
std::string cut_name(const std::string& name, int64_t width) {
    // Widths count bytes, not characters, so a name with accents is cut sooner than its look
    // suggests.
    if (static_cast<int64_t>(name.size()) <= width) {
        return name;
    }
    // Room for the mark comes off first: "abcdef" at width 4 keeps 3 bytes and gives "abc~". The
    // floor of 0 stops a negative width from turning into a huge unsigned count.
    auto keep = static_cast<std::size_t>(
        std::max<int64_t>(width - static_cast<int64_t>(cut_mark.size()), 0));
    // `name[keep]` is the first byte dropped. If it is a continuation byte (binary 10xxxxxx), its
    // character began earlier and must go whole: "abéd" is 5 bytes, so width 4 starts at keep 3,
    // steps back to 2 and gives "ab~".
    while (keep > 0 && (static_cast<unsigned char>(name[keep]) & 0xc0) == 0x80) {
        --keep;
    }
    return name.substr(0, keep) + std::string(cut_mark);
}

// Works on its own copy of the row. A missing row stays missing, so `cells` still draws the
// placeholder for it.
std::optional<Team_row::t> with_name_cut(std::optional<Team_row::t> row, int64_t width) {
    if (row.has_value()) {
        row->name = cut_name(row->name, width);
    }
    return row;
}

// Zero for a missing row is enough, since the placeholder name is shorter than the column title
// that the caller also takes into account.
int64_t name_width(const std::optional<Team_row::t>& row) {
    return row.has_value() ? static_cast<int64_t>(row->name.size()) : 0;
}

// The screen for a box of `rows` x `cols`.
W::t layout(const game& g, int64_t rows, int64_t cols) {
    W::t board =
        Solution::to_widget(g->state, [g](const Player::t& p) { return player_to_color(g, p); });
    // The table is fitted to `cols` before the whole is measured, so a long name is shortened
    // first and does not by itself bring up the hint while the other columns fit.
    W::t table = Table::to_widget(Team_row::of_state(g, Team::t::Team1),
                                  Team_row::of_state(g, Team::t::Team2), cols);
    // The result's line is kept while it is blank, so that the size needed does not change
    // when the result comes.
    W::t result = W::at_least(Result::to_widget(g->result), {.height = 1});
    W::t whole = W::vbox({board, table, W::text(""), result, Screen::notices(g)});
    if (whole.min_height <= rows && whole.min_width <= cols) {
        return whole;
    }
    W::t hint =
        W::fg(Color::white,
              W::text(parenlib::format("enlarge the terminal to %d x %d to see the whole board",
                                       whole.min_width, whole.min_height)));
    // The rows needed by all but the board, plus the hint. If the whole takes 35 rows, the board
    // 30 and the hint 1, this is 6, and a screen of 20 rows leaves 14 for the board. With fewer
    // than 6 rows the clamp below gives the board none.
    int64_t below = whole.min_height - board.min_height + hint.min_height;
    // Only rows are taken from the board; the screen cuts its width.
    W::t cut = W::clip(board, {.width = std::nullopt,
                               .height = std::clamp<int64_t>(rows - below, 0, board.min_height)});
    return W::vbox({cut, table, W::text(""), result, Screen::notices(g), hint});
}

// What `w` draws at its minimum size, row by row, without trailing blanks.
std::vector<std::string> text_lines(const W::t& w) {
    // A grid of blanks at the minimum size, which the drawing callback overwrites in place.
    std::vector<std::string> lines(static_cast<std::size_t>(w.min_height),
                                   std::string(static_cast<std::size_t>(w.min_width), ' '));
    // A screen that exists only in memory: one callback reports its size, the other stores the
    // text and ignores the style.
    tolvar_curses::Drawing_context::Screen screen{
        [&w] {
            // Height comes first here, while the rectangle below takes the width first.
            return std::pair{w.min_height, w.min_width};
        },
        [&lines](const tolvar_curses::Adds_style&, int64_t row, int64_t col,
                 std::string_view text) {
            lines[static_cast<std::size_t>(row)].replace(static_cast<std::size_t>(col), text.size(),
                                                         text);
        }};
    W::draw_rect(w, tolvar_curses::Rectangle::create(w.min_width, w.min_height, 0, 0),
                 tolvar_curses::Drawing_context::create(screen));
    for (std::string& line : lines) {
        // On an all-blank line the search returns `npos`, and adding 1 wraps to 0, so the whole
        // line is erased.
        line.erase(line.find_last_not_of(' ') + 1);
    }
    return lines;
}

}  // namespace

Color::t player_to_color(const game& g, const Player::t& name) {
    // An empty slot equals no name, so before login this falls through. If both teams use one
    // name, both show red.
    if (Team_slots::get(g->names, Team::t::Team1) == name) {
        return Color::red;
    }
    if (Team_slots::get(g->names, Team::t::Team2) == name) {
        return Color::green;
    }
    return Color::brown;
}

// The last widget gets its blanks too, so five cells become ten. Header and rows both go through
// here, which keeps their columns aligned.
std::vector<W::t> pad(const std::vector<W::t>& ws) {
    std::vector<W::t> out;
    for (const W::t& w : ws) {
        out.push_back(w);
        out.push_back(W::text("  "));
    }
    return out;
}

namespace Team_row {

std::optional<t> of_state(const game& g, Team::t team) {
    const std::optional<std::string>& name = Team_slots::get(g->names, team);
    const std::optional<int64_t>& left = Team_slots::get(g->chomplets_left, team);
    // Both the name and the piece count must be there. A missing score or clock does not hide the
    // row: they fall back to 0 and the full time budget.
    if (!name.has_value() || !left.has_value()) {
        return std::nullopt;
    }
    return t{*name, player_to_color(g, *name), Team_slots::get(g->scores, team).value_or(0),
             Team_slots::get(g->time_remaining, team).value_or(Communication::Move_clock::budget()),
             *left};
}

std::vector<W::t> cells(const std::optional<t>& row) {
    t r = row.value_or(t{"?????", Color::black, 0, plinth::Span::zero, 0});
    std::vector<W::t> out;
    // The order of these cells must match the titles in `Table::to_widget`. The colour cell is
    // three blanks with a background.
    for (const W::t& w :
         pad({W::text(r.name), W::bg(r.color, W::text("   ")),
              W::text(parenlib::format("%d", r.score)),
              W::text(parenlib::format("%.1f", plinth::Span::to_sec(r.time_remaining))),
              W::text(parenlib::format("%d", r.chomplets_left))})) {
        out.push_back(W::fg(Color::white, w));
    }
    return out;
}

}  // namespace Team_row

W::t Table::to_widget(const std::optional<Team_row::t>& team1,
                      const std::optional<Team_row::t>& team2, std::optional<int64_t> max_width) {
    std::vector<W::t> header;
    for (std::string_view title :
         {name_title, std::string_view("Color"), std::string_view("Score"),
          std::string_view("Time Remaining"), std::string_view("Chomplets Left")}) {
        header.push_back(W::fg(Color::white, W::text(std::string(title))));
    }
    // Built with full names first, because its minimum width tells whether a cut is needed.
    W::t table = W::table({pad(header), Team_row::cells(team1), Team_row::cells(team2)});
    if (!max_width.has_value() || table.min_width <= *max_width) {
        return table;
    }
    auto title_width = static_cast<int64_t>(name_title.size());
    int64_t name_column = std::max({title_width, name_width(team1), name_width(team2)});
    // What is left for names once the other columns are taken off. A table 70 wide with a 30-byte
    // name and a limit of 60 gives 60 - (70 - 30) = 20; a limit of 45 would give 5, raised to the
    // title's 9, and the table then stays wider than the limit.
    int64_t fit = std::max(title_width, *max_width - (table.min_width - name_column));
    return W::table({pad(header), Team_row::cells(with_name_cut(team1, fit)),
                     Team_row::cells(with_name_cut(team2, fit))});
}

W::t Result::to_widget(const std::optional<t>& r) {
    if (!r.has_value()) {
        return W::fill(' ');
    }
    return W::fg(Color::white, W::text(parenlib::Sexp::to_string_mach(sexp_of_t(*r))));
}

W::t Screen::notices(const game& g) {
    std::vector<W::t> lines;
    for (const std::string& notice : g->notices) {
        lines.push_back(W::fg(Color::white, W::text(notice)));
    }
    return W::vbox(lines);
}

W::t Screen::to_widget(const game& g) {
    // The minimum of 0 x 0 lets the widget go into a box of whatever size, leaving `layout` to
    // deal with a small one. The lambda runs after this function has returned, so it captures `g`
    // by copy, not by reference.
    return W::adjustable(0, 0, [g](int64_t rows, int64_t cols) { return layout(g, rows, cols); });
}

std::string Screen::summary(const game& g, int64_t width) {
    std::vector<std::string> lines =
        text_lines(W::vbox({Table::to_widget(Team_row::of_state(g, Team::t::Team1),
                                             Team_row::of_state(g, Team::t::Team2), width),
                            W::text(""), Result::to_widget(g->result), notices(g)}));
    // Drops the spacer line when nothing follows it, as before there is a result. Empty lines in
    // between stay.
    while (!lines.empty() && lines.back().empty()) {
        lines.pop_back();
    }
    std::string out;
    for (const std::string& line : lines) {
        out += line + "\n";
    }
    return out;
}

}  // namespace varadezoz_aro::Server
