/*
 * Checks how marshalled values pass through a writer's queue. Each test writes to a real pipe and
 * looks at the writer's queue and byte count before the scheduler has run, then lets the scheduler
 * run and reads back what came out. The order matters: written() runs the jobs that send the
 * queued pieces, so the queue has to be checked first.
 */
#include "concurrency/unix/io/writer_marshal.hpp"

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "base/plinth/lib/os/io/unix_descriptors.hpp"
#include "concurrency/kernel/core/scheduler.hpp"
#include "concurrency/unix/io/writer.hpp"
#include "concurrency/unix/scheduler/test/writer_test_util.hpp"

namespace nimbic {
namespace {

namespace Unix = plinth::Plinth_unix;
namespace Marshal = plinth::Bigstring_marshal;
using Kind = Writer::Destroy_or_keep::t;

// A writer on a pipe run by a fresh kernel scheduler: what it writes fits in the pipe, so no
// descriptor wait is needed.
struct Writer_marshal_on_pipe : testing::Test {
    std::pair<Unix::File_descr::t, Unix::File_descr::t> ends = Unix::pipe();
    Writer::t w;

    Writer_marshal_on_pipe() {
        // The reset comes before the writer is created, so that the writer's jobs go to the fresh
        // scheduler.
        Scheduler::reset_in_forked_process();
        w = Writer::create(
            Raw_fd::create(Raw_fd::Kind::Fifo{}, ends.second, plinth::Info::of_string("pipe")),
            {.buffer_age_limit = Writer::Unlimited{}});
    }
    ~Writer_marshal_on_pipe() override {
        // The descriptors are closed directly, because no test here goes through Writer::close.
        Unix::close(ends.first);
        Unix::close(ends.second);
    }
    std::string written() {
        Scheduler::run_cycles_until_no_jobs_remain();
        return test::pipe_contents(Unix::File_descr::to_int(ends.first));
    }
    std::vector<std::pair<int64_t, Kind>> queue() const {
        std::vector<std::pair<int64_t, Kind>> out;
        for (const auto& [v, kind] : w->scheduled) {
            out.emplace_back(v.len, kind);
        }
        return out;
    }
};

TEST_F(Writer_marshal_on_pipe, BlocksFollowTheBufferedBytesAndReadBack) {
    const std::vector<int64_t> ints{1, -2, 300};
    // Marshalled once on its own to learn the size, so the expected length follows the format.
    const int64_t ints_len = plinth::Bigstring::length(Marshal::marshal(ints));
    Writer::write(w, "ab");
    Writer::write_marshal(w, std::string("hello"));
    Writer::write_marshal(w, ints);
    // The buffered bytes go ahead, each block in a buffer of its own.
    EXPECT_EQ(queue(), (std::vector<std::pair<int64_t, Kind>>{
                           {2, Kind::Keep}, {26, Kind::Destroy}, {ints_len, Kind::Destroy}}));
    EXPECT_EQ(w->bytes_received, 2 + 26 + ints_len);
    const std::string out = written();
    ASSERT_EQ(out.substr(0, 2), "ab");
    const plinth::Bigstring::t blocks = plinth::Bigstring::of_string(out.substr(2));
    auto [s, next] = Marshal::unmarshal_next<std::string>(blocks);
    EXPECT_EQ(s, "hello");
    // `next` is the position just past the first value. The second read must then end exactly at
    // the total length, so no stray bytes lie between or after the blocks.
    auto [v, end] = Marshal::unmarshal_next<std::vector<int64_t>>(blocks, next);
    EXPECT_EQ(v, ints);
    EXPECT_EQ(end, plinth::Bigstring::length(blocks));
    Writer::invariant(w);
}

TEST_F(Writer_marshal_on_pipe, StoppedWritersCountAndClosedOnesRefuse) {
    Writer::detail::stop_permanently(w);
    Writer::write_marshal(w, std::string("hello"));
    // The block counts with its full 26 bytes although nothing is queued.
    EXPECT_EQ(w->bytes_received, 26);
    EXPECT_TRUE(w->scheduled.empty());
    EXPECT_EQ(written(), "");

    // Setting the state by hand leaves the descriptor open for the destructor to close.
    w->close_state = Writer::Close_state::t::Closed;
    try {
        Writer::write_marshal(w, int64_t{1});
        ADD_FAILURE() << "a closed writer took a block";
    } catch (...) {
        EXPECT_EQ(test::describe_exn(std::current_exception())
                      .rfind("(\"attempt to use closed writer\"", 0),
                  0);
    }
    // The refusal comes before any counting, so the total is still that of the first block.
    EXPECT_EQ(w->bytes_received, 26);
}

}  // namespace
}  // namespace nimbic
