#pragma once

// A block of cells: the lines min_row .. min_row + height - 1 and the columns
// min_col .. min_col + width - 1. The only empty shape has neither lines nor columns.

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>

#include "curses_toolkit/point.hpp"

namespace tolvar_curses::Rectangle {

struct t {
    int64_t min_row = 0;
    int64_t min_col = 0;
    int64_t width = 0;
    int64_t height = 0;
    bool operator==(const t&) const = default;
};

// The invariant is not checked.
inline t create(int64_t width, int64_t height, int64_t min_row, int64_t min_col) {
    return {min_row, min_col, width, height};
}
// Checked by `invariant`.
t from_min_max(int64_t min_row, int64_t min_col, int64_t max_row, int64_t max_col);

inline int64_t min_row(const t& r) {
    return r.min_row;
}
inline int64_t min_col(const t& r) {
    return r.min_col;
}
inline int64_t width(const t& r) {
    return r.width;
}
inline int64_t height(const t& r) {
    return r.height;
}
namespace detail {
// `first` + `length` - 1, held at the ends of the range when it lies beyond them.
inline int64_t last(int64_t first, int64_t length) {
    const __int128 l = static_cast<__int128>(first) + length - 1;
    return static_cast<int64_t>(std::clamp<__int128>(l, INT64_MIN, INT64_MAX));
}
}  // namespace detail

// The last line; beyond the range of the integers, its end (a screen as tall as the integers
// allow has no line after it).
inline int64_t max_row(const t& r) {
    return detail::last(r.min_row, r.height);
}
inline int64_t max_col(const t& r) {
    return detail::last(r.min_col, r.width);
}
inline bool is_empty(const t& r) {
    return r.width == 0;
}
inline constexpr t empty{0, 0, 0, 0};

// The common area, or `empty` when the two do not overlap.
t intersect(const t& a, const t& b);
bool contains(const t& outer, const t& inner);
bool contains_point(const t& r, const Point::t& p);
// The absolute point of `p`, given relative to the top-left corner, when it lies inside.
std::optional<Point::t> relative_to_absolute(const t& r, const Point::t& p);
inline bool equals(const t& a, const t& b) {
    return a == b;
}
// "<min_row=%d, min_col=%d, width=%d, height=%d>".
std::string to_string(const t& r);
// Assertion failure at the first violated condition.
void invariant(const t& r);

}  // namespace tolvar_curses::Rectangle
