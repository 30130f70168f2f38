#pragma once

// One character cell of the terminal, counted from 0 at the top-left corner.

#include <cstdint>
#include <string>
#include <utility>

namespace tolvar_curses::Point {

struct t {
    int64_t row = 0;
    int64_t col = 0;
    bool operator==(const t&) const = default;
};

inline int64_t row(const t& p) {
    return p.row;
}
inline int64_t col(const t& p) {
    return p.col;
}
inline constexpr t origin{0, 0};
inline std::pair<int64_t, int64_t> to_pair(const t& p) {
    return {p.row, p.col};
}
// "<row=%d col=%d>".
std::string to_string(const t& p);
// Assertion failure when a coordinate is negative (the row is tested first).
void invariant(const t& p);

}  // namespace tolvar_curses::Point
