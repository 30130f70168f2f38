/*
 * Builds and searches trees of S-expressions that carry source ranges, and starts an annotating
 * parse of a string or a byte buffer. A node joins a range, a plain value and annotated children,
 * and handles share it through a shared_ptr. The position helpers work on a stack of start
 * positions: one is pushed when a value begins and popped when its node is made, so calls must
 * nest as the values do. List nodes take their plain value from their children's plain values,
 * which lets find_sexp locate a plain node by identity.
 */
#include "base/sexp/core/annotated.hpp"

#include <utility>

#include "base/sexp/core/parse_machine.hpp"

namespace parenlib::Sexp::Annotated {

namespace detail {

struct node {
    bool is_atom;
    range r;
    Sexp::t sexp;
    std::vector<t> children;

    node(bool atom, const range& rg, Sexp::t s, std::vector<t> c)
        : is_atom(atom), r(rg), sexp(std::move(s)), children(std::move(c)) {}
    node(const node&) = delete;
    node& operator=(const node&) = delete;

    // Children whose last handle goes away hand their own children to a work list before
    // they are freed, so a deep tree is freed without recursion.
    ~node() {
        if (children.empty()) {
            return;
        }
        std::vector<std::shared_ptr<node>> pending;
        for (t& c : children) {
            pending.push_back(std::move(c.node_));
        }
        children.clear();
        while (!pending.empty()) {
            std::shared_ptr<node> n = std::move(pending.back());
            pending.pop_back();
            // A count of one means the work list holds the last handle, so the children may be
            // taken. Any other node is still in use elsewhere and must keep them.
            if (n && n.use_count() == 1) {
                for (t& c : n->children) {
                    pending.push_back(std::move(c.node_));
                }
                // With its children gone, n ends this turn by the early return of its own
                // destructor, so destructor calls nest only one level deep whatever the depth of
                // the tree.
                n->children.clear();
            }
        }
    }
};

}  // namespace detail

t t::atom(const range& r, Sexp::t sexp) {
    return t(std::make_shared<detail::node>(true, r, std::move(sexp), std::vector<t>{}));
}

t t::list(const range& r, std::vector<t> children, Sexp::t sexp) {
    return t(std::make_shared<detail::node>(false, r, std::move(sexp), std::move(children)));
}

bool t::is_atom() const noexcept {
    return node_->is_atom;
}
const range& t::get_range() const noexcept {
    return node_->r;
}
const Sexp::t& t::get_sexp() const noexcept {
    return node_->sexp;
}
const std::vector<t>& t::children() const noexcept {
    return node_->children;
}

t detail::list_node(const range& r, std::vector<t> children) {
    std::vector<Sexp::t> plain;
    plain.reserve(children.size());
    // The plain values must be collected before `children` is moved into the new node below.
    for (const t& c : children) {
        plain.push_back(c.get_sexp());
    }
    return t::list(r, std::move(children), Sexp::list(std::move(plain)));
}

std::optional<t> find_sexp(const t& a, const Sexp::t& s) {
    // Pre-order with an explicit stack; children are pushed last-first so that the first
    // child is visited next.
    std::vector<const t*> stack{&a};
    while (!stack.empty()) {
        const t* x = stack.back();
        stack.pop_back();
        if (x->get_sexp().same_node(s)) {
            return *x;
        }
        const std::vector<t>& cs = x->children();
        for (auto it = cs.rbegin(); it != cs.rend(); ++it) {
            // Pointers into the child vectors stay valid during the search, since `a` keeps the
            // whole tree alive and nothing here changes it.
            stack.push_back(&*it);
        }
    }
    return std::nullopt;
}

parse_outcome parse_str_annot(std::string_view str, const parse_options& o) {
    return Sexp::detail::start_parse<t>(reinterpret_cast<const unsigned char*>(str.data()),
                                        static_cast<int64_t>(str.size()), o);
}

parse_outcome parse_bigstring_annot(const Bigstring::t& buf, const parse_options& o) {
    return Sexp::detail::start_parse<t>(buf.data(), buf.length(), o);
}

}  // namespace parenlib::Sexp::Annotated

namespace parenlib::Sexp {

void add_annot_pos(Annotated::state& s, int64_t i) {
    s.open_lists.positions.push_back(mk_annot_pos(s.position, i));
}

void add_annot_pos1(Annotated::state& s, int64_t i) {
    s.open_lists.positions.push_back(mk_annot_pos1(s.position, i));
}

// For "(a b)" parsed from offset 0, the starts pushed are 0, 1 and 3. Atom a pops 1 and ends at 2,
// atom b pops 3 and ends at 4, and the list then pops 0 and also ends at 4, because the same ")"
// completes both.
Annotated::range get_annot_range(Annotated::state& s, int64_t i) {
    std::vector<Annotated::pos>& starts = s.open_lists.positions;
    if (starts.empty()) {
        throw Assert_failure("annotated", __LINE__, 0);
    }
    Annotated::pos start = starts.back();
    starts.pop_back();
    return {start, mk_annot_pos(s.position, i)};
}

Annotated::t mk_annot_atom(Annotated::state& s, std::string_view text, int64_t i) {
    return Annotated::t::atom(get_annot_range(s, i), Sexp::atom(text));
}

Annotated::t mk_annot_list(Annotated::state& s, std::vector<Annotated::t> children, int64_t i) {
    // Each child must already have popped its own start, or the list would take a child's start as
    // its own.
    return Annotated::detail::list_node(get_annot_range(s, i), std::move(children));
}

}  // namespace parenlib::Sexp

namespace parenlib::Sexp::Parse_outcome {
template class continuation<Annotated::t>;
}
