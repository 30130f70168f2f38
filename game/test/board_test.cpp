/*
 * Tests the board's graph and directions: loading from data-file lines, lookups by edge and
 * position, and the text forms. Many tests run a table of cases in a loop, with a trace that names
 * the failing row. Expected errors are compared as the text that `raised` returns for the
 * exception, so the wording of messages is part of what is tested.
 */
#include "game/board.hpp"

#include <gtest/gtest.h>

#include "base/sexp/core/of_sexp_error.hpp"
#include "base/sexp/core/printer.hpp"
#include "base/sexp/core/reader.hpp"
#include "game/test/test_util.hpp"

namespace varadezoz_aro {
namespace {

using Graph::Node::create;
using test::raised;

TEST(Graph, LoadsDataFileLines) {
    struct row {
        const char* name;
        std::vector<std::string> lines;
        Graph::t expected;
    };
    const Graph::t three{{create(0, 0, 0), create(1, 1, 0), create(2, 1, 1)},
                         {Graph::Edge::create(0, 1), Graph::Edge::create(1, 2)}};
    // In the second case the blank line stands before the header, so blank lines must go before
    // the first line is dropped; otherwise the header would be read as a node. The last case
    // covers prefixes and underscores: 0x1F is 31, 1_0 is 10, 0b11 is 3 and 0o17 is 15.
    const row rows[] = {
        {"plain",
         {"nodeid,xloc,yloc", "0,0,0", "1,1,0", "2,1,1", "nodeid1,nodeid2", "0,1", "1,2"},
         three},
        {"blank lines anywhere",
         {"", "nodeid,xloc,yloc", " \t", "0,0,0", "1,1,0", "\r", "2,1,1", "nodeid1,nodeid2", "",
          "0,1", "1,2", "  "},
         three},
        {"first line is dropped unread",
         {"5,5,5", "0,0,0", "nodeid1,nodeid2"},
         {{create(0, 0, 0)}, {}}},
        {"edge header and nothing after it", {"nodeid,xloc,yloc", "nodeid1,nodeid2"}, {}},
        {"integer forms",
         {"h", "-1,0x1F,1_0", "nodeid1,nodeid2", "0b11,0o17"},
         {{create(-1, 31, 10)}, {Graph::Edge::create(3, 15)}}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(Graph::of_lines(r.lines), r.expected);
    }
}

TEST(Graph, RejectsMalformedDataFiles) {
    struct row {
        std::vector<std::string> lines;
        const char* error;
    };
    // The edge header must match exactly, so a blank at either end counts as no header. When it is
    // the first line, nothing is left before it to drop, hence "tl". "3,4,5," splits into four
    // fields and fails on the format, while "3,4," has three, the last empty, and fails as a
    // number. A second edge header is read as an edge. The last number is beyond 64 bits.
    const row rows[] = {
        {{"nodeid,xloc,yloc", "0,0,0"}, "\"Option.value_exn None\""},
        {{"nodeid,xloc,yloc", " nodeid1,nodeid2"}, "\"Option.value_exn None\""},
        {{"nodeid,xloc,yloc", "nodeid1,nodeid2 "}, "\"Option.value_exn None\""},
        {{"nodeid1,nodeid2", "0,1"}, "(Failure tl)"},
        {{"h", "3, 4,5", "nodeid1,nodeid2"}, "(Failure int_of_string)"},
        {{"h", "3,4,5,", "nodeid1,nodeid2"}, "(Failure\"Unexpected node format\")"},
        {{"h", "3,4", "nodeid1,nodeid2"}, "(Failure\"Unexpected node format\")"},
        {{"h", "+3,4,5", "nodeid1,nodeid2"}, "(Failure int_of_string)"},
        {{"h", "3,4,", "nodeid1,nodeid2"}, "(Failure int_of_string)"},
        {{"h", "3,4,5", "nodeid1,nodeid2", "0,1,2"}, "(Failure\"Unexpected node format\")"},
        {{"h", "nodeid1,nodeid2", "0,1", "nodeid1,nodeid2"}, "(Failure int_of_string)"},
        {{"h", "0,0,0", "nodeid1,nodeid2", "9999999999999999999,1"}, "(Failure int_of_string)"},
    };
    for (const row& r : rows) {
        // Needs at least two lines in each row of the table.
        SCOPED_TRACE(r.lines[1]);
        EXPECT_EQ(raised([&] { Graph::of_lines(r.lines); }), r.error);
    }
}

TEST(Graph, EdgesAreCheckedBeforeNodes) {
    // Both sections are bad; the edge section is parsed first.
    EXPECT_EQ(raised([] {
                  // The node line "1,2" would fail with "Unexpected node format", so getting the
                  // number error from "x,1" shows which section came first.
                  Graph::of_lines({"h", "1,2", "nodeid1,nodeid2", "x,1"});
              }),
              "(Failure int_of_string)");
}

TEST(Graph, ConnectedNodesFollowEdgeOrder) {
    // Edges count from both ends and repeats are kept: node 1 gets 2, 2 and 3. The edge from node
    // 2 to itself yields node 2 once.
    const Graph::t g{{create(1, 0, 0), create(2, 1, 0), create(3, 0, 1)},
                     {Graph::Edge::create(1, 2), Graph::Edge::create(2, 1),
                      Graph::Edge::create(2, 2), Graph::Edge::create(3, 1)}};
    EXPECT_EQ(Graph::connected_nodes(g, create(1, 0, 0)),
              (std::vector{create(2, 1, 0), create(2, 1, 0), create(3, 0, 1)}));
    EXPECT_EQ(Graph::connected_nodes(g, create(2, 1, 0)),
              (std::vector{create(1, 0, 0), create(1, 0, 0), create(2, 1, 0)}));

    // Node 7 does not exist, and the lookup raises instead of skipping the edge.
    const Graph::t dangling{{create(1, 0, 0)}, {Graph::Edge::create(1, 7)}};
    EXPECT_EQ(raised([&] { Graph::connected_nodes(dangling, create(1, 0, 0)); }), "Not_found");
}

TEST(Graph, NodeAtLocTakesTheFirstInFileOrder) {
    const Graph::t g{{create(1, 2, 2), create(2, 2, 2)}, {}};
    EXPECT_EQ(Graph::node_at_loc(g, 2, 2), create(1, 2, 2));
    EXPECT_EQ(Graph::node_at_loc(g, 0, 0), std::nullopt);
    // Bounds are counts, so x runs from 0 to 19 and y from 0 to 9.
    EXPECT_EQ(Graph::bounds(Graph::axis::X), 20);
    EXPECT_EQ(Graph::bounds(Graph::axis::Y), 10);
}

TEST(Graph, DirectionComesFromPositionsOnly) {
    using D = Direction::t;
    struct row {
        int64_t x, y;
        D expected;
    };
    // All seen from (3, 4), with y growing upwards. Right and Up need a step of exactly one: (9,
    // 4) is six to the right yet gives Left, and (3, 7) is three up yet gives Down. Callers should
    // pass neighbours if they want the true direction.
    const row rows[] = {{4, 4, D::Right}, {2, 4, D::Left}, {3, 5, D::Up},
                        {3, 3, D::Down},  {9, 4, D::Left}, {3, 7, D::Down}};
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.x << "," << r.y);
        EXPECT_EQ(Graph::Node::direction(create(0, 3, 4), create(1, r.x, r.y)), r.expected);
    }
}

TEST(Direction, RightRanksWithDown) {
    using D = Direction::t;
    // A result of 0 does not mean the same direction, so `compare` cannot stand in for equality.
    EXPECT_EQ(Direction::compare(D::Down, D::Right), 0);
    EXPECT_LT(Direction::compare(D::Up, D::Left), 0);
    EXPECT_GT(Direction::compare(D::Right, D::Left), 0);
    EXPECT_EQ(Direction::all(), (std::vector{D::Up, D::Left, D::Down, D::Right}));
}

TEST(Direction, ReaderAcceptsLowerCaseNamesOnly) {
    using parenlib::Sexp::of_string;
    // The first letter may be of either case, as "left" and "Right" show; a name all in capitals
    // is refused.
    EXPECT_EQ(Direction::t_of_sexp(of_string("left")), Direction::t::Left);
    EXPECT_EQ(Direction::t_of_sexp(of_string("Right")), Direction::t::Right);
    for (const char* bad : {"LEFT", "(Left)", "()", "((Left))", "North"}) {
        SCOPED_TRACE(bad);
        // Here it matters just that something is raised; the exact text is checked once, below.
        EXPECT_NE(raised([&] { Direction::t_of_sexp(of_string(bad)); }), "");
    }
    EXPECT_EQ(raised([] { Direction::t_of_sexp(of_string("LEFT")); }),
              "(Parenlib.Conv.Of_sexp_error(Failure\"common.Direction.t_of_sexp: unexpected "
              "sum tag\")LEFT)");
}

TEST(Graph, TextFormsRoundTrip) {
    const Graph::t g{{create(12, 3, 4)}, {Graph::Edge::create(1, 2)}};
    const std::string mach =
        "((nodes(((id 12)(loc((x 3)(y 4))))))(edges(((node_id1 1)(node_id2 2)))))";
    EXPECT_EQ(Graph::to_protocol(g, Graph::mode::Machine), mach + "\n");
    EXPECT_EQ(Graph::t_of_sexp(parenlib::Sexp::of_string(mach)), g);
    // The readable form is checked by reading it back, not against a fixed text, so its layout may
    // change. The final newline is taken off before parsing.
    std::string hum = Graph::to_protocol(g, Graph::mode::Hum);
    ASSERT_EQ(hum.back(), '\n');
    hum.pop_back();
    EXPECT_EQ(Graph::t_of_sexp(parenlib::Sexp::of_string(hum)), g);
    EXPECT_EQ(parenlib::Sexp::to_string_mach(Point::sexp_of_t({3, 4})), "((x 3)(y 4))");
    EXPECT_EQ(parenlib::Sexp::to_string_mach(Graph::Edge::sexp_of_t({1, 2})),
              "((node_id1 1)(node_id2 2))");
    EXPECT_EQ(Point::Fields::field_names(), (std::vector<std::string>{"x", "y"}));
    EXPECT_EQ(parenlib::Sexp::to_string_mach(Graph::Node::Id::sexp_of_t(-12)), "-12");
    EXPECT_EQ(Graph::Node::Id::t_of_sexp(parenlib::Sexp::atom("7")), 7);
    // An id is a bare atom, so even an empty list is refused.
    EXPECT_THROW(Graph::Node::Id::t_of_sexp(parenlib::Sexp::list({})),
                 parenlib::Conv::Of_sexp_error);
}

}  // namespace
}  // namespace varadezoz_aro
