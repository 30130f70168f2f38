#pragma once

// Source positions of layout-keeping S-expressions: absolute places in a text (line from 1,
// column in bytes from 1) and relative displacements between them. Both have the same shape,
// so one layout value can carry either scheme.

#include <compare>
#include <cstdint>

#include "base/sexp/core/sexp.hpp"
#include "base/sexp/layout/lex_buffer.hpp"

namespace parenlib::Src_pos {

// Ordered by line, then by column.
struct t {
    int64_t line = 0;
    int64_t column = 0;
    auto operator<=>(const t&) const = default;
};

namespace Relative {
using t = Src_pos::t;
// The atom "<line>:<column>".
Sexp::t sexp_of_t(const t& p);
inline constexpr t no_offset{0, 0};
inline t add(const t& a, const t& b) {
    return {a.line + b.line, a.column + b.column};
}
inline t sub(const t& a, const t& b) {
    return {a.line - b.line, a.column - b.column};
}
}  // namespace Relative

namespace Absolute {
using t = Src_pos::t;
// The atom "<line>:<column>".
Sexp::t sexp_of_t(const t& p);
inline constexpr t first_position{1, 1};
// The lexing position's line, and its column counted from 1.
inline t of_lexing(const Lex_position::t& p) {
    return {p.line, Lex_position::column(p) + 1};
}
// a - b.
inline Relative::t delta(const t& a, const t& b) {
    return Relative::sub(a, b);
}
inline t add(const t& a, const Relative::t& b) {
    return Relative::add(a, b);
}
inline t sub(const t& a, const Relative::t& b) {
    return Relative::sub(a, b);
}
// Whether `a` is not before `b`.
inline bool geq(const t& a, const t& b) {
    return a >= b;
}
}  // namespace Absolute

}  // namespace parenlib::Src_pos
