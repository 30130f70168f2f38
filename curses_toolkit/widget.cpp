#include "curses_toolkit/widget.hpp"

#include <algorithm>
#include <cstdint>

#include "base/sexp/core/exception.hpp"
#include "curses_toolkit/printable.hpp"

// How it works: a draw is one loop over explicit stacks. Descending into a widget collects the
// wrappers around it as steps of its placement, turns an `adjustable` into the widget its
// function makes (kept alive until that widget is drawn) and ends at a leaf, which paints, or
// at a container, which opens a frame. The loop asks the topmost frame for its next child and
// descends into it; a frame without children left closes, and with it the steps and the kept
// widgets collected on the way to its container. Steps and kept widgets form stacks in step
// with the frames, so a chain of n wrappers costs n steps, and a container nested n deep n
// frames, on the heap.

namespace tolvar_curses::Widget {

using Ctx = Drawing_context::t;
namespace Canvas = detail::Canvas;
using detail::Container;
using detail::Node;
using detail::Placement;
using detail::Step;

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

// A sum of minimum sizes as the pairs of a box add them: wrapping, so that the invariant, not
// the arithmetic, catches one that does not fit.
int64_t wrapping_add(int64_t a, int64_t b) {
    return static_cast<int64_t>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b));
}

// A position `offset` away from `first`, held at the integers' ends beyond them: only children
// of no extent start there, and nothing held there is on a screen.
int64_t offset_from(int64_t first, int64_t offset) {
    int64_t at = 0;
    if (__builtin_add_overflow(first, offset, &at)) {
        return offset > 0 ? INT64_MAX : INT64_MIN;
    }
    return at;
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

void move_box(Canvas::t& x, int64_t dcol, int64_t drow) {
    Rectangle::t moved = x.box;
    moved.min_row = offset_from(moved.min_row, drow);
    moved.min_col = offset_from(moved.min_col, dcol);
    x.box = moved;
    x.clip = Rectangle::intersect(x.clip, moved);
}

// ---- nodes ----

// Paints through the canvas it is given; draws no widget.
class Leaf : public Node {
public:
    Leaf() noexcept : Node(Kind::Leaf) {}
    virtual void draw(const Canvas::t& parent, Ctx& ctx, const Placement& p) const = 0;
    void give_children(std::vector<std::shared_ptr<const Node>>& /*out*/) noexcept override {}
};

// Applies its placement once and paints the resulting canvas.
class Paint_leaf final : public Leaf {
public:
    explicit Paint_leaf(std::function<void(const Canvas::t&)> paint) : paint_(std::move(paint)) {}
    void draw(const Canvas::t& parent, Ctx& ctx, const Placement& p) const override {
        paint_(detail::place(parent, ctx, p));
    }

private:
    std::function<void(const Canvas::t&)> paint_;
};

class Paragraph final : public Leaf {
public:
    explicit Paragraph(std::string s) : s_(std::move(s)) {}
    // Lines as wide as the canvas received, before the placement, which each line gets.
    void draw(const Canvas::t& parent, Ctx& ctx, const Placement& p) const override {
        const Rectangle::t& b = parent.box;
        int64_t len = static_cast<int64_t>(s_.size());
        for (int64_t pos = 0, i = 0; pos < len && i < b.height; ++i) {
            int64_t n = std::min(b.width, len - pos);
            Canvas::t line = parent;
            detail::sub_box(line, Rectangle::create(n, 1, offset_from(b.min_row, i), b.min_col));
            draw_text(detail::place(line, ctx, p),
                      std::string_view(s_).substr(static_cast<std::size_t>(pos),
                                                  static_cast<std::size_t>(n)));
            pos += n;
        }
    }

private:
    std::string s_;
};

// Draws a widget `f` makes from the size its placement gives.
class Adjustable final : public Node {
public:
    explicit Adjustable(std::function<t(int64_t, int64_t)> f)
        : Node(Kind::Adjustable), f_(std::move(f)) {}
    t make(const Canvas::t& parent, const Ctx& ctx, const Placement& p) const {
        // The context of the measuring placement is dropped.
        Ctx scratch = ctx;
        Canvas::t measured = detail::place(parent, scratch, p);
        return f_(measured.box.height, measured.box.width);
    }
    void give_children(std::vector<std::shared_ptr<const Node>>& /*out*/) noexcept override {}

private:
    std::function<t(int64_t, int64_t)> f_;
};

// Children drawn in the container's own canvas, which it makes from its placement once.
class List_container : public Container {
public:
    explicit List_container(std::vector<t> children) : children_(std::move(children)) {}
    void give_children(std::vector<std::shared_ptr<const Node>>& out) noexcept override {
        for (t& w : children_) {
            out.push_back(w.draw.take());
        }
    }

protected:
    // The next child, or null after the last.
    const t* next(Cursor& c, const Canvas::t& parent, Ctx& ctx, const Placement& p) const {
        if (c.next == 0) {
            c.own = detail::place(parent, ctx, p);
        }
        return c.next < children_.size() ? &children_[c.next++] : nullptr;
    }
    bool done(const Cursor& c) const noexcept { return c.next == children_.size(); }

private:
    std::vector<t> children_;
};

// Children side by side, or one above the other, each at its minimum length along the axis
// and the box's full extent across it. The same layout as a chain of pairs nested to the left,
// without the depth.
class Stack final : public List_container {
public:
    Stack(std::vector<t> children, bool horizontal)
        : List_container(std::move(children)), horizontal_(horizontal) {}
    std::optional<Child> next_child(Cursor& c, const Canvas::t& parent, Ctx& ctx,
                                    const Placement& p) const override {
        const t* w = next(c, parent, ctx, p);
        if (w == nullptr) {
            return std::nullopt;
        }
        const Rectangle::t& box = c.own.box;
        Rectangle::t r;
        Rectangle::t pair;
        if (horizontal_) {
            r = Rectangle::create(w->min_width, box.height, box.min_row,
                                  offset_from(box.min_col, c.offset));
            c.offset += w->min_width;
            pair = Rectangle::create(c.offset, box.height, box.min_row, box.min_col);
        } else {
            r = Rectangle::create(box.width, w->min_height, offset_from(box.min_row, c.offset),
                                  box.min_col);
            c.offset += w->min_height;
            pair = Rectangle::create(box.width, c.offset, box.min_row, box.min_col);
        }
        // The parent the child has in the chain: the canvas of the pair that ends with it,
        // from the corner to the child's far edge (the whole box for the last).
        Child child{w, c.own, r};
        if (!done(c)) {
            detail::sub_box(child.parent, pair);
        }
        return child;
    }

private:
    bool horizontal_;
};

// All children in the container's own canvas.
class Overlay final : public List_container {
public:
    using List_container::List_container;
    std::optional<Child> next_child(Cursor& c, const Canvas::t& parent, Ctx& ctx,
                                    const Placement& p) const override {
        const t* w = next(c, parent, ctx, p);
        if (w == nullptr) {
            return std::nullopt;
        }
        return Child{w, c.own, std::nullopt};
    }
};

}  // namespace

// Hands the wrapped widget the placement it was given, with its own part added: `before` runs
// ahead of what it was given, `after` behind.
class detail::Wrapper : public Node {
public:
    explicit Wrapper(const t& inner) : Node(Kind::Wrapper), inner_(inner.draw) {}
    // Its step, given the canvas its draw receives.
    virtual Step enter(const Canvas::t& /*parent*/) const { return {this}; }
    virtual void before(Canvas::t& /*x*/, Ctx& /*s*/) const {}
    virtual void after(Canvas::t& /*x*/, Ctx& /*s*/, const Step& /*step*/) const {}
    const Node* inner() const noexcept { return inner_.get(); }
    void give_children(std::vector<std::shared_ptr<const Node>>& out) noexcept override {
        out.push_back(inner_.take());
    }

private:
    Node_ref inner_;
};

namespace {

using detail::Wrapper;

// (x, s) -> placement(change(x), s).
class Change_canvas final : public Wrapper {
public:
    Change_canvas(const t& w, std::function<void(Canvas::t&)> change)
        : Wrapper(w), change_(std::move(change)) {}
    void before(Canvas::t& x, Ctx& /*s*/) const override { change_(x); }

private:
    std::function<void(Canvas::t&)> change_;
};

// (x, s) -> after(placement(x, s)).
class After_placement final : public Wrapper {
public:
    After_placement(const t& w, std::function<void(Canvas::t&, Ctx&)> after)
        : Wrapper(w), after_(std::move(after)) {}
    void after(Canvas::t& x, Ctx& s, const Step& /*step*/) const override { after_(x, s); }

private:
    std::function<void(Canvas::t&, Ctx&)> after_;
};

class Cursor_wrapper final : public Wrapper {
public:
    Cursor_wrapper(const t& w, Cursor_options o) : Wrapper(w), o_(o) {}
    void before(Canvas::t& /*x*/, Ctx& s) const override { s.cursor.reset(); }
    void after(Canvas::t& x, Ctx& s, const Step& /*step*/) const override {
        if (!s.cursor && 0 <= o_.row && o_.row < x.box.height && 0 <= o_.col &&
            o_.col < x.box.width) {
            s.cursor =
                Point::t{offset_from(x.box.min_row, o_.row), offset_from(x.box.min_col, o_.col)};
        }
    }

private:
    Cursor_options o_;
};

// Offsets computed from the canvas its draw receives, before the placement.
class Dyn_scroll final : public Wrapper {
public:
    using Offsets = std::function<std::pair<int64_t, int64_t>(int64_t, int64_t, int64_t, int64_t)>;
    Dyn_scroll(const t& w, Offsets f)
        : Wrapper(w), min_height_(w.min_height), min_width_(w.min_width), f_(std::move(f)) {}
    Step enter(const Canvas::t& parent) const override {
        auto [dcol, drow] = f_(parent.box.min_row, parent.box.min_col, min_height_, min_width_);
        return {this, dcol, drow};
    }
    void after(Canvas::t& x, Ctx& /*s*/, const Step& step) const override {
        move_box(x, step.dcol, step.drow);
    }

private:
    int64_t min_height_;
    int64_t min_width_;
    Offsets f_;
};

// ---- the draw loop ----

class Drawer {
public:
    explicit Drawer(Ctx& ctx) : ctx_(ctx) {}

    void run(const Node* root, const Canvas::t& parent) {
        descend(root, parent, std::nullopt);
        while (!frames_.empty()) {
            frame& f = frames_.back();
            std::optional<Container::Child> c =
                f.node->next_child(f.cursor, f.parent, ctx_, placement(f.sub_box, f.first_step));
            if (!c) {
                close(f.first_step, f.first_kept);
                frames_.pop_back();
                continue;
            }
            descend(c->widget->draw.get(), c->parent, c->sub_box);
        }
    }

private:
    struct frame {
        const Container* node;
        Canvas::t parent;
        std::optional<Rectangle::t> sub_box;
        std::size_t first_step;
        std::size_t first_kept;
        Container::Cursor cursor;
    };

    // The placement of the sub-box and the steps from `first_step` to the top.
    Placement placement(const std::optional<Rectangle::t>& sub_box, std::size_t first_step) const {
        return {sub_box, std::span<const Step>(steps_).subspan(first_step)};
    }

    void close(std::size_t first_step, std::size_t first_kept) {
        steps_.resize(first_step);
        kept_.resize(first_kept);
    }

    // Draws `n` as far as one node can go: through its wrappers and adjustables to a leaf,
    // painted at once, or to a container, whose frame opens.
    void descend(const Node* n, const Canvas::t& parent, std::optional<Rectangle::t> sub_box) {
        const std::size_t first_step = steps_.size();
        const std::size_t first_kept = kept_.size();
        while (true) {
            switch (n->kind) {
            case Node::Kind::Wrapper: {
                const auto* w = static_cast<const Wrapper*>(n);
                steps_.push_back(w->enter(parent));
                n = w->inner();
                break;
            }
            case Node::Kind::Adjustable: {
                t made = static_cast<const Adjustable*>(n)->make(parent, ctx_,
                                                                 placement(sub_box, first_step));
                n = made.draw.get();
                kept_.push_back(std::move(made.draw));
                break;
            }
            case Node::Kind::Leaf:
                static_cast<const Leaf*>(n)->draw(parent, ctx_, placement(sub_box, first_step));
                close(first_step, first_kept);
                return;
            case Node::Kind::Container:
                frames_.push_back({static_cast<const Container*>(n),
                                   parent,
                                   sub_box,
                                   first_step,
                                   first_kept,
                                   {}});
                return;
            }
        }
    }

    Ctx& ctx_;
    std::vector<Step> steps_;
    std::vector<detail::Node_ref> kept_;
    std::vector<frame> frames_;
};

t leaf(int64_t min_height, int64_t min_width, std::function<void(const Canvas::t&)> paint) {
    return detail::make(min_height, min_width, std::make_shared<Paint_leaf>(std::move(paint)));
}

template <typename Set>
t change_attr(const t& w, Set set) {
    return detail::make(w.min_height, w.min_width,
                        std::make_shared<Change_canvas>(w, [set](Canvas::t& x) { set(x.attr); }));
}

t after_placement(const t& w, int64_t min_height, int64_t min_width,
                  std::function<void(Canvas::t&, Ctx&)> after) {
    return detail::make(min_height, min_width,
                        std::make_shared<After_placement>(w, std::move(after)));
}

// `hbox2` or `vbox2` folded from `space` over `ws`, each pair's size checked as it is made.
t stack(const std::vector<t>& ws, bool horizontal) {
    if (ws.empty()) {
        return space();
    }
    t acc{space().min_height, space().min_width, {}};
    for (const t& w : ws) {
        if (horizontal) {
            acc.min_height = std::max(acc.min_height, w.min_height);
            acc.min_width = wrapping_add(acc.min_width, w.min_width);
        } else {
            acc.min_height = wrapping_add(acc.min_height, w.min_height);
            acc.min_width = std::max(acc.min_width, w.min_width);
        }
        invariant(acc);
    }
    return detail::make(acc.min_height, acc.min_width, std::make_shared<Stack>(ws, horizontal));
}

}  // namespace

namespace detail {

Node_ref::~Node_ref() {
    std::shared_ptr<const Node> n = take();
    // The nodes of a dropped node's children are taken out before it dies, so that no node's
    // destructor drops another's last handle.
    std::vector<std::shared_ptr<const Node>> pending;
    while (n != nullptr) {
        if (n.use_count() == 1) {
            // The last owner of a node that was never shared as const.
            const_cast<Node&>(*n).give_children(pending);
        }
        n.reset();
        if (!pending.empty()) {
            n = std::move(pending.back());
            pending.pop_back();
        }
    }
}

Canvas::t place(const Canvas::t& parent, Ctx& ctx, const Placement& p) {
    Canvas::t x = parent;
    for (auto it = p.wrappers.rbegin(); it != p.wrappers.rend(); ++it) {
        it->wrapper->before(x, ctx);
    }
    if (p.sub_box) {
        sub_box(x, *p.sub_box);
    }
    for (const Step& s : p.wrappers) {
        s.wrapper->after(x, ctx, s);
    }
    return x;
}

t make(int64_t min_height, int64_t min_width, std::shared_ptr<const Node> node) {
    return {min_height, min_width, Node_ref(std::move(node))};
}

void sub_box(Canvas::t& c, const Rectangle::t& r) {
    c.box = r;
    c.clip = Rectangle::intersect(c.clip, r);
}

}  // namespace detail

t adjustable(int64_t min_height, int64_t min_width, std::function<t(int64_t, int64_t)> f) {
    return detail::make(min_height, min_width, std::make_shared<Adjustable>(std::move(f)));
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
    return detail::make(w.min_height, w.min_width, std::make_shared<Cursor_wrapper>(w, o));
}

t clickable(const t& w, Click_handler on_click) {
    return after_placement(w, w.min_height, w.min_width,
                           [on_click = std::move(on_click)](Canvas::t& x, Ctx& s) {
                               s.clickables.push_front({x.box, on_click});
                           });
}

t text(std::string s) {
    int64_t len = static_cast<int64_t>(s.size());
    return leaf(1, len, [s = std::move(s)](const Canvas::t& c) { draw_text(c, s); });
}

t paragraph(std::string s) {
    return detail::make(0, 0, std::make_shared<Paragraph>(std::move(s)));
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
    t r = detail::make(w.min_height, w.min_width, std::make_shared<Dyn_scroll>(w, std::move(f)));
    invariant(r);
    return r;
}

t at_least(const t& w, At_least_options o) {
    return {std::max(o.height, w.min_height), std::max(o.width, w.min_width), w.draw};
}

t hbox(const std::vector<t>& ws) {
    return stack(ws, true);
}
t vbox(const std::vector<t>& ws) {
    return stack(ws, false);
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
    return after_placement(
        w, height, width,
        [min_width = w.min_width, min_height = w.min_height, width, height](Canvas::t& x, Ctx&) {
            const Rectangle::t b = x.box;
            Rectangle::t c1 = Rectangle::intersect(
                x.clip, Rectangle::create(width, height, b.min_row, b.min_col));
            x.box = Rectangle::create(min_width, min_height, b.min_row, b.min_col);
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
    return detail::make(ws.front().min_height, ws.front().min_width, std::make_shared<Overlay>(ws));
}

Drawing_context::t draw_rect(const t& caller_widget, const Rectangle::t& rect,
                             Drawing_context::t ctx) {
    // The draw holds the tree it walks: a screen write or a caller's function may drop or
    // rebind the caller's handle meanwhile.
    const t w = caller_widget;
    auto [rows, cols] = ctx.screen.size();
    Rectangle::t clip = Rectangle::intersect(Rectangle::create(cols, rows, 0, 0), rect);
    Rectangle::t box =
        Rectangle::create(std::max(w.min_width, rect.width), std::max(w.min_height, rect.height),
                          rect.min_row, rect.min_col);
    // The canvases point at this copy, which outlives the draw.
    const Drawing_context::Screen screen = ctx.screen;
    Drawer(ctx).run(w.draw.get(), Canvas::t{Attr::default_, box, clip, &screen});
    return ctx;
}

}  // namespace tolvar_curses::Widget
