#pragma once

// What the screen driver offers applications, whatever screen it runs.

#include <concepts>
#include <cstdint>
#include <string>
#include <utility>

#include "concurrency/kernel/core/tail.hpp"
#include "curses_toolkit/key.hpp"
#include "curses_toolkit/key_bin.hpp"
#include "curses_toolkit/widget.hpp"

namespace tolvar_curses::Ncurses_intf {

// A running screen: the keys read and the resizes noticed, each the write end of streams.
struct t {
    nimbic::Tail::t<Key::t> keys;
    nimbic::Tail::t<plinth::unit> resizes;
};

struct Update_options {
    // Only the click areas change; nothing is written.
    bool clickables_only = false;
    // The terminal is repainted whole, not only where it changed.
    bool full_redraw = false;
    // Drawn now rather than at the next key poll.
    bool immediately = false;
};

// The key vocabulary as a driver's member `Key`: the types and operations of namespace Key.
struct Key_module {
    using control_chars = Key::control_chars;
    using Char = Key::Char;
    using Ctrl = Key::Ctrl;
    using F = Key::F;
    using Strange = Key::Strange;
    using Up = Key::Up;
    using Down = Key::Down;
    using Left = Key::Left;
    using Right = Key::Right;
    using Page_up = Key::Page_up;
    using Page_down = Key::Page_down;
    using Enter = Key::Enter;
    using Esc = Key::Esc;
    using Tab = Key::Tab;
    using Shift_tab = Key::Shift_tab;
    using Backspace = Key::Backspace;
    using Delete = Key::Delete;
    using basic = Key::basic;
    using Basic = Key::Basic;
    using Alt = Key::Alt;
    using t = Key::t;
    using To_string_options = Key::To_string_options;
    using Bin_io = Key::Bin_io;
    using Bin_io_basic = Key::Bin_io_basic;
    using Bin_io_control_chars = Key::Bin_io_control_chars;

    static t of_basic(basic k) { return Key::of_basic(std::move(k)); }
    static t alt(basic k) { return Key::alt(std::move(k)); }
    static std::string to_string(const t& k, To_string_options o = {}) {
        return Key::to_string(k, o);
    }
    static std::string to_string_basic(const basic& k, To_string_options o = {}) {
        return Key::to_string_basic(k, o);
    }
    static int64_t compare_control_chars(control_chars a, control_chars b) {
        return Key::compare_control_chars(a, b);
    }
    static int64_t compare_basic(const basic& a, const basic& b) {
        return Key::compare_basic(a, b);
    }
    static int64_t compare(const t& a, const t& b) { return Key::compare(a, b); }
    static parenlib::Sexp::t sexp_of_control_chars(const control_chars& c) {
        return Key::sexp_of_control_chars(c);
    }
    static control_chars control_chars_of_sexp(const parenlib::Sexp::t& s) {
        return Key::control_chars_of_sexp(s);
    }
    static parenlib::Sexp::t sexp_of_basic(const basic& k) { return Key::sexp_of_basic(k); }
    static basic basic_of_sexp(const parenlib::Sexp::t& s) { return Key::basic_of_sexp(s); }
    static parenlib::Sexp::t sexp_of_t(const t& k) { return Key::sexp_of_t(k); }
    static t t_of_sexp(const parenlib::Sexp::t& s) { return Key::t_of_sexp(s); }
};

template <typename D>
concept S = std::same_as<typename D::Key, Key_module> &&
    requires(const t& h, const Widget::t& w, const Update_options& o) {
    { D::start_curses() } -> std::same_as<t>;
    { D::num_cols() } -> std::same_as<int64_t>;
    { D::num_rows() } -> std::same_as<int64_t>;
    { D::stop_curses(h) } -> std::same_as<void>;
    { D::keyboard_input(h) } -> std::same_as<nimbic::Nimbic_stream::t<Key::t>>;
    { D::resizings(h) } -> std::same_as<nimbic::Nimbic_stream::t<plinth::unit>>;
    { D::toggle_mouse_clicks() } -> std::same_as<void>;
    { D::mouse_clicks_enabled() } -> std::same_as<bool>;
    { D::current_screen() } -> std::same_as<std::string>;
    { D::update_screen(h, w, o) } -> std::same_as<void>;
};

}  // namespace tolvar_curses::Ncurses_intf
