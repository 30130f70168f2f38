/*
 * Runs shell commands behind channels and checks the data that flows through them and the status
 * that each close returns. Every open has its own matching close, which waits for the command; a
 * second close, or one of another kind, must fail with "Bad file descriptor". The last test tries
 * such wrong closes through echo_shell, which gives pairs and full sets one shape, and shows that
 * the command and its channels are still usable afterwards.
 */
#include "base/plinth/lib/os/process/unix_process_channels.hpp"

#include <filesystem>
#include <functional>
#include <iterator>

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
    // The first close ended the link between channel and process, so the second finds none and
    // names itself in the error.
    EXPECT_EQ(test::unix_error_of([&] { close_process_in(c); }),
              "(Unix.Unix_error\"Bad file descriptor\"close_process_in\"\")");
    // The open succeeds because the shell itself starts; the missing command shows only as the
    // shell's status 127.
    EXPECT_EQ(text(close_process_in(open_process_in("nosuch-command 2>/dev/null"))),
              "(Error(Exit_non_zero 127))");
}

TEST(ProcessChannelsTest, WritingAndBothWays) {
    const Out_channel::t out = open_process_out("read x; test \"$x\" = hi");
    Out_channel::output_string(out, "hi\n");
    // Nothing flushes the line before this point, so an Ok status also shows that the close
    // delivers buffered output: without "hi" the test command would fail.
    EXPECT_EQ(text(close_process_out(out)), "(Ok())");

    const auto both = open_process("tr a-z A-Z");
    Out_channel::output_string(both.second, "abc\n");
    // tr reads to the end of its input, so the read below would not return while this side is
    // open. The later close_process accepts a pair whose writer is already closed.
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
    // The given list is the whole environment: X is 1 and HOME expands to nothing.
    EXPECT_EQ(In_channel::input_all(env.stdout_), "1:\n");
    EXPECT_EQ(In_channel::input_all(env.stderr_), "e\n");
    EXPECT_EQ(text(close_process_full(env)), "(Ok())");

    const Child_channels::t killed = open_process_full("kill -9 $$", {});
    // $$ is the shell's own process id, so the signal hits the process that the close waits for.
    EXPECT_EQ(text(close_process_full(killed)), "(Error(Signal sigkill))");
    EXPECT_EQ(test::unix_error_of([&] { close_process_full(killed); }),
              "(Unix.Unix_error\"Bad file descriptor\"close_process_full\"\")");
}

// The descriptors open in this process.
std::ptrdiff_t open_descriptors() {
    // The iterator holds a descriptor of its own, which is counted in every call and so cancels
    // out when two counts are compared.
    return std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                         std::filesystem::directory_iterator());
}

// A command that echoes its input and ends with status 4 once that input ends, as one open
// made it: its channels (a pair has no errors channel: its output stands in) and the right
// close.
struct echo_shell {
    In_channel::t output;
    Out_channel::t input;
    In_channel::t errors;
    std::function<Exit_or_signal::t()> close;
    bool all_open() const { return output.is_open() && input.is_open() && errors.is_open(); }
    bool none_open() const { return !output.is_open() && !input.is_open() && !errors.is_open(); }
};

constexpr const char* echo_then_4 = "cat; exit 4";

echo_shell open_pair() {
    const auto p = open_process(echo_then_4);
    // The closure keeps copies of the channels. Copies share one state, so after this close the
    // fields of echo_shell report closed as well.
    return {p.first, p.second, p.first, [p] { return close_process(p); }};
}

echo_shell open_full() {
    const Child_channels::t c = open_process_full(echo_then_4, {});
    return {c.stdout_, c.stdin_, c.stderr_, [c] { return close_process_full(c); }};
}

TEST(ProcessChannelsTest, AWrongCloseTouchesNothing) {
    struct row {
        const char* wrong;
        echo_shell (*open)();
        std::function<void(const echo_shell&)> close;
    };
    // Each row joins an open with a close that does not belong to it, though the channels passed
    // are real and open.
    const row rows[] = {
        {"close_process_in", open_pair, [](const echo_shell& s) { close_process_in(s.output); }},
        {"close_process_out", open_pair, [](const echo_shell& s) { close_process_out(s.input); }},
        {"close_process_full", open_pair,
         [](const echo_shell& s) {
             // The order here is stdin, stdout, stderr, unlike echo_shell, which lists the output
             // first.
             close_process_full({s.input, s.output, s.errors});
         }},
        {"close_process_in", open_full, [](const echo_shell& s) { close_process_in(s.output); }},
        {"close_process_in", open_full, [](const echo_shell& s) { close_process_in(s.errors); }},
        {"close_process_out", open_full, [](const echo_shell& s) { close_process_out(s.input); }},
        {"close_process", open_full,
         [](const echo_shell& s) {
             close_process({s.output, s.input});
         }},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.wrong);
        // Counted before the open, so that equality at the end shows that the right close released
        // every descriptor.
        const std::ptrdiff_t before = open_descriptors();
        const echo_shell s = r.open();
        // Were the child waited for here, this would never return: it still reads its input.
        EXPECT_EQ(test::unix_error_of([&] { r.close(s); }),
                  std::string("(Unix.Unix_error\"Bad file descriptor\"") + r.wrong + "\"\")");
        EXPECT_TRUE(s.all_open());
        Out_channel::output_string(s.input, "still here\n");
        // Without the flush the line could stay in the buffer, cat would send nothing back and the
        // next read would block.
        Out_channel::flush(s.input);
        EXPECT_EQ(In_channel::input_line(s.output), "still here");
        // Closing the input ends cat, and the shell then exits with 4. The wrong close therefore
        // left the process on record for the right one.
        EXPECT_EQ(text(s.close()), "(Error(Exit_non_zero 4))");
        EXPECT_TRUE(s.none_open());
        EXPECT_EQ(open_descriptors(), before);
    }
}

}  // namespace
}  // namespace plinth::Plinth_unix
