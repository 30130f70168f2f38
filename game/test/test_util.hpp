#pragma once

// Helpers shared by the game's tests.

#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "base/sexp/core/exn_converter.hpp"
#include "base/sexp/core/printer.hpp"
#include "curses_toolkit/widget.hpp"

namespace varadezoz_aro::test {

// The machine form of what `f` raised, or "" when it returned.
inline std::string raised(const std::function<void()>& f) {
    try {
        f();
    } catch (const std::exception& e) {
        return parenlib::Sexp::to_string_mach(parenlib::Conv::sexp_of_exn(e));
    }
    return "";
}

inline std::string without_trailing_blanks(const std::string& s) {
    return s.substr(0, s.find_last_not_of(' ') + 1);
}

// A widget as drawn: per row, the characters and, for each of them, a letter
// for its foreground and one for its background colour (k black, w white, r red, g green,
// n brown, ? other). Rows keep their trailing blanks.
struct Drawn {
    std::vector<std::string> text;
    std::vector<std::string> fg;
    std::vector<std::string> bg;
};

inline char color_letter(const tolvar_curses::Color::t& c) {
    namespace C = tolvar_curses::Color;
    const std::map<std::string, char> letters{
        {"Black", 'k'}, {"White", 'w'}, {"Red", 'r'}, {"Green", 'g'}, {"Brown", 'n'}};
    auto it = letters.find(C::to_string(c));
    return it == letters.end() ? '?' : it->second;
}

// `w` drawn on a screen of `rows` x `cols`, which cuts a larger widget.
inline Drawn draw_on(const tolvar_curses::Widget::t& w, int64_t rows, int64_t cols) {
    using namespace tolvar_curses;
    Drawn d{std::vector<std::string>(rows, std::string(cols, ' ')),
            std::vector<std::string>(rows, std::string(cols, 'w')),
            std::vector<std::string>(rows, std::string(cols, 'k'))};
    Drawing_context::Screen screen{
        [rows, cols] {
            return std::pair<int64_t, int64_t>{rows, cols};
        },
        [&d, rows, cols](const Adds_style& s, int64_t row, int64_t col, std::string_view text) {
            for (int64_t i = 0; i < static_cast<int64_t>(text.size()); ++i) {
                if (row < 0 || row >= rows || col + i < 0 || col + i >= cols) {
                    continue;
                }
                d.text[row][col + i] = text[i];
                d.fg[row][col + i] = color_letter(s.fg.value_or(Color::white));
                d.bg[row][col + i] = color_letter(s.bg.value_or(Color::black));
            }
        }};
    Widget::draw_rect(w, Rectangle::create(cols, rows, 0, 0), Drawing_context::create(screen));
    return d;
}

// `w` drawn at its minimum size.
inline Drawn draw(const tolvar_curses::Widget::t& w) {
    return draw_on(w, w.min_height, w.min_width);
}

}  // namespace varadezoz_aro::test
