#pragma once

// Layout-keeping S-expressions: atoms with their position and written form, lists with the
// positions of both parentheses, and the comments between them. The same types carry absolute
// positions (a place in the text) or relative ones, where an item of a list is placed
// relative to the list's start and a top-level item relative to line 1, column 1.
//
// Values nest as deep as their input: copying and destroying walk with an explicit stack.

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "base/sexp/core/sexp.hpp"
#include "base/sexp/layout/src_pos.hpp"

namespace parenlib::Type_with_layout {

struct t_or_comment;
struct comment;

struct Atom {
    Src_pos::t pos;
    std::string text;                    // after escape processing
    std::optional<std::string> escaped;  // a quoted atom as written, quotes included
};

struct List {
    Src_pos::t start;  // the opening parenthesis
    std::vector<t_or_comment> items;
    Src_pos::t end;  // the closing parenthesis itself

    List() = default;
    List(Src_pos::t start, std::vector<t_or_comment> items, Src_pos::t end);
    List(const List& other);
    List(List&& other) noexcept = default;
    List& operator=(const List& other);
    List& operator=(List&& other) noexcept;
    ~List();
};

struct t : std::variant<Atom, List> {
    using variant::variant;
};

struct Plain_comment {
    Src_pos::t pos;
    std::string text;  // ";" to the line end, or "#|" to the final "|#"
};

struct Sexp_comment {
    Src_pos::t pos;  // the "#" of "#;"
    std::vector<comment> comments;
    t value;

    Sexp_comment() = default;
    Sexp_comment(Src_pos::t pos, std::vector<comment> comments, t value);
    Sexp_comment(const Sexp_comment& other);
    Sexp_comment(Sexp_comment&& other) noexcept = default;
    Sexp_comment& operator=(const Sexp_comment& other);
    Sexp_comment& operator=(Sexp_comment&& other) noexcept;
    ~Sexp_comment();
};

struct comment : std::variant<Plain_comment, Sexp_comment> {
    using variant::variant;
};

struct Sexp {
    t value;
};
struct Comment {
    comment value;
};
struct t_or_comment : std::variant<Sexp, Comment> {
    using variant::variant;
};

// Prints one position of a display form.
using position_printer = parenlib::Sexp::t (*)(const Src_pos::t&);

namespace detail {
parenlib::Sexp::t display(position_printer pos, const t& x);
parenlib::Sexp::t display(position_printer pos, const comment& x);
parenlib::Sexp::t display(position_printer pos, const t_or_comment& x);
}  // namespace detail

// The display forms, each position printed by `Pos`: (Atom pos text ()) or
// (Atom pos text (escaped)), (List pos (items...) pos), (Sexp v), (Comment c),
// (Plain_comment pos text), (Sexp_comment pos (comments...) v).
template <position_printer Pos>
struct Make {
    static parenlib::Sexp::t of_t(const t& x) { return detail::display(Pos, x); }
    static parenlib::Sexp::t of_comment(const comment& x) { return detail::display(Pos, x); }
    static parenlib::Sexp::t of_t_or_comment(const t_or_comment& x) {
        return detail::display(Pos, x);
    }
};

// `Make` of the relative positions' printer: each position as the atom "<line>:<column>".
parenlib::Sexp::t of_t(const t& x);
parenlib::Sexp::t of_comment(const comment& x);
parenlib::Sexp::t of_t_or_comment(const t_or_comment& x);

// `Make` of the absolute positions' printer.
namespace Absolute {
parenlib::Sexp::t of_t(const t& x);
parenlib::Sexp::t of_comment(const comment& x);
parenlib::Sexp::t of_t_or_comment(const t_or_comment& x);
}  // namespace Absolute

// p - origin.
inline Src_pos::Relative::t rel(const Src_pos::Absolute::t& origin, const Src_pos::Absolute::t& p) {
    return Src_pos::Absolute::delta(p, origin);
}
// An item with absolute positions in the relative scheme, top level at (1, 1).
t_or_comment to_relative(const t_or_comment& x);

// f applied to each element, in order.
template <typename A, typename F>
auto map(const std::vector<A>& xs, F f) {
    std::vector<std::decay_t<std::invoke_result_t<F&, const A&>>> out;
    out.reserve(xs.size());
    for (const A& x : xs) {
        out.push_back(f(x));
    }
    return out;
}

}  // namespace parenlib::Type_with_layout
