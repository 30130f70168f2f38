#pragma once

// A persistent map from byte-string keys to values, stored as a crit-bit tree: a binary trie
// that branches only at the bits where stored keys differ, so a lookup reads one byte per
// branching and compares whole keys once, at the leaf. Nodes are immutable and shared between
// versions; an update rebuilds one path. Traversals visit keys in ascending byte-wise order,
// a key before its own extensions.
//
// A key is seen as symbols: byte b at a position inside the key is b + 1, every position past
// its end is 0. So the end of a key differs from a 0 byte: "a" and "a\0" are two keys, "a"
// first. Symbols take nine bits, so a critical bit's mask is one of 256, 128, ..., 1.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/plinth/lib/containers/tree_node.hpp"

namespace plinth_extended::Crit_bit {

namespace detail {

namespace Node = plinth::detail::Tree_node;

template <typename V>
struct leaf : Node::header {
    std::string key;
    V value;
    leaf(std::string k, V v) : header(0, false), key(std::move(k)), value(std::move(v)) {}
};
struct inner : Node::header {
    int64_t pos;
    uint32_t mask;
    const Node::header* child[2];  // owned references; left has the mask bit clear
    inner(int64_t p, uint32_t m, const Node::header* l, const Node::header* r) noexcept
        : header(0, true), pos(p), mask(m), child{l, r} {}
};

// The symbol of `key` at `pos` (see above).
inline uint32_t symbol(std::string_view key, int64_t pos) {
    return static_cast<uint64_t>(pos) < key.size()
               ? static_cast<uint32_t>(static_cast<unsigned char>(key[pos])) + 1
               : 0;
}
inline int direction(const inner* n, std::string_view key) {
    return (symbol(key, n->pos) & n->mask) != 0 ? 1 : 0;
}

template <typename V>
void release(const Node::header* p) noexcept {
    if (p == nullptr || !Node::drop(p)) {
        return;
    }
    // Dead nodes are chained through their count fields, so freeing never recurses.
    p->refs.store(0, std::memory_order_relaxed);
    const Node::header* pending = p;
    while (pending != nullptr) {
        const Node::header* cur = pending;
        pending = reinterpret_cast<const Node::header*>(cur->refs.load(std::memory_order_relaxed));
        if (cur->is_node) {
            auto* n = static_cast<const inner*>(cur);
            const Node::header* children[2] = {n->child[0], n->child[1]};
            n->~inner();
            parenlib::Small_pool::deallocate(const_cast<inner*>(n), sizeof(inner));
            for (const Node::header* c : children) {
                if (Node::drop(c)) {
                    c->refs.store(reinterpret_cast<uintptr_t>(pending), std::memory_order_relaxed);
                    pending = c;
                }
            }
        } else {
            auto* l = static_cast<const leaf<V>*>(cur);
            l->~leaf<V>();
            parenlib::Small_pool::deallocate(const_cast<leaf<V>*>(l), sizeof(leaf<V>));
        }
    }
}

// The inner nodes from the root down to where an update happens, with the side taken at
// each; short paths stay on the stack.
class path {
public:
    void push(const inner* n, int dir) {
        if (size_ < fixed) {
            steps_[size_] = {n, dir};
        } else {
            more_.push_back({n, dir});
        }
        ++size_;
    }
    size_t size() const { return size_; }
    std::pair<const inner*, int> operator[](size_t i) const {
        return i < fixed ? steps_[i] : more_[i - fixed];
    }

private:
    static constexpr size_t fixed = 64;
    std::pair<const inner*, int> steps_[fixed];
    std::vector<std::pair<const inner*, int>> more_;
    size_t size_ = 0;
};

// Rebuilds the nodes of `p` from its deepest step up, with `sub` (an owned reference, or null
// when the deepest step's chosen child goes away) in place of the deepest step's child.
template <typename V>
const Node::header* rebuild(const path& p, const Node::header* sub) {
    for (size_t i = p.size(); i-- > 0;) {
        auto [n, dir] = p[i];
        const Node::header* other = n->child[1 - dir];
        Node::retain(other);
        if (sub == nullptr) {
            sub = other;
            continue;
        }
        try {
            sub = dir == 0 ? Node::make<inner>(n->pos, n->mask, sub, other)
                           : Node::make<inner>(n->pos, n->mask, other, sub);
        } catch (...) {
            release<V>(sub);
            release<V>(other);
            throw;
        }
    }
    return sub;
}

struct access;

}  // namespace detail

// A tree; copies share it.
template <typename V>
class t {
public:
    t() noexcept = default;
    t(const t& o) noexcept : root_(o.root_) { plinth::detail::Tree_node::retain(root_); }
    t(t&& o) noexcept : root_(std::exchange(o.root_, nullptr)) {}
    t& operator=(const t& o) noexcept {
        t c(o);
        std::swap(root_, c.root_);
        return *this;
    }
    t& operator=(t&& o) noexcept {
        std::swap(root_, o.root_);
        return *this;
    }
    ~t() { detail::release<V>(root_); }
    // Whether both are the very same tree.
    bool same(const t& o) const noexcept { return root_ == o.root_; }

private:
    friend struct detail::access;
    const plinth::detail::Tree_node::header* root_ = nullptr;
};

namespace detail {
// The nodes behind a tree, for the module's operations.
struct access {
    template <typename V>
    static const Node::header* root(const t<V>& m) noexcept {
        return m.root_;
    }
    // A tree owning one reference to `root`.
    template <typename V>
    static t<V> adopt(const Node::header* root) noexcept {
        t<V> r;
        r.root_ = root;
        return r;
    }
    template <typename V>
    static const Node::header* release_root(t<V>& m) noexcept {
        return std::exchange(m.root_, nullptr);
    }
};
}  // namespace detail

template <typename V>
t<V> empty() {
    return {};
}
template <typename V>
std::optional<V> find(const t<V>& m, std::string_view key);
// A tree in which `key` is bound; a bound key keeps its value and the very tree comes back.
template <typename V>
t<V> add(const t<V>& m, std::string key, std::type_identity_t<V> value);
// A tree without `key`; an unbound key gives back the very tree.
template <typename V>
t<V> remove(const t<V>& m, std::string_view key);
// f(key, value) per binding, keys ascending. The walks hold the tree they were given, so `f`
// may drop the caller's, the very one `m` may refer to.
template <typename V, typename F>
void iter(const t<V>& m, F f);
// The same keys and shape; values f(value), keys ascending.
template <typename V, typename F>
auto map(const t<V>& m, F f) -> t<std::decay_t<decltype(f(std::declval<const V&>()))>>;
// f(key, value, acc) per binding, keys ascending.
template <typename V, typename A, typename F>
A fold(const t<V>& m, A init, F f);

// ---- implementation ----

namespace detail {

template <typename V>
const leaf<V>* best_member(const Node::header* n, std::string_view key) {
    while (n->is_node) {
        auto* in = static_cast<const inner*>(n);
        n = in->child[direction(in, key)];
    }
    return static_cast<const leaf<V>*>(n);
}

// The highest set bit of a non-zero symbol difference.
inline uint32_t most_significant_bit(uint32_t x) {
    for (uint32_t m = 256; m > 1; m >>= 1) {
        if ((x & m) != 0) {
            return m;
        }
    }
    return 1;
}

// Leftmost first, without recursion: `f` gets each leaf.
template <typename V, typename F>
void each_leaf(const Node::header* root, F&& f) {
    if (root == nullptr) {
        return;
    }
    std::vector<const Node::header*> stack{root};
    while (!stack.empty()) {
        const Node::header* n = stack.back();
        stack.pop_back();
        while (n->is_node) {
            auto* in = static_cast<const inner*>(n);
            stack.push_back(in->child[1]);
            n = in->child[0];
        }
        f(*static_cast<const leaf<V>*>(n));
    }
}

}  // namespace detail

template <typename V>
std::optional<V> find(const t<V>& m, std::string_view key) {
    if (detail::access::root(m) == nullptr) {
        return std::nullopt;
    }
    const detail::leaf<V>* l = detail::best_member<V>(detail::access::root(m), key);
    if (l->key != key) {
        return std::nullopt;
    }
    return l->value;
}

template <typename V>
t<V> add(const t<V>& m, std::string key, std::type_identity_t<V> value) {
    namespace Node = plinth::detail::Tree_node;
    if (detail::access::root(m) == nullptr) {
        return detail::access::adopt<V>(
            Node::make<detail::leaf<V>>(std::move(key), std::move(value)));
    }
    const detail::leaf<V>* best = detail::best_member<V>(detail::access::root(m), key);
    std::string_view a = best->key;
    auto la = static_cast<int64_t>(a.size());
    auto lb = static_cast<int64_t>(key.size());
    int64_t pos = 0;
    uint32_t diff = 0;
    for (;; ++pos) {
        if (pos >= la && pos >= lb) {
            return m;
        }
        diff = detail::symbol(a, pos) ^ detail::symbol(key, pos);
        if (diff != 0) {
            break;
        }
    }
    uint32_t mask = detail::most_significant_bit(diff);
    // The new leaf goes right when the stored key has the bit clear.
    bool leaf_right = (detail::symbol(a, pos) & mask) == 0;
    detail::path p;
    const Node::header* n = detail::access::root(m);
    while (n->is_node) {
        auto* in = static_cast<const detail::inner*>(n);
        if (in->pos > pos || (in->pos == pos && in->mask < mask)) {
            break;
        }
        int dir = detail::direction(in, key);
        p.push(in, dir);
        n = in->child[dir];
    }
    const Node::header* fresh = Node::make<detail::leaf<V>>(std::move(key), std::move(value));
    Node::retain(n);
    const Node::header* joined;
    try {
        joined = leaf_right ? Node::make<detail::inner>(pos, mask, n, fresh)
                            : Node::make<detail::inner>(pos, mask, fresh, n);
    } catch (...) {
        detail::release<V>(fresh);
        detail::release<V>(n);
        throw;
    }
    return detail::access::adopt<V>(detail::rebuild<V>(p, joined));
}

template <typename V>
t<V> remove(const t<V>& m, std::string_view key) {
    if (detail::access::root(m) == nullptr) {
        return m;
    }
    detail::path p;
    const plinth::detail::Tree_node::header* n = detail::access::root(m);
    while (n->is_node) {
        auto* in = static_cast<const detail::inner*>(n);
        int dir = detail::direction(in, key);
        p.push(in, dir);
        n = in->child[dir];
    }
    if (static_cast<const detail::leaf<V>*>(n)->key != key) {
        return m;
    }
    return detail::access::adopt<V>(detail::rebuild<V>(p, nullptr));
}

template <typename V, typename F>
void iter(const t<V>& m, F f) {
    const t<V> held = m;
    detail::each_leaf<V>(detail::access::root(held),
                         [&](const detail::leaf<V>& l) { f(l.key, l.value); });
}

template <typename V, typename A, typename F>
A fold(const t<V>& m, A init, F f) {
    const t<V> held = m;
    detail::each_leaf<V>(detail::access::root(held), [&](const detail::leaf<V>& l) {
        init = f(l.key, l.value, std::move(init));
    });
    return init;
}

template <typename V, typename F>
auto map(const t<V>& m, F f) -> t<std::decay_t<decltype(f(std::declval<const V&>()))>> {
    using W = std::decay_t<decltype(f(std::declval<const V&>()))>;
    namespace Node = plinth::detail::Tree_node;
    const t<V> held = m;
    if (detail::access::root(held) == nullptr) {
        return {};
    }
    // Post-order with an explicit stack: a node is rebuilt once both its children are.
    struct frame {
        const Node::header* n;
        int done;  // children rebuilt so far
    };
    std::vector<frame> stack{{detail::access::root(held), 0}};
    std::vector<t<W>> built;  // finished subtrees, left before right
    while (!stack.empty()) {
        frame& fr = stack.back();
        if (!fr.n->is_node) {
            auto* l = static_cast<const detail::leaf<V>*>(fr.n);
            built.push_back(
                detail::access::adopt<W>(Node::make<detail::leaf<W>>(l->key, f(l->value))));
            stack.pop_back();
            continue;
        }
        auto* in = static_cast<const detail::inner*>(fr.n);
        if (fr.done < 2) {
            const Node::header* c = in->child[fr.done++];
            stack.push_back({c, 0});
            continue;
        }
        t<W> right = std::move(built.back());
        built.pop_back();
        t<W> left = std::move(built.back());
        built.pop_back();
        const Node::header* l = detail::access::release_root(left);
        const Node::header* r = detail::access::release_root(right);
        const Node::header* node;
        try {
            node = Node::make<detail::inner>(in->pos, in->mask, l, r);
        } catch (...) {
            detail::release<W>(l);
            detail::release<W>(r);
            throw;
        }
        built.push_back(detail::access::adopt<W>(node));
        stack.pop_back();
    }
    return std::move(built.back());
}

}  // namespace plinth_extended::Crit_bit
