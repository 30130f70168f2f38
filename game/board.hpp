#pragma once

// The board: grid points, the four directions, and the graph of nodes and edges that the
// referee loads from a data file. All values are immutable and compared field by field.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/sexp/conv/record.hpp"
#include "base/sexp/conv/variant.hpp"
#include "base/sexp/core/conv.hpp"

namespace varadezoz_aro {

namespace Point {
// A grid position; a larger `y` is further up.
struct t {
    int64_t x = 0;
    int64_t y = 0;
    auto operator<=>(const t&) const = default;
};
constexpr auto describe(parenlib::tag<t>) {
    return parenlib::record<t>("common.Point.t", parenlib::field("x", &t::x),
                               parenlib::field("y", &t::y));
}
parenlib::Sexp::t sexp_of_t(const t& p);
t t_of_sexp(const parenlib::Sexp::t& s, parenlib::tag<t> = {});
using Fields = parenlib::Fields<t>;
}  // namespace Point

namespace Direction {
enum class t { Up, Left, Down, Right };
constexpr auto describe(parenlib::tag<t>) {
    return parenlib::enumeration<t>("common.Direction.t", "Up", "Left", "Down", "Right");
}
parenlib::Sexp::t sexp_of_t(const t& d);
t t_of_sexp(const parenlib::Sexp::t& s, parenlib::tag<t> = {});

// Up, Left, Down, Right.
const std::vector<t>& all();
// Up 0, Left 1, Down 2 and Right 2: Right ranks with Down in collisions.
int64_t to_int(t d);
// Negative, zero or positive, comparing `to_int`s.
int64_t compare(t a, t b);
}  // namespace Direction

namespace Graph {

namespace Node {
namespace Id {
using t = int64_t;
// The integer atom.
parenlib::Sexp::t sexp_of_t(const t& id);
t t_of_sexp(const parenlib::Sexp::t& s, parenlib::tag<t> = {});
}  // namespace Id

struct t {
    Id::t id = 0;
    Point::t loc;
    auto operator<=>(const t&) const = default;
};
constexpr auto describe(parenlib::tag<t>) {
    return parenlib::record<t>("common.Graph.Node.t", parenlib::field("id", &t::id),
                               parenlib::field("loc", &t::loc));
}
parenlib::Sexp::t sexp_of_t(const t& n);
t t_of_sexp(const parenlib::Sexp::t& s, parenlib::tag<t> = {});
using Fields = parenlib::Fields<t>;

// The node {id; loc = {x; y}}.
t create(Id::t id, int64_t x, int64_t y);
// The direction of a move from `from` to `to`, from their positions only: on one row Right
// when `to` is the next column, else Left; otherwise Up when `to` is the next row, else Down.
Direction::t direction(const t& from, const t& to);
bool is_at_loc(const t& n, int64_t x, int64_t y);
}  // namespace Node

namespace Edge {
// An undirected edge; the order of the ids carries no meaning.
struct t {
    Node::Id::t node_id1 = 0;
    Node::Id::t node_id2 = 0;
    auto operator<=>(const t&) const = default;
};
constexpr auto describe(parenlib::tag<t>) {
    return parenlib::record<t>("common.Graph.Edge.t", parenlib::field("node_id1", &t::node_id1),
                               parenlib::field("node_id2", &t::node_id2));
}
parenlib::Sexp::t sexp_of_t(const t& e);
t t_of_sexp(const parenlib::Sexp::t& s, parenlib::tag<t> = {});
using Fields = parenlib::Fields<t>;

t create(Node::Id::t id1, Node::Id::t id2);
}  // namespace Edge

// The board; no invariant is enforced (ids may repeat, edges may name unknown ids).
struct t {
    std::vector<Node::t> nodes;  // in data-file order
    std::vector<Edge::t> edges;  // in data-file order
    auto operator<=>(const t&) const = default;
};
constexpr auto describe(parenlib::tag<t>) {
    return parenlib::record<t>("common.Graph.t", parenlib::field("nodes", &t::nodes),
                               parenlib::field("edges", &t::edges));
}
parenlib::Sexp::t sexp_of_t(const t& g);
t t_of_sexp(const parenlib::Sexp::t& s, parenlib::tag<t> = {});
using Fields = parenlib::Fields<t>;

enum class axis { X, Y };
// The drawn extent: 20 columns, 10 rows.
int64_t bounds(axis a);

inline constexpr const char* node_header = "nodeid,xloc,yloc";
inline constexpr const char* edge_header = "nodeid1,nodeid2";

// The board of a data file's lines (without their line ends). Blank lines are dropped; the
// lines before the first exact edge header are the node section, whose first line stands for
// the node header and is not read. Fails with "Option.value_exn None" (no edge header),
// "Unexpected node format" (wrong number of comma-separated pieces), "int_of_string" (a piece
// that is not an integer) or "tl" (no line before the edge header).
t of_lines(const std::vector<std::string>& lines);

enum class mode { Machine, Hum };
// The graph's S-expression, machine form or human form at indentation 2, and a newline.
std::string to_protocol(const t& g, mode m);

// The first node, in `nodes` order, at (x, y).
std::optional<Node::t> node_at_loc(const t& g, int64_t x, int64_t y);
// The nodes joined to `n` by an edge, in edge order (a self-loop gives `n` once, a repeated
// edge its neighbour once per occurrence). Not_found when an edge names an id no node has.
std::vector<Node::t> connected_nodes(const t& g, const Node::t& n);
// The first edge, in edge order, naming an id that no node has, with that id: such a board
// cannot be drawn or played.
std::optional<std::pair<Edge::t, Node::Id::t>> dangling_edge(const t& g);

}  // namespace Graph
}  // namespace varadezoz_aro
