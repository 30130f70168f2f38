/*
 * Runs the curses driver without a terminal, on an in-memory text screen or on a scripted one that
 * also feeds it keys and clicks, and checks drawing, click areas, key streams and the stopped
 * state. On the scripted screen `update_screen` leaves its widget waiting for the next key poll
 * unless told to draw immediately, and `poll` moves the fake clock far enough for one. Driver
 * tests declare their own tag type, since screen state is static per type and would otherwise leak
 * from test to test. They also stop the driver they start.
 */
#include "curses_toolkit/ncurses.hpp"

#include <deque>

#include <gtest/gtest.h>

#include "concurrency/kernel/core/nimbic_stream.hpp"
#include "concurrency/kernel/core/test/kernel_test_util.hpp"
#include "concurrency/unix/scheduler/shutdown.hpp"
#include "concurrency/unix/scheduler/unix_scheduler.hpp"
#include "curses_toolkit/key_with_double_tap.hpp"
#include "curses_toolkit/test/test_util.hpp"

namespace {

using namespace tolvar_curses;
namespace K = tolvar_curses::Key;
namespace W = tolvar_curses::Widget;
using nimbic::Nimbic_stream::available_now;
using plinth::test::message_of;

// A 3 x 12 screen whose key reads come from a script; it draws when the driver asks for it,
// or, when `Deferred`, at the driver's next key poll. Each `Tag` is a screen, and so a driver,
// of its own.
template <typename Tag, bool Deferred = true>
struct Scripted_screen {
    using Text = String_screen::Make<12, Tag>;
    // A scripted mouse click. `x` counts columns and `y` rows, the other way round from the
    // row-first pairs used for cursor and size.
    struct Click {
        Button::t button;
        int64_t x = 0;
        int64_t y = 0;
    };
    struct State {
        std::deque<std::variant<K::t, Click>> input;
        int stops = 0;
        bool mouse = false;
        std::optional<std::pair<int64_t, int64_t>> cursor;
    };
    // Static because the driver reaches the screen through its type, with no object to hold the
    // script; tests fill and inspect the same state through `S::state()`.
    static State& state() {
        static State s;
        return s;
    }

    static void start(const Screen_intf::Resize_tail& r) { Text::start(r); }
    static void stop() { ++state().stops; }
    static void adds(const Adds_style& s, int64_t row, int64_t col, std::string_view text) {
        Text::adds(s, row, col, text);
    }
    static void refresh(bool, std::optional<std::pair<int64_t, int64_t>> cursor) {
        // Stored even when empty, so a drawing without a cursor clears the position left by the
        // one before.
        state().cursor = cursor;
    }
    static void clear() { Text::clear(); }
    // Serves one scripted entry per call. After a key the driver asks again within the same poll;
    // an empty script and a click both return nothing, which ends the poll.
    static std::optional<K::t> poll_key(const Click_handler& on_click) {
        auto& input = state().input;
        if (input.empty()) {
            return std::nullopt;
        }
        // Copied and removed before the handler runs, so `c` points into the local copy and stays
        // valid whatever the handler does to the queue.
        auto next = input.front();
        input.pop_front();
        if (const auto* c = std::get_if<Click>(&next)) {
            on_click(c->button, c->x, c->y);
            return std::nullopt;
        }
        return std::get<K::t>(next);
    }
    static std::pair<int64_t, int64_t> size() { return {3, 12}; }
    static void show_small_cursor() {}
    static void show_block_cursor() {}
    static void hide_cursor() {}
    static void set_mouse_clicks(bool on) { state().mouse = on; }
    static bool mouse_clicks_enabled() { return state().mouse; }
    static constexpr bool deferred_drawing = Deferred;
    static std::string get_current_buffer() { return Text::dump(); }
};

// The driver needs the scheduler's clock for its key poll; every test stops what it starts,
// and the poll after the stop lets the ended key poll go.
struct Driver_test : nimbic::test::kernel {
    void TearDown() override {
        poll();
        nimbic::test::kernel::TearDown();
    }
    static std::vector<std::string> names(const std::vector<K::t>& keys) {
        std::vector<std::string> out;
        for (const K::t& k : keys) {
            out.push_back(K::to_string(k));
        }
        return out;
    }
    // Ten milliseconds on: one key poll.
    static void poll() {
        advance(0.01);
        drain();
    }
};

// Calls the listed operations on the driver for `S` and returns each name with its failure
// message, in table order, so that one comparison with `all_stopped` covers them together. The
// driver has to be stopped when this is called.
template <typename S>
std::vector<std::string> failures_when_stopped() {
    using D = Ncurses::Make<S>;
    std::vector<std::pair<const char*, std::function<void()>>> ops = {
        {"num_cols", [] { D::num_cols(); }},
        {"num_rows", [] { D::num_rows(); }},
        {"mouse_clicks_enabled", [] { D::mouse_clicks_enabled(); }},
        {"toggle_mouse_clicks", [] { D::toggle_mouse_clicks(); }},
        {"current_screen", [] { D::current_screen(); }},
        {"update_screen immediately",
         [] { D::update_screen({}, W::text("x"), {.immediately = true}); }},
    };
    std::vector<std::string> out;
    for (const auto& [name, op] : ops) {
        out.push_back(std::string(name) + ": " + message_of<parenlib::Failure>(op));
    }
    return out;
}

// Keep the order of the table in `failures_when_stopped`, because the two vectors are compared
// whole.
const std::vector<std::string> all_stopped = {
    "num_cols: curses stopped",
    "num_rows: curses stopped",
    "mouse_clicks_enabled: curses stopped",
    "toggle_mouse_clicks: curses stopped",
    "current_screen: curses stopped",
    "update_screen immediately: curses stopped",
};

TEST_F(Driver_test, DrawsOnTheInMemoryScreenAtOnce) {
    struct Tag {};
    using S = String_screen::Make<12, Tag>;
    using D = Ncurses::Make<S>;
    static_assert(Ncurses_intf::S<D>);
    EXPECT_EQ(failures_when_stopped<S>(), all_stopped);
    Ncurses_intf::t h = D::start_curses();
    EXPECT_EQ(D::num_cols(), 12);
    D::update_screen(h, W::vbox({W::text("status"), W::blank_line(),
                                 W::hbox({W::text("ab"), W::fg(Color::red, W::text("cd"))})}));
    // Rows are padded to 12 columns and listed down to the last one drawn; the colour of `cd`
    // leaves no trace in the text.
    EXPECT_EQ(D::current_screen(), "status      \n"
                                   "            \n"
                                   "abcd        \n");
    // Each drawing starts from a blank screen; clicks-only drawing writes nothing.
    D::update_screen(h, W::text("x"));
    EXPECT_EQ(D::current_screen(), "x           \n");
    D::update_screen(h, W::text("yyyy"), {.clickables_only = true});
    EXPECT_EQ(D::current_screen(), "x           \n");
    D::stop_curses(h);
    EXPECT_EQ(failures_when_stopped<S>(), all_stopped);
    EXPECT_TRUE(nimbic::Tail::is_closed(h.keys));
    EXPECT_TRUE(nimbic::Tail::is_closed(h.resizes));
    // Stopping a second time with the same handle must do no harm.
    D::stop_curses(h);
}

TEST_F(Driver_test, DeferredDrawingWaitsForTheKeyPollAndKeepsOnlyTheLast) {
    struct Tag {};
    using S = Scripted_screen<Tag>;
    using D = Ncurses::Make<S>;
    Ncurses_intf::t h = D::start_curses();
    D::update_screen(h, W::text("first"));
    D::update_screen(h, W::cursor(W::text("second"), {.row = 0, .col = 2}), {.full_redraw = true});
    // No poll has run yet, so nothing is drawn; the second request has already taken the place of
    // the first.
    EXPECT_EQ(D::current_screen(), "");
    poll();
    EXPECT_EQ(D::current_screen(), "second      \n");
    EXPECT_EQ(S::state().cursor, (std::pair<int64_t, int64_t>{0, 2}));
    D::update_screen(h, W::text("now"), {.immediately = true});
    EXPECT_EQ(D::current_screen(), "now         \n");
    EXPECT_EQ(S::state().cursor, std::nullopt);

    // A drawing left waiting at a stop is performed by the first poll after the next start.
    D::update_screen(h, W::text("later"));
    D::stop_curses(h);
    poll();
    EXPECT_EQ(S::state().stops, 1);
    h = D::start_curses();
    // Blank after the restart: the old `now` is gone, and the waiting drawing still needs a poll.
    EXPECT_EQ(D::current_screen(), "");
    poll();
    EXPECT_EQ(D::current_screen(), "later       \n");
    D::stop_curses(h);
}

TEST_F(Driver_test, ClickReportingAndClickAreas) {
    struct Tag {};
    using S = Scripted_screen<Tag>;
    using D = Ncurses::Make<S>;
    std::vector<std::string> calls;
    auto area = [&calls](const std::string& name, const std::string& text) {
        // The handler keeps its own copy of the name, as it runs after `area` has returned, but
        // appends to the test's `calls`.
        return W::clickable(W::text(text), [&calls, name](Button::t b, int64_t x, int64_t y) {
            calls.push_back(name + " " + Button::to_string(b) + " " + std::to_string(x) + "," +
                            std::to_string(y));
        });
    };
    // A poll that reads a click reads nothing more: one click per poll here.
    auto click = [](Button::t b, int64_t x, int64_t y) {
        S::state().input = {typename S::Click{b, x, y}, K::of_basic(K::Enter{})};
        poll();
        // The Enter queued behind the click is still there, which shows that the click ended the
        // poll.
        EXPECT_EQ(S::state().input.size(), 1u);
        S::state().input.clear();
    };
    Ncurses_intf::t h = D::start_curses();
    EXPECT_FALSE(D::mouse_clicks_enabled());
    D::toggle_mouse_clicks();
    EXPECT_TRUE(D::mouse_clicks_enabled());
    D::toggle_mouse_clicks();
    EXPECT_FALSE(D::mouse_clicks_enabled());
    // Clicks before any drawing are ignored.
    click(Button::t::Button1, 0, 0);
    // Both areas of the first row cover it whole; the second row has two areas side by side
    // and the third none.
    D::update_screen(h, W::vbox({W::dummy_parent({area("long", "aaaa"), area("short", "bb")}),
                                 W::hbox({area("left", "cc"), area("right", "dd")})}));
    // The waiting drawing is performed by the first of these polls, before it reads its click. At
    // 1,0 both areas match and the later one, `short`, wins; at 6,0 it wins again although its
    // text is only two columns wide. In the second row `left` has columns 0 and 1, so column 3
    // belongs to `right`. The last click hits nothing: five clicks, four calls, each with screen
    // coordinates and not positions within the area.
    for (auto [x, y] :
         std::vector<std::pair<int64_t, int64_t>>{{1, 0}, {6, 0}, {0, 1}, {3, 1}, {0, 2}}) {
        click(Button::t::Button3, x, y);
    }
    EXPECT_EQ(calls, (std::vector<std::string>{"short Button3 1,0", "short Button3 6,0",
                                               "left Button3 0,1", "right Button3 3,1"}));
    // Clicks-only drawing replaces the areas and leaves the text.
    calls.clear();
    D::update_screen(h, area("new", "zzzzzzz"), {.clickables_only = true});
    click(Button::t::Button1, 6, 0);
    EXPECT_EQ(calls, (std::vector<std::string>{"new Button1 6,0"}));
    // `bb` was drawn over the start of `aaaa`, which gives `bbaa`; the z's of the clicks-only
    // drawing do not appear.
    EXPECT_EQ(D::current_screen(), "bbaa        \nccdd        \n");
    D::stop_curses(h);
    EXPECT_EQ(failures_when_stopped<S>(), all_stopped);
}

// What the driver runs stays alive for the whole call: a click handler that redraws (and so
// replaces the click areas) and a drawing that asks for the next one.
TEST_F(Driver_test, CallbacksThatRedraw) {
    struct Tag {};
    using S = Scripted_screen<Tag>;
    using D = Ncurses::Make<S>;
    Ncurses_intf::t h = D::start_curses();
    std::vector<std::string> calls;
    // One way of redrawing from inside a callback, with the calls and the screen expected once
    // `disturb` and one further poll are done.
    struct row {
        const char* name;
        std::function<void()> disturb;
        std::vector<std::string> calls;
        std::string screen;
    };
    const std::vector<row> rows = {
        {"click that redraws at once",
         [&] {
             D::update_screen(
                 h,
                 W::clickable(
                     W::text("aa"),
                     [&calls, &h, name = std::string("clicked")](Button::t, int64_t, int64_t) {
                         D::update_screen(h, W::text("redrawn"), {.immediately = true});
                         // Reads the handler's own captured string after the redraw has replaced
                         // the areas. Had the driver destroyed the running handler, this would
                         // touch freed memory.
                         calls.push_back(name);
                     }),
                 {.immediately = true});
             S::state().input = {typename S::Click{Button::t::Button1, 0, 0}};
             poll();
         },
         {"clicked"},
         "redrawn     \n"},
        {"drawing that asks for the next",
         [&] {
             D::update_screen(
                 h,
                 W::adjustable(1, 1, [&calls, &h, name = std::string("drawn")](int64_t, int64_t) {
                     // Asked for while a drawing is in progress, so it must stay waiting for the
                     // following poll and not be dropped when this drawing ends.
                     D::update_screen(h, W::text("next"));
                     calls.push_back(name);
                     return W::text("first");
                 }));
             poll();
         },
         {"drawn"},
         "next        \n"},
    };
    for (const row& r : rows) {
        calls.clear();
        r.disturb();
        // For the second row this poll performs the drawing asked for during the first one.
        // `drawn` is still recorded once, as the new widget has replaced the adjustable one.
        poll();
        EXPECT_EQ(calls, r.calls) << r.name;
        EXPECT_EQ(D::current_screen(), r.screen) << r.name;
    }
    D::stop_curses(h);
}

TEST_F(Driver_test, KeysReachEveryStreamMadeBeforeThem) {
    struct Tag {};
    using S = Scripted_screen<Tag>;
    using D = Ncurses::Make<S>;
    Ncurses_intf::t h = D::start_curses();
    auto early = D::keyboard_input(h);
    S::state().input = {K::of_basic(K::Char{'a'}), K::of_basic(K::Up{})};
    poll();
    // Made after a and `<Up>` went out, so it sees only the key that follows.
    auto late = D::keyboard_input(h);
    S::state().input = {K::alt(K::Char{'x'})};
    poll();
    EXPECT_EQ(names(available_now(early).first),
              (std::vector<std::string>{"a", "<Up>", "<Alt>-x"}));
    EXPECT_EQ(names(available_now(late).first), (std::vector<std::string>{"<Alt>-x"}));
    // After the stop the streams end and nothing more is read.
    D::stop_curses(h);
    S::state().input = {K::of_basic(K::Char{'b'})};
    poll();
    // The b is still in the script, so the stopped driver no longer reads keys.
    EXPECT_EQ(S::state().input.size(), 1u);
    EXPECT_TRUE(nimbic::Deferred::is_determined(available_now(early).second));
    S::state().input.clear();
}

using Key_stream_test = nimbic::test::kernel;

TEST_F(Key_stream_test, EachDoubleTapStreamHasItsOwnPendingTap) {
    namespace D = tolvar_curses::Key_with_double_tap;
    nimbic::Tail::t<K::t> keys = nimbic::Tail::create<K::t>();
    auto type = [&keys](double at, K::t k) {
        // Time first, then the key, then a drain, so that the streams handle the key while the
        // clock shows its time.
        nimbic::test::fake_time() = 1000 + at;
        nimbic::Tail::extend(keys, k);
        drain();
    };
    // The list is complete only once the stream has ended, so the tail must be closed before this
    // is called; otherwise the peek finds no value and the result is empty.
    auto texts = [](const nimbic::Nimbic_stream::t<D::t>& s) {
        auto all = nimbic::Nimbic_stream::to_list(s);
        drain();
        std::vector<D::t> values = nimbic::Deferred::peek(all).value_or(std::vector<D::t>{});
        std::vector<std::string> out;
        for (const D::t& v : values) {
            out.push_back(D::to_string(v));
        }
        return out;
    };
    K::t j = K::of_basic(K::Char{'j'});
    auto first = D::of_curses_key_stream(nimbic::Tail::collect(keys));
    type(0, j);
    // Starts after the first j, so its taps pair differently: it takes the j at 0.1 as a first tap
    // and pairs it with the one at 0.2, where `first` pairs 0 with 0.1.
    auto second = D::of_curses_key_stream(nimbic::Tail::collect(keys));
    type(0.1, j);
    type(0.2, j);
    type(0.3, K::of_basic(K::Up{}));
    type(0.375, j);
    // The gap from 0.375 is exactly 0.25, free of rounding because these fractions are exact in
    // binary, and too long for a double tap.
    type(0.625, j);
    nimbic::Tail::close_exn(keys);
    using V = std::vector<std::string>;
    EXPECT_EQ(texts(first), (V{"j", "[j j]", "j", "<Up>", "j", "j"}));
    EXPECT_EQ(texts(second), (V{"j", "[j j]", "<Up>", "j", "j"}));
}

// Every driver carries the key vocabulary as its member `Key`, with the same types and forms.
TEST(NcursesTest, DriverReexportsTheKeys) {
    struct Tag {};
    using DK = Ncurses::Make<String_screen::Make<12, Tag>>::Key;
    // Being the same types and not copies, keys pass between a driver and the key module without
    // conversion.
    static_assert(std::is_same_v<DK::t, K::t>);
    static_assert(std::is_same_v<DK::basic, K::basic>);
    static_assert(std::is_same_v<DK::Bin_io, K::Bin_io>);
    DK::t k = DK::alt(DK::Ctrl{DK::control_chars::x});
    EXPECT_EQ(DK::to_string(k), "<Alt>-Ctrl-X");
    EXPECT_EQ(DK::to_string(k, {.short_ = true}), "A-C-X");
    EXPECT_EQ(plinth::test::mach(DK::sexp_of_t(k)), "(Alt(Ctrl x))");
    EXPECT_EQ(DK::t_of_sexp(DK::sexp_of_t(k)), k);
    EXPECT_EQ(DK::compare(DK::of_basic(DK::Up{}), k), K::compare(K::of_basic(K::Up{}), k));
    EXPECT_EQ(DK::compare(k, k), 0);
}

TEST(NcursesTest, Errors) {
    EXPECT_EQ(message_of<parenlib::Failure>([] {
                  Ncurses::error({"Curses.", "start"});
              }),
              "Curses.start");
    EXPECT_EQ(message_of<parenlib::Failure>([] { Ncurses::_check("no", false); }), "no");
    EXPECT_NO_THROW(Ncurses::_check("no", true));
}

// The driver's printer goes through the standard error writer, so its text keeps its place
// among what that writer already holds.
TEST(NcursesTest, PrintsToStandardErrorInOrderWithItsWriter) {
    // In this style the child runs the test binary afresh instead of carrying on from a fork, so
    // it does not inherit scheduler state or threads from earlier tests.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(nimbic::Unix_scheduler::go_main([] {
                    nimbic::Writer::write(nimbic::Writer::stderr_(), "before ");
                    Ncurses::eprintf("%s %d", "printed", 7);
                    nimbic::Writer::write(nimbic::Writer::stderr_(), " after");
                    // Ends the child with code 0; the anchored pattern allows no other text on
                    // standard error.
                    nimbic::Shutdown::shutdown(0);
                }),
                testing::ExitedWithCode(0), "^before printed 7 after$");
}

}  // namespace
