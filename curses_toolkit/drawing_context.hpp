#pragma once

// The state one drawing pass carries from widget to widget: the cursor it asks for, the areas
// that answer clicks (newest first) and the two screen operations widgets draw with.

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "curses_toolkit/button.hpp"
#include "curses_toolkit/color.hpp"
#include "curses_toolkit/point.hpp"
#include "curses_toolkit/rectangle.hpp"

namespace tolvar_curses {

// The optional attributes of a screen write; absent means white on black, flags off.
struct Adds_style {
    std::optional<Color::t> fg = std::nullopt;
    std::optional<Color::t> bg = std::nullopt;
    std::optional<bool> bold = std::nullopt;
    std::optional<bool> reverse = std::nullopt;
    std::optional<bool> underline = std::nullopt;
};

// What a click area does: given the button, the column and the row of the click.
using Click_handler = std::function<void(Button::t, int64_t x, int64_t y)>;

namespace Drawing_context {

struct Screen {
    // (rows, columns).
    std::function<std::pair<int64_t, int64_t>()> size;
    std::function<void(const Adds_style&, int64_t row, int64_t col, std::string_view text)> adds;
};

struct t {
    std::optional<Point::t> cursor;
    // A deque, so that putting an area in front costs a constant.
    std::deque<std::pair<Rectangle::t, Click_handler>> clickables;
    Screen screen;
};

inline t create(Screen screen) {
    return {std::nullopt, {}, std::move(screen)};
}
inline t set_cursor(t c, std::optional<Point::t> p) {
    c.cursor = p;
    return c;
}
inline t add_clickable(t c, std::pair<Rectangle::t, Click_handler> area) {
    c.clickables.push_front(std::move(area));
    return c;
}
// The target's cursor and screen; the source's areas followed by the target's.
inline t copy_clickables(const t& source, t target) {
    target.clickables.insert(target.clickables.begin(), source.clickables.begin(),
                             source.clickables.end());
    return target;
}
inline Rectangle::t full_screen(const t& c) {
    auto [rows, cols] = c.screen.size();
    return Rectangle::create(cols, rows, 0, 0);
}

}  // namespace Drawing_context
}  // namespace tolvar_curses
