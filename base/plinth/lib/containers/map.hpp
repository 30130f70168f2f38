#pragma once

// The persistent ordered map: a bare map tree together with the comparator that orders its
// keys, so no operation needs the key comparison passed again. A map is a small value (a tree
// handle and a pointer to the shared comparator record); updates return new maps sharing
// every untouched subtree and the same comparator record. The third type parameter is the
// comparator's witness: only maps of one witness combine, and operations on two maps order
// by the first map's comparator.

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "base/plinth/lib/containers/comparator.hpp"
#include "base/plinth/lib/containers/map_tree.hpp"
#include "base/plinth/lib/containers/map_tree_ranges.hpp"

namespace plinth::Plinth_map {

template <typename K, typename V, typename W>
struct t {
    Tree0::t<K, V> tree;
    const Comparator::t<K, W>* comparator;
};

using Tree0::Both;
using Tree0::Duplicate_key;
using Tree0::Left;
using Tree0::Map_max_elt_exn_of_empty_map;
using Tree0::Map_min_elt_exn_of_empty_map;
using Tree0::merge_element;
using Tree0::Right;

namespace detail {
// The comparator's `compare` as the trees' key comparison.
template <typename K, typename W>
struct key_compare {
    const Comparator::t<K, W>* c;
    int operator()(const K& a, const K& b) const { return Comparator::compare_with(*c, a, b); }
};
template <typename K, typename V, typename W>
key_compare<K, W> compare_key(const t<K, V, W>& m) {
    return {m.comparator};
}
// A map of `tree` with the comparator of `m`.
template <typename K, typename V, typename W, typename V2>
t<K, V2, W> like(const t<K, V, W>& m, Tree0::t<K, V2> tree) {
    return {std::move(tree), m.comparator};
}
}  // namespace detail

// ---- creators ----

template <typename K, typename V, typename W>
t<K, V, W> empty(const Comparator::t<K, W>& comparator) {
    return {{}, &comparator};
}
template <typename K, typename V, typename W>
t<K, V, W> singleton(const Comparator::t<K, W>& comparator, const K& key, const V& data) {
    return {Tree0::singleton(key, data), &comparator};
}
template <typename K, typename V, typename W>
t<K, V, W> of_sorted_array_unchecked(const Comparator::t<K, W>& comparator,
                                     const std::vector<std::pair<K, V>>& a) {
    return {Tree0::of_sorted_array_unchecked(a, detail::key_compare<K, W>{&comparator}),
            &comparator};
}
// The checked form; errors pass through ("of_sorted_array: duplicated elements",
// "of_sorted_array: elements are not ordered").
template <typename K, typename V, typename W>
Or_error::t<t<K, V, W>> of_sorted_array(const Comparator::t<K, W>& comparator,
                                        const std::vector<std::pair<K, V>>& a) {
    auto r = Tree0::of_sorted_array(a, detail::key_compare<K, W>{&comparator});
    if (r.is_error()) {
        return Result::Error(r.error_value());
    }
    return Result::Ok(t<K, V, W>{std::move(r).ok_value(), &comparator});
}
template <typename K, typename V, typename W>
Tree0::of_alist_result<t<K, V, W>, K> of_alist(const Comparator::t<K, W>& comparator,
                                               const std::vector<std::pair<K, V>>& l) {
    auto r = Tree0::of_alist(l, detail::key_compare<K, W>{&comparator});
    if (auto* ok = std::get_if<0>(&r)) {
        return Tree0::Ok<t<K, V, W>>{{std::move(ok->value), &comparator}};
    }
    return std::get<1>(std::move(r));
}
// Raises "Map.of_alist_exn: duplicate key" with the key rendered by the comparator.
template <typename K, typename V, typename W>
t<K, V, W> of_alist_exn(const Comparator::t<K, W>& comparator,
                        const std::vector<std::pair<K, V>>& l) {
    return {Tree0::of_alist_exn(l, comparator), &comparator};
}
template <typename K, typename V, typename W>
t<K, std::vector<V>, W> of_alist_multi(const Comparator::t<K, W>& comparator,
                                       const std::vector<std::pair<K, V>>& l) {
    return {Tree0::of_alist_multi(l, detail::key_compare<K, W>{&comparator}), &comparator};
}
template <typename K, typename V, typename W, typename A, typename F>
t<K, A, W> of_alist_fold(const Comparator::t<K, W>& comparator,
                         const std::vector<std::pair<K, V>>& l, const A& init, F f) {
    return {Tree0::of_alist_fold(l, init, f, detail::key_compare<K, W>{&comparator}), &comparator};
}
// The map of `tree`, unchecked.
template <typename K, typename V, typename W>
t<K, V, W> of_tree(const Comparator::t<K, W>& comparator, Tree0::t<K, V> tree) {
    return {std::move(tree), &comparator};
}

// ---- accessors ----

template <typename K, typename V, typename W>
bool invariants(const t<K, V, W>& m) {
    return Tree0::invariants(m.tree, detail::compare_key(m));
}
template <typename K, typename V, typename W>
bool is_empty(const t<K, V, W>& m) {
    return Tree0::is_empty(m.tree);
}
// Counts the bindings; walks the whole tree.
template <typename K, typename V, typename W>
int64_t length(const t<K, V, W>& m) {
    return Tree0::length(m.tree);
}
template <typename K, typename V, typename W>
t<K, V, W> add(const t<K, V, W>& m, const K& key, const V& data) {
    return {Tree0::add(m.tree, key, data, detail::compare_key(m)), m.comparator};
}
// `data` in front of the key's list; newest first.
template <typename K, typename V, typename W>
t<K, std::vector<V>, W> add_multi(const t<K, std::vector<V>, W>& m, const K& key, const V& data) {
    return {Tree0::add_multi(m.tree, key, data, detail::compare_key(m)), m.comparator};
}
// The operations that call back and then build a map hold the map they were given, so `f` may
// drop or rebind the caller's, the very one `m` may refer to.
template <typename K, typename V, typename W, typename F>
t<K, V, W> change(const t<K, V, W>& m, const K& key, F f) {
    const t<K, V, W> held = m;
    return {Tree0::change(held.tree, key, std::move(f), detail::compare_key(held)),
            held.comparator};
}
template <typename K, typename V, typename W>
std::optional<V> find(const t<K, V, W>& m, const K& key) {
    return Tree0::find(m.tree, key, detail::compare_key(m));
}
// Raises Not_found when the key is not bound.
template <typename K, typename V, typename W>
V find_exn(const t<K, V, W>& m, const K& key) {
    return Tree0::find_exn(m.tree, key, detail::compare_key(m));
}
template <typename K, typename V, typename W>
t<K, V, W> remove(const t<K, V, W>& m, const K& key) {
    return {Tree0::remove(m.tree, key, detail::compare_key(m)), m.comparator};
}
template <typename K, typename V, typename W>
bool mem(const t<K, V, W>& m, const K& key) {
    return Tree0::mem(m.tree, key, detail::compare_key(m));
}
template <typename K, typename V, typename W, typename F>
void iter(const t<K, V, W>& m, F f) {
    Tree0::iter(m.tree, std::move(f));
}
// `f(key, Left d1 | Right d2 | Both (d1, d2))` per key of either map, increasing.
template <typename K, typename V, typename W, typename F>
void iter2(const t<K, V, W>& m1, const t<K, V, W>& m2, F f) {
    Tree0::iter2(m1.tree, m2.tree, std::move(f), detail::compare_key(m1));
}
template <typename K, typename V, typename W, typename F>
auto map(const t<K, V, W>& m, F f) {
    const t<K, V, W> held = m;
    return detail::like(held, Tree0::map(held.tree, std::move(f)));
}
template <typename K, typename V, typename W, typename F>
auto mapi(const t<K, V, W>& m, F f) {
    const t<K, V, W> held = m;
    return detail::like(held, Tree0::mapi(held.tree, std::move(f)));
}
template <typename K, typename V, typename W, typename A, typename F>
A fold(const t<K, V, W>& m, A init, F f) {
    return Tree0::fold(m.tree, std::move(init), std::move(f));
}
template <typename K, typename V, typename W, typename A, typename F>
A fold_right(const t<K, V, W>& m, A init, F f) {
    return Tree0::fold_right(m.tree, std::move(init), std::move(f));
}
template <typename K, typename V, typename W, typename F>
t<K, V, W> filter(const t<K, V, W>& m, F f) {
    const t<K, V, W> held = m;
    return {Tree0::filter(held.tree, std::move(f), detail::compare_key(held)), held.comparator};
}
template <typename K, typename V, typename W, typename F>
auto filter_map(const t<K, V, W>& m, F f) {
    const t<K, V, W> held = m;
    return detail::like(held,
                        Tree0::filter_map(held.tree, std::move(f), detail::compare_key(held)));
}
template <typename K, typename V, typename W, typename F>
auto filter_mapi(const t<K, V, W>& m, F f) {
    const t<K, V, W> held = m;
    return detail::like(held,
                        Tree0::filter_mapi(held.tree, std::move(f), detail::compare_key(held)));
}
template <typename K, typename V, typename W, typename D>
int compare_direct(const D& compare_data, const t<K, V, W>& m1, const t<K, V, W>& m2) {
    return Tree0::compare(detail::compare_key(m1), compare_data, m1.tree, m2.tree);
}
template <typename K, typename V, typename W, typename E>
bool equal(const E& data_equal, const t<K, V, W>& m1, const t<K, V, W>& m2) {
    return Tree0::equal(detail::compare_key(m1), data_equal, m1.tree, m2.tree);
}
template <typename K, typename V, typename W>
std::vector<K> keys(const t<K, V, W>& m) {
    return Tree0::keys(m.tree);
}
template <typename K, typename V, typename W>
std::vector<V> data(const t<K, V, W>& m) {
    return Tree0::data(m.tree);
}
template <typename K, typename V, typename W>
std::vector<std::pair<K, V>> to_alist(const t<K, V, W>& m) {
    return Tree0::to_alist(m.tree);
}
// Keyed by `f(key, Left | Right | Both)` over both maps; carries the first map's comparator.
template <typename K, typename V1, typename V2, typename W, typename F>
auto merge(const t<K, V1, W>& m1, const t<K, V2, W>& m2, F f) {
    const t<K, V1, W> held = m1;
    return detail::like(held,
                        Tree0::merge(held.tree, m2.tree, std::move(f), detail::compare_key(held)));
}
template <typename K, typename V, typename W>
std::optional<std::pair<K, V>> min_elt(const t<K, V, W>& m) {
    return Tree0::min_elt(m.tree);
}
template <typename K, typename V, typename W>
std::pair<K, V> min_elt_exn(const t<K, V, W>& m) {
    return Tree0::min_elt_exn(m.tree);
}
template <typename K, typename V, typename W>
std::optional<std::pair<K, V>> max_elt(const t<K, V, W>& m) {
    return Tree0::max_elt(m.tree);
}
template <typename K, typename V, typename W>
std::pair<K, V> max_elt_exn(const t<K, V, W>& m) {
    return Tree0::max_elt_exn(m.tree);
}
template <typename K, typename V, typename W, typename F>
bool for_all(const t<K, V, W>& m, F f) {
    return Tree0::for_all(m.tree, std::move(f));
}
template <typename K, typename V, typename W, typename F>
bool exists(const t<K, V, W>& m, F f) {
    return Tree0::exists(m.tree, std::move(f));
}
template <typename K, typename V, typename W, typename A, typename F>
A fold_range_inclusive(const t<K, V, W>& m, const K& min, const K& max, A init, F f) {
    return Tree0::fold_range_inclusive(m.tree, min, max, std::move(init), std::move(f),
                                       detail::compare_key(m));
}
template <typename K, typename V, typename W>
std::vector<std::pair<K, V>> range_to_alist(const t<K, V, W>& m, const K& min, const K& max) {
    return Tree0::range_to_alist(m.tree, min, max, detail::compare_key(m));
}
template <typename K, typename V, typename W>
std::optional<std::pair<K, V>> prev_key(const t<K, V, W>& m, const K& key) {
    return Tree0::prev_key(m.tree, key, detail::compare_key(m));
}
template <typename K, typename V, typename W>
std::optional<std::pair<K, V>> next_key(const t<K, V, W>& m, const K& key) {
    return Tree0::next_key(m.tree, key, detail::compare_key(m));
}
template <typename K, typename V, typename W>
std::optional<int64_t> rank(const t<K, V, W>& m, const K& key) {
    return Tree0::rank(m.tree, key, detail::compare_key(m));
}
template <typename K, typename V, typename W>
const Tree0::t<K, V>& to_tree(const t<K, V, W>& m) {
    return m.tree;
}
template <typename K, typename V, typename W>
const Comparator::t<K, W>& comparator(const t<K, V, W>& m) {
    return *m.comparator;
}

}  // namespace plinth::Plinth_map
