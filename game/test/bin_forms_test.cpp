/*
 * Checks the binary form of the game's types: random values are written, read back and compared,
 * and one node is compared with its exact bytes. `Gen` builds the values from small parts up to
 * whole solutions, and `round_trip` does the checks for whatever type it is given.
 */
#include <cstdint>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "base/wirepack/lib/derived.hpp"
#include "base/wirepack/lib/utils.hpp"
#include "game/solution.hpp"

namespace {

using namespace varadezoz_aro;

template <typename T>
void round_trip(const T& v) {
    using B = wirepack::Binable::S<T>;
    // The buffer is exactly as large as the size function claims, so the size, the write and the
    // read are held to the same count.
    const int64_t n = B::bin_size_t(v);
    wirepack::Common::buf b(n);
    EXPECT_EQ(B::bin_write_t(b, 0, v), n);
    wirepack::Common::pos p = 0;
    EXPECT_EQ(B::bin_read_t(b, p), v);
    // The read moves `p`; ending at `n` shows that no bytes were left over.
    EXPECT_EQ(p, n);
}

// Random solutions: every declared type of the game appears in one.
struct Gen {
    // The fixed seed makes each run produce the same values, so a failure can be repeated.
    std::mt19937_64 rng{11};
    // From -50000 to 49999, so negative numbers are covered.
    int64_t n() { return static_cast<int64_t>(rng() % 100000) - 50000; }
    Graph::Node::t node() { return Graph::Node::create(n(), n(), n()); }
    // Relies on the four directions being numbered 0 to 3.
    Direction::t direction() { return static_cast<Direction::t>(rng() % 4); }
    Chomplet::t chomplet() {
        Chomplet::t c;
        c.current_node = node();
        c.last_direction = direction();
        for (int i = 0; i < 4; ++i) {
            c.precedence.push_back(direction());
        }
        c.player = rng() % 2 ? "red" : "blue";
        return c;
    }
    Solution::t solution() {
        Solution::t s;
        // From 0 to 19 rounds, so empty vectors occur as well.
        for (auto k = rng() % 20; k > 0; --k) {
            s.graph.nodes.push_back(node());
            s.graph.edges.push_back(Graph::Edge::create(n(), n()));
        }
        for (auto k = rng() % 5; k > 0; --k) {
            s.living_chomplets.push_back(chomplet());
            s.dead_chomplets.push_back(chomplet());
            s.eaten_nodes.emplace_back(node(), Player::t(rng() % 2 ? "red" : "blue"));
        }
        s.time = n();
        return s;
    }
};

TEST(Bin_forms, random_game_values_round_trip) {
    Gen g;
    for (int i = 0; i < 200; ++i) {
        round_trip(g.solution());
        round_trip(g.chomplet());
        round_trip(Point::t{g.n(), g.n()});
    }
}

TEST(Bin_forms, a_node_is_its_fields_in_order) {
    const Graph::Node::t node = Graph::Node::create(1, 2, 300);
    wirepack::Common::buf b =
        wirepack::Utils::bin_dump(wirepack::Binable::S<Graph::Node::t>::bin_writer_t, node);
    // The small numbers 1 and 2 take one byte each. 300 is 0x012C and follows a lead byte 0xFE,
    // low byte first.
    EXPECT_EQ(std::vector<uint8_t>(b.data(), b.data() + b.length()),
              (std::vector<uint8_t>{0x01, 0x02, 0xFE, 0x2C, 0x01}));
}

}  // namespace
