#include "curses_toolkit/std.hpp"

#include <gtest/gtest.h>
#include <sys/ioctl.h>

#include "concurrency/kernel/core/nimbic_stream.hpp"
#include "concurrency/unix/scheduler/unix_scheduler.hpp"
#include "curses_toolkit/test/test_util.hpp"

namespace {

using namespace tolvar_curses;
using tolvar_curses::test::Pty_run;
using tolvar_curses::test::run_on_pty;
namespace S = tolvar_curses::Std;
namespace K = tolvar_curses::Key;

// What xterm's terminal description sends when curses mode is left.
constexpr std::string_view leave_alternate_screen = "\x1b[?1049l";

void say_to(int fd, const std::string& text) {
    (void)!write(fd, text.data(), text.size());
}

// The game server's way of using the terminal, under the scheduler on a 4 x 12 pseudo-terminal:
// the child draws, reports the screen, then reports the keys and resizes it sees; the parent
// types a key, resizes the terminal and finally types Ctrl-C.
TEST(StdTest, DriverOnTheTerminalEndsOnCtrlC) {
    auto child = [](int report) {
        nimbic::Unix_scheduler::go_main([report] {
            S::t h = S::start_curses();
            S::update_screen(h,
                             S::Widget::vbox({S::Widget::text("board"), S::Widget::text("  ok")}));
            nimbic::Nimbic_stream::iter(S::keyboard_input(h), [report](const K::t& k) {
                // curses may report the resize as a key of its own.
                if (k != K::of_basic(K::Strange{410})) {
                    say_to(report, K::to_string(k) + " ");
                }
            });
            nimbic::Nimbic_stream::iter(S::resizings(h), [report](const plinth::unit&) {
                say_to(report, "resized " + std::to_string(S::num_rows()) + "x" +
                                   std::to_string(S::num_cols()) + " ");
            });
            nimbic::Deferred::upon(nimbic::Clock::after(0.05), [report](const plinth::unit&) {
                say_to(report, S::current_screen() + "|");
            });
        });
    };
    bool typed = false;
    bool resized = false;
    bool interrupted = false;
    Pty_run run = run_on_pty(4, 12, child, [&](const std::string& reported, int master) {
        if (!typed && reported.ends_with("|")) {
            typed = true;
            say_to(master, "a");
        } else if (!resized && reported.ends_with("a ")) {
            resized = true;
            winsize ws{};
            ws.ws_row = 5;
            ws.ws_col = 14;
            ioctl(master, TIOCSWINSZ, &ws);
        } else if (!interrupted && reported.ends_with("resized 5x14 ")) {
            interrupted = true;
            say_to(master, "\x03");
        }
    });
    EXPECT_EQ(run.reported, "board       \n"
                            "  ok        \n"
                            "            \n"
                            "            |a resized 5x14 ");
    EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 1) << run.status;
    // Curses mode was left: the terminal's alternate screen was switched off after the drawing.
    std::size_t drawn = run.terminal.find("board");
    std::size_t left = run.terminal.rfind(leave_alternate_screen);
    ASSERT_NE(drawn, std::string::npos);
    ASSERT_NE(left, std::string::npos);
    EXPECT_GT(left, drawn);
}

// An error that ends the program is printed on the terminal after curses mode was left.
TEST(StdTest, TheTerminalIsRestoredBeforeAnUncaughtErrorIsPrinted) {
    auto child = [](int) {
        nimbic::Unix_scheduler::go_main([] {
            S::t h = S::start_curses();
            S::update_screen(h, S::Widget::text("board"), {.immediately = true});
            nimbic::Deferred::upon(nimbic::Clock::after(0.05), [](const plinth::unit&) {
                throw parenlib::Failure("lost the board");
            });
        });
    };
    Pty_run run = run_on_pty(4, 12, child, [](const std::string&, int) {});
    EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 1) << run.status;
    std::size_t drawn = run.terminal.find("board");
    std::size_t left = run.terminal.find(leave_alternate_screen);
    std::size_t printed = run.terminal.find("lost the board");
    ASSERT_NE(drawn, std::string::npos);
    ASSERT_NE(printed, std::string::npos);
    EXPECT_LT(drawn, left);
    EXPECT_LT(left, printed);
}

}  // namespace
