/*
 * Tests the curses back end in three layers: the table from key codes to keys, the reader that
 * joins an escape with the code after it, and the real screen. The first two need no terminal, as
 * codes come from literals or a script. The screen itself is started only in the child on a
 * pseudo-terminal, which leaves the test process unstarted for the checks of calls made too early.
 * The child sends back text, and the parent compares it whole.
 */
#include "curses_toolkit/curses_screen.hpp"

#include <chrono>
#include <deque>
#include <thread>

#include <gtest/gtest.h>

#include "curses_toolkit/detail/curses_keys.hpp"
#include "curses_toolkit/test/test_util.hpp"

namespace {

using namespace tolvar_curses;
using tolvar_curses::test::Pty_run;
using tolvar_curses::test::run_on_pty;
namespace K = tolvar_curses::Key;
namespace Curses_keys = tolvar_curses::detail::Curses_keys;

// A mouse code decodes to a separate alternative with no key in it, so it is handled before
// std::get, which would throw on it.
std::string decoded_name(int64_t code) {
    Curses_keys::Decoded d = Curses_keys::key_of_curses_key_code(code);
    if (std::holds_alternative<Curses_keys::Mouse>(d)) {
        return "Mouse";
    }
    return K::to_string(K::of_basic(std::get<K::basic>(d)));
}

TEST(CursesKeysTest, CodeTable) {
    // Tab and Enter take precedence over Ctrl-I and Ctrl-M, while 8 stays Ctrl-H and the backspace
    // key is 263. Function keys count from 264, so 326 is F62 and 327 is already strange. Codes
    // without a name keep their number, negative ones included. The name for 0 is built with a
    // length because a "\0" literal would convert to an empty string.
    const std::vector<std::pair<int64_t, std::string>> cases = {
        {0, std::string(1, '\0')},
        {1, "Ctrl-A"},
        {8, "Ctrl-H"},
        {9, "<Tab>"},
        {10, "Ctrl-J"},
        {12, "Ctrl-L"},
        {13, "<Enter>"},
        {14, "Ctrl-N"},
        {26, "Ctrl-Z"},
        {27, "<Esc>"},
        {28, "\x1c"},
        {32, "<Space>"},
        {127, "\x7f"},
        {255, "\xff"},
        {256, "<STRANGE256>"},
        {257, "<STRANGE257>"},
        {258, "<Down>"},
        {259, "<Up>"},
        {260, "<Left>"},
        {261, "<Right>"},
        {262, "<STRANGE262>"},
        {263, "<Backspace>"},
        {264, "<F0>"},
        {326, "<F62>"},
        {327, "<STRANGE327>"},
        {330, "<Delete>"},
        {331, "<STRANGE331>"},
        {338, "<PageDown>"},
        {339, "<PageUp>"},
        {340, "<Shift-Tab>"},
        {343, "<STRANGE343>"},
        {353, "<Shift-Tab>"},
        {360, "<STRANGE360>"},
        {409, "Mouse"},
        {410, "<STRANGE410>"},
        {600, "<STRANGE600>"},
        {-2, "<STRANGE-2>"},
    };
    for (const auto& [code, name] : cases) {
        EXPECT_EQ(decoded_name(code), name) << code;
    }
}

// Key codes from a script; -1 once it is used up.
struct Script {
    std::deque<int64_t> codes;
    int mice = 0;
    // The pair is a read and an un-read. Un-reading puts the code at the front, so the next read
    // sees it first. Both capture `this`, so the script must outlive the source.
    Curses_keys::Key_source source() {
        return {[this] {
                    if (codes.empty()) {
                        return int64_t{-1};
                    }
                    int64_t c = codes.front();
                    codes.pop_front();
                    return c;
                },
                [this](int64_t c) { codes.push_front(c); }};
    }
    // Every read until the script is used up, each key's name or "-" for none.
    std::vector<std::string> read_all() {
        std::vector<std::string> out;
        // One read may use up two codes, as for Alt, or put one back, so the loop watches the
        // queue and does not count reads.
        while (!codes.empty()) {
            auto k = Curses_keys::read_key(source(), [this] { ++mice; });
            out.push_back(k ? K::to_string(*k) : "-");
        }
        return out;
    }
};

TEST(CursesKeysTest, EscRules) {
    using V = std::vector<std::string>;
    struct Case {
        std::deque<int64_t> codes;
        V keys;
    };
    // An escape joins the next code as Alt, unless that is nothing, another escape or a mouse
    // event. For {27, 27, 'x'} the second escape goes back, the first is reported alone, and the
    // next read joins the second with x. A mouse event reads as no key, shown as "-".
    const std::vector<Case> cases = {
        {{27, 'x'}, {"<Alt>-x"}},
        {{27}, {"<Esc>"}},
        {{27, 27}, {"<Esc>", "<Esc>"}},
        {{27, 27, 'x'}, {"<Esc>", "<Alt>-x"}},
        {{27, 1}, {"<Alt>-Ctrl-A"}},
        {{27, 262}, {"<Alt>-<STRANGE262>"}},
        {{27, 700}, {"<Alt>-<STRANGE700>"}},
        {{27, 409}, {"<Esc>", "-"}},
        {{'a', 409, 'b'}, {"a", "-", "b"}},
        {{-1}, {"-"}},
    };
    for (const Case& c : cases) {
        Script s{c.codes};
        EXPECT_EQ(s.read_all(), c.keys);
    }
    Script mouse{{27, 409}};
    mouse.read_all();
    // The mouse code is seen twice, once while looking past the escape and once on its own read,
    // yet the handler must run once.
    EXPECT_EQ(mouse.mice, 1);
}

TEST(CursesScreenTest, NeedsStart) {
    EXPECT_EQ(plinth::test::message_of<parenlib::Invalid_argument>(
                  [] { Curses_screen::adds({}, 0, 0, "x"); }),
              "called Curses.adds without calling Curses.start");
    EXPECT_EQ(plinth::test::message_of<parenlib::Invalid_argument>(
                  [] { Curses_screen::get_current_buffer(); }),
              "called Curses.get_current_buffer without calling Curses.start");
}

TEST(CursesScreenTest, MouseClicksNeedAKnownTerminal) {
    const char* saved = std::getenv("TERM");
    // Copied because the pointer from getenv may not survive the setenv and unsetenv calls below.
    std::string old = saved ? saved : "";
    unsetenv("TERM");
    // Switching off needs $TERM as much as switching on.
    for (bool on : {true, false}) {
        EXPECT_EQ(plinth::test::message_of<parenlib::Failure>(
                      [on] { Curses_screen::set_mouse_clicks(on); }),
                  "No $TERM environment variable set");
    }
    setenv("TERM", "gnome-256color", 1);
    EXPECT_EQ(
        plinth::test::message_of<parenlib::Failure>([] { Curses_screen::set_mouse_clicks(true); }),
        "$TERM environment variable is set to 'gnome-256color', which is known to cause "
        "problems with mouse support");
    EXPECT_FALSE(Curses_screen::mouse_clicks_enabled());
    // An unset variable is put back as unset, not as empty, so later tests see the environment
    // they would have had.
    if (saved) {
        setenv("TERM", old.c_str(), 1);
    } else {
        unsetenv("TERM");
    }
}

// Runs the curses screen on a 4 x 12 pseudo-terminal: the child draws, then reads keys that
// the parent types, and reports the screen's text and the keys.
TEST(CursesScreenTest, UnderAPseudoTerminal) {
    auto child = [](int report) {
        std::string out;
        try {
            Curses_screen::start(nimbic::Tail::create<plinth::unit>());
            Curses_screen::adds({.fg = Color::red, .bg = Color::blue}, 0, 0, "abc");
            // Clipped at the right edge: columns 9 to 11 take "xyz" and the "!" is dropped.
            Curses_screen::adds({.bold = true}, 2, 9, "xyz!");
            // Positions no int holds lie beyond the screen: nothing is drawn, nothing is cut
            // to a position on it (rows 0 and 1, columns 0 and 1).
            constexpr int64_t two_32 = int64_t{1} << 32;
            // Cut to 32 bits, 2^32 + 1 would become 1 and -(2^62) - 1 would become -1, whose
            // second "#" would land on the "a" in column 0.
            const std::pair<int64_t, int64_t> beyond[] = {
                {two_32 + 1, 0}, {1, two_32 + 1},
                {INT64_MAX, 0},  {INT64_MIN, 0},
                {1, INT64_MIN},  {int64_t{1} << 62, int64_t{1} << 62},
                {1 - two_32, 1}, {0, -(int64_t{1} << 62) - 1},
            };
            for (const auto& [row, col] : beyond) {
                Curses_screen::adds({}, row, col, "##");
            }
            // A cursor position off the screen has to be accepted as well; the next call gives one
            // that fits.
            Curses_screen::refresh(false, std::pair<int64_t, int64_t>{two_32 + 1, two_32 + 1});
            Curses_screen::refresh(false, std::pair<int64_t, int64_t>{1, 1});
            out = Curses_screen::get_current_buffer() + "|";
            auto sz = Curses_screen::size();
            out += std::to_string(sz.first) + "x" + std::to_string(sz.second) + "|";
            Curses_screen::set_mouse_clicks(true);
            out += Curses_screen::mouse_clicks_enabled() ? "mouse|" : "no mouse|";
            (void)!write(report, "R", 1);
            int keys = 0;
            // Bounds the wait at about a minute, 6000 polls 10 ms apart, so lost input ends in a
            // failed comparison and not a hang.
            for (int i = 0; i < 6000 && keys < 3; ++i) {
                if (auto k = Curses_screen::poll_key({})) {
                    // Telling curses the size at start may queue a resize key.
                    if (*k == K::of_basic(K::Strange{410})) {
                        continue;
                    }
                    out += K::to_string(*k) + " ";
                    ++keys;
                } else {
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                }
            }
            Curses_screen::stop();
            // A second stop must do no harm; an exception from it would appear in the report.
            Curses_screen::stop();
        } catch (const std::exception& e) {
            out += std::string("exception ") + e.what();
        }
        (void)!write(report, out.data(), out.size());
    };
    // Typed once the child is ready.
    Pty_run run = run_on_pty(4, 12, child, [](const std::string& reported, int master) {
        // The report is exactly "R" only while the child waits for keys, as everything else is
        // sent after them. The six bytes make three keys: Alt-x, q and Up.
        if (reported == "R") {
            (void)!write(master, "\x1bxq\x1bOA", 6);
        }
    });
    EXPECT_EQ(run.reported, "Rabc         \n"
                            "            \n"
                            "         xyz\n"
                            "            |4x12|mouse|<Alt>-x q <Up> ");
    // Shows that the drawing reached the terminal, not just the buffer curses keeps.
    EXPECT_NE(run.terminal.find("abc"), std::string::npos);
    EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0);
}

}  // namespace
