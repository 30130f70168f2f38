#pragma once

// The bare persistent balanced tree of bindings (key and data) under every ordered map. No
// operation changes a tree: updates return a new tree sharing every untouched subtree with
// the old one. The tree carries no comparator; operations that order keys take the key
// comparison `compare_key` (negative, zero or positive), which must be the one the tree was
// built with.
//
// Shapes: Empty; Leaf (key, data), height 1; Node (left, key, data, right, height). Sibling
// heights differ by at most 2. Nodes store no size: `length` walks the tree. Keys and data are
// copied into the nodes that an update rebuilds. Traversals recurse at most to the height.

#include <algorithm>
#include <cstdint>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "base/plinth/lib/containers/comparator.hpp"
#include "base/plinth/lib/containers/tree_node.hpp"
#include "base/plinth/lib/core/error.hpp"
#include "base/plinth/lib/core/or_error.hpp"
#include "base/sexp/core/conv.hpp"
#include "base/sexp/core/conv_error.hpp"
#include "base/sexp/core/exception.hpp"

namespace plinth::Plinth_map::Tree0 {

using Shape = plinth::detail::Tree_node::Shape;

namespace detail {
namespace Tn = plinth::detail::Tree_node;

template <typename K, typename V>
struct leaf : Tn::header {
    K key;
    V data;
    leaf(int32_t h, bool node, const K& k, const V& d) : Tn::header(h, node), key(k), data(d) {}
};
template <typename K, typename V>
struct inner;
}  // namespace detail

template <typename K, typename V>
class t : public detail::Tn::handle<t<K, V>, detail::leaf<K, V>, detail::inner<K, V>> {
public:
    // Requires: not Empty.
    const K& key() const noexcept { return this->p_->key; }
    const V& data() const noexcept { return this->p_->data; }
};

namespace detail {
template <typename K, typename V>
struct inner : leaf<K, V> {
    const leaf<K, V>* left;
    const leaf<K, V>* right;
    inner(t<K, V>&& l, const K& k, const V& d, t<K, V>&& r, int32_t h)
        : leaf<K, V>(h, true, k, d), left(l.release()), right(r.release()) {}
};

template <typename K, typename V>
const inner<K, V>* as_node(const leaf<K, V>* p) {
    return static_cast<const inner<K, V>*>(p);
}
template <typename K, typename V>
const leaf<K, V>* left_of(const leaf<K, V>* p) {
    return p->is_node ? as_node(p)->left : nullptr;
}
template <typename K, typename V>
const leaf<K, V>* right_of(const leaf<K, V>* p) {
    return p->is_node ? as_node(p)->right : nullptr;
}
inline int32_t h(const Tn::header* p) {
    return p == nullptr ? 0 : p->height;
}
}  // namespace detail

// Raised by `min_elt_exn` / `max_elt_exn` of an empty tree.
class Map_min_elt_exn_of_empty_map : public parenlib::Exception {};
class Map_max_elt_exn_of_empty_map : public parenlib::Exception {};

// Registers the S-expression forms of the exceptions above; called by the library's init.
void register_exceptions();

// The result of `of_alist`.
template <typename T>
struct Ok {
    T value;
};
template <typename K>
struct Duplicate_key {
    K key;
};
template <typename T, typename K>
using of_alist_result = std::variant<Ok<T>, Duplicate_key<K>>;

// The three cases of a key seen by `iter2` and `merge`.
template <typename A>
struct Left {
    A value;
};
template <typename B>
struct Right {
    B value;
};
template <typename A, typename B>
struct Both {
    A first;
    B second;
};
template <typename A, typename B>
using merge_element = std::variant<Left<A>, Right<B>, Both<A, B>>;

// ---- construction ----

template <typename K, typename V>
t<K, V> empty() {
    return {};
}
template <typename K, typename V>
t<K, V> singleton(const K& key, const V& data) {
    return t<K, V>::adopt(detail::Tn::make<detail::leaf<K, V>>(1, false, key, data));
}
template <typename K, typename V>
int64_t height(const t<K, V>& tree) {
    return tree.height();
}
template <typename K, typename V>
bool is_empty(const t<K, V>& tree) {
    return tree.shape() == Shape::Empty;
}

// The Node shape itself, with the given stored height; no check of any kind.
template <typename K, typename V>
t<K, V> node(t<K, V> l, const K& key, const V& data, t<K, V> r, int64_t height) {
    return t<K, V>::adopt(detail::Tn::make<detail::inner<K, V>>(
        std::move(l), key, data, std::move(r), static_cast<int32_t>(height)));
}

// A node of `l`, the binding and `r` without rebalancing; a Leaf when both are Empty.
// Requires: l < key < r, heights within 2.
template <typename K, typename V>
t<K, V> create(t<K, V> l, const K& key, const V& data, t<K, V> r) {
    int32_t hl = detail::h(l.raw());
    int32_t hr = detail::h(r.raw());
    if (hl == 0 && hr == 0) {
        return singleton(key, data);
    }
    return t<K, V>::adopt(detail::Tn::make<detail::inner<K, V>>(
        std::move(l), key, data, std::move(r), (hl >= hr ? hl : hr) + 1));
}

// A node of `l`, the binding and `r`, with at most one single or double rotation when one
// side is more than 2 higher. Raises Invalid_argument "Map.bal" on shapes that valid trees
// cannot produce.
template <typename K, typename V>
t<K, V> bal(t<K, V> l, const K& key, const V& data, t<K, V> r) {
    using T = t<K, V>;
    int32_t hl = detail::h(l.raw());
    int32_t hr = detail::h(r.raw());
    if (hl > hr + 2) {
        const auto* lp = l.raw();
        if (lp == nullptr || !lp->is_node) {
            throw parenlib::Invalid_argument("Map.bal");
        }
        const auto* ll = detail::left_of(lp);
        const auto* lr = detail::right_of(lp);
        if (detail::h(ll) >= detail::h(lr)) {
            return create(T::share(ll), lp->key, lp->data,
                          create(T::share(lr), key, data, std::move(r)));
        }
        if (lr == nullptr) {
            throw parenlib::Invalid_argument("Map.bal");
        }
        return create(create(T::share(ll), lp->key, lp->data, T::share(detail::left_of(lr))),
                      lr->key, lr->data,
                      create(T::share(detail::right_of(lr)), key, data, std::move(r)));
    }
    if (hr > hl + 2) {
        const auto* rp = r.raw();
        if (rp == nullptr || !rp->is_node) {
            throw parenlib::Invalid_argument("Map.bal");
        }
        const auto* rl = detail::left_of(rp);
        const auto* rr = detail::right_of(rp);
        if (detail::h(rr) >= detail::h(rl)) {
            return create(create(std::move(l), key, data, T::share(rl)), rp->key, rp->data,
                          T::share(rr));
        }
        if (rl == nullptr) {
            throw parenlib::Invalid_argument("Map.bal");
        }
        return create(create(std::move(l), key, data, T::share(detail::left_of(rl))), rl->key,
                      rl->data,
                      create(T::share(detail::right_of(rl)), rp->key, rp->data, T::share(rr)));
    }
    if (hl == 0 && hr == 0) {
        return singleton(key, data);
    }
    return T::adopt(detail::Tn::make<detail::inner<K, V>>(std::move(l), key, data, std::move(r),
                                                          (hl >= hr ? hl : hr) + 1));
}

// ---- single-key operations ----

namespace detail {
// `n` rebalanced with its child on the side of `c` (left when negative) replaced by
// `rebuild(child)`. The other child is shared only once the rebuilt one is back: counting a
// reference is an atomic update, which would stall the descent until the other child's cache
// line arrived; that line is fetched while the rebuild descends instead.
template <typename K, typename V, typename R>
t<K, V> rebuild_side(const inner<K, V>* n, int c, R&& rebuild) {
    using T = t<K, V>;
    if (c < 0) {
        __builtin_prefetch(n->right, 1);
        T l = rebuild(n->left);
        return bal(std::move(l), n->key, n->data, T::share(n->right));
    }
    __builtin_prefetch(n->left, 1);
    T r = rebuild(n->right);
    return bal(T::share(n->left), n->key, n->data, std::move(r));
}

template <typename K, typename V, typename C>
t<K, V> add(const leaf<K, V>* p, const K& key, const V& data, const C& compare_key) {
    using T = t<K, V>;
    if (p == nullptr) {
        return singleton(key, data);
    }
    int c = compare_key(key, p->key);
    if (!p->is_node) {
        if (c == 0) {
            return singleton(key, data);
        }
        if (c < 0) {
            return node(singleton(key, data), p->key, p->data, T(), 2);
        }
        return node(T(), p->key, p->data, singleton(key, data), 2);
    }
    const auto* n = as_node(p);
    if (c == 0) {
        return node(T::share(n->left), key, data, T::share(n->right), n->height);
    }
    return rebuild_side(n, c,
                        [&](const leaf<K, V>* side) { return add(side, key, data, compare_key); });
}
}  // namespace detail

// The tree with `key` bound to `data`; an existing binding (key and data) is replaced. Always
// a new tree: every node of the search path is rebuilt.
//
// Every operation that compares keys holds the tree it was given for the whole call, so the
// comparison may drop or rebind the caller's tree, the very one `tree` may refer to.
template <typename K, typename V, typename C>
t<K, V> add(const t<K, V>& tree, const K& key, const V& data, const C& compare_key) {
    const t<K, V> held = tree;
    return detail::add(held.raw(), key, data, compare_key);
}

namespace detail {
template <typename K, typename V, typename C>
const leaf<K, V>* find_node(const leaf<K, V>* p, const K& key, const C& compare_key) {
    while (p != nullptr) {
        int c = compare_key(key, p->key);
        if (c == 0) {
            return p;
        }
        if (!p->is_node) {
            return nullptr;
        }
        p = c < 0 ? as_node(p)->left : as_node(p)->right;
    }
    return nullptr;
}
}  // namespace detail

template <typename K, typename V, typename C>
std::optional<V> find(const t<K, V>& tree, const K& key, const C& compare_key) {
    const t<K, V> held = tree;
    const auto* p = detail::find_node(held.raw(), key, compare_key);
    return p == nullptr ? std::nullopt : std::optional<V>(p->data);
}
// The key's data; raises Not_found when it is not bound.
template <typename K, typename V, typename C>
V find_exn(const t<K, V>& tree, const K& key, const C& compare_key) {
    const t<K, V> held = tree;
    const auto* p = detail::find_node(held.raw(), key, compare_key);
    if (p == nullptr) {
        throw parenlib::Not_found();
    }
    return p->data;
}
template <typename K, typename V, typename C>
bool mem(const t<K, V>& tree, const K& key, const C& compare_key) {
    const t<K, V> held = tree;
    return detail::find_node(held.raw(), key, compare_key) != nullptr;
}

// For a tree of lists: `data` put in front of the key's list (or alone when unbound).
template <typename K, typename V, typename C>
t<K, std::vector<V>> add_multi(const t<K, std::vector<V>>& tree, const K& key, const V& data,
                               const C& compare_key) {
    const t<K, std::vector<V>> held = tree;
    std::vector<V> l{data};
    if (const auto* p = detail::find_node(held.raw(), key, compare_key)) {
        l.insert(l.end(), p->data.begin(), p->data.end());
    }
    return add(held, key, l, compare_key);
}

template <typename K, typename V>
std::optional<std::pair<K, V>> min_elt(const t<K, V>& tree) {
    const auto* p = tree.raw();
    if (p == nullptr) {
        return std::nullopt;
    }
    while (p->is_node && detail::as_node(p)->left != nullptr) {
        p = detail::as_node(p)->left;
    }
    return std::pair<K, V>(p->key, p->data);
}
template <typename K, typename V>
std::optional<std::pair<K, V>> max_elt(const t<K, V>& tree) {
    const auto* p = tree.raw();
    if (p == nullptr) {
        return std::nullopt;
    }
    while (p->is_node && detail::as_node(p)->right != nullptr) {
        p = detail::as_node(p)->right;
    }
    return std::pair<K, V>(p->key, p->data);
}
template <typename K, typename V>
std::pair<K, V> min_elt_exn(const t<K, V>& tree) {
    if (auto m = min_elt(tree)) {
        return *std::move(m);
    }
    throw Map_min_elt_exn_of_empty_map();
}
template <typename K, typename V>
std::pair<K, V> max_elt_exn(const t<K, V>& tree) {
    if (auto m = max_elt(tree)) {
        return *std::move(m);
    }
    throw Map_max_elt_exn_of_empty_map();
}

namespace detail {
template <typename K, typename V>
t<K, V> remove_min_elt(const leaf<K, V>* p) {
    using T = t<K, V>;
    if (p == nullptr) {
        throw parenlib::Invalid_argument("Map.remove_min_elt");
    }
    if (!p->is_node) {
        return T();
    }
    const auto* n = as_node(p);
    if (n->left == nullptr) {
        return T::share(n->right);
    }
    return rebuild_side(n, -1, [](const leaf<K, V>* left) { return remove_min_elt(left); });
}

// The union of two adjacent subtrees whose heights differ by at most 2.
template <typename K, typename V>
t<K, V> merge_subtrees(const leaf<K, V>* l, const leaf<K, V>* r) {
    using T = t<K, V>;
    if (l == nullptr) {
        return T::share(r);
    }
    if (r == nullptr) {
        return T::share(l);
    }
    const auto* m = r;
    while (m->is_node && as_node(m)->left != nullptr) {
        m = as_node(m)->left;
    }
    return bal(T::share(l), m->key, m->data, remove_min_elt(r));
}

template <typename K, typename V, typename C>
t<K, V> remove(const leaf<K, V>* p, const K& key, const C& compare_key) {
    using T = t<K, V>;
    if (p == nullptr) {
        return T();
    }
    int c = compare_key(key, p->key);
    if (!p->is_node) {
        return c == 0 ? T() : T::share(p);
    }
    const auto* n = as_node(p);
    if (c == 0) {
        return merge_subtrees(n->left, n->right);
    }
    return rebuild_side(n, c,
                        [&](const leaf<K, V>* side) { return remove(side, key, compare_key); });
}
}  // namespace detail

// The tree without its smallest binding; Invalid_argument "Map.remove_min_elt" when Empty.
template <typename K, typename V>
t<K, V> remove_min_elt(const t<K, V>& tree) {
    return detail::remove_min_elt(tree.raw());
}
// The tree without the key's binding. Below a Node the search path is rebuilt even when the
// key is absent; an absent key at a Leaf gives that same leaf.
template <typename K, typename V, typename C>
t<K, V> remove(const t<K, V>& tree, const K& key, const C& compare_key) {
    const t<K, V> held = tree;
    return detail::remove(held.raw(), key, compare_key);
}

namespace detail {
// Returns false (and leaves `out` alone) when `f` declined to bind an absent key.
template <typename K, typename V, typename C, typename F>
bool change(const leaf<K, V>* p, const K& key, F& f, const C& compare_key, t<K, V>& out) {
    using T = t<K, V>;
    if (p == nullptr) {
        std::optional<V> d = f(std::optional<V>());
        if (!d) {
            return false;
        }
        out = singleton(key, *d);
        return true;
    }
    int c = compare_key(key, p->key);
    if (c == 0) {
        std::optional<V> d = f(std::optional<V>(p->data));
        if (!p->is_node) {
            out = d ? singleton(key, *d) : T();
        } else if (d) {
            out = node(T::share(as_node(p)->left), key, *d, T::share(as_node(p)->right), p->height);
        } else {
            out = merge_subtrees(as_node(p)->left, as_node(p)->right);
        }
        return true;
    }
    const leaf<K, V>* l = left_of(p);
    const leaf<K, V>* r = right_of(p);
    // As in `rebuild_side`.
    __builtin_prefetch(c < 0 ? r : l, 1);
    T sub;
    if (!change(c < 0 ? l : r, key, f, compare_key, sub)) {
        return false;
    }
    out = c < 0 ? bal(std::move(sub), p->key, p->data, T::share(r))
                : bal(T::share(l), p->key, p->data, std::move(sub));
    return true;
}
}  // namespace detail

// The tree with the key's binding decided by `f` (current data or none in, new data or none
// out). When the key is absent and `f` gives none, the very same tree. `f` is called once.
// Every operation that calls back holds the tree it was given for the whole call, so `f` may
// drop or rebind the caller's tree, the very one `tree` may refer to.
template <typename K, typename V, typename C, typename F>
t<K, V> change(const t<K, V>& tree, const K& key, F f, const C& compare_key) {
    const t<K, V> held = tree;
    t<K, V> out;
    if (!detail::change(held.raw(), key, f, compare_key, out)) {
        return held;
    }
    return out;
}

// ---- traversals, in increasing key order unless said otherwise ----

namespace detail {
template <typename K, typename V, typename F>
void iter(const leaf<K, V>* p, F& f) {
    while (p != nullptr) {
        if (!p->is_node) {
            f(p->key, p->data);
            return;
        }
        iter(as_node(p)->left, f);
        f(p->key, p->data);
        p = as_node(p)->right;
    }
}
template <typename K, typename V, typename A, typename F>
A fold(const leaf<K, V>* p, A acc, F& f) {
    while (p != nullptr) {
        if (!p->is_node) {
            return f(p->key, p->data, std::move(acc));
        }
        acc = fold(as_node(p)->left, std::move(acc), f);
        acc = f(p->key, p->data, std::move(acc));
        p = as_node(p)->right;
    }
    return acc;
}
template <typename K, typename V, typename A, typename F>
A fold_right(const leaf<K, V>* p, A acc, F& f) {
    while (p != nullptr) {
        if (!p->is_node) {
            return f(p->key, p->data, std::move(acc));
        }
        acc = fold_right(as_node(p)->right, std::move(acc), f);
        acc = f(p->key, p->data, std::move(acc));
        p = as_node(p)->left;
    }
    return acc;
}
template <typename K, typename V, typename W, typename F>
t<K, W> mapi(const leaf<K, V>* p, F& f) {
    using T = t<K, W>;
    if (p == nullptr) {
        return T();
    }
    if (!p->is_node) {
        return singleton<K, W>(p->key, f(p->key, p->data));
    }
    T l = mapi<K, V, W>(as_node(p)->left, f);
    W d = f(p->key, p->data);
    T r = mapi<K, V, W>(as_node(p)->right, f);
    return node(std::move(l), p->key, d, std::move(r), p->height);
}
}  // namespace detail

// Calls `f(key, data)` for every binding.
template <typename K, typename V, typename F>
void iter(const t<K, V>& tree, F f) {
    const t<K, V> held = tree;
    detail::iter(held.raw(), f);
}
// `f(key, data, acc)` threaded through the bindings in increasing key order.
template <typename K, typename V, typename A, typename F>
A fold(const t<K, V>& tree, A init, F f) {
    const t<K, V> held = tree;
    return detail::fold(held.raw(), std::move(init), f);
}
// As `fold`, in decreasing key order.
template <typename K, typename V, typename A, typename F>
A fold_right(const t<K, V>& tree, A init, F f) {
    const t<K, V> held = tree;
    return detail::fold_right(held.raw(), std::move(init), f);
}
// The same shape with each datum replaced by `f(key, data)`, applied in key order.
template <typename K, typename V, typename F>
auto mapi(const t<K, V>& tree, F f) {
    using W = std::decay_t<std::invoke_result_t<F&, const K&, const V&>>;
    const t<K, V> held = tree;
    return detail::mapi<K, V, W>(held.raw(), f);
}
// The same shape with each datum replaced by `f(data)`.
template <typename K, typename V, typename F>
auto map(const t<K, V>& tree, F f) {
    return mapi(tree, [&f](const K&, const V& d) { return f(d); });
}

// Number of bindings; walks the whole tree.
template <typename K, typename V>
int64_t length(const t<K, V>& tree) {
    return fold(tree, int64_t{0}, [](const K&, const V&, int64_t n) { return n + 1; });
}

// The bindings for which `f(key, data)` gives a datum, rebuilt by insertions in key order.
template <typename K, typename V, typename F, typename C>
auto filter_mapi(const t<K, V>& tree, F f, const C& compare_key) {
    using W = typename std::decay_t<std::invoke_result_t<F&, const K&, const V&>>::value_type;
    return fold(tree, t<K, W>(), [&](const K& k, const V& d, t<K, W> acc) {
        if (auto w = f(k, d)) {
            return add(acc, k, *w, compare_key);
        }
        return acc;
    });
}
template <typename K, typename V, typename F, typename C>
auto filter_map(const t<K, V>& tree, F f, const C& compare_key) {
    return filter_mapi(
        tree, [&f](const K&, const V& d) { return f(d); }, compare_key);
}
template <typename K, typename V, typename F, typename C>
t<K, V> filter(const t<K, V>& tree, F f, const C& compare_key) {
    return fold(tree, t<K, V>(), [&](const K& k, const V& d, t<K, V> acc) {
        return f(k, d) ? add(acc, k, d, compare_key) : acc;
    });
}

namespace detail {
// Visits data until `f` gives `stop_on`; returns whether it did.
template <typename K, typename V, typename F>
bool any_data(const leaf<K, V>* p, F& f, bool stop_on) {
    while (p != nullptr) {
        if (p->is_node && any_data(as_node(p)->left, f, stop_on)) {
            return true;
        }
        if (static_cast<bool>(f(p->data)) == stop_on) {
            return true;
        }
        p = right_of(p);
    }
    return false;
}
}  // namespace detail

template <typename K, typename V, typename F>
bool for_all(const t<K, V>& tree, F f) {
    const t<K, V> held = tree;
    return !detail::any_data(held.raw(), f, false);
}
template <typename K, typename V, typename F>
bool exists(const t<K, V>& tree, F f) {
    const t<K, V> held = tree;
    return detail::any_data(held.raw(), f, true);
}

template <typename K, typename V>
std::vector<K> keys(const t<K, V>& tree) {
    std::vector<K> out;
    iter(tree, [&](const K& k, const V&) { out.push_back(k); });
    return out;
}
template <typename K, typename V>
std::vector<V> data(const t<K, V>& tree) {
    std::vector<V> out;
    iter(tree, [&](const K&, const V& d) { out.push_back(d); });
    return out;
}
template <typename K, typename V>
std::vector<std::pair<K, V>> to_alist(const t<K, V>& tree) {
    std::vector<std::pair<K, V>> out;
    iter(tree, [&](const K& k, const V& d) { out.emplace_back(k, d); });
    return out;
}

// ---- builders ----

namespace detail {
template <typename K, typename V, typename Get>
t<K, V> build(int64_t lo, int64_t hi, const Get& get) {
    int64_t m = hi - lo;
    if (m == 0) {
        return {};
    }
    if (m == 1) {
        const auto& e = get(lo);
        return singleton(e.first, e.second);
    }
    int64_t mid = lo + m / 2;
    t<K, V> r = build<K, V>(mid + 1, hi, get);
    t<K, V> l = build<K, V>(lo, mid, get);
    const auto& e = get(mid);
    return create(std::move(l), e.first, e.second, std::move(r));
}
}  // namespace detail

// A balanced tree from an array sorted by key, increasing or decreasing (decided by the first
// two keys only); nothing is checked. Linear.
template <typename K, typename V, typename C>
t<K, V> of_sorted_array_unchecked(const std::vector<std::pair<K, V>>& a, const C& compare_key) {
    int64_t n = static_cast<int64_t>(a.size());
    if (n < 2 || compare_key(a[0].first, a[1].first) < 0) {
        return detail::build<K, V>(
            0, n, [&](int64_t i) -> const auto& { return a[i]; });
    }
    return detail::build<K, V>(
        0, n, [&](int64_t i) -> const auto& { return a[n - 1 - i]; });
}

// The text of the first failing pair of a supposedly sorted array, or none when it is
// strictly monotone under `compare`.
template <typename A, typename C>
const char* sorted_array_error(int64_t n, const A& key_at, const C& compare) {
    if (n < 2) {
        return nullptr;
    }
    int c = compare(key_at(0), key_at(1));
    if (c == 0) {
        return "of_sorted_array: duplicated elements";
    }
    bool increasing = c < 0;
    for (int64_t i = 1; i + 1 < n; ++i) {
        c = compare(key_at(i), key_at(i + 1));
        if (c == 0) {
            return "of_sorted_array: duplicated elements";
        }
        if ((c < 0) != increasing) {
            return "of_sorted_array: elements are not ordered";
        }
    }
    return nullptr;
}

// As `of_sorted_array_unchecked` after checking that the keys are strictly monotone; else
// the error "of_sorted_array: duplicated elements" or "of_sorted_array: elements are not
// ordered" of the first failing pair.
template <typename K, typename V, typename C>
Or_error::t<t<K, V>> of_sorted_array(const std::vector<std::pair<K, V>>& a, const C& compare_key) {
    if (const char* e = sorted_array_error(
            static_cast<int64_t>(a.size()), [&](int64_t i) -> const K& { return a[i].first; },
            compare_key)) {
        return Or_error::error_string(e);
    }
    return Result::Ok(of_sorted_array_unchecked(a, compare_key));
}

// `Ok` of the tree, or the first duplicated key of the list (its later occurrence).
template <typename K, typename V, typename C>
of_alist_result<t<K, V>, K> of_alist(const std::vector<std::pair<K, V>>& l, const C& compare_key) {
    t<K, V> acc;
    for (const auto& [k, d] : l) {
        if (mem(acc, k, compare_key)) {
            return Duplicate_key<K>{k};
        }
        acc = add(acc, k, d, compare_key);
    }
    return Ok<t<K, V>>{std::move(acc)};
}

// As `of_alist`; a repeated key raises the error "Map.of_alist_exn: duplicate key" carrying
// the key, rendered by the comparator's `sexp_of_t`.
template <typename K, typename V, typename W>
t<K, V> of_alist_exn(const std::vector<std::pair<K, V>>& l, const Comparator::t<K, W>& comparator) {
    auto r = of_alist(l, [&comparator](const K& a, const K& b) {
        return Comparator::compare_with(comparator, a, b);
    });
    if (auto* d = std::get_if<1>(&r)) {
        Error::failwiths("Map.of_alist_exn: duplicate key", std::move(d->key),
                         comparator.sexp_of_t);
    }
    return std::get<0>(std::move(r)).value;
}

// Each key bound to `f` folded over its data from `init`, in list order.
template <typename K, typename V, typename A, typename F, typename C>
t<K, A> of_alist_fold(const std::vector<std::pair<K, V>>& l, const A& init, F f,
                      const C& compare_key) {
    t<K, A> acc;
    for (const auto& [k, d] : l) {
        const auto* p = detail::find_node(acc.raw(), k, compare_key);
        acc = add(acc, k, f(p == nullptr ? init : p->data, d), compare_key);
    }
    return acc;
}
// Each key bound to the list of its data, in list order. Built from the end of the list as a
// fold of `add`s would be (same tree, same key objects), but over group numbers: each key's
// data are gathered apart and reversed once, so no list is copied per binding.
template <typename K, typename V, typename C>
t<K, std::vector<V>> of_alist_multi(const std::vector<std::pair<K, V>>& l, const C& compare_key) {
    t<K, std::size_t> groups;
    std::vector<std::vector<V>> data;
    for (auto it = l.rbegin(); it != l.rend(); ++it) {
        std::size_t g = data.size();
        if (const auto* p = detail::find_node(groups.raw(), it->first, compare_key)) {
            g = p->data;
        } else {
            data.emplace_back();
        }
        data[g].push_back(it->second);
        groups = add(groups, it->first, g, compare_key);
    }
    for (auto& d : data) {
        std::reverse(d.begin(), d.end());
    }
    return map(groups, [&data](std::size_t g) { return std::move(data[g]); });
}

// ---- S-expression form: ((k1 d1) ... (kn dn)) in increasing key order ----

template <typename K, typename V, typename FK, typename FV>
parenlib::Sexp::t sexp_of_t(FK sexp_of_key, FV sexp_of_data, const t<K, V>& tree) {
    std::vector<parenlib::Sexp::t> items;
    fold_right(tree, 0, [&](const K& k, const V& d, int) {
        parenlib::Sexp::t ds = sexp_of_data(d);
        items.push_back(parenlib::Sexp::list({sexp_of_key(k), std::move(ds)}));
        return 0;
    });
    std::reverse(items.begin(), items.end());
    return parenlib::Sexp::list(std::move(items));
}

// Reads every pair first, then builds the tree with `of_alist_exn`, so a malformed element is
// reported before a repeated key.
namespace detail {
// The type an S-expression reader returns.
template <typename R>
using read_t = std::decay_t<std::invoke_result_t<R&, const parenlib::Sexp::t&>>;
}  // namespace detail

// The key type is the comparator's, the data type what `data_of_sexp` returns.
template <typename K, typename W, typename RK, typename RV, typename V = detail::read_t<RV>>
t<K, V> t_of_sexp(RK key_of_sexp, RV data_of_sexp, const parenlib::Sexp::t& s,
                  const Comparator::t<K, W>& comparator) {
    auto pairs = parenlib::Conv::list_of_sexp(
        [&](const parenlib::Sexp::t& el) {
            if (!el.is_list() || el.items().size() != 2) {
                parenlib::Conv_error::tuple_of_size_n_expected(
                    "plinth_map.Tree0 line 629:  (key * value) list ", 2, el);
            }
            K k = key_of_sexp(el.items()[0]);
            V d = data_of_sexp(el.items()[1]);
            return std::pair<K, V>(std::move(k), std::move(d));
        },
        s);
    return of_alist_exn(pairs, comparator);
}

// Whether order (bounds exclusive), balance and stored heights hold.
namespace detail {
template <typename K, typename V, typename C>
bool invariants(const leaf<K, V>* p, const K* lo, const K* hi, const C& compare_key) {
    if (p == nullptr) {
        return true;
    }
    bool in_range = (lo == nullptr || compare_key(*lo, p->key) < 0) &&
                    (hi == nullptr || compare_key(p->key, *hi) < 0);
    if (!p->is_node) {
        return in_range;
    }
    const auto* n = as_node(p);
    int32_t hl = h(n->left);
    int32_t hr = h(n->right);
    return std::abs(hl - hr) <= 2 && n->height == std::max(hl, hr) + 1 && in_range &&
           invariants(n->left, lo, &p->key, compare_key) &&
           invariants(n->right, &p->key, hi, compare_key);
}
}  // namespace detail
template <typename K, typename V, typename C>
bool invariants(const t<K, V>& tree, const C& compare_key) {
    const t<K, V> held = tree;
    return detail::invariants(held.raw(), static_cast<const K*>(nullptr),
                              static_cast<const K*>(nullptr), compare_key);
}

}  // namespace plinth::Plinth_map::Tree0
