// A terminal that takes no output (flow control, a slow link, a paused multiplexer) must not
// hold up the scheduler: the program runs on, and the newest frame shows once the terminal
// takes output again.

#include <memory>

#include <gtest/gtest.h>

#include "concurrency/kernel/core/nimbic_stream.hpp"
#include "concurrency/unix/scheduler/shutdown.hpp"
#include "concurrency/unix/scheduler/unix_scheduler.hpp"
#include "curses_toolkit/std.hpp"
#include "curses_toolkit/test/test_util.hpp"

namespace {

using namespace tolvar_curses;
using tolvar_curses::test::Pty_run;
using tolvar_curses::test::run_on_pty;
namespace S = tolvar_curses::Std;
namespace K = tolvar_curses::Key;
namespace W = tolvar_curses::Widget;

constexpr int rows = 60;
constexpr int cols = 200;
// Frames of 12000 bytes each, far more than a pseudo-terminal holds.
constexpr int frames = 100;

void say(int fd, const std::string& text) {
    (void)!write(fd, text.data(), text.size());
}

// A screen of letters that differ from those of the frame before in every cell.
W::t frame(int n) {
    std::vector<W::t> lines;
    for (int row = 0; row < rows; ++row) {
        std::string line;
        for (int col = 0; col < cols; ++col) {
            line += static_cast<char>('a' + (n + row + col) % 26);
        }
        lines.push_back(W::text(line));
    }
    return W::vbox(lines);
}

// The child draws a new frame every 10 ms while the parent leaves the terminal unread; once
// its timer has fired past all frames it draws a last one and reports the screen. Only then
// does the parent read the terminal, and types q when the last frame has arrived.
TEST(StalledTerminalThreads, TheProgramRunsOnAndTheLastFrameArrivesLater) {
    auto child = [](int report) {
        nimbic::Unix_scheduler::go_main([report] {
            S::t h = S::start_curses();
            auto ticks = std::make_shared<int>(0);
            nimbic::Clock::every(0.01, [h, ticks, report] {
                ++*ticks;
                if (*ticks < frames) {
                    S::update_screen(h, frame(*ticks), {.immediately = true});
                } else if (*ticks == frames) {
                    S::update_screen(h, W::text("FINAL-FRAME"), {.immediately = true});
                    say(report, S::current_screen().substr(0, 11));
                }
            });
            nimbic::Nimbic_stream::iter(S::keyboard_input(h), [](const K::t& k) {
                if (k == K::of_basic(K::Char{'q'})) {
                    nimbic::Shutdown::shutdown(0);
                }
            });
        });
    };
    bool typed = false;
    Pty_run run =
        run_on_pty(rows, cols, child, [](const std::string&, int) {},
                   {.reads_terminal = [](const std::string& reported) { return !reported.empty(); },
                    .on_terminal =
                        [&typed](const std::string& terminal, int master) {
                            if (!typed && terminal.find("FINAL-FRAME") != std::string::npos) {
                                typed = true;
                                say(master, "q");
                            }
                        }});
    EXPECT_EQ(run.reported, "FINAL-FRAME");
    EXPECT_TRUE(typed);
    // Ended by the q, not given up on.
    EXPECT_TRUE(WIFEXITED(run.status)) << run.status;
}

}  // namespace
