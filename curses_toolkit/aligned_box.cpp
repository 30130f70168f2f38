/*
 * Places widgets inside a shared box according to the margins on their four sides. box turns each
 * child's margins into one Axis_place per axis, takes the largest minimum lengths as the
 * container's own, and hands the list to Aligned. When drawn, Aligned asks each Axis_place for an
 * offset and length within the space it was given. The alignment functions are single-child boxes
 * with suitable margins.
 */
#include <cmath>

#include "base/plinth/lib/numbers/float.hpp"
#include "curses_toolkit/widget.hpp"

namespace tolvar_curses::Widget {

namespace Canvas = detail::Canvas;

namespace {

// Halves upward; out of the integer range fails as the base library's rounding does.
int64_t round_half_up(double x) {
    return plinth::Float::iround_nearest_exn(std::floor(x + 0.5));
}

int64_t per(int64_t p, int64_t total) {
    return round_half_up(static_cast<double>(total) * static_cast<double>(p) / 100.0);
}

// The whole of which a is left once p percent is taken: mix(6, 25) is 6 / 0.75 = 8. At p = 100 the
// divisor is 0, so a positive a gives infinity and the rounding fails.
int64_t mix(int64_t a, int64_t p) {
    return round_half_up(static_cast<double>(a) / (1.0 - static_cast<double>(p) / 100.0));
}

// A margin's percentage; 0 for the other kinds.
template <typename A>
int64_t pct(const A& a) {
    if constexpr (std::is_same_v<A, P>) {
        return a.n;
    } else {
        return 0;
    }
}

// The placement of a widget of minimum length m between the margins s1 (near) and s2 (far),
// along one axis.
struct Axis_place {
    Margin s1;
    Margin s2;
    int64_t m = 0;

    int64_t min_length() const {
        return std::visit(
            [this](const auto& a, const auto& b) -> int64_t {
                using A = std::decay_t<decltype(a)>;
                using B = std::decay_t<decltype(b)>;
                int64_t near = 0;
                if constexpr (std::is_same_v<A, C>) {
                    near = a.n;
                }
                // A ternary does not discard its unused arm, so both must compile for each kind of
                // near margin; pct makes that possible. Constant margins simply add up: m = 10
                // between C{2} and C{3} needs 15.
                if constexpr (std::is_same_v<B, Fill>) {
                    return std::is_same_v<A, P> ? m + mix(m, pct(a)) : m + near;
                } else if constexpr (std::is_same_v<B, C>) {
                    return std::is_same_v<A, P> ? m + mix(m + b.n, pct(a)) : m + near + b.n;
                } else {
                    return std::is_same_v<A, P> ? m + mix(m, pct(a) + b.n) : m + mix(m + near, b.n);
                }
            },
            s1, s2);
    }

    // (offset, length) in a box of length `total`.
    std::pair<int64_t, int64_t> place(int64_t total) const {
        // A near Fill has no size of its own, so its offset comes from the far margin. Between two
        // fills the division drops the half: total 11 and m 4 give offset 3, leaving 4 after the
        // widget.
        int64_t offset = std::visit(
            [&](const auto& a) -> int64_t {
                using A = std::decay_t<decltype(a)>;
                if constexpr (std::is_same_v<A, C>) {
                    return a.n;
                } else if constexpr (std::is_same_v<A, P>) {
                    return per(a.n, total);
                } else if (std::holds_alternative<Fill>(s2)) {
                    return (total - m) / 2;
                } else if (const auto* d = std::get_if<C>(&s2)) {
                    return total - m - d->n;
                } else {
                    return total - m - per(std::get<P>(s2).n, total);
                }
            },
            s1);
        int64_t length = m;
        // A Fill on either side absorbs the slack and the widget keeps m; otherwise the widget
        // stretches between its margins. With total 80, C{2} and P{10} leave 80 - 2 - 8 = 70.
        if (!std::holds_alternative<Fill>(s1) && !std::holds_alternative<Fill>(s2)) {
            const auto* c1 = std::get_if<C>(&s1);
            const auto* c2 = std::get_if<C>(&s2);
            if (c1 && c2) {
                length = total - c1->n - c2->n;
            } else if (c1) {
                length = total - c1->n - per(std::get<P>(s2).n, total);
            } else if (c2) {
                length = total - c2->n - per(std::get<P>(s1).n, total);
            } else {
                // The percentages are summed and rounded once: P{25} and P{25} of 10 take 5, where
                // rounding each would take 3 + 3.
                length = total - per(std::get<P>(s1).n + std::get<P>(s2).n, total);
            }
        }
        return {offset, length};
    }
};

struct Boxed {
    t widget;
    Axis_place vertical;
    Axis_place horizontal;
};

Boxed one_child(const Margins& margins, const t& w) {
    // A side not listed stays Fill, and a side listed twice keeps its last margin.
    Margin left = Fill{}, right = Fill{}, top = Fill{}, bottom = Fill{};
    for (const auto& [side, m] : margins) {
        switch (side) {
        case Side::Left:
            left = m;
            break;
        case Side::Right:
            right = m;
            break;
        case Side::Top:
            top = m;
            break;
        case Side::Bottom:
            bottom = m;
            break;
        }
    }
    return {w, {top, bottom, w.min_height}, {left, right, w.min_width}};
}

// Applies its placement once for each child, which gets the rectangle its margins leave.
class Aligned final : public detail::Container {
public:
    explicit Aligned(std::vector<Boxed> boxed) : boxed_(std::move(boxed)) {}

    std::optional<Child> next_child(Cursor& c, const Canvas::t& parent, Drawing_context::t& ctx,
                                    const detail::Placement& p) const override {
        if (c.next == boxed_.size()) {
            return std::nullopt;
        }
        const Boxed& b = boxed_[c.next++];
        Canvas::t y = detail::place(parent, ctx, p);
        auto [row, height] = b.vertical.place(y.box.height);
        auto [col, width] = b.horizontal.place(y.box.width);
        Rectangle::t r = Rectangle::create(width, height, y.box.min_row + row, y.box.min_col + col);
        // The child points into boxed_, so the vector must not grow or be destroyed while the
        // child is in use.
        return Child{&b.widget, std::move(y), r};
    }

    void give_children(std::vector<std::shared_ptr<const detail::Node>>& out) noexcept override {
        for (Boxed& b : boxed_) {
            out.push_back(b.widget.draw.take());
        }
    }

private:
    std::vector<Boxed> boxed_;
};

}  // namespace

t box(const std::vector<std::pair<Margins, t>>& children) {
    std::vector<Boxed> boxed;
    int64_t h = 0;
    int64_t wd = 0;
    for (const auto& [margins, w] : children) {
        // This reference holds only until the next emplace_back, which may move the elements.
        // Children overlap in one box, so the largest minimum is enough; with no children it is 0.
        const Boxed& b = boxed.emplace_back(one_child(margins, w));
        h = std::max(h, b.vertical.min_length());
        wd = std::max(wd, b.horizontal.min_length());
    }
    return detail::make(h, wd, std::make_shared<Aligned>(std::move(boxed)));
}

// The vertical sides are not listed and so stay Fill, which centres the widget on that axis too.
// For width 5 in 20, Left gives column 0, Right 15, and otherwise 7.
t halign(Halign a, const t& w) {
    Margin left = a == Halign::Left ? Margin{C{0}} : Margin{Fill{}};
    Margin right = a == Halign::Right ? Margin{C{0}} : Margin{Fill{}};
    return box({{{{Side::Left, left}, {Side::Right, right}}, w}});
}

t valign(Valign a, const t& w) {
    Margin top = a == Valign::Top ? Margin{C{0}} : Margin{Fill{}};
    Margin bottom = a == Valign::Bottom ? Margin{C{0}} : Margin{Fill{}};
    return box({{{{Side::Top, top}, {Side::Bottom, bottom}}, w}});
}

// With no margins listed all four sides are Fill, so the widget keeps its minimum size.
t center(const t& w) {
    return box({{{}, w}});
}

}  // namespace tolvar_curses::Widget
