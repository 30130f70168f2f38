#pragma once

// Operations of the bare map tree that walk two trees side by side (`compare`, `equal`,
// `iter2`, `merge`) or answer ordered questions about keys (ranges, neighbours, rank).
// Two-tree walks use ascending enumerations: a stack of the pending left spine, so memory
// stays proportional to the height and nothing recurses.

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "base/plinth/lib/containers/map_tree.hpp"

namespace plinth::Plinth_map::Tree0 {

// An ascending cursor over the bindings of trees: the pending left spines on a stack, so
// `at_end` is `End` and `key`, `data` with `step` walk `More`. A tree handed to `cons` is held
// by the cursor; one handed to the constructor must outlive it.
template <typename K, typename V>
class enumeration {
public:
    enumeration() = default;
    explicit enumeration(const t<K, V>& tree) { push(tree.raw()); }
    explicit enumeration(t<K, V>&&) = delete;
    bool at_end() const noexcept { return stack_.empty(); }
    // Requires: !at_end().
    const K& key() const noexcept { return stack_.back()->key; }
    const V& data() const noexcept { return stack_.back()->data; }
    void step() {
        const auto* p = stack_.back();
        stack_.pop_back();
        push(detail::right_of(p));
    }

    // `tree`'s bindings before those still ahead.
    template <typename L, typename W>
    friend enumeration<L, W> cons(const t<L, W>& tree, enumeration<L, W> e);

private:
    void push(const detail::leaf<K, V>* p) {
        for (; p != nullptr; p = detail::left_of(p)) {
            stack_.push_back(p);
        }
    }
    std::vector<const detail::leaf<K, V>*> stack_;
    std::vector<t<K, V>> held_;
};

template <typename K, typename V>
enumeration<K, V> cons(const t<K, V>& tree, enumeration<K, V> e) {
    e.held_.push_back(tree);
    e.push(tree.raw());
    return e;
}
// The bindings of `tree` in increasing key order.
template <typename K, typename V>
enumeration<K, V> of_tree(const t<K, V>& tree) {
    return cons(tree, enumeration<K, V>());
}

// The bindings compared in increasing key order, keys first then data; the first difference
// decides with the comparison's own value; a proper prefix is smaller.
template <typename K, typename V, typename C, typename D>
int compare(const C& compare_key, const D& compare_data, const t<K, V>& t1, const t<K, V>& t2) {
    enumeration<K, V> e1 = of_tree(t1);
    enumeration<K, V> e2 = of_tree(t2);
    for (;;) {
        if (e1.at_end()) {
            return e2.at_end() ? 0 : -1;
        }
        if (e2.at_end()) {
            return 1;
        }
        if (int c = compare_key(e1.key(), e2.key()); c != 0) {
            return c;
        }
        if (int c = compare_data(e1.data(), e2.data()); c != 0) {
            return c;
        }
        e1.step();
        e2.step();
    }
}

// Whether both trees bind the same keys to data that `data_equal` finds equal.
template <typename K, typename V, typename C, typename E>
bool equal(const C& compare_key, const E& data_equal, const t<K, V>& t1, const t<K, V>& t2) {
    enumeration<K, V> e1 = of_tree(t1);
    enumeration<K, V> e2 = of_tree(t2);
    for (;;) {
        if (e1.at_end() || e2.at_end()) {
            return e1.at_end() && e2.at_end();
        }
        if (compare_key(e1.key(), e2.key()) != 0 || !data_equal(e1.data(), e2.data())) {
            return false;
        }
        e1.step();
        e2.step();
    }
}

// Calls `f(key, Left d1 | Right d2 | Both (d1, d2))` once per key bound in either tree, in
// increasing order; a key bound in both comes with the first tree's key.
template <typename K, typename V, typename F, typename C>
void iter2(const t<K, V>& t1, const t<K, V>& t2, F f, const C& compare_key) {
    using E = merge_element<V, V>;
    enumeration<K, V> e1 = of_tree(t1);
    enumeration<K, V> e2 = of_tree(t2);
    while (!e1.at_end() && !e2.at_end()) {
        int c = compare_key(e1.key(), e2.key());
        if (c == 0) {
            f(e1.key(), E(Both<V, V>{e1.data(), e2.data()}));
            e1.step();
            e2.step();
        } else if (c < 0) {
            f(e1.key(), E(Left<V>{e1.data()}));
            e1.step();
        } else {
            f(e2.key(), E(Right<V>{e2.data()}));
            e2.step();
        }
    }
    for (; !e1.at_end(); e1.step()) {
        f(e1.key(), E(Left<V>{e1.data()}));
    }
    for (; !e2.at_end(); e2.step()) {
        f(e2.key(), E(Right<V>{e2.data()}));
    }
}

// The tree of the keys of either tree for which `f(key, Left | Right | Both)` gives a datum;
// `f` runs once per key in increasing order, and the result is built by insertions.
template <typename K, typename V1, typename V2, typename F, typename C>
auto merge(const t<K, V1>& t1, const t<K, V2>& t2, F f, const C& compare_key) {
    using E = merge_element<V1, V2>;
    using W = typename std::decay_t<std::invoke_result_t<F&, const K&, E>>::value_type;
    auto l1 = to_alist(t1);
    auto l2 = to_alist(t2);
    t<K, W> acc;
    auto keep = [&](const K& k, E e) {
        if (auto w = f(k, std::move(e))) {
            acc = add(acc, k, *w, compare_key);
        }
    };
    size_t i = 0;
    size_t j = 0;
    while (i < l1.size() && j < l2.size()) {
        int c = compare_key(l1[i].first, l2[j].first);
        if (c == 0) {
            keep(l1[i].first, E(Both<V1, V2>{l1[i].second, l2[j].second}));
            ++i;
            ++j;
        } else if (c < 0) {
            keep(l1[i].first, E(Left<V1>{l1[i].second}));
            ++i;
        } else {
            keep(l2[j].first, E(Right<V2>{l2[j].second}));
            ++j;
        }
    }
    for (; i < l1.size(); ++i) {
        keep(l1[i].first, E(Left<V1>{l1[i].second}));
    }
    for (; j < l2.size(); ++j) {
        keep(l2[j].first, E(Right<V2>{l2[j].second}));
    }
    return acc;
}

namespace detail {
// Folds the bindings with min <= key <= max; sets `done` once a key reached `max`.
template <typename K, typename V, typename A, typename F, typename C>
A fold_range(const leaf<K, V>* p, const K& min, const K& max, A acc, F& f, const C& compare_key,
             bool& done) {
    while (p != nullptr && !done) {
        if (!p->is_node) {
            if (compare_key(p->key, min) < 0 || compare_key(p->key, max) > 0) {
                return acc;
            }
            return f(p->key, p->data, std::move(acc));
        }
        int c = compare_key(p->key, min);
        if (c < 0) {
            p = as_node(p)->right;
            continue;
        }
        if (c == 0) {
            if (compare_key(p->key, max) > 0) {
                done = true;
                return acc;
            }
            acc = f(p->key, p->data, std::move(acc));
            p = as_node(p)->right;
            continue;
        }
        acc = fold_range(as_node(p)->left, min, max, std::move(acc), f, compare_key, done);
        if (done) {
            return acc;
        }
        int c2 = compare_key(p->key, max);
        if (c2 > 0) {
            done = true;
            return acc;
        }
        acc = f(p->key, p->data, std::move(acc));
        if (c2 == 0) {
            done = true;
            return acc;
        }
        p = as_node(p)->right;
    }
    return acc;
}
}  // namespace detail

// `f(key, data, acc)` over the bindings with min <= key <= max, in increasing key order,
// skipping the subtrees outside the range. `min` above `max` folds nothing.
template <typename K, typename V, typename A, typename F, typename C>
A fold_range_inclusive(const t<K, V>& tree, const K& min, const K& max, A init, F f,
                       const C& compare_key) {
    const t<K, V> held = tree;
    bool done = false;
    return detail::fold_range(held.raw(), min, max, std::move(init), f, compare_key, done);
}

template <typename K, typename V, typename C>
std::vector<std::pair<K, V>> range_to_alist(const t<K, V>& tree, const K& min, const K& max,
                                            const C& compare_key) {
    std::vector<std::pair<K, V>> out;
    fold_range_inclusive(
        tree, min, max, 0,
        [&](const K& k, const V& d, int) {
            out.emplace_back(k, d);
            return 0;
        },
        compare_key);
    return out;
}

// The binding of the smallest key strictly above `key`.
template <typename K, typename V, typename C>
std::optional<std::pair<K, V>> next_key(const t<K, V>& tree, const K& key, const C& compare_key) {
    const t<K, V> held = tree;
    const detail::leaf<K, V>* best = nullptr;
    const auto* p = held.raw();
    while (p != nullptr) {
        int c = compare_key(p->key, key);
        if (c > 0) {
            best = p;
            p = detail::left_of(p);
        } else {
            p = detail::right_of(p);
        }
    }
    return best == nullptr ? std::nullopt : std::optional(std::pair<K, V>(best->key, best->data));
}
// The binding of the greatest key strictly below `key`.
template <typename K, typename V, typename C>
std::optional<std::pair<K, V>> prev_key(const t<K, V>& tree, const K& key, const C& compare_key) {
    const t<K, V> held = tree;
    const detail::leaf<K, V>* best = nullptr;
    const auto* p = held.raw();
    while (p != nullptr) {
        int c = compare_key(p->key, key);
        if (c < 0) {
            best = p;
            p = detail::right_of(p);
        } else {
            p = detail::left_of(p);
        }
    }
    return best == nullptr ? std::nullopt : std::optional(std::pair<K, V>(best->key, best->data));
}

// The number of keys below `key` when it is bound. Walks the subtrees left of the path.
template <typename K, typename V, typename C>
std::optional<int64_t> rank(const t<K, V>& tree, const K& key, const C& compare_key) {
    const t<K, V> held = tree;
    int64_t below = 0;
    const auto* p = held.raw();
    while (p != nullptr) {
        int c = compare_key(p->key, key);
        if (c > 0) {
            p = detail::left_of(p);
            continue;
        }
        int64_t left_count = length(t<K, V>::share(detail::left_of(p)));
        if (c == 0) {
            return below + left_count;
        }
        below += left_count + 1;
        p = detail::right_of(p);
    }
    return std::nullopt;
}

}  // namespace plinth::Plinth_map::Tree0
