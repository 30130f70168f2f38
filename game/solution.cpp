/*
 * Computes how a game state changes: pieces move, collisions are settled, survivors eat their
 * nodes, and new pieces are placed. The small functions do one step each on a copy of the state,
 * while `time_step` runs the whole sequence on a single copy, with `board_index` answering which
 * nodes are eaten. The two forms express the same rules, so a change to one has to be made in the
 * other. New entries go to the front of the dead and eaten lists, and chance enters only through
 * `resolve_placing_collisions`.
 */
#include "game/solution.hpp"

#include <algorithm>
#include <iterator>
#include <unordered_map>

#include "base/plinth/extended/lib/core/extended_list.hpp"
#include "base/plinth/lib/lists/plinth_list.hpp"
#include "base/plinth/lib/lists/plinth_random.hpp"

namespace varadezoz_aro::Solution {

namespace List = plinth::List;
using Chomplet::Dead;
using Chomplet::Living;

parenlib::Sexp::t sexp_of_t(const t& s) {
    // The fields come from `describe` in the header, so a change there changes both what is
    // written and what can be read back.
    return parenlib::derived_sexp_of(s);
}
t t_of_sexp(const parenlib::Sexp::t& s, parenlib::tag<t>) {
    return parenlib::derived_of_sexp<t>(s);
}

t create(const Graph::t& graph) {
    return t{graph, {}, {}, {}, 0};
}

int64_t time(const t& s) {
    return s.time;
}

std::vector<Graph::Node::t> eaten_nodes(const t& s) {
    return List::map(s.eaten_nodes, [](const auto& entry) { return entry.first; });
}

std::vector<Graph::Node::t> uneaten_nodes(const t& s) {
    return plinth_extended::Extended_list::set_diff(s.graph.nodes, eaten_nodes(s));
}

// Does not check whether the node is already eaten. A second entry for one node would count again
// in `score`, so callers make sure that the node is fresh and that one piece stands on it.
t eat_current_node(const t& s, const Chomplet::t& c) {
    t next = s;
    next.eaten_nodes.insert(next.eaten_nodes.begin(), {c.current_node, c.player});
    return next;
}

namespace {

// Also serves new pieces that die before they are placed: the erase needs no match, and the piece
// still goes to the front of the dead.
void kill_in_place(t& s, const Chomplet::t& c) {
    std::erase(s.living_chomplets, c);
    s.dead_chomplets.insert(s.dead_chomplets.begin(), c);
}

}  // namespace

t kill_chomplet(const t& s, const Chomplet::t& c) {
    t next = s;
    kill_in_place(next, c);
    return next;
}

t replace_living_chomplet(const t& s, const Chomplet::t& old_c, const Chomplet::t& new_c) {
    t next = s;
    std::replace(next.living_chomplets.begin(), next.living_chomplets.end(), old_c, new_c);
    return next;
}

namespace {

// A piece that could never move (its node is not on the board, or its search order is
// undefined) dies when placed instead of scoring a node that does not exist or failing the
// next step.
bool placeable(const t& s, const Chomplet::t& c) {
    return List::mem(s.graph.nodes, c.current_node) && List::mem(c.precedence, c.last_direction);
}

}  // namespace

t place_chomplet_and_eat(const t& s, const Chomplet::t& c) {
    bool eaten = List::exists(s.eaten_nodes,
                              [&](const auto& entry) { return entry.first == c.current_node; });
    if (eaten || !placeable(s, c)) {
        // The piece goes straight to the dead without an entry in `eaten_nodes`, so it scores
        // nothing.
        return kill_chomplet(s, c);
    }
    t next = eat_current_node(s, c);
    next.living_chomplets.insert(next.living_chomplets.begin(), c);
    return next;
}

std::pair<std::vector<Chomplet::t>, std::vector<Chomplet::t>>
resolve_placing_collisions(const std::vector<Chomplet::t>& chomplets) {
    std::vector<Chomplet::t> to_place;
    std::vector<Chomplet::t> to_kill;
    auto prepend = [](std::vector<Chomplet::t>& l, const Chomplet::t& c) {
        l.insert(l.begin(), c);
    };
    // Pieces of both teams are grouped together, so teammates on one node compete just as
    // opponents do. Each group yields exactly one piece to place.
    auto groups = plinth_extended::Extended_list::classify(
        chomplets, [](const Chomplet::t& c) { return c.current_node; });
    for (const auto& [node, members] : groups) {
        if (members.size() == 1) {
            prepend(to_place, members[0]);
        } else if (members.size() == 2) {
            // A pair is settled by a float and a larger group by an integer. Merging the two
            // branches would change the draws, and with them the game that a given seed produces.
            bool first_wins = plinth::Plinth_random::float_(1.0) < 0.5;
            prepend(to_place, members[first_wins ? 0 : 1]);
            prepend(to_kill, members[first_wins ? 1 : 0]);
        } else {
            // One survivor drawn uniformly; the others die in member order.
            auto winner = static_cast<std::size_t>(
                plinth::Plinth_random::int_(static_cast<int64_t>(members.size())));
            prepend(to_place, members[winner]);
            // Runs backwards because `prepend` reverses: with members a, b, c, d and winner b it
            // prepends d, c, a, which leaves a, c, d. The test `i-- > 0` stops an unsigned index
            // at zero; `i >= 0` would hold for good.
            for (std::size_t i = members.size(); i-- > 0;) {
                if (i != winner) {
                    prepend(to_kill, members[i]);
                }
            }
        }
    }
    return {to_place, to_kill};
}

t add_chomplets(const t& s, const std::vector<Chomplet::t>& chomplets) {
    auto [to_place, to_kill] = resolve_placing_collisions(chomplets);
    t next = s;
    for (const Chomplet::t& c : to_kill) {
        next = kill_chomplet(next, c);
    }
    // The order of these pieces cannot cost one its node, since the draw has left at most one per
    // node.
    for (const Chomplet::t& c : to_place) {
        next = place_chomplet_and_eat(next, c);
    }
    return next;
}

std::optional<Graph::Node::t> connected_node(const Graph::Node::t& from,
                                             const std::vector<Graph::Node::t>& candidates,
                                             Direction::t d) {
    return List::find(
        candidates, [&](const Graph::Node::t& n) { return Graph::Node::direction(from, n) == d; });
}

Chomplet::move_outcome move_chomplet(const t& s, const Chomplet::t& c) {
    std::vector<Graph::Node::t> candidates = plinth_extended::Extended_list::set_diff(
        Graph::connected_nodes(s.graph, c.current_node), eaten_nodes(s));
    // The search order outranks the edge order: a neighbour in the second direction is taken only
    // if the first has no uneaten one. The direction taken becomes `last_direction`, from which
    // the next step's search starts.
    for (Direction::t d : Chomplet::next_four_directions(c)) {
        if (auto node = connected_node(c.current_node, candidates, d)) {
            return Living{Chomplet::t{*node, d, c.precedence, c.player}};
        }
    }
    return Dead{c};
}

t move_chomplets(const t& s) {
    t next = s;
    // Iterates over `s` because `next` loses and replaces elements on the way. Moving eats
    // nothing, so the pieces choose among the same uneaten nodes and two can land on one;
    // `resolve_collisions` settles that afterwards.
    for (const Chomplet::t& c : s.living_chomplets) {
        Chomplet::move_outcome outcome = move_chomplet(next, c);
        if (const auto* moved = std::get_if<Living>(&outcome)) {
            next = replace_living_chomplet(next, c, moved->chomplet);
        } else {
            next = kill_chomplet(next, c);
        }
    }
    return next;
}

namespace {

void resolve_collisions_in_place(t& s) {
    auto groups = plinth_extended::Extended_list::classify(
        s.living_chomplets, [](const Chomplet::t& c) { return c.current_node; });
    for (const auto& [node, members] : groups) {
        if (members.size() < 2) {
            continue;
        }
        // The piece whose last direction comes first in `Direction::compare` survives, whatever
        // its team and without a draw. Working on a sorted copy also keeps the references valid
        // while `kill_in_place` erases from the living list.
        std::vector<Chomplet::t> sorted =
            List::sort(members, [](const Chomplet::t& a, const Chomplet::t& b) {
                return Direction::compare(a.last_direction, b.last_direction);
            });
        for (std::size_t i = 1; i < sorted.size(); ++i) {
            kill_in_place(s, sorted[i]);
        }
    }
}

}  // namespace

t resolve_collisions(const t& s) {
    t next = s;
    resolve_collisions_in_place(next);
    return next;
}

t record_eaten_nodes(const t& s) {
    t next = s;
    // Needs collisions settled first; otherwise a shared node would be entered once per piece and
    // raise the score more than once.
    for (const Chomplet::t& c : s.living_chomplets) {
        next = eat_current_node(next, c);
    }
    return next;
}

namespace {

// The board's nodes as indices, so that a time step keeps one flag per node instead of scanning
// the eaten list, and each node id's neighbours, looked up once per step.
class board_index {
public:
    // Keeps a reference to the graph of `s`, so `s` must outlive the index.
    explicit board_index(const t& s) : graph_(s.graph), eaten_(s.graph.nodes.size(), false) {
        by_value_.reserve(graph_.nodes.size());
        for (std::size_t i = 0; i < graph_.nodes.size(); ++i) {
            by_value_.emplace_back(graph_.nodes[i], i);
        }
        // Has to come before the eaten nodes are marked, because `mark_eaten` finds them by binary
        // search.
        std::sort(by_value_.begin(), by_value_.end());
        for (const auto& entry : s.eaten_nodes) {
            mark_eaten(entry.first);
        }
    }

    // The first board node equal to `n`: nodes are compared by value.
    std::optional<std::size_t> find(const Graph::Node::t& n) const {
        // Equal nodes are sorted by index, so searching with index 0 lands on the lowest: for
        // entries (n, 2) and (n, 5) it finds (n, 2).
        auto it =
            std::lower_bound(by_value_.begin(), by_value_.end(), std::pair{n, std::size_t{0}});
        if (it == by_value_.end() || it->first != n) {
            return std::nullopt;
        }
        return it->second;
    }
    // False for a node off the board too, which is why `time_step` asks `on_board` separately.
    bool is_eaten(const Graph::Node::t& n) const {
        std::optional<std::size_t> i = find(n);
        return i.has_value() && eaten_[*i];
    }
    // A node off the board is never a candidate nor placed, so it needs no flag.
    void mark_eaten(const Graph::Node::t& n) {
        if (std::optional<std::size_t> i = find(n)) {
            eaten_[*i] = true;
        }
    }
    bool on_board(const Graph::Node::t& n) const { return find(n).has_value(); }
    const std::vector<Graph::Node::t>& neighbours(const Graph::Node::t& n) {
        // Cached by node id. The returned reference survives later insertions, since an
        // `unordered_map` does not move its elements when it grows.
        auto it = neighbours_.find(n.id);
        if (it == neighbours_.end()) {
            it = neighbours_.emplace(n.id, Graph::connected_nodes(graph_, n)).first;
        }
        return it->second;
    }

private:
    const Graph::t& graph_;
    std::vector<std::pair<Graph::Node::t, std::size_t>> by_value_;
    std::vector<bool> eaten_;
    std::unordered_map<Graph::Node::Id::t, std::vector<Graph::Node::t>> neighbours_;
};

// `move_chomplet` over the index: the first uneaten neighbour, in edge order, in the first
// direction of the search order that has one.
std::optional<Chomplet::t> moved(board_index& board, const Chomplet::t& c) {
    const std::vector<Graph::Node::t>& candidates = board.neighbours(c.current_node);
    for (Direction::t d : Chomplet::next_four_directions(c)) {
        for (const Graph::Node::t& n : candidates) {
            if (!board.is_eaten(n) && Graph::Node::direction(c.current_node, n) == d) {
                return Chomplet::t{n, d, c.precedence, c.player};
            }
        }
    }
    return std::nullopt;
}

}  // namespace

// The steps of `record_eaten_nodes(resolve_collisions(move_chomplets(s)))` and `add_chomplets`,
// made on one copy of the state with the eaten nodes as flags.
step_outcome time_step(const t& s, const std::vector<Chomplet::t>& team1,
                       const std::vector<Chomplet::t>& team2) {
    t next = s;
    board_index board(s);
    // Reads the pieces from `s` and writes to `next`. Nothing is marked eaten in this loop, so an
    // earlier piece's move does not block a later one.
    for (const Chomplet::t& c : s.living_chomplets) {
        if (std::optional<Chomplet::t> m = moved(board, c)) {
            std::replace(next.living_chomplets.begin(), next.living_chomplets.end(), c, *m);
        } else {
            kill_in_place(next, c);
        }
    }
    resolve_collisions_in_place(next);
    // Eaten entries are prepended: the newest first, ahead of the older ones.
    std::vector<std::pair<Graph::Node::t, Player::t>> fresh;
    // Until the insertion near the end, `next.eaten_nodes` lacks this step's nodes, so checks in
    // between must ask `board`. The flag is set at once so that a new piece placed on a survivor's
    // node dies.
    auto eat = [&](const Chomplet::t& c) {
        fresh.emplace_back(c.current_node, c.player);
        board.mark_eaten(c.current_node);
    };
    for (const Chomplet::t& c : next.living_chomplets) {
        eat(c);
    }
    // Placing follows the survivors' meal, so a piece already on the board has precedence over a
    // new one for the same node.
    auto [to_place, to_kill] = resolve_placing_collisions(List::append(team1, team2));
    for (const Chomplet::t& c : to_kill) {
        kill_in_place(next, c);
    }
    for (const Chomplet::t& c : to_place) {
        if (board.is_eaten(c.current_node) || !board.on_board(c.current_node) ||
            !List::mem(c.precedence, c.last_direction)) {
            kill_in_place(next, c);
        } else {
            eat(c);
            next.living_chomplets.insert(next.living_chomplets.begin(), c);
        }
    }
    // `fresh` is in eating order and goes in reversed: a then b, ahead of an old x, gives b, a, x,
    // as prepending one by one would, but the old entries shift just once.
    next.eaten_nodes.insert(next.eaten_nodes.begin(), std::make_move_iterator(fresh.rbegin()),
                            std::make_move_iterator(fresh.rend()));
    next.time += 1;
    // Tested after placing, so new pieces keep a game alive whose older ones have died. If neither
    // team places a piece in the first step, the game ends there with time 1.
    if (next.living_chomplets.empty()) {
        return Game_over{std::move(next)};
    }
    return Continue{std::move(next)};
}

int64_t score(const t& s, const Player::t& team) {
    // Counts entries, not distinct nodes, and so relies on a node being entered once.
    return List::count(s.eaten_nodes, [&](const auto& entry) { return entry.second == team; });
}

std::optional<Chomplet::t> living_chomplet_at_loc(const t& s, int64_t x, int64_t y) {
    return List::find(s.living_chomplets, [&](const Chomplet::t& c) {
        return Graph::Node::is_at_loc(c.current_node, x, y);
    });
}

}  // namespace varadezoz_aro::Solution
