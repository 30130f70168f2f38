/*
 * Draws a game state as nested text widgets, one fixed-size cell per grid position. The board is
 * built column by column; each cell looks up its node, the piece standing there and the player
 * that ate the node, then puts an edge or a blank on each of its four sides. The layout relies on
 * text widths alone, so the alternatives for one slot must be equally wide.
 */
#include "game/board_drawing.hpp"

#include <vector>

namespace varadezoz_aro {

namespace W = tolvar_curses::Widget;
namespace Color = tolvar_curses::Color;

namespace {
const char* const empty_centre = "   ";
const char* const pad = " ";
const char* const no_vertical_edge = "   ";
const char* const no_node = "     ";
}  // namespace

W::t Chomplet::to_widget(const t& c) {
    const char* arrow = " ^ ";
    switch (c.last_direction) {
    case Direction::t::Up:
        break;
    case Direction::t::Left:
        arrow = " < ";
        break;
    case Direction::t::Down:
        arrow = " v ";
        break;
    case Direction::t::Right:
        arrow = " > ";
        break;
    }
    return W::fg(Color::black, W::text(arrow));
}

W::t edge_widget(Direction::t d) {
    // The widths fit the slots in draw_box: three characters above and below the centre, as in
    // no_vertical_edge, and one at its sides, as in pad.
    bool vertical = d == Direction::t::Up || d == Direction::t::Down;
    return W::text(vertical ? " | " : "-");
}

std::optional<W::t>
dir_to_widget(const std::function<std::optional<Graph::Node::t>(Direction::t)>& lookup,
              Direction::t d) {
    if (!lookup(d).has_value()) {
        return std::nullopt;
    }
    return edge_widget(d);
}

namespace Solution {

W::t draw_box(const t& s, int64_t x, int64_t y, const Color_of_player& color) {
    std::optional<Graph::Node::t> node = Graph::node_at_loc(s.graph, x, y);
    if (!node.has_value()) {
        return W::vbox({W::text(no_node), W::text(no_node), W::text(no_node)});
    }
    std::optional<Chomplet::t> piece = living_chomplet_at_loc(s, x, y);
    W::t centre = piece.has_value() ? Chomplet::to_widget(*piece)
                                    : W::bg(Color::white, W::text(empty_centre));
    // The eater's background wraps the finished centre, so this follows the choice of arrow or
    // blank. Nodes match on id and position together, and the first match wins.
    for (const auto& [eaten, player] : s.eaten_nodes) {
        if (eaten == *node) {
            centre = W::bg(color(player), centre);
            break;
        }
    }
    // Fails when an edge of this node names an unknown id, so a board should have passed
    // dangling_edge before it is drawn.
    std::vector<Graph::Node::t> neighbours = Graph::connected_nodes(s.graph, *node);
    auto lookup = [&](Direction::t d) { return connected_node(*node, neighbours, d); };
    auto edge_or = [&](Direction::t d, const char* blank) {
        return dir_to_widget(lookup, d).value_or(W::text(blank));
    };
    W::t top = W::hbox({W::text(pad), edge_or(Direction::t::Up, no_vertical_edge), W::text(pad)});
    W::t middle =
        W::hbox({edge_or(Direction::t::Left, pad), centre, edge_or(Direction::t::Right, pad)});
    W::t bottom =
        W::hbox({W::text(pad), edge_or(Direction::t::Down, no_vertical_edge), W::text(pad)});
    return W::vbox({top, middle, bottom});
}

W::t to_widget(const t& s, const Color_of_player& color) {
    std::vector<W::t> columns;
    for (int64_t x = 0; x < Graph::bounds(Graph::axis::X); ++x) {
        std::vector<W::t> cells;
        // A larger y is further up, so each column is stacked from y 9 down to y 0.
        for (int64_t y = Graph::bounds(Graph::axis::Y) - 1; y >= 0; --y) {
            cells.push_back(draw_box(s, x, y, color));
        }
        columns.push_back(W::vbox(cells));
    }
    return W::hbox(columns);
}

}  // namespace Solution
}  // namespace varadezoz_aro
