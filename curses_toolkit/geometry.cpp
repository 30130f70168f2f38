/*
 * Does the arithmetic on screen points and rectangles and gives points, rectangles and buttons
 * their text forms. A rectangle built from corners, or from an intersection that has area, passes
 * the invariant before it is returned, and a broken rule is thrown as an assertion failure.
 * Whether one rectangle contains another is decided by intersecting them, while tests on single
 * points compare with exclusive ends.
 */
#include <algorithm>

#include "base/sexp/core/exception.hpp"
#include "base/sexp/core/format.hpp"
#include "curses_toolkit/button.hpp"
#include "curses_toolkit/point.hpp"
#include "curses_toolkit/rectangle.hpp"
#include "curses_toolkit/text_form.hpp"

namespace tolvar_curses {

namespace {
// `line` is the caller's line, so the failure tells which of several conditions did not hold.
void check(bool ok, const char* module, int line) {
    if (!ok) {
        throw parenlib::Assert_failure(module, line, 0);
    }
}
}  // namespace

namespace Point {

std::string to_string(const t& p) {
    return parenlib::format("<row=%d col=%d>", p.row, p.col);
}

void invariant(const t& p) {
    check(p.row >= 0, "point", __LINE__);
    check(p.col >= 0, "point", __LINE__);
}

}  // namespace Point

namespace Rectangle {

namespace {
// Ends and lengths are worked out in a wider type: a rectangle may reach past the last line.
using wide = __int128;

// The length from `first` to `last`, both included; an assertion failure when it does not fit.
int64_t length(int64_t first, int64_t last) {
    const wide l = static_cast<wide>(last) - first + 1;
    check(l <= INT64_MAX, "rectangle", __LINE__);
    return static_cast<int64_t>(l);
}
}  // namespace

// The maxima are included: rows 2 to 4 give height 3. A maximum one below its minimum gives length
// 0, which the invariant accepts only on both axes at once.
t from_min_max(int64_t min_row, int64_t min_col, int64_t max_row, int64_t max_col) {
    t r{min_row, min_col, length(min_col, max_col), length(min_row, max_row)};
    invariant(r);
    return r;
}

t intersect(const t& a, const t& b) {
    const int64_t top = std::max(a.min_row, b.min_row);
    const int64_t left = std::max(a.min_col, b.min_col);
    const wide bottom =
        std::min(static_cast<wide>(a.min_row) + a.height, static_cast<wide>(b.min_row) + b.height);
    const wide right =
        std::min(static_cast<wide>(a.min_col) + a.width, static_cast<wide>(b.min_col) + b.width);
    // Ends are exclusive, so rectangles that only touch share nothing. Rows 0 to 4 and rows 3 to 7
    // give top 3 and bottom min(5, 8) = 5, thus height 2.
    if (top >= bottom || left >= right) {
        return empty;
    }
    // No longer than either rectangle, so it fits.
    t r{top, left, static_cast<int64_t>(right - left), static_cast<int64_t>(bottom - top)};
    invariant(r);
    return r;
}

bool contains(const t& outer, const t& inner) {
    // An inner rectangle without area intersects to `empty`, so it counts as contained only if it
    // equals `empty`.
    return intersect(outer, inner) == inner;
}

bool contains_point(const t& r, const Point::t& p) {
    return r.min_row <= p.row && p.row < static_cast<wide>(r.min_row) + r.height &&
           r.min_col <= p.col && p.col < static_cast<wide>(r.min_col) + r.width;
}

std::optional<Point::t> relative_to_absolute(const t& r, const Point::t& p) {
    // The last two conditions keep the sums below from overflowing; the max with 0 keeps the
    // subtraction itself in range for a negative corner. With min_row 5 and height 3, row 2
    // becomes 7 and row 3 gives nothing.
    if (p.row >= 0 && p.row < r.height && p.col >= 0 && p.col < r.width &&
        p.row <= INT64_MAX - std::max<int64_t>(r.min_row, 0) &&
        p.col <= INT64_MAX - std::max<int64_t>(r.min_col, 0)) {
        return Point::t{r.min_row + p.row, r.min_col + p.col};
    }
    return std::nullopt;
}

std::string to_string(const t& r) {
    return parenlib::format("<min_row=%d, min_col=%d, width=%d, height=%d>", r.min_row, r.min_col,
                            r.width, r.height);
}

void invariant(const t& r) {
    check(r.width >= 0, "rectangle", __LINE__);
    check(r.height >= 0, "rectangle", __LINE__);
    check(r.min_row >= 0, "rectangle", __LINE__);
    check(r.min_col >= 0, "rectangle", __LINE__);
    // A rectangle has extent on both axes or on neither.
    check((r.width == 0) == (r.height == 0), "rectangle", __LINE__);
}

}  // namespace Rectangle

namespace Button {

parenlib::Sexp::t sexp_of_t(const t& b) {
    return parenlib::derived_sexp_of(b);
}
t t_of_sexp(const parenlib::Sexp::t& s, parenlib::tag<t>) {
    return parenlib::derived_of_sexp<t>(s);
}
std::string to_string(const t& b) {
    return Text_form::to_string(b);
}
t of_string(const std::string& s) {
    return Text_form::of_string<t>(s);
}

}  // namespace Button

}  // namespace tolvar_curses
