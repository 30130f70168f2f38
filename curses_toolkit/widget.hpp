#pragma once

// A full-screen display as a tree of immutable widgets. Each widget knows its minimum size,
// computed when it is built; drawing lays it out in a rectangle, clips and writes through the
// screen's `adds`, and reports the cursor and the click areas in the drawing context. Every
// text is written as `Printable.of_text` shows it: no control byte it holds reaches the screen.
//
// The draw protocol: a widget's draw gets its parent's canvas, the drawing context and a
// placement that turns the parent's canvas into the widget's own. Attribute wrappers change
// the parent canvas before the placement runs (so the outermost wins); positional wrappers act
// on the canvas the placement produced.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "curses_toolkit/attr.hpp"
#include "curses_toolkit/drawing_context.hpp"
#include "curses_toolkit/rectangle.hpp"

namespace tolvar_curses::Widget {

struct t;

// The canvas, the nodes and the draw loop belong to the widgets' own drawing: no caller names
// them.
namespace detail {
namespace Canvas {
// One widget's drawing state during one draw: the attributes, the box it is laid out in and
// the part of the screen it may write to (within the box, or empty).
struct t {
    Attr::t attr;
    Rectangle::t box;
    Rectangle::t clip;
    const Drawing_context::Screen* screen = nullptr;
};
}  // namespace Canvas

// A widget is a tree of nodes: leaves, wrappers (one child), widgets made at draw time from the
// size of their box, and containers. The draw loop (widget.cpp) walks it with explicit stacks,
// and the last handle on a node releases the nodes below in a loop, so neither drawing nor
// dropping a tree recurses on its depth.
class Node;
class Wrapper;

// A widget's handle on its node: copies share the node.
class Node_ref {
public:
    Node_ref() = default;
    explicit Node_ref(std::shared_ptr<const Node> n) noexcept : node_(std::move(n)) {}
    Node_ref(const Node_ref&) = default;
    Node_ref(Node_ref&&) noexcept = default;
    // The node held before goes the way of a dropped handle.
    Node_ref& operator=(Node_ref other) noexcept {
        node_.swap(other.node_);
        return *this;
    }
    ~Node_ref();
    const Node* get() const noexcept { return node_.get(); }
    // The node, leaving the handle empty.
    std::shared_ptr<const Node> take() noexcept { return std::move(node_); }

private:
    std::shared_ptr<const Node> node_;
};

class Node {
public:
    enum class Kind { Leaf, Wrapper, Adjustable, Container };
    explicit Node(Kind k) noexcept : kind(k) {}
    virtual ~Node() = default;
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;
    // Moves the nodes of the children to `out`: done by the node's last owner just before it
    // drops the node.
    virtual void give_children(std::vector<std::shared_ptr<const Node>>& out) noexcept = 0;

    const Kind kind;
};

// A wrapper's part in a placement: the wrapper, and the offsets a scroll computed when the
// draw reached it.
struct Step {
    const Wrapper* wrapper = nullptr;
    int64_t dcol = 0;
    int64_t drow = 0;
};

// Turns the canvas of an enclosing widget into the canvas of the widget it is given to: the
// sub-box the enclosing container gives its child (none: the container's canvas as it is),
// wrapped by the wrappers between that container and the widget, outermost first.
struct Placement {
    std::optional<Rectangle::t> sub_box;
    std::span<const Step> wrappers;
};
// The canvas `p` makes of `parent`.
Canvas::t place(const Canvas::t& parent, Drawing_context::t& ctx, const Placement& p);

// A widget with children, drawn one child after the other by the draw loop.
class Container : public Node {
public:
    Container() noexcept : Node(Kind::Container) {}
    struct Child {
        const Widget::t* widget;
        Canvas::t parent;
        std::optional<Rectangle::t> sub_box;
    };
    // What one draw of the container keeps between its children.
    struct Cursor {
        std::size_t next = 0;
        int64_t offset = 0;
        Canvas::t own;
    };
    // The child to draw next, the canvas it is drawn in as parent and its sub-box, or nothing
    // after the last; `parent` and `p` are what the container was given. Called with
    // `c.next` 0 first; it applies `p` as the container's draw protocol asks.
    virtual std::optional<Child> next_child(Cursor& c, const Canvas::t& parent,
                                            Drawing_context::t& ctx, const Placement& p) const = 0;
};
}  // namespace detail

struct t {
    int64_t min_height = 0;
    int64_t min_width = 0;
    detail::Node_ref draw;
};

inline int64_t min_height(const t& w) {
    return w.min_height;
}
inline int64_t min_width(const t& w) {
    return w.min_width;
}

// A widget built by `f(height, width)` from the size of the box it is drawn in.
t adjustable(int64_t min_height, int64_t min_width, std::function<t(int64_t, int64_t)> f);
// Blanks its box; 0 x 0.
const t& space();
// Blanks its box; 1 x 0.
const t& blank_line();
t fill(char c);
struct Cursor_options {
    int64_t row = 0;
    int64_t col = 0;
};
// Asks for the terminal cursor at (row, col) of the widget's box.
t cursor(const t& w, Cursor_options o = {});
t clickable(const t& w, Click_handler on_click);
t text(std::string s);
// Wrapped hard at the width of the enclosing box; bytes are not interpreted.
t paragraph(std::string s);
t attr_text(const std::vector<std::pair<Attr::t, std::string>>& parts);
t fg(const Color::t& c, const t& w);
t bg(const Color::t& c, const t& w);
t bold(bool on, const t& w);
t underline(bool on, const t& w);
t blink(bool on, const t& w);
t attr(const t& w, const Attr::t& a);
t reverse_color(const t& w);
t static_scroll(const t& w, int64_t dcol, int64_t drow);
// `f(top row, left column, min height, min width)` gives (dcol, drow) at each draw.
t dyn_scroll(const t& w,
             std::function<std::pair<int64_t, int64_t>(int64_t, int64_t, int64_t, int64_t)> f);
struct At_least_options {
    int64_t height = 0;
    int64_t width = 0;
};
t at_least(const t& w, At_least_options o);
// Children side by side (top to bottom), each at its minimum length along the axis.
t hbox(const std::vector<t>& ws);
t vbox(const std::vector<t>& ws);
// The widgets flowed into lines of at most `width` columns; a wider widget gets a line of its
// own and is cut by the clip.
t parbox(int64_t width, const std::vector<t>& ws);
struct Clip_options {
    std::optional<int64_t> width;
    std::optional<int64_t> height;
};
// Shows only the top-left width x height of `w`.
t clip(const t& w, Clip_options o = {});
t dummy_leaf(int64_t width, int64_t height);
// All widgets in the same canvas, in order; Failure "hd" for none.
t dummy_parent(const std::vector<t>& ws);

// ---- grids and tables ----

struct All {};
struct Num {
    int64_t n = 1;
};
// How many blocks a cell spans: to the end of the row (or grid), or n >= 1.
using Span = std::variant<All, Num>;

namespace Cell {
struct t {
    Widget::t widget;
    Span row_span;
    Span col_span;
};
struct Options {
    Span row_span = Num{1};
    Span col_span = Num{1};
};
t make(const Widget::t& w, const Options& o = {});
}  // namespace Cell

// A cell's place in blocks.
struct Cell_spec {
    int64_t top = 0;
    int64_t left = 0;
    int64_t height = 1;
    int64_t width = 1;
};
using Placed_cell = std::pair<t, Cell_spec>;

struct Grid_options {
    // No blank column between columns.
    bool compact = false;
};
t grid_raw(const std::vector<Placed_cell>& cells, Grid_options o = {});
// Rows of cells; a cell spanning `All` columns ends its row.
t grid(const std::vector<std::vector<Cell::t>>& rows, Grid_options o = {});
// Rows of widgets in aligned columns.
t table(const std::vector<std::vector<t>>& rows, Grid_options o = {});

// ---- aligned boxes ----

struct Fill {};
struct C {
    int64_t n = 0;
};
struct P {
    int64_t n = 0;
};
// A margin: whatever is left, n cells, or n percent of the available length.
using Margin = std::variant<Fill, C, P>;
enum class Side { Left, Right, Top, Bottom };
using Margins = std::vector<std::pair<Side, Margin>>;
// Each widget placed by its margins (unnamed sides Fill); later children over earlier ones.
t box(const std::vector<std::pair<Margins, t>>& children);
enum class Halign { Left, Center, Right };
enum class Valign { Top, Center, Bottom };
t halign(Halign a, const t& w);
t valign(Valign a, const t& w);
t center(const t& w);

// Draws `w` in `rect` (at least at its minimum size, cut at the rectangle and the screen).
Drawing_context::t draw_rect(const t& w, const Rectangle::t& rect, Drawing_context::t ctx);

namespace detail {
t make(int64_t min_height, int64_t min_width, std::shared_ptr<const Node> node);
void sub_box(Canvas::t& c, const Rectangle::t& r);
}  // namespace detail

}  // namespace tolvar_curses::Widget
