#pragma once

// Layout-keeping S-expressions as one module: the types and their display forms, the layout
// lexer and grammar, `Forget` (to plain S-expressions) and `Render` (writing a value back at
// its places). A file parsed with relative positions and rendered unchanged comes back as it
// was, except that the whitespace between elements becomes the line feeds and spaces that
// reach each element, and an unquoted atom that the printers quote comes back quoted.
// Nothing here recurses on the nesting depth.

#include <any>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "base/sexp/core/sexp.hpp"
#include "base/sexp/layout/lexer.hpp"
#include "base/sexp/layout/parser_with_layout.hpp"
#include "base/sexp/layout/src_pos.hpp"
#include "base/sexp/layout/type_with_layout.hpp"

namespace parenlib::Sexp_with_layout {

using Type_with_layout::Atom;
using Type_with_layout::Comment;
using Type_with_layout::comment;
using Type_with_layout::List;
using Type_with_layout::of_comment;
using Type_with_layout::of_t;
using Type_with_layout::of_t_or_comment;
using Type_with_layout::Plain_comment;
using Type_with_layout::Sexp;
using Type_with_layout::Sexp_comment;
using Type_with_layout::t;
using Type_with_layout::t_or_comment;
namespace Parser = Parser_with_layout;

namespace Lexer {
// The layout lexer (`parenlib::Lexer::layout_main`).
inline Parser_with_layout::lexer main(std::string* buf = nullptr) {
    return parenlib::Lexer::layout_main(buf);
}
}  // namespace Lexer

// Calls f on each element, in order.
template <typename A, typename F>
void iter(const std::vector<A>& xs, F f) {
    for (const A& x : xs) {
        f(x);
    }
}
using Type_with_layout::map;

namespace Forget {
// The plain value: atoms keep their text (not the written form), lists their values in order;
// comments vanish, and with them everything inside a sexp comment.
parenlib::Sexp::t t(const Type_with_layout::t& x);
// The plain value of an S-expression item; none for a comment.
std::optional<parenlib::Sexp::t> t_or_comment(const Type_with_layout::t_or_comment& x);
// The plain values of the S-expression items, in order.
std::vector<parenlib::Sexp::t> t_or_comments(const std::vector<Type_with_layout::t_or_comment>& xs);
}  // namespace Forget

namespace Render {

// Where output stands, shared by every computation of one run.
struct state {
    Src_pos::Relative::t shift;  // lines inserted so far to resolve clashes
    Src_pos::Absolute::t current = Src_pos::Absolute::first_position;  // where the next byte lands
    // Just after the last atom written, and whether it was unquoted.
    std::optional<std::pair<Src_pos::Absolute::t, bool>> last_atom_end;
};

// Receives the output, one byte at a time.
using emitter = std::function<void(char)>;

namespace detail {
// A computation without its type: a value, an action on the emitter and state, or a bind of a
// computation to its continuation. `run_node` runs it with an explicit stack of continuations,
// so however binds are nested (a file of many items is one long chain) the call stack stays
// flat.
struct node;
using node_ptr = std::shared_ptr<node>;  // never changed once built
struct bound {
    node_ptr first;
    std::function<node_ptr(std::any)> then;
};
struct node {
    std::variant<std::any, std::function<std::any(const emitter&, state&)>, bound> step;
    // Releases a chain of nested binds one link at a time.
    ~node();
};
std::any run_node(const emitter& e, state& s, node_ptr m);
}  // namespace detail

// A computation that writes through an emitter and yields an A (copyable).
template <typename A>
class t {
public:
    using value_type = A;
    explicit t(detail::node_ptr n) : node_(std::move(n)) {}
    const detail::node_ptr& node() const noexcept { return node_; }

private:
    detail::node_ptr node_;
};

// Yields v, writing nothing.
template <typename A>
t<A> return_(A v);
// Runs m, then the computation f(value of m), with the same emitter and state.
template <typename A, typename F>
std::invoke_result_t<F&, A> bind(t<A> m, F f);
// Writes one item with relative positions, anchored at line 1, column 1. An element whose
// place lies before the output, or where an unquoted atom would touch the unquoted atom
// before it, moves to the next line at its own column, and everything after it moves down as
// many lines. A column below 1 (only edited values have one) is taken as column 1.
t<std::monostate> render(Type_with_layout::t_or_comment item);
// Runs m with a fresh state and returns its value. Whatever the emitter raises propagates.
template <typename A>
A run(const emitter& e, const t<A>& m);

// ---- implementation ----

template <typename A>
t<A> return_(A v) {
    return t<A>(std::make_shared<detail::node>(detail::node{std::any(std::move(v))}));
}

template <typename A, typename F>
std::invoke_result_t<F&, A> bind(t<A> m, F f) {
    using R = std::invoke_result_t<F&, A>;
    detail::bound b{m.node(), [f = std::move(f)](std::any a) mutable {
                        return f(std::any_cast<A>(std::move(a))).node();
                    }};
    return R(std::make_shared<detail::node>(detail::node{std::move(b)}));
}

template <typename A>
A run(const emitter& e, const t<A>& m) {
    state s;
    return std::any_cast<A>(detail::run_node(e, s, m.node()));
}

}  // namespace Render

}  // namespace parenlib::Sexp_with_layout

// The layout module as a member of the public S-expression module.
namespace parenlib::Sexp::With_layout {
inline parenlib::Sexp::t sexp_of_position(const Src_pos::Relative::t& p) {
    return Src_pos::Relative::sexp_of_t(p);
}
using Type_with_layout::of_comment;
using Type_with_layout::of_t;
using Type_with_layout::of_t_or_comment;
namespace Forget = Sexp_with_layout::Forget;
namespace Render = Sexp_with_layout::Render;
namespace Parser = Sexp_with_layout::Parser;
namespace Lexer = Sexp_with_layout::Lexer;
}  // namespace parenlib::Sexp::With_layout
