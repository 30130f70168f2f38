#include "curses_toolkit/widget.hpp"

#include <algorithm>

#include "base/sexp/core/exception.hpp"
#include "curses_toolkit/printable.hpp"

namespace tolvar_curses::Widget {

using Ctx = Drawing_context::t;
namespace Canvas = detail::Canvas;
using detail::Placement;

namespace {

void check(bool ok, int line) {
    if (!ok) {
        throw parenlib::Assert_failure("widget", line, 0);
    }
}

void invariant(const t& w) {
    check(w.min_height >= 0, __LINE__);
    check(w.min_width >= 0, __LINE__);
}

const Placement& identity() {
    static const Placement p = [](Canvas::t&, Ctx&) {};
    return p;
}

// Applies the placement to a copy of the parent canvas.
Canvas::t place(const Canvas::t& parent, Ctx& ctx, const Placement& p) {
    Canvas::t c = parent;
    p(c, ctx);
    return c;
}

// Where every widget's text reaches the screen.
void canvas_adds(const Canvas::t& c, std::string_view text, int64_t row, int64_t col) {
    check(Rectangle::contains(c.clip,
                              Rectangle::create(static_cast<int64_t>(text.size()), 1, row, col)),
          __LINE__);
    c.screen->adds({c.attr.fg, c.attr.bg, c.attr.bold, std::nullopt, c.attr.underline}, row, col,
                   Printable::of_text(text));
}

void draw_text(const Canvas::t& c, std::string_view text) {
    int64_t len = static_cast<int64_t>(text.size());
    Rectangle::t r = Rectangle::create(len, 1, c.box.min_row, c.box.min_col);
    Rectangle::t v = Rectangle::intersect(c.clip, r);
    if (v.width == 0) {
        return;
    }
    if (v.width >= len) {
        canvas_adds(c, text, v.min_row, v.min_col);
    } else {
        canvas_adds(c,
                    text.substr(static_cast<std::size_t>(v.min_col - r.min_col),
                                static_cast<std::size_t>(v.width)),
                    v.min_row, v.min_col);
    }
}

void fill_canvas(const Canvas::t& c, char ch) {
    Rectangle::t v = Rectangle::intersect(c.box, c.clip);
    if (v.width == 0) {
        return;
    }
    std::string line(static_cast<std::size_t>(v.width), ch);
    for (int64_t row = v.min_row; row <= Rectangle::max_row(v); ++row) {
        canvas_adds(c, line, row, v.min_col);
    }
}

t leaf(int64_t min_height, int64_t min_width, std::function<void(const Canvas::t&)> paint) {
    return detail::make(
        min_height, min_width,
        [paint = std::move(paint)](const Canvas::t& parent, Ctx& ctx, const Placement& p) {
            paint(place(parent, ctx, p));
        });
}

// Draws `w` with the placement composed as (x, s) -> placement(change(x), s).
t change_canvas(const t& w, std::function<void(Canvas::t&)> change) {
    return detail::make(w.min_height, w.min_width,
                        [draw = w.draw, change = std::move(change)](const Canvas::t& parent,
                                                                    Ctx& ctx, const Placement& p) {
                            (*draw)(parent, ctx, [&](Canvas::t& x, Ctx& s) {
                                change(x);
                                p(x, s);
                            });
                        });
}

// Draws `w` with the placement composed as (x, s) -> after(placement(x, s)).
t after_placement(const t& w, int64_t min_height, int64_t min_width,
                  std::function<void(Canvas::t&, Ctx&)> after) {
    return detail::make(min_height, min_width,
                        [draw = w.draw, after = std::move(after)](const Canvas::t& parent, Ctx& ctx,
                                                                  const Placement& p) {
                            (*draw)(parent, ctx, [&](Canvas::t& x, Ctx& s) {
                                p(x, s);
                                after(x, s);
                            });
                        });
}

void move_box(Canvas::t& x, int64_t dcol, int64_t drow) {
    Rectangle::t moved = x.box;
    moved.min_row += drow;
    moved.min_col += dcol;
    x.box = moved;
    x.clip = Rectangle::intersect(x.clip, moved);
}

template <typename Set>
t change_attr(const t& w, Set set) {
    return change_canvas(w, [set](Canvas::t& x) { set(x.attr); });
}

// Two widgets side by side (`horizontal`) or one above the other.
t pair(const t& a, const t& b, bool horizontal) {
    int64_t h = horizontal ? std::max(a.min_height, b.min_height) : a.min_height + b.min_height;
    int64_t wd = horizontal ? a.min_width + b.min_width : std::max(a.min_width, b.min_width);
    t w = detail::make(
        h, wd, [a, b, horizontal](const Canvas::t& parent, Ctx& ctx, const Placement& p) {
            Canvas::t y = place(parent, ctx, p);
            const Rectangle::t& box = y.box;
            Rectangle::t ra, rb;
            if (horizontal) {
                ra = Rectangle::create(a.min_width, box.height, box.min_row, box.min_col);
                rb = Rectangle::create(b.min_width, box.height, box.min_row,
                                       box.min_col + a.min_width);
            } else {
                ra = Rectangle::create(box.width, a.min_height, box.min_row, box.min_col);
                rb = Rectangle::create(box.width, b.min_height, box.min_row + a.min_height,
                                       box.min_col);
            }
            (*a.draw)(y, ctx, [&ra](Canvas::t& c, Ctx&) { detail::sub_box(c, ra); });
            (*b.draw)(y, ctx, [&rb](Canvas::t& c, Ctx&) { detail::sub_box(c, rb); });
        });
    invariant(w);
    return w;
}

t fold_pairs(const std::vector<t>& ws, bool horizontal) {
    t acc = space();
    for (const t& w : ws) {
        acc = pair(acc, w, horizontal);
    }
    return acc;
}

}  // namespace

namespace detail {

t make(int64_t min_height, int64_t min_width, Draw draw) {
    return {min_height, min_width, std::make_shared<const Draw>(std::move(draw))};
}

void sub_box(Canvas::t& c, const Rectangle::t& r) {
    c.box = r;
    c.clip = Rectangle::intersect(c.clip, r);
}

}  // namespace detail

t adjustable(int64_t min_height, int64_t min_width, std::function<t(int64_t, int64_t)> f) {
    return detail::make(min_height, min_width,
                        [f = std::move(f)](const Canvas::t& parent, Ctx& ctx, const Placement& p) {
                            Ctx scratch = ctx;
                            Canvas::t measured = place(parent, scratch, p);
                            t w = f(measured.box.height, measured.box.width);
                            (*w.draw)(parent, ctx, p);
                        });
}

const t& space() {
    static const t w = fill(' ');
    return w;
}

const t& blank_line() {
    static const t w = leaf(1, 0, [](const Canvas::t& c) { fill_canvas(c, ' '); });
    return w;
}

t fill(char ch) {
    return leaf(0, 0, [ch](const Canvas::t& c) { fill_canvas(c, ch); });
}

t cursor(const t& w, Cursor_options o) {
    return detail::make(
        w.min_height, w.min_width,
        [draw = w.draw, o](const Canvas::t& parent, Ctx& ctx, const Placement& p) {
            (*draw)(parent, ctx, [&](Canvas::t& x, Ctx& s) {
                s.cursor.reset();
                p(x, s);
                if (!s.cursor && 0 <= o.row && o.row < x.box.height && 0 <= o.col &&
                    o.col < x.box.width) {
                    s.cursor = Point::t{x.box.min_row + o.row, x.box.min_col + o.col};
                }
            });
        });
}

t clickable(const t& w, Click_handler on_click) {
    return after_placement(w, w.min_height, w.min_width,
                           [on_click = std::move(on_click)](Canvas::t& x, Ctx& s) {
                               s.clickables.insert(s.clickables.begin(), {x.box, on_click});
                           });
}

t text(std::string s) {
    int64_t len = static_cast<int64_t>(s.size());
    return leaf(1, len, [s = std::move(s)](const Canvas::t& c) { draw_text(c, s); });
}

t paragraph(std::string s) {
    return detail::make(
        0, 0, [s = std::move(s)](const Canvas::t& parent, Ctx& ctx, const Placement& p) {
            const Rectangle::t& b = parent.box;
            int64_t len = static_cast<int64_t>(s.size());
            for (int64_t pos = 0, i = 0; pos < len && i < b.height; ++i) {
                int64_t n = std::min(b.width, len - pos);
                Canvas::t line = parent;
                detail::sub_box(line, Rectangle::create(n, 1, b.min_row + i, b.min_col));
                p(line, ctx);
                draw_text(line, std::string_view(s).substr(static_cast<std::size_t>(pos),
                                                           static_cast<std::size_t>(n)));
                pos += n;
            }
        });
}

t attr_text(const std::vector<std::pair<Attr::t, std::string>>& parts) {
    std::vector<t> ws;
    ws.reserve(parts.size());
    for (const auto& [a, s] : parts) {
        ws.push_back(attr(text(s), a));
    }
    return hbox(ws);
}

t fg(const Color::t& c, const t& w) {
    return change_attr(w, [c](Attr::t& a) { a.fg = c; });
}
t bg(const Color::t& c, const t& w) {
    return change_attr(w, [c](Attr::t& a) { a.bg = c; });
}
t bold(bool on, const t& w) {
    return change_attr(w, [on](Attr::t& a) { a.bold = on; });
}
t underline(bool on, const t& w) {
    return change_attr(w, [on](Attr::t& a) { a.underline = on; });
}
t blink(bool on, const t& w) {
    return change_attr(w, [on](Attr::t& a) { a.blink = on; });
}
t attr(const t& w, const Attr::t& attr) {
    return change_attr(w, [attr](Attr::t& a) { a = attr; });
}
t reverse_color(const t& w) {
    return change_attr(w, [](Attr::t& a) { a = Attr::reverse_color(a); });
}

t static_scroll(const t& w, int64_t dcol, int64_t drow) {
    t r = after_placement(w, w.min_height, w.min_width,
                          [dcol, drow](Canvas::t& x, Ctx&) { move_box(x, dcol, drow); });
    invariant(r);
    return r;
}

t dyn_scroll(const t& w,
             std::function<std::pair<int64_t, int64_t>(int64_t, int64_t, int64_t, int64_t)> f) {
    t r = detail::make(
        w.min_height, w.min_width,
        [w, f = std::move(f)](const Canvas::t& parent, Ctx& ctx, const Placement& p) {
            auto [dcol, drow] =
                f(parent.box.min_row, parent.box.min_col, w.min_height, w.min_width);
            (*w.draw)(parent, ctx, [&, dcol = dcol, drow = drow](Canvas::t& x, Ctx& s) {
                p(x, s);
                move_box(x, dcol, drow);
            });
        });
    invariant(r);
    return r;
}

t at_least(const t& w, At_least_options o) {
    return {std::max(o.height, w.min_height), std::max(o.width, w.min_width), w.draw};
}

t hbox(const std::vector<t>& ws) {
    return fold_pairs(ws, true);
}
t vbox(const std::vector<t>& ws) {
    return fold_pairs(ws, false);
}

t parbox(int64_t width, const std::vector<t>& ws) {
    std::vector<t> lines;
    std::vector<t> line;
    int64_t remaining = width;
    for (const t& w : ws) {
        if (w.min_width > remaining && !line.empty()) {
            lines.push_back(hbox(line));
            line.clear();
            remaining = width;
        }
        // A widget wider than the whole width still takes a line of its own.
        line.push_back(w);
        remaining -= w.min_width;
    }
    lines.push_back(hbox(line));
    return vbox(lines);
}

t clip(const t& w, Clip_options o) {
    int64_t width = o.width.value_or(w.min_width);
    int64_t height = o.height.value_or(w.min_height);
    return after_placement(w, height, width, [w, width, height](Canvas::t& x, Ctx&) {
        const Rectangle::t b = x.box;
        Rectangle::t c1 =
            Rectangle::intersect(x.clip, Rectangle::create(width, height, b.min_row, b.min_col));
        x.box = Rectangle::create(w.min_width, w.min_height, b.min_row, b.min_col);
        x.clip = Rectangle::intersect(c1, x.box);
    });
}

t dummy_leaf(int64_t width, int64_t height) {
    return leaf(height, width, [](const Canvas::t&) {});
}

t dummy_parent(const std::vector<t>& ws) {
    if (ws.empty()) {
        throw parenlib::Failure("hd");
    }
    return detail::make(ws.front().min_height, ws.front().min_width,
                        [ws](const Canvas::t& parent, Ctx& ctx, const Placement& p) {
                            Canvas::t y = place(parent, ctx, p);
                            for (const t& w : ws) {
                                (*w.draw)(y, ctx, identity());
                            }
                        });
}

Drawing_context::t draw_rect(const t& w, const Rectangle::t& rect, Drawing_context::t ctx) {
    auto [rows, cols] = ctx.screen.size();
    Rectangle::t clip = Rectangle::intersect(Rectangle::create(cols, rows, 0, 0), rect);
    Rectangle::t box =
        Rectangle::create(std::max(w.min_width, rect.width), std::max(w.min_height, rect.height),
                          rect.min_row, rect.min_col);
    // The canvases point at this copy, which outlives the draw.
    const Drawing_context::Screen screen = ctx.screen;
    (*w.draw)(Canvas::t{Attr::default_, box, clip, &screen}, ctx, identity());
    return ctx;
}

}  // namespace tolvar_curses::Widget
