/*
 * Turns data-file lines into a graph of nodes and undirected edges, and answers questions about
 * it: which node is at a position, which nodes adjoin another, which edge names an unknown id. The
 * graph is a plain value passed by const reference, and lookups scan its vectors from the front,
 * so file order decides between duplicates. The S-expression conversions of the records are
 * derived from the describe functions in the header, where a new field has to be listed to take
 * part.
 */
#include "game/board.hpp"

#include <unordered_set>

#include "base/plinth/lib/core/option.hpp"
#include "base/plinth/lib/lists/plinth_list.hpp"
#include "base/plinth/lib/text/string.hpp"
#include "base/sexp/core/exception.hpp"
#include "base/sexp/core/printer.hpp"

namespace varadezoz_aro {

namespace Point {
parenlib::Sexp::t sexp_of_t(const t& p) {
    return parenlib::derived_sexp_of(p);
}
t t_of_sexp(const parenlib::Sexp::t& s, parenlib::tag<t>) {
    return parenlib::derived_of_sexp<t>(s);
}
}  // namespace Point

namespace Direction {
parenlib::Sexp::t sexp_of_t(const t& d) {
    return parenlib::derived_sexp_of(d);
}
t t_of_sexp(const parenlib::Sexp::t& s, parenlib::tag<t>) {
    return parenlib::derived_of_sexp<t>(s);
}

const std::vector<t>& all() {
    static const std::vector<t> directions{t::Up, t::Left, t::Down, t::Right};
    return directions;
}

int64_t to_int(t d) {
    switch (d) {
    case t::Up:
        return 0;
    case t::Left:
        return 1;
    case t::Down:
    case t::Right:
        return 2;
    }
    return 2;
}

int64_t compare(t a, t b) {
    // Ranks run from 0 to 2, so the difference stays within -2 to 2 and cannot overflow. Down
    // against Right gives 0 although the two values are unequal.
    return to_int(a) - to_int(b);
}
}  // namespace Direction

namespace Graph {

namespace Node {
parenlib::Sexp::t Id::sexp_of_t(const Id::t& id) {
    return parenlib::Conv::sexp_of_int(id);
}
Id::t Id::t_of_sexp(const parenlib::Sexp::t& s, parenlib::tag<Id::t>) {
    return parenlib::Conv::int_of_sexp(s);
}

parenlib::Sexp::t sexp_of_t(const t& n) {
    return parenlib::derived_sexp_of(n);
}
t t_of_sexp(const parenlib::Sexp::t& s, parenlib::tag<t>) {
    return parenlib::derived_of_sexp<t>(s);
}

t create(Id::t id, int64_t x, int64_t y) {
    return t{id, Point::t{x, y}};
}

Direction::t direction(const t& from, const t& to) {
    // The row is tested first, so a column difference counts only on equal rows: from (3,4), a
    // move to (4,4) is Right, to (2,4) Left and to (3,5) Up.
    if (to.loc.y == from.loc.y) {
        return to.loc.x == from.loc.x + 1 ? Direction::t::Right : Direction::t::Left;
    }
    return to.loc.y == from.loc.y + 1 ? Direction::t::Up : Direction::t::Down;
}

bool is_at_loc(const t& n, int64_t x, int64_t y) {
    return n.loc.x == x && n.loc.y == y;
}
}  // namespace Node

namespace Edge {
parenlib::Sexp::t sexp_of_t(const t& e) {
    return parenlib::derived_sexp_of(e);
}
t t_of_sexp(const parenlib::Sexp::t& s, parenlib::tag<t>) {
    return parenlib::derived_of_sexp<t>(s);
}

t create(Node::Id::t id1, Node::Id::t id2) {
    return t{id1, id2};
}
}  // namespace Edge

parenlib::Sexp::t sexp_of_t(const t& g) {
    return parenlib::derived_sexp_of(g);
}
t t_of_sexp(const parenlib::Sexp::t& s, parenlib::tag<t>) {
    return parenlib::derived_of_sexp<t>(s);
}

int64_t bounds(axis a) {
    return a == axis::X ? 20 : 10;
}

namespace {

// The comma-separated integer pieces of a line, which must number exactly `count`.
std::vector<int64_t> parse_line(const std::string& line, std::size_t count) {
    std::vector<std::string> pieces = plinth::String::split(line, ',');
    // The count is checked before any conversion; of_lines indexes the result without a check of
    // its own and relies on this.
    if (pieces.size() != count) {
        throw parenlib::Failure("Unexpected node format");
    }
    std::vector<int64_t> values;
    values.reserve(count);
    for (const std::string& piece : pieces) {
        values.push_back(parenlib::Conv::int_of_string(piece));
    }
    return values;
}

}  // namespace

t of_lines(const std::vector<std::string>& lines) {
    namespace List = plinth::List;
    // Blank lines go before the header is searched for, so that its index fits the list that is
    // split. Stripping serves only this test: kept lines retain their spaces, and a header with a
    // trailing space does not match.
    std::vector<std::string> kept =
        List::filter(lines, [](const std::string& l) { return !plinth::String::strip(l).empty(); });
    auto header = List::findi(kept, [](int64_t, const std::string& l) { return l == edge_header; });
    int64_t i = plinth::Option::value_exn(header).first;
    // For the kept lines "nodeid,xloc,yloc", "1,0,0", "2,1,0", "nodeid1,nodeid2", "1,2", i is 3:
    // three lines form the node section, and the edge section begins with its own header, which
    // tl_exn drops below.
    auto [node_section, edge_section] = List::split_n(kept, i);

    t g;
    // Edges are parsed before nodes, so when both sections hold a bad line the failure comes from
    // the edge one.
    for (const std::string& line : List::tl_exn(edge_section)) {
        std::vector<int64_t> v = parse_line(line, 2);
        g.edges.push_back(Edge::create(v[0], v[1]));
    }
    for (const std::string& line : List::tl_exn(node_section)) {
        std::vector<int64_t> v = parse_line(line, 3);
        g.nodes.push_back(Node::create(v[0], v[1], v[2]));
    }
    return g;
}

std::string to_protocol(const t& g, mode m) {
    parenlib::Sexp::t s = sexp_of_t(g);
    std::string text = m == mode::Machine ? parenlib::Sexp::to_string_mach(s)
                                          : parenlib::Sexp::to_string_hum(s, 2);
    text.push_back('\n');
    return text;
}

std::optional<Node::t> node_at_loc(const t& g, int64_t x, int64_t y) {
    return plinth::List::find(g.nodes, [&](const Node::t& n) { return Node::is_at_loc(n, x, y); });
}

std::vector<Node::t> connected_nodes(const t& g, const Node::t& n) {
    std::vector<Node::t> result;
    for (const Edge::t& e : g.edges) {
        std::optional<Node::Id::t> other;
        // Matching goes by id alone, not position. A self-loop satisfies both tests, and the else
        // keeps it to one entry.
        if (e.node_id1 == n.id) {
            other = e.node_id2;
        } else if (e.node_id2 == n.id) {
            other = e.node_id1;
        }
        if (other) {
            result.push_back(plinth::List::find_exn(
                g.nodes, [id = *other](const Node::t& m) { return m.id == id; }));
        }
    }
    return result;
}

std::optional<std::pair<Edge::t, Node::Id::t>> dangling_edge(const t& g) {
    std::unordered_set<Node::Id::t> known;
    known.reserve(g.nodes.size());
    for (const Node::t& n : g.nodes) {
        known.insert(n.id);
    }
    for (const Edge::t& e : g.edges) {
        // node_id1 is tested first: for an edge 7-9 with both ids unknown, the pair carries 7.
        // When no id fails here, the find_exn in connected_nodes has a node to find for each edge.
        for (Node::Id::t id : {e.node_id1, e.node_id2}) {
            if (!known.contains(id)) {
                return std::pair{e, id};
            }
        }
    }
    return std::nullopt;
}

}  // namespace Graph
}  // namespace varadezoz_aro
