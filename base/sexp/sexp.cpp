#include "base/sexp/sexp.hpp"

#include <iterator>
#include <utility>
#include <vector>

namespace parenlib::Sexp {

namespace detail {

const items_t& empty_items() noexcept {
    static const items_t empty;
    return empty;
}

// Freeing a deep tree by plain recursion would overflow the stack: a node whose count drops
// to zero hands its children to an explicit work list before it is deleted.
void release(node* n) noexcept {
    std::vector<node*> pending;
    for (;;) {
        // A count of one means this handle is the only one: nobody can copy it meanwhile,
        // so the atomic decrement is skipped.
        if (n->refs.load(std::memory_order_acquire) == 1 ||
            n->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) {
            if (!n->is_atom) {
                for (t& child : n->items) {
                    if (child.node_ != nullptr) {
                        __builtin_prefetch(child.node_);
                        pending.push_back(std::exchange(child.node_, nullptr));
                    }
                }
            }
            delete n;
        }
        if (pending.empty()) {
            return;
        }
        n = pending.back();
        pending.pop_back();
    }
}

t list_of_moved(t* first, t* last) {
    t list(new node(items_t()));
    items_t& items = list.node_->items;
    items.reserve(static_cast<std::size_t>(last - first));
    // Element by element on purpose: a bulk move is compiled into a block copy and a block
    // clear, and the caller's destructors then read the cleared handles back before that
    // clear can be forwarded to them.
    for (; first != last; ++first) {
        items.push_back(std::move(*first));
    }
    return list;
}

}  // namespace detail

t atom(std::string text) {
    return t(new detail::node(std::move(text)));
}
t atom(std::string_view text) {
    return t(new detail::node(text));
}
t atom(const char* text) {
    return atom(std::string(text));
}
t list(items_t items) {
    return t(new detail::node(std::move(items)));
}
t list(std::vector<t> items) {
    return list(
        items_t(std::make_move_iterator(items.begin()), std::make_move_iterator(items.end())));
}
t list(std::initializer_list<t> items) {
    return list(items_t(items));
}

namespace {

// Walks two trees side by side without recursion; stops at the first difference.
int compare_iterative(const t& a, const t& b) noexcept {
    struct frame {
        const items_t* xs;
        const items_t* ys;
        std::size_t i;
    };
    auto shallow = [](const t& x, const t& y) -> int {
        if (x.is_atom() != y.is_atom()) {
            return x.is_atom() ? -1 : 1;
        }
        if (x.is_atom()) {
            int c = x.text().compare(y.text());
            return c < 0 ? -1 : (c > 0 ? 1 : 0);
        }
        return 0;
    };
    if (a.same_node(b)) {
        return 0;
    }
    if (int c = shallow(a, b); c != 0 || a.is_atom()) {
        return c;
    }
    std::vector<frame> stack{{&a.items(), &b.items(), 0}};
    while (!stack.empty()) {
        frame& f = stack.back();
        if (f.i == f.xs->size() || f.i == f.ys->size()) {
            if (f.xs->size() != f.ys->size()) {
                return f.i == f.xs->size() ? -1 : 1;
            }
            stack.pop_back();
            continue;
        }
        const t& x = (*f.xs)[f.i];
        const t& y = (*f.ys)[f.i];
        ++f.i;
        if (x.same_node(y)) {
            continue;
        }
        if (int c = shallow(x, y); c != 0) {
            return c;
        }
        if (x.is_list()) {
            stack.push_back({&x.items(), &y.items(), 0});
        }
    }
    return 0;
}

}  // namespace

int compare(const t& a, const t& b) noexcept {
    return compare_iterative(a, b);
}

bool operator==(const t& a, const t& b) noexcept {
    return compare_iterative(a, b) == 0;
}

std::strong_ordering operator<=>(const t& a, const t& b) noexcept {
    return compare_iterative(a, b) <=> 0;
}

std::size_t hash(const t& s) noexcept {
    // FNV-1a over a pre-order walk, with markers for list opening and closing.
    uint64_t h = 1469598103934665603ULL;
    auto mix = [&h](unsigned char byte) {
        h ^= byte;
        h *= 1099511628211ULL;
    };
    struct frame {
        const items_t* xs;
        std::size_t i;
    };
    auto visit = [&](const t& x, std::vector<frame>& stack) {
        if (x.is_atom()) {
            mix('a');
            for (unsigned char c : x.text()) {
                mix(c);
            }
            mix(0);
        } else {
            mix('(');
            stack.push_back({&x.items(), 0});
        }
    };
    std::vector<frame> stack;
    visit(s, stack);
    while (!stack.empty()) {
        frame& f = stack.back();
        if (f.i == f.xs->size()) {
            mix(')');
            stack.pop_back();
            continue;
        }
        const t& x = (*f.xs)[f.i++];
        visit(x, stack);
    }
    return static_cast<std::size_t>(h);
}

}  // namespace parenlib::Sexp
