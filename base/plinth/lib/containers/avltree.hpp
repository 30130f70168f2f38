#pragma once

// A mutable, height-balanced binary search tree: the bindings of one hash-table bucket.
//
// A binding added without children is a small leaf (kind tag, key, value); a node adds two
// children and a height, and stays a node when it loses them. Nodes change in place; every
// updating operation returns the new root, which the caller stores back. The tree does not
// store its comparison: each call is given `compare`, always the same one. Children's heights
// differ by at most 2.
//
// Nodes that an update takes out of the tree are handed to the caller's `drop` function
// instead of being freed, so a caller that walks a tree while changing it can keep them alive
// until its walk ends (`destroy_one` frees one), their bindings whole if it asks (`remove`).
// Lookups allocate nothing but their result; an insertion or a removal allocates at most one
// block.
//
// Each block also keeps 32 bits of its key's hash for the hash table: given when the binding
// is added, carried along when the binding moves to another block, never read here.

#include <algorithm>
#include <cstdint>
#include <optional>
#include <utility>

#include "base/sexp/core/exception.hpp"

namespace plinth::Avltree {

enum class kind : uint8_t { Leaf, Node };

// A leaf (kind Leaf) or the common part of a node.
template <typename K, typename V>
struct tree {
    // By rvalue reference: GCC 12 wrongly reports a by-value parameter's temporary as maybe
    // uninitialised when V is a variant holding an exception_ptr.
    tree(kind k, K&& key_, V&& value_, uint32_t hash_)
        : kind_(k), hash(hash_), key(std::move(key_)), value(std::move(value_)) {}
    const kind kind_;
    uint32_t hash;  // fills the space between the tag and the key
    K key;          // never changed once in a tree
    V value;
};
template <typename K, typename V>
struct node : tree<K, V> {
    node(tree<K, V>* l, K&& key_, V&& value_, int64_t h, tree<K, V>* r, uint32_t hash_)
        : tree<K, V>(kind::Node, std::move(key_), std::move(value_), hash_), left(l), right(r),
          height(h) {}
    tree<K, V>* left;
    tree<K, V>* right;
    int64_t height;
};

// A tree: null is `Empty`.
template <typename K, typename V>
using t = tree<K, V>*;

template <typename K, typename V>
constexpr t<K, V> empty() noexcept {
    return nullptr;
}

// Checks the invariants; raises Assert_failure ("avltree") on a violation.
template <typename K, typename V, typename Cmp>
void invariant(t<K, V> tr, Cmp&& compare);

// Binds `key` to `data`; `added` tells whether the key was new (its block keeps `hash`). An
// existing key keeps its key object and gets the new data when `overwrite` is true.
template <typename K, typename V, typename Cmp>
t<K, V> add(t<K, V> tr, bool overwrite, Cmp&& compare, bool& added, K key, V data,
            uint32_t hash = 0);
// Puts the block `x` of a binding whose key the tree does not hold into the tree as it is (a
// node block with no children and height 1). A leaf block that would need children is
// replaced by `make(x, left, right)`, a new node block of its binding with those children.
// Comparisons and `make` come before any change, so a failure leaves the tree as it was.
template <typename K, typename V, typename Cmp, typename Make>
t<K, V> insert_block(t<K, V> tr, Cmp&& compare, t<K, V> x, Make&& make);

// The binding of the smallest (greatest) key.
template <typename K, typename V>
std::optional<std::pair<K, V>> first(t<K, V> tr);
template <typename K, typename V>
std::optional<std::pair<K, V>> last(t<K, V> tr);

// The value bound to `key`, without copying it; null when absent. Iterative.
template <typename K, typename V, typename Cmp>
V* find_ptr(t<K, V> tr, Cmp&& compare, const K& key);
template <typename K, typename V, typename Cmp>
std::optional<V> find(t<K, V> tr, Cmp&& compare, const K& key) {
    V* v = find_ptr(tr, compare, key);
    return v == nullptr ? std::nullopt : std::optional<V>(*v);
}
template <typename K, typename V, typename Cmp>
bool mem(t<K, V> tr, Cmp&& compare, const K& key) {
    return find_ptr(tr, compare, key) != nullptr;
}

// Removes `key`'s binding; `removed` tells whether there was one. A binding that moves to a
// new block leaves the old one, handed to `drop`, moved from; with `keep_dropped` it is copied
// instead, for a caller whose running walk may stand on the old block.
template <typename K, typename V, typename Cmp, typename Drop>
t<K, V> remove(t<K, V> tr, bool& removed, Cmp&& compare, const K& key, Drop&& drop,
               bool keep_dropped = false);

// `f(key, value, acc)` on every binding in increasing key order.
template <typename K, typename V, typename Acc, typename F>
Acc fold(t<K, V> tr, Acc init, F&& f);
// `f(key, value)` on every binding in increasing key order.
template <typename K, typename V, typename F>
void iter(t<K, V> tr, F&& f);
// `f(key, value)` in increasing key order until it returns false; false when it stopped.
template <typename K, typename V, typename F>
bool iter_until(t<K, V> tr, F&& f);

// Frees one tree object taken out of a tree (not its children).
template <typename K, typename V>
void destroy_one(t<K, V> tr) noexcept;
// Frees a whole tree.
template <typename K, typename V>
void destroy(t<K, V> tr) noexcept;

// ---- implementation ----

namespace detail {

[[noreturn]] inline void assert_failure(int line) {
    throw parenlib::Assert_failure("avltree", line, 0);
}
#define PLINTH_AVLTREE_CHECK(cond)                                                                 \
    do {                                                                                           \
        if (!(cond)) {                                                                             \
            ::plinth::Avltree::detail::assert_failure(__LINE__);                                   \
        }                                                                                          \
    } while (false)

template <typename K, typename V>
bool is_node(t<K, V> tr) noexcept {
    return tr != nullptr && tr->kind_ == kind::Node;
}
template <typename K, typename V>
node<K, V>* as_node(t<K, V> tr) {
    PLINTH_AVLTREE_CHECK(is_node(tr));
    return static_cast<node<K, V>*>(tr);
}
template <typename K, typename V>
int64_t height(t<K, V> tr) noexcept {
    if (tr == nullptr) {
        return 0;
    }
    return tr->kind_ == kind::Leaf ? 1 : static_cast<node<K, V>*>(tr)->height;
}
// The block is allocated before `key` and `value` are moved from: a failed allocation leaves
// them untouched.
template <typename K, typename V>
t<K, V> make_leaf(K&& key, V&& value, uint32_t hash) {
    return new tree<K, V>(kind::Leaf, std::move(key), std::move(value), hash);
}
template <typename K, typename V>
t<K, V> make_node(t<K, V> l, K&& key, V&& value, int64_t h, t<K, V> r, uint32_t hash) {
    return new node<K, V>(l, std::move(key), std::move(value), h, r, hash);
}

template <typename K, typename V>
void update_height(node<K, V>* n) noexcept {
    const int64_t h = std::max(height(n->left), height(n->right)) + 1;
    if (h != n->height) {
        n->height = h;
    }
}

template <typename K, typename V>
t<K, V> balance(t<K, V> tr) {
    if (!is_node(tr)) {
        return tr;
    }
    node<K, V>* root = static_cast<node<K, V>*>(tr);
    const int64_t hl = height(root->left);
    const int64_t hr = height(root->right);
    if (hl > hr + 2) {
        node<K, V>* l = as_node(root->left);
        if (height(l->left) >= height(l->right)) {
            root->left = l->right;
            l->right = root;
            update_height(root);
            update_height(l);
            return l;
        }
        node<K, V>* lr = as_node(l->right);
        l->right = lr->left;
        root->left = lr->right;
        lr->right = root;
        lr->left = l;
        update_height(l);
        update_height(root);
        update_height(lr);
        return lr;
    }
    if (hr > hl + 2) {
        node<K, V>* r = as_node(root->right);
        if (height(r->right) >= height(r->left)) {
            root->right = r->left;
            r->left = root;
            update_height(root);
            update_height(r);
            return r;
        }
        node<K, V>* rl = as_node(r->left);
        r->left = rl->right;
        root->right = rl->left;
        rl->left = root;
        rl->right = r;
        update_height(r);
        update_height(root);
        update_height(rl);
        return rl;
    }
    update_height(root);
    return root;
}

template <typename K, typename V>
void set_left(node<K, V>* n, t<K, V> sub) {
    sub = balance(sub);
    if (n->left != sub) {
        n->left = sub;
    }
    update_height(n);
}
template <typename K, typename V>
void set_right(node<K, V>* n, t<K, V> sub) {
    sub = balance(sub);
    if (n->right != sub) {
        n->right = sub;
    }
    update_height(n);
}

template <typename K, typename V, typename Cmp>
t<K, V> add_rec(t<K, V> tr, bool overwrite, Cmp& compare, bool& added, K& key, V& data,
                uint32_t hash) {
    if (tr == nullptr) {
        added = true;
        return make_leaf(std::move(key), std::move(data), hash);
    }
    if (tr->kind_ == kind::Leaf) {
        const int c = compare(tr->key, key);
        if (c == 0) {
            added = false;
            if (overwrite) {
                tr->value = std::move(data);
            }
            return tr;
        }
        added = true;
        return c < 0 ? make_node(tr, std::move(key), std::move(data), 2, empty<K, V>(), hash)
                     : make_node(empty<K, V>(), std::move(key), std::move(data), 2, tr, hash);
    }
    node<K, V>* n = static_cast<node<K, V>*>(tr);
    const int c = compare(key, n->key);
    if (c == 0) {
        added = false;
        if (overwrite) {
            n->value = std::move(data);
        }
    } else if (c < 0) {
        set_left(n, add_rec(n->left, overwrite, compare, added, key, data, hash));
    } else {
        set_right(n, add_rec(n->right, overwrite, compare, added, key, data, hash));
    }
    return n;
}

template <typename K, typename V, typename Cmp, typename Make>
t<K, V> insert_block_rec(t<K, V> tr, Cmp& compare, t<K, V> x, Make& make) {
    if (tr == nullptr) {
        return x;
    }
    if (tr->kind_ == kind::Leaf) {
        // As `add_rec`: the leaf becomes a child of the new binding.
        const bool leaf_first = compare(tr->key, x->key) < 0;
        t<K, V> l = leaf_first ? tr : empty<K, V>();
        t<K, V> r = leaf_first ? empty<K, V>() : tr;
        if (x->kind_ == kind::Leaf) {
            return make(x, l, r);
        }
        node<K, V>* n = static_cast<node<K, V>*>(x);
        n->left = l;
        n->right = r;
        n->height = 2;
        return n;
    }
    node<K, V>* n = static_cast<node<K, V>*>(tr);
    if (compare(x->key, n->key) < 0) {
        set_left(n, insert_block_rec(n->left, compare, x, make));
    } else {
        set_right(n, insert_block_rec(n->right, compare, x, make));
    }
    return n;
}

template <typename K, typename V>
t<K, V> min_elt(t<K, V> tr) noexcept {
    while (is_node(tr)) {
        node<K, V>* n = static_cast<node<K, V>*>(tr);
        if (n->left == nullptr) {
            return n;
        }
        tr = n->left;
    }
    return tr;
}

// Takes the smallest binding out, its block left to the caller; no other block changes hands.
template <typename K, typename V>
t<K, V> remove_min_elt(t<K, V> tr) {
    PLINTH_AVLTREE_CHECK(tr != nullptr);
    if (tr->kind_ == kind::Leaf) {
        return empty<K, V>();
    }
    node<K, V>* n = static_cast<node<K, V>*>(tr);
    if (n->left == nullptr) {
        return n->right;
    }
    set_left(n, remove_min_elt(n->left));
    return n;
}

// Joins two trees whose keys are all below (t1) and above (t2) each other; not balanced. A
// leaf cannot take children: a leaf minimum of t2 gives its binding to a new node block, made
// before anything changes, and goes to `drop`. The choice between copying and moving the
// binding is made once per removal, so that the usual one pays for no test.
template <bool keep_dropped, typename K, typename V, typename Drop>
t<K, V> merge(t<K, V> t1, t<K, V> t2, Drop& drop) {
    if (t1 == nullptr) {
        return t2;
    }
    if (t2 == nullptr) {
        return t1;
    }
    t<K, V> m = min_elt(t2);
    PLINTH_AVLTREE_CHECK(m != nullptr);
    if (m->kind_ == kind::Leaf) {
        t<K, V> x = nullptr;
        if constexpr (keep_dropped) {
            x = make_node(t1, K(m->key), V(m->value), 1, empty<K, V>(), m->hash);
        } else {
            x = make_node(t1, std::move(m->key), std::move(m->value), 1, empty<K, V>(), m->hash);
        }
        node<K, V>* joined = static_cast<node<K, V>*>(x);
        set_right(joined, remove_min_elt(t2));
        drop(m);
        return joined;
    }
    node<K, V>* mn = static_cast<node<K, V>*>(m);
    t<K, V> r = remove_min_elt(t2);
    set_right(mn, r);
    set_left(mn, t1);
    return mn;
}

template <bool keep_dropped, typename K, typename V, typename Cmp, typename Drop>
t<K, V> remove_rec(t<K, V> tr, bool& removed, Cmp& compare, const K& key, Drop& drop) {
    if (tr == nullptr) {
        removed = false;
        return tr;
    }
    if (tr->kind_ == kind::Leaf) {
        if (compare(key, tr->key) == 0) {
            removed = true;
            drop(tr);
            return empty<K, V>();
        }
        removed = false;
        return tr;
    }
    node<K, V>* n = static_cast<node<K, V>*>(tr);
    const int c = compare(key, n->key);
    if (c == 0) {
        removed = true;
        t<K, V> r = merge<keep_dropped>(n->left, n->right, drop);
        drop(tr);
        return r;
    }
    if (c < 0) {
        set_left(n, remove_rec<keep_dropped>(n->left, removed, compare, key, drop));
    } else {
        set_right(n, remove_rec<keep_dropped>(n->right, removed, compare, key, drop));
    }
    return n;
}

}  // namespace detail

template <typename K, typename V, typename Cmp>
void invariant(t<K, V> tr, Cmp&& compare) {
    if (!detail::is_node(tr)) {
        return;
    }
    node<K, V>* n = static_cast<node<K, V>*>(tr);
    const int64_t hl = detail::height(n->left);
    const int64_t hr = detail::height(n->right);
    invariant(n->left, compare);
    invariant(n->right, compare);
    PLINTH_AVLTREE_CHECK(n->left == nullptr || compare(n->left->key, n->key) < 0);
    PLINTH_AVLTREE_CHECK(n->right == nullptr || compare(n->right->key, n->key) > 0);
    PLINTH_AVLTREE_CHECK(n->height == std::max(hl, hr) + 1);
    PLINTH_AVLTREE_CHECK(hl - hr <= 2 && hr - hl <= 2);
}

template <typename K, typename V, typename Cmp>
t<K, V> add(t<K, V> tr, bool overwrite, Cmp&& compare, bool& added, K key, V data, uint32_t hash) {
    t<K, V> r = detail::add_rec(tr, overwrite, compare, added, key, data, hash);
    return added ? detail::balance(r) : r;
}

template <typename K, typename V, typename Cmp, typename Make>
t<K, V> insert_block(t<K, V> tr, Cmp&& compare, t<K, V> x, Make&& make) {
    return detail::balance(detail::insert_block_rec(tr, compare, x, make));
}

template <typename K, typename V>
std::optional<std::pair<K, V>> first(t<K, V> tr) {
    t<K, V> m = detail::min_elt(tr);
    if (m == nullptr) {
        return std::nullopt;
    }
    return std::pair<K, V>(m->key, m->value);
}

template <typename K, typename V>
std::optional<std::pair<K, V>> last(t<K, V> tr) {
    while (detail::is_node(tr) && static_cast<node<K, V>*>(tr)->right != nullptr) {
        tr = static_cast<node<K, V>*>(tr)->right;
    }
    if (tr == nullptr) {
        return std::nullopt;
    }
    return std::pair<K, V>(tr->key, tr->value);
}

template <typename K, typename V, typename Cmp>
V* find_ptr(t<K, V> tr, Cmp&& compare, const K& key) {
    while (tr != nullptr) {
        const int c = compare(key, tr->key);
        if (c == 0) {
            return &tr->value;
        }
        if (tr->kind_ == kind::Leaf) {
            return nullptr;
        }
        node<K, V>* n = static_cast<node<K, V>*>(tr);
        tr = c < 0 ? n->left : n->right;
    }
    return nullptr;
}

template <typename K, typename V, typename Cmp, typename Drop>
t<K, V> remove(t<K, V> tr, bool& removed, Cmp&& compare, const K& key, Drop&& drop,
               bool keep_dropped) {
    return detail::balance(keep_dropped
                               ? detail::remove_rec<true>(tr, removed, compare, key, drop)
                               : detail::remove_rec<false>(tr, removed, compare, key, drop));
}

template <typename K, typename V, typename Acc, typename F>
Acc fold(t<K, V> tr, Acc init, F&& f) {
    if (tr == nullptr) {
        return init;
    }
    if (tr->kind_ == kind::Leaf) {
        return f(tr->key, tr->value, std::move(init));
    }
    node<K, V>* n = static_cast<node<K, V>*>(tr);
    Acc acc = fold(n->left, std::move(init), f);
    acc = f(n->key, n->value, std::move(acc));
    return fold(n->right, std::move(acc), f);
}

template <typename K, typename V, typename F>
bool iter_until(t<K, V> tr, F&& f) {
    if (tr == nullptr) {
        return true;
    }
    if (tr->kind_ == kind::Leaf) {
        return f(tr->key, tr->value);
    }
    node<K, V>* n = static_cast<node<K, V>*>(tr);
    return iter_until(n->left, f) && f(n->key, n->value) && iter_until(n->right, f);
}

template <typename K, typename V, typename F>
void iter(t<K, V> tr, F&& f) {
    iter_until(tr, [&f](const K& k, V& v) {
        f(k, v);
        return true;
    });
}

template <typename K, typename V>
void destroy_one(t<K, V> tr) noexcept {
    if (tr == nullptr) {
        return;
    }
    if (tr->kind_ == kind::Node) {
        delete static_cast<node<K, V>*>(tr);
    } else {
        delete tr;
    }
}

template <typename K, typename V>
void destroy(t<K, V> tr) noexcept {
    if (detail::is_node(tr)) {
        node<K, V>* n = static_cast<node<K, V>*>(tr);
        destroy(n->left);
        destroy(n->right);
    }
    destroy_one(tr);
}

}  // namespace plinth::Avltree
