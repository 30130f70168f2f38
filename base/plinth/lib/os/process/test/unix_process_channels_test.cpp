#include "base/plinth/lib/os/process/unix_process_channels.hpp"

#include <gtest/gtest.h>

#include "base/plinth/lib/os/io/test/unix_test_support.hpp"
#include "base/sexp/core/printer.hpp"

namespace plinth::Plinth_unix {
namespace {

std::string text(const Exit_or_signal::t& s) {
    return parenlib::Sexp::to_string(Exit_or_signal::sexp_of_t(s));
}

TEST(ProcessChannelsTest, ReadingACommand) {
    const In_channel::t c = open_process_in("echo one; exit 2");
    EXPECT_EQ(In_channel::input_line(c), "one");
    EXPECT_EQ(text(close_process_in(c)), "(Error(Exit_non_zero 2))");
    EXPECT_EQ(test::unix_error_of([&] { close_process_in(c); }),
              "(Unix.Unix_error\"Bad file descriptor\"close_process_in\"\")");
    EXPECT_EQ(text(close_process_in(open_process_in("nosuch-command 2>/dev/null"))),
              "(Error(Exit_non_zero 127))");
}

TEST(ProcessChannelsTest, WritingAndBothWays) {
    const Out_channel::t out = open_process_out("read x; test \"$x\" = hi");
    Out_channel::output_string(out, "hi\n");
    EXPECT_EQ(text(close_process_out(out)), "(Ok())");

    const auto both = open_process("tr a-z A-Z");
    Out_channel::output_string(both.second, "abc\n");
    Out_channel::close(both.second);
    EXPECT_EQ(In_channel::input_all(both.first), "ABC\n");
    EXPECT_EQ(text(close_process(both)), "(Ok())");

    // The command has ended before the close.
    const auto done = open_process("exit 3");
    EXPECT_EQ(In_channel::input_all(done.first), "");
    EXPECT_EQ(text(close_process(done)), "(Error(Exit_non_zero 3))");
}

TEST(ProcessChannelsTest, FullChannelsInTheirOwnEnvironment) {
    const Child_channels::t env = open_process_full("echo \"$X:$HOME\"; echo e >&2", {"X=1"});
    Out_channel::close(env.stdin_);
    EXPECT_EQ(In_channel::input_all(env.stdout_), "1:\n");
    EXPECT_EQ(In_channel::input_all(env.stderr_), "e\n");
    EXPECT_EQ(text(close_process_full(env)), "(Ok())");

    const Child_channels::t killed = open_process_full("kill -9 $$", {});
    EXPECT_EQ(text(close_process_full(killed)), "(Error(Signal sigkill))");
    EXPECT_EQ(test::unix_error_of([&] { close_process_full(killed); }),
              "(Unix.Unix_error\"Bad file descriptor\"close_process_full\"\")");
}

}  // namespace
}  // namespace plinth::Plinth_unix
