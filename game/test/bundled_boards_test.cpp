// The boards that come with the game, and the check that refuses a board the referee could not
// draw.

#include <fstream>
#include <set>

#include <gtest/gtest.h>

#include "game/board.hpp"

namespace varadezoz_aro {
namespace {

using Graph::Edge::create;

std::vector<std::string> lines_of(const std::string& path) {
    // The path is taken as it stands, so a relative one resolves against the directory the test
    // runs in. A file that fails to open is reported but does not stop the caller, which goes on
    // with an empty list.
    std::ifstream in(path);
    EXPECT_TRUE(in.good()) << path;
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

TEST(BundledBoards, AreWholeGridBoards) {
    struct row {
        const char* file;
        size_t nodes;
        size_t edges;
    };
    // The full grid fixes its edge count: 10 rows of 19 horizontal edges and 20 columns of 9
    // vertical ones give 190 + 180 = 370.
    for (const row& r :
         {row{"grid-20x10.csv", 200, 370}, row{"lake.csv", 72, 114}, row{"islands.csv", 67, 98}}) {
        SCOPED_TRACE(r.file);
        Graph::t g = Graph::of_lines(lines_of(std::string("../../data/boards/") + r.file));
        EXPECT_EQ(g.nodes.size(), r.nodes);
        EXPECT_EQ(g.edges.size(), r.edges);
        EXPECT_EQ(Graph::dangling_edge(g), std::nullopt);
        std::set<Graph::Node::Id::t> ids;
        std::set<Point::t> places;
        for (const Graph::Node::t& n : g.nodes) {
            ids.insert(n.id);
            places.insert(n.loc);
            EXPECT_TRUE(n.loc.x >= 0 && n.loc.x < 20 && n.loc.y >= 0 && n.loc.y < 10);
        }
        // The sets drop duplicates, so equal sizes mean that no id and no place occurs twice.
        EXPECT_EQ(ids.size(), g.nodes.size());
        EXPECT_EQ(places.size(), g.nodes.size());
        for (const Graph::Edge::t& e : g.edges) {
            // Ids are positions in the node list; edges join grid neighbours.
            const Point::t& a = g.nodes[e.node_id1].loc;
            const Point::t& b = g.nodes[e.node_id2].loc;
            // A distance of 1 rules out diagonals and loops: (3,4) to (4,5) gives 2, a node to
            // itself 0.
            EXPECT_EQ(std::abs(a.x - b.x) + std::abs(a.y - b.y), 1);
        }
    }
}

TEST(BundledBoards, DanglingEdges) {
    std::vector<Graph::Node::t> nodes{Graph::Node::create(1, 0, 0), Graph::Node::create(2, 1, 0)};
    using found = std::optional<std::pair<Graph::Edge::t, Graph::Node::Id::t>>;
    EXPECT_EQ(Graph::dangling_edge(Graph::t{nodes, {create(1, 2), create(2, 2)}}), std::nullopt);
    // The first bad edge in list order is reported with its first missing end: 7, neither 9 nor
    // the later 8.
    EXPECT_EQ(Graph::dangling_edge(Graph::t{nodes, {create(1, 2), create(7, 9), create(1, 8)}}),
              (found{{create(7, 9), 7}}));
    EXPECT_EQ(Graph::dangling_edge(Graph::t{nodes, {create(2, 5)}}), (found{{create(2, 5), 5}}));
    EXPECT_EQ(Graph::dangling_edge(Graph::t{{}, {}}), std::nullopt);
}

}  // namespace
}  // namespace varadezoz_aro
