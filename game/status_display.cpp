#include "game/status_display.hpp"

#include "base/sexp/format.hpp"
#include "base/sexp/printer.hpp"
#include "game/board_drawing.hpp"

namespace varadezoz_aro::Server {

namespace W = tolvar_curses::Widget;
namespace Color = tolvar_curses::Color;

Color::t player_to_color(const game& g, const Player::t& name) {
    if (Team_slots::get(g->names, Team::t::Team1) == name) {
        return Color::red;
    }
    if (Team_slots::get(g->names, Team::t::Team2) == name) {
        return Color::green;
    }
    return Color::brown;
}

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
                      const std::optional<Team_row::t>& team2) {
    std::vector<W::t> header;
    for (const char* title : {"Team Name", "Color", "Score", "Time Remaining", "Chomplets Left"}) {
        header.push_back(W::fg(Color::white, W::text(title)));
    }
    return W::table({pad(header), Team_row::cells(team1), Team_row::cells(team2)});
}

W::t Result::to_widget(const std::optional<t>& r) {
    if (!r.has_value()) {
        return W::fill(' ');
    }
    return W::fg(Color::white, W::text(parenlib::Sexp::to_string_mach(sexp_of_t(*r))));
}

W::t Screen::to_widget(const game& g) {
    return W::vbox(
        {Solution::to_widget(g->state, [g](const Player::t& p) { return player_to_color(g, p); }),
         Table::to_widget(Team_row::of_state(g, Team::t::Team1),
                          Team_row::of_state(g, Team::t::Team2)),
         W::text(""), Result::to_widget(g->result)});
}

}  // namespace varadezoz_aro::Server
