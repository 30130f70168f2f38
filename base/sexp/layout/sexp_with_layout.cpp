#include "base/sexp/layout/sexp_with_layout.hpp"

#include <memory>

#include "base/sexp/core/printer.hpp"
#include "base/sexp/layout/layout_walk.hpp"

namespace parenlib::Sexp_with_layout {

namespace {

using Type_with_layout::detail::assembler;
using Type_with_layout::detail::forget_build;
using Type_with_layout::detail::scheme;
using Type_with_layout::detail::walker;

// The plain values of the items reached by `walk`, one entry per top-level item.
template <typename Walk>
std::vector<forget_build::item> forget(Walk walk) {
    forget_build b;
    assembler<forget_build> a(b, scheme::absolute);
    walker<assembler<forget_build>> w(a);
    walk(w);
    return std::move(b.done);
}

// How it works: `advance` places each element at the anchor of its enclosing list plus its
// relative position, shifted down by the lines inserted so far. A list's items are anchored
// where its opening parenthesis landed (less the shift), kept on a stack while it is open.
class renderer {
public:
    renderer(const Render::emitter& e, Render::state& s) : emit_(e), s_(s) {
        anchors_.push_back(Src_pos::Absolute::first_position);
    }

    void atom(const Atom& a) {
        const std::string s =
            a.escaped && !a.escaped->empty() ? *a.escaped : parenlib::Sexp::maybe_esc_str(a.text);
        const bool unquoted = s.front() != '"';
        advance(a.pos, unquoted);
        put(s);
        s_.last_atom_end = std::pair(s_.current, unquoted);
    }
    void list_open(const List& l) {
        advance(l.start, false);
        anchors_.push_back(Src_pos::Absolute::sub(s_.current, s_.shift));
        put('(');
    }
    void list_close(const List& l) {
        anchors_.pop_back();
        advance(l.end, false);
        put(')');
    }
    void plain_comment(const Plain_comment& c) {
        advance(c.pos, false);
        put(c.text);
    }
    void sexp_comment(const Sexp_comment& c) {
        advance(c.pos, false);
        put("#;");
    }

private:
    void put(char c) {
        emit_(c);
        if (c == '\n') {
            ++s_.current.line;
            s_.current.column = 1;
        } else {
            ++s_.current.column;
        }
    }
    void put(std::string_view s) {
        for (char c : s) {
            put(c);
        }
    }

    void advance(const Src_pos::Relative::t& p, bool unquoted) {
        Src_pos::Absolute::t target =
            Src_pos::Absolute::add(Src_pos::Absolute::add(anchors_.back(), s_.shift), p);
        // Spaces can only move right, so a column left of the first could never be reached.
        target.column = std::max<int64_t>(target.column, 1);
        const bool blocked =
            target < s_.current || (unquoted && s_.last_atom_end == std::pair(target, true));
        int64_t extra = 0;
        if (blocked) {
            extra = s_.current.line + 1 - target.line;
            target.line = s_.current.line + 1;
        }
        while (s_.current.line < target.line) {
            put('\n');
        }
        while (s_.current.column < target.column) {
            put(' ');
        }
        s_.shift.line += extra;
    }

    const Render::emitter& emit_;
    Render::state& s_;
    std::vector<Src_pos::Absolute::t> anchors_;
};

}  // namespace

parenlib::Sexp::t Forget::t(const Type_with_layout::t& x) {
    return std::move(*forget([&](auto& w) { w.run_t(x); }).front());
}

std::optional<parenlib::Sexp::t> Forget::t_or_comment(const Type_with_layout::t_or_comment& x) {
    return std::move(forget([&](auto& w) { w.run_item(x); }).front());
}

std::vector<parenlib::Sexp::t>
Forget::t_or_comments(const std::vector<Type_with_layout::t_or_comment>& xs) {
    std::vector<parenlib::Sexp::t> out;
    out.reserve(xs.size());
    for (const auto& x : xs) {
        if (std::optional<parenlib::Sexp::t> s = t_or_comment(x)) {
            out.push_back(std::move(*s));
        }
    }
    return out;
}

Render::t<std::monostate> Render::render(Type_with_layout::t_or_comment item) {
    auto held = std::make_shared<const Type_with_layout::t_or_comment>(std::move(item));
    std::function<std::any(const emitter&, state&)> action = [held](const emitter& e, state& s) {
        renderer r(e, s);
        walker<renderer> w(r);
        w.run_item(*held);
        return std::any(std::monostate{});
    };
    return t<std::monostate>(std::make_shared<detail::node>(detail::node{std::move(action)}));
}

Render::detail::node::~node() {
    auto* b = std::get_if<bound>(&step);
    if (b == nullptr) {
        return;
    }
    // Only a sole owner may take the link apart; a shared one is released by its last owner.
    node_ptr next = std::move(b->first);
    while (next != nullptr && next.use_count() == 1) {
        auto* inner = std::get_if<bound>(&next->step);
        if (inner == nullptr) {
            break;
        }
        node_ptr after = std::move(inner->first);
        next = std::move(after);
    }
}

std::any Render::detail::run_node(const emitter& e, state& s, node_ptr m) {
    // The continuations still to run, innermost last; each holds its bind node alive.
    std::vector<node_ptr> pending;
    for (;;) {
        if (const auto* b = std::get_if<bound>(&m->step)) {
            pending.push_back(m);
            node_ptr first = b->first;
            m = std::move(first);
            continue;
        }
        std::any value;
        if (const auto* v = std::get_if<std::any>(&m->step)) {
            value = *v;
        } else {
            value = std::get<1>(m->step)(e, s);
        }
        if (pending.empty()) {
            return value;
        }
        const node_ptr outer = std::move(pending.back());
        pending.pop_back();
        m = std::get<bound>(outer->step).then(std::move(value));
    }
}

}  // namespace parenlib::Sexp_with_layout
