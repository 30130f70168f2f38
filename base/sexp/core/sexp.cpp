#include "base/sexp/core/sexp.hpp"

#include <new>
#include <stdexcept>
#include <utility>
#include <vector>

#include "base/sexp/core/walk_stack.hpp"

namespace parenlib::Sexp {

namespace detail {

// Builds and frees nodes. A list of n elements is one block of sizeof(node) + n handles.
struct access {
    static std::size_t list_bytes(std::size_t n) noexcept { return sizeof(node) + n * sizeof(t); }

    // A list node of `n` elements, each taken from `take(i)` (a handle, in order).
    template <typename Take>
    static t make_list(std::size_t n, Take take) {
        if (n >= elements::atom_mark) {
            throw std::length_error("Parenlib.Sexp.list: too many elements");
        }
        auto* n_node = new (Small_pool::allocate(list_bytes(n))) node(static_cast<uint32_t>(n));
        t* slots = n_node->items.data();
        for (std::size_t i = 0; i < n; ++i) {
            new (slots + i) t(take(i));
        }
        return t(n_node);
    }

    // Inlined into each `atom`, which the parser calls for every atom.
    template <typename Text>
    [[gnu::always_inline]] static t make_atom(Text&& text) {
        void* p = Small_pool::allocate(sizeof(atom_node));
        try {
            return t(new (p) atom_node(std::forward<Text>(text)));
        } catch (...) {
            Small_pool::deallocate(p, sizeof(atom_node));
            throw;
        }
    }

    static void free_atom(node* n) noexcept {
        auto* a = static_cast<atom_node*>(n);
        a->~atom_node();
        Small_pool::deallocate(a, sizeof(atom_node));
    }
    // The handles are already emptied or moved out.
    static void free_list(node* n, std::size_t size) noexcept {
        Small_pool::deallocate(n, list_bytes(size));
    }

    // Freeing a deep tree by plain recursion would overflow the stack, and a work list would
    // cost an allocation per call. A dying list is emptied from its last element down; its
    // reference count (unused once it reached zero) keeps how many remain, and when it has
    // to descend into a dying child, the slot that child leaves holds the way back up.
    static void destroy(node* n) noexcept {
        if (n->is_atom()) {
            free_atom(n);
            return;
        }
        node* parent = nullptr;
        std::size_t k = n->items.size_;
        for (;;) {
            t* slots = n->items.data();
            while (k > 0) {
                --k;
                // The slots are freed with their list, unread: nothing empties them.
                node* c = slots[k].node_;
                // Siblings a few places on are fetched while this one is freed.
                if (k >= 3) {
                    __builtin_prefetch(slots[k - 3].node_);
                }
                if (c == nullptr || !drop(c)) {
                    continue;
                }
                if (c->is_atom()) {
                    free_atom(c);
                } else if (c->items.size_ == 0) {
                    free_list(c, 0);
                } else {
                    n->refs.store(static_cast<uint32_t>(k), std::memory_order_relaxed);
                    slots[k].node_ = parent;
                    parent = n;
                    n = c;
                    k = c->items.size_;
                    slots = n->items.data();
                    for (std::size_t j = 1; j < 3 && j <= k; ++j) {
                        __builtin_prefetch(slots[k - j].node_);
                    }
                }
            }
            free_list(n, n->items.size_);
            if (parent == nullptr) {
                return;
            }
            n = parent;
            k = n->refs.load(std::memory_order_relaxed);
            parent = n->items.data()[k].node_;
        }
    }
};

void destroy(node* n) noexcept {
    access::destroy(n);
}

t list_of_moved(t* first, t* last) {
    return access::make_list(static_cast<std::size_t>(last - first),
                             [first](std::size_t i) { return std::move(first[i]); });
}

}  // namespace detail

t atom(std::string text) {
    return detail::access::make_atom(std::move(text));
}
t atom(std::string_view text) {
    return detail::access::make_atom(text);
}
t atom(const char* text) {
    return atom(std::string_view(text));
}
t list(items_t items) {
    return detail::list_of_moved(items.data(), items.data() + items.size());
}
t list(std::vector<t> items) {
    return detail::list_of_moved(items.data(), items.data() + items.size());
}
t list(std::initializer_list<t> items) {
    return detail::access::make_list(items.size(),
                                     [&items](std::size_t i) { return items.begin()[i]; });
}

namespace {

// Walks two trees side by side without recursion; stops at the first difference.
int compare_iterative(const t& a, const t& b) noexcept {
    struct frame {
        const elements* xs;
        const elements* ys;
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
    detail::walk_stack<frame> stack;
    stack.push({&a.items(), &b.items(), 0});
    while (!stack.empty()) {
        frame& f = stack.back();
        if (f.i == f.xs->size() || f.i == f.ys->size()) {
            if (f.xs->size() != f.ys->size()) {
                return f.i == f.xs->size() ? -1 : 1;
            }
            stack.pop();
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
            stack.push({&x.items(), &y.items(), 0});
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
        const elements* xs;
        std::size_t i;
    };
    detail::walk_stack<frame> stack;
    auto visit = [&](const t& x) {
        if (x.is_atom()) {
            mix('a');
            for (unsigned char c : x.text()) {
                mix(c);
            }
            mix(0);
        } else {
            mix('(');
            stack.push({&x.items(), 0});
        }
    };
    visit(s);
    while (!stack.empty()) {
        frame& f = stack.back();
        if (f.i == f.xs->size()) {
            mix(')');
            stack.pop();
            continue;
        }
        visit((*f.xs)[f.i++]);
    }
    return static_cast<std::size_t>(h);
}

}  // namespace parenlib::Sexp
