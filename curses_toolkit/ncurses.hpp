#pragma once

// The screen driver: runs a screen back end under the scheduler. While it runs, a key poll every
// 10 ms first performs the drawing waiting since the previous poll, then moves the waiting keys
// into the key tail. Drawing a widget clears the screen, lays the widget out over the whole
// screen and keeps its click areas for the clicks that later polls read.

#include <cstdint>
#include <deque>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/sexp/core/exception.hpp"
#include "concurrency/kernel/core/clock.hpp"
#include "concurrency/kernel/core/ivar.hpp"
#include "concurrency/unix/io/nimbic_print.hpp"
#include "concurrency/unix/scheduler/uncaught_error.hpp"
#include "curses_toolkit/ncurses_intf.hpp"
#include "curses_toolkit/screen_intf.hpp"

namespace tolvar_curses::Ncurses {

// Failure whose message is the parts joined with no separator.
[[noreturn]] void error(std::initializer_list<std::string_view> parts);
// Failure `text` unless `ok`.
void _check(std::string_view text, bool ok);
// Formatted text to standard error, in order with the rest of its writer's output.
using nimbic::Nimbic_print::eprintf;

template <Screen_intf::S Screen>
struct Make {
    using Key = Ncurses_intf::Key_module;
    using t = Ncurses_intf::t;
    using Update_options = Ncurses_intf::Update_options;

    // Starts the screen (whose failure leaves the driver stopped) and the key poll. An error
    // that ends the program stops the screen before it is printed.
    static t start_curses() {
        t h{nimbic::Tail::create<Key::t>(), nimbic::Tail::create<plinth::unit>()};
        Screen::start(h.resizes);
        State& s = state();
        s.running = true;
        s.session = h;
        if (!s.stop_at_report) {
            nimbic::Uncaught_error::at_report([] {
                if (std::optional<t> h = state().session) {
                    stop_curses(*h);
                }
            });
            s.stop_at_report = true;
        }
        s.poll_stop = nimbic::Ivar::create<plinth::unit>();
        nimbic::Clock::every(0.01, [keys = h.keys] { gather_keys(keys); },
                             {.start = nimbic::Clock::after(0.01),
                              .stop = nimbic::Ivar::read(*s.poll_stop),
                              .continue_on_error = false});
        return h;
    }
    // Failure "curses stopped" when not running.
    static int64_t num_cols() { return guarded_size().second; }
    static int64_t num_rows() { return guarded_size().first; }
    // Ends the key poll and the streams of `h`, and stops the screen. A drawing still waiting
    // is performed by the first poll after the next start.
    static void stop_curses(const t& h) {
        State& s = state();
        s.running = false;
        s.session.reset();
        if (s.poll_stop) {
            nimbic::Ivar::fill_if_empty(*s.poll_stop, plinth::unit{});
            s.poll_stop.reset();
        }
        nimbic::Tail::close_if_open(h.keys);
        nimbic::Tail::close_if_open(h.resizes);
        Screen::stop();
    }
    // The keys read from this call on.
    static nimbic::Nimbic_stream::t<Key::t> keyboard_input(const t& h) {
        return nimbic::Tail::collect(h.keys);
    }
    static nimbic::Nimbic_stream::t<plinth::unit> resizings(const t& h) {
        return nimbic::Tail::collect(h.resizes);
    }
    static void toggle_mouse_clicks() { _set_mouse_clicks(!mouse_clicks_enabled()); }
    static bool mouse_clicks_enabled() {
        require_running();
        return Screen::mouse_clicks_enabled();
    }
    static std::string current_screen() {
        require_running();
        return Screen::get_current_buffer();
    }
    // Draws `w` over the whole screen: now when asked or when the screen draws at once, else
    // at the next key poll in place of any drawing waiting there.
    static void update_screen(const t&, const Widget::t& w, const Update_options& o = {}) {
        if (o.immediately || !Screen::deferred_drawing) {
            update(w, o);
        } else {
            schedule_update([w, o] { update(w, o); });
        }
    }

private:
    struct State {
        bool running = false;
        std::function<void()> pending_update;
        // Shared so that a poll holds the handler it calls while a click redraws.
        std::shared_ptr<const Click_handler> on_click =
            std::make_shared<const Click_handler>(default_click);
        std::optional<nimbic::Ivar::t<plinth::unit>> poll_stop;
        // The handle of the last start, until a stop.
        std::optional<t> session;
        bool stop_at_report = false;
    };
    static State& state() {
        static State s;
        return s;
    }
    // Clicks before the first drawing are ignored.
    static void default_click(Button::t, int64_t, int64_t) {}

    static void require_running() {
        if (!state().running) {
            throw parenlib::Failure("curses stopped");
        }
    }
    static std::pair<int64_t, int64_t> guarded_size() {
        require_running();
        return Screen::size();
    }
    static void guarded_adds(const Adds_style& style, int64_t row, int64_t col,
                             std::string_view text) {
        if (state().running) {
            Screen::adds(style, row, col, text);
        }
    }
    static void _set_mouse_clicks(bool on) {
        if (state().running) {
            Screen::set_mouse_clicks(on);
        }
    }

    // One pass of the key poll.
    static void gather_keys(const nimbic::Tail::t<Key::t>& keys) {
        while (std::optional<Key::t> k = poll_key()) {
            nimbic::Tail::extend(keys, std::move(*k));
        }
    }
    static std::optional<Key::t> poll_key() {
        call_update();
        require_running();
        const std::shared_ptr<const Click_handler> on_click = state().on_click;
        return Screen::poll_key(*on_click);
    }
    // A newer step replaces the one waiting.
    static void schedule_update(std::function<void()> step) {
        state().pending_update = std::move(step);
    }
    static void call_update() {
        State& s = state();
        if (s.pending_update) {
            // Taken out first: the step may ask for the next drawing. A step that fails stays
            // waiting unless a newer one was asked for.
            std::function<void()> step = std::exchange(s.pending_update, nullptr);
            try {
                step();
            } catch (...) {
                if (!s.pending_update) {
                    s.pending_update = std::move(step);
                }
                throw;
            }
        }
    }

    static void update(const Widget::t& w, const Update_options& o) {
        State& s = state();
        if (!o.clickables_only && s.running) {
            Screen::clear();
        }
        Drawing_context::Screen screen{guarded_size, guarded_adds};
        if (o.clickables_only) {
            screen.adds = [](const Adds_style&, int64_t, int64_t, std::string_view) {};
        }
        Drawing_context::t ctx = Drawing_context::create(std::move(screen));
        Rectangle::t area = Drawing_context::full_screen(ctx);
        ctx = Widget::draw_rect(w, area, std::move(ctx));
        std::optional<std::pair<int64_t, int64_t>> cursor;
        if (ctx.cursor) {
            cursor = Point::to_pair(*ctx.cursor);
        }
        if (!o.clickables_only && s.running) {
            Screen::refresh(o.full_redraw, cursor);
        }
        s.on_click = std::make_shared<const Click_handler>(make_click(std::move(ctx.clickables)));
    }

    // Calls the first area holding the click; a click outside every area does nothing.
    static Click_handler make_click(std::deque<std::pair<Rectangle::t, Click_handler>> areas) {
        return [areas = std::move(areas)](Button::t b, int64_t x, int64_t y) {
            for (const auto& [rect, f] : areas) {
                if (Rectangle::contains_point(rect, Point::t{y, x})) {
                    f(b, x, y);
                    return;
                }
            }
        };
    }
};

}  // namespace tolvar_curses::Ncurses
