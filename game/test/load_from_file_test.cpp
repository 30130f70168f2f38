// Reading a board data file through the scheduler's readers.

#include <fstream>

#include <gtest/gtest.h>
#include <unistd.h>

#include "concurrency/unix/scheduler/nimbic_scheduler.hpp"
#include "game/board_file.hpp"

namespace varadezoz_aro {
namespace {

// The threadsafe style runs the test binary anew for the child, so the scheduler starts in a fresh
// process.
class Load_from_file : public testing::Test {
protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

// The comparison happens in a callback inside the scheduler, so its outcome leaves the process as
// the exit code: 0 for an equal board, 1 for another.
[[noreturn]] void load_and_compare(const std::string& path, const Graph::t& expected) {
    nimbic::Nimbic_scheduler::go_main([path, expected] {
        nimbic::Deferred::upon(Graph::load_from_file(path), [expected](const Graph::t& g) {
            std::_Exit(g == expected ? 0 : 1);
        });
    });
}

TEST_F(Load_from_file, ReadsLinesOfAnyEnding) {
    const std::string path = testing::TempDir() + "board." + std::to_string(::getpid()) + ".csv";
    // One text mixes both line endings, an empty line between nodes and a last line with no
    // newline, which must still give the edge 0-1.
    std::ofstream(path) << "nodeid,xloc,yloc\r\n0,0,0\n\n1,1,0\r\nnodeid1,nodeid2\n0,1";
    const Graph::t expected{{Graph::Node::create(0, 0, 0), Graph::Node::create(1, 1, 0)},
                            {Graph::Edge::create(0, 1)}};
    EXPECT_EXIT(load_and_compare(path, expected), testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace varadezoz_aro
