/*
 * Builds immutable document trees and lays them out as text within a given width. The constructors
 * wrap their arguments in new nodes through `make`, so subtrees are shared between documents
 * rather than copied. `format` walks the tree with a stack of items, each a node with the
 * indentation and mode in force there; `take` unfolds concatenations and nests, and `fits` looks
 * ahead to choose how a group or a fill break is printed. `to_string` and `to_file` differ only in
 * the two callbacks they hand to `format`.
 */
#include "base/plinth/extended/lib/text/pp.hpp"

#include <algorithm>

#include "base/sexp/core/channel.hpp"

namespace plinth_extended::Pp {

namespace detail {

enum class kind { empty, cat, text, nest, break_, group };

// One struct serves all kinds: `s` is the text of a text or an unbroken break, `n` the extra
// indentation of a nest, `m` the mode of a group. A cat uses both children, a nest and a group
// only `a`.
struct node {
    kind k = kind::empty;
    std::string s;
    int64_t n = 0;
    mode m = mode::horizontal;
    std::shared_ptr<node> a;
    std::shared_ptr<node> b;

    node() = default;
    node(const node&) = delete;
    node& operator=(const node&) = delete;
    // Children this node holds alone are taken apart here, one at a time, rather than by
    // their own destructors calling each other.
    ~node() {
        std::vector<std::shared_ptr<node>> pending;
        // A use count of 1 means that this node is the last owner. A child that another document
        // still holds is left in place, and only its count drops when the member is destroyed.
        auto take = [&](std::shared_ptr<node>& p) {
            if (p && p.use_count() == 1) {
                pending.push_back(std::move(p));
            }
        };
        take(a);
        take(b);
        while (!pending.empty()) {
            // `p` dies at the end of each round. Its solely owned children have been moved to
            // `pending` by then, so its own destructor finds nothing to take from them and does
            // not go deeper.
            std::shared_ptr<node> p = std::move(pending.back());
            pending.pop_back();
            take(p->a);
            take(p->b);
        }
    }
};

}  // namespace detail

namespace {

using detail::kind;

t make(kind k, std::string s = {}, int64_t n = 0, mode m = mode::horizontal, const t* a = nullptr,
       const t* b = nullptr) {
    auto p = std::make_shared<detail::node>();
    p->k = k;
    p->s = std::move(s);
    p->n = n;
    p->m = m;
    if (a != nullptr) {
        p->a = a->shared();
    }
    if (b != nullptr) {
        p->b = b->shared();
    }
    return t(std::move(p));
}

// A single node serves every empty document. Being static, it also outlives any walk that holds a
// raw pointer to it.
const t& shared_empty() {
    static const t e = make(kind::empty);
    return e;
}

// `d` does not own its node, so the document must stay alive as long as the stack does.
struct item {
    int64_t indent;
    mode m;
    const detail::node* d;
};

// Takes the next item off a walk's stack; a cat or a nest there is replaced by its parts (the
// first on top) until an item of another kind is on top.
item take(std::vector<item>& stack) {
    // The stack must not be empty on entry. Each replacement leaves at least one item on it, so
    // the loop can always pop again. Nests add up: a nest of 2 inside an indentation of 4 gives
    // its content 6.
    for (;;) {
        item it = stack.back();
        stack.pop_back();
        const detail::node& d = *it.d;
        if (d.k == kind::cat) {
            stack.push_back({it.indent, it.m, d.b.get()});
            stack.push_back({it.indent, it.m, d.a.get()});
        } else if (d.k == kind::nest) {
            stack.push_back({it.indent + d.n, it.m, d.a.get()});
        } else {
            return it;
        }
    }
}

// Whether the items, taken from the back of `stack` down to its front after `first`, fit in
// `r` columns up to the next break that can end a line.
bool fits(int64_t r, const item& first, const std::vector<item>& stack) {
    // `stack` is only read, through the index `next`; items are copied to `local` one at a time
    // when it runs dry, so a look-ahead that ends early costs little.
    std::vector<item> local{first};
    std::size_t next = stack.size();
    for (;;) {
        // Checked before the end-of-input test, so text that overruns on the very last item is
        // still refused, while a remainder of exactly 0 fits.
        if (r < 0) {
            return false;
        }
        if (local.empty()) {
            if (next == 0) {
                return true;
            }
            local.push_back(stack[--next]);
        }
        const item it = take(local);
        const detail::node& d = *it.d;
        // Only breaks from the enclosing items can be in a non-horizontal mode here, because
        // nested groups are measured flat below. Whatever follows such a break may go on a new
        // line and need not fit.
        if (d.k == kind::break_ && it.m != mode::horizontal) {
            return true;
        }
        if (d.k == kind::text || d.k == kind::break_) {
            r -= static_cast<int64_t>(d.s.size());
        } else if (d.k == kind::group) {
            // A group met while looking ahead is measured on one line, whatever its own mode.
            local.push_back({it.indent, mode::horizontal, d.a.get()});
        }
    }
}

// `k` is the column reached so far. With width 10, "hello", a break and "world" need 5 + 1 + 5 =
// 11 columns: `fits` goes from 10 to 5, 4 and -1, so the outer group turns vertical and the break
// ends the line. With width 11 the remainder is 0 and all stays on one line.
template <typename Text, typename Newline>
void format(int64_t width, const t& doc, Text emit_text, Newline emit_newline) {
    // The outer group lets breaks outside any other group take part in the layout. `root` must be
    // a local that lives through the loop, since the items point into its nodes.
    t root = agrp(doc);
    std::vector<item> stack{{0, mode::horizontal, &root.node()}};
    int64_t k = 0;
    while (!stack.empty()) {
        const item it = take(stack);
        const detail::node& d = *it.d;
        switch (d.k) {
        case kind::empty:
        case kind::cat:  // `take` returns neither a cat nor a nest
        case kind::nest:
            break;
        case kind::text:
            emit_text(d.s);
            k += static_cast<int64_t>(d.s.size());
            break;
        case kind::break_: {
            bool flat = it.m == mode::horizontal;
            if (it.m == mode::fill) {
                // In fill mode each break is decided alone. The empty document stands as the first
                // item, so that only what follows the break on `stack` is measured, after the
                // width of the break's own text has been taken off.
                flat = fits(width - k - static_cast<int64_t>(d.s.size()),
                            {0, mode::horizontal, &shared_empty().node()}, stack);
            }
            if (flat) {
                emit_text(d.s);
                k += static_cast<int64_t>(d.s.size());
            } else {
                emit_newline(it.indent);
                k = it.indent;
            }
            break;
        }
        case kind::group: {
            mode m = d.m;
            // An automatic group is settled once, before its content is pushed, so no item carries
            // the automatic mode and all breaks directly in the group act alike.
            if (m == mode::automatic) {
                m = fits(width - k, {it.indent, mode::horizontal, d.a.get()}, stack)
                        ? mode::horizontal
                        : mode::vertical;
            }
            stack.push_back({it.indent, m, d.a.get()});
            break;
        }
        }
    }
}

t group(mode m, const t& d) {
    return make(kind::group, {}, 0, m, &d);
}

// The break comes before every document, the first one too: a vertical group of "a" and "b" prints
// a new line, "a", a new line, "b".
t fold_breaks(mode m, const std::vector<t>& docs) {
    t out = empty();
    for (const t& d : docs) {
        out = cat_break(out, d);
    }
    return group(m, out);
}

}  // namespace

t empty() {
    return shared_empty();
}
t cat(const t& a, const t& b) {
    return make(kind::cat, {}, 0, mode::horizontal, &a, &b);
}
t text(std::string_view s) {
    return make(kind::text, std::string(s));
}
t break_with(std::string_view s) {
    return make(kind::break_, std::string(s));
}
t break_() {
    return break_with(" ");
}
t break_null() {
    return break_with("");
}
t nest(int64_t n, const t& d) {
    return make(kind::nest, {}, n, mode::horizontal, &d);
}
t hgrp(const t& d) {
    return group(mode::horizontal, d);
}
t vgrp(const t& d) {
    return group(mode::vertical, d);
}
t agrp(const t& d) {
    return group(mode::automatic, d);
}
t fgrp(const t& d) {
    return group(mode::fill, d);
}

std::string to_string(const t& d, layout_options o) {
    std::string out;
    out.reserve(256);
    format(
        o.width, d, [&](const std::string& s) { out += s; },
        [&](int64_t indent) {
            // The indentation can be negative, as `nest` takes any `n`; it is raised to 0 because
            // the cast to an unsigned size would otherwise give a huge count.
            out += '\n';
            out.append(static_cast<std::size_t>(std::max<int64_t>(indent, 0)), ' ');
        });
    return out;
}

// Pieces go to the channel as the layout produces them, so the whole text is never held in memory.
void to_file(std::FILE* oc, const t& d, layout_options o) {
    format(
        o.width, d, [&](const std::string& s) { parenlib::Sexp::Channel::output_string(oc, s); },
        [&](int64_t indent) {
            parenlib::Sexp::Channel::output_string(
                oc,
                "\n" + std::string(static_cast<std::size_t>(std::max<int64_t>(indent, 0)), ' '));
        });
}

t cat_break(const t& a, const t& b) {
    return cat(cat(a, break_()), b);
}
t cat_break_null(const t& a, const t& b) {
    return cat(cat(a, break_null()), b);
}

t hlist(const std::vector<t>& docs) {
    return fold_breaks(mode::horizontal, docs);
}
t vlist(const std::vector<t>& docs) {
    return fold_breaks(mode::vertical, docs);
}
t alist(const std::vector<t>& docs) {
    return fold_breaks(mode::automatic, docs);
}

}  // namespace plinth_extended::Pp
