/*
 * Adapts the tree algorithms of `Tree0` in layers, each supplying the key order so that its
 * callers need not. The functions of `Tree` take a comparator first, wrap it where an order is
 * needed and forward; `Make_tree` gets the comparator from `C1` and forwards to `Tree`, or
 * straight to `Tree0` where no order matters; `Creators` does the same for maps through
 * `Plinth_map`. `Poly` and `Make_using_comparator` derive from `Creators`, nest a `Tree` derived
 * from `Make_tree`, and complete both with S-expression converters. A bare tree's type names no
 * comparator, so the compiler cannot catch a tree used with an order other than the one it was
 * built with; callers must keep the two together.
 */
#pragma once

// The forms in which maps are used: instances whose comparator is fixed once for a whole
// module (`Make`, `Make_using_comparator`, `Poly`), the forms over bare trees (`Tree`), and the
// S-expression form of a map, ((k1 d1) ... (kn dn)) in increasing key order.
//
// An instance is a struct of static members: its creators take no comparator, its `empty` is
// one shared value, and its `Tree` works on bare trees with the same comparator. The
// accessors of an instance's maps are the map module's own (`Plinth_map::find(m, k)`, also
// found unqualified by argument-dependent lookup), since every map carries its comparator.
// `Poly` creators name key and data types (`Poly::empty<K, V>()`); an instance of one key
// type names the data type only (`Int_map::empty<V>()`). Readers take both types from the
// key and data readers they are given.

#include <type_traits>
#include <utility>
#include <vector>

#include "base/plinth/lib/containers/comparator.hpp"
#include "base/plinth/lib/containers/map.hpp"
#include "base/plinth/lib/containers/map_tree.hpp"
#include "base/plinth/lib/containers/map_tree_ranges.hpp"
#include "base/sexp/core/sexp.hpp"

namespace plinth::Plinth_map {

namespace detail {
// The call sits inside `decltype`, so it is never run: just its type is used. The reference and
// const must be stripped first, because `::witness` cannot be looked up in a reference type.
template <typename C1, typename K>
using witness_of = typename std::remove_cvref_t<decltype(C1::template comparator<K>())>::witness;
// The functor keeps the address of `c`, not a copy, so the comparator must live as long as the
// functor is in use. It is the same functor that `compare_key` makes from a map, so bare trees and
// maps are ordered alike.
template <typename K, typename W>
key_compare<K, W> kc(const Comparator::t<K, W>& c) {
    return {&c};
}
}  // namespace detail

// ---- the map module's Tree: bare trees, the comparator given first where needed ----

namespace Tree {
using Tree0::t;

// The comparator is unnamed because an empty tree has no keys to order; it is taken so that calls
// have the same shape as the rest of `Tree`. `V` cannot be deduced from it, so a call names the
// types, as in `empty<K, V>(c)`.
template <typename K, typename V, typename W>
t<K, V> empty(const Comparator::t<K, W>&) {
    return {};
}
template <typename K, typename V, typename W>
t<K, V> singleton(const Comparator::t<K, W>&, const K& key, const V& data) {
    return Tree0::singleton(key, data);
}
// The error needs no handling here: the result of `Tree0` already has the return type. The map
// form has to open the result, because it must add a comparator to the tree on success.
template <typename K, typename V, typename W>
Or_error::t<t<K, V>> of_sorted_array(const Comparator::t<K, W>& c,
                                     const std::vector<std::pair<K, V>>& a) {
    return Tree0::of_sorted_array(a, detail::kc(c));
}
// Precondition: the keys of `a` are strictly increasing under `c`. The checked form above is the
// one that turns duplicated or unordered elements into an error.
template <typename K, typename V, typename W>
t<K, V> of_sorted_array_unchecked(const Comparator::t<K, W>& c,
                                  const std::vector<std::pair<K, V>>& a) {
    return Tree0::of_sorted_array_unchecked(a, detail::kc(c));
}
// A repeated key is an ordinary outcome here, not an exception: the result holds either the tree
// or the alternative that reports the key, and the caller has to test which.
template <typename K, typename V, typename W>
Tree0::of_alist_result<t<K, V>, K> of_alist(const Comparator::t<K, W>& c,
                                            const std::vector<std::pair<K, V>>& l) {
    return Tree0::of_alist(l, detail::kc(c));
}
// Takes the whole comparator rather than the `kc` functor, because the exception for a repeated
// key shows that key, and the functor can compare keys but not print them.
template <typename K, typename V, typename W>
t<K, V> of_alist_exn(const Comparator::t<K, W>& c, const std::vector<std::pair<K, V>>& l) {
    return Tree0::of_alist_exn(l, c);
}
// Repeated keys are accepted: the data given for one key are gathered in its vector. For example,
// rows (1, a), (2, b), (1, c) make two bindings, and key 1 holds both a and c.
template <typename K, typename V, typename W>
t<K, std::vector<V>> of_alist_multi(const Comparator::t<K, W>& c,
                                    const std::vector<std::pair<K, V>>& l) {
    return Tree0::of_alist_multi(l, detail::kc(c));
}
// Repeated keys are accepted and their data combined by `f`, with `init` as the starting value.
// The accumulator type `A` is taken from `init` and becomes the data type of the tree, so it may
// differ from `V`.
template <typename K, typename V, typename W, typename A, typename F>
t<K, A> of_alist_fold(const Comparator::t<K, W>& c, const std::vector<std::pair<K, V>>& l,
                      const A& init, F f) {
    return Tree0::of_alist_fold(l, init, std::move(f), detail::kc(c));
}
// Returns the tree as given, with no check that it is ordered by the comparator. The parameter is
// by value, so the return moves it out instead of copying the handle again.
template <typename K, typename V, typename W>
t<K, V> of_tree(const Comparator::t<K, W>&, t<K, V> tree) {
    return tree;
}
// The comparator is part of the question: a tree in order under one comparator can be out of order
// under another.
template <typename K, typename V, typename W>
bool invariants(const Comparator::t<K, W>& c, const t<K, V>& tree) {
    return Tree0::invariants(tree, detail::kc(c));
}
template <typename K, typename V, typename W>
t<K, V> add(const Comparator::t<K, W>& c, const t<K, V>& tree, const K& key, const V& data) {
    return Tree0::add(tree, key, data, detail::kc(c));
}
// With the list [1, 2] bound to the key, adding 3 makes it [3, 1, 2]. The tree passed in keeps its
// own list, since updates return a new tree.
template <typename K, typename V, typename W>
t<K, std::vector<V>> add_multi(const Comparator::t<K, W>& c, const t<K, std::vector<V>>& tree,
                               const K& key, const V& data) {
    return Tree0::add_multi(tree, key, data, detail::kc(c));
}
// The map form of `change` holds its own handle on the map while `f` runs; this one passes the
// caller's reference straight on, so `f` should leave the variable that `tree` refers to alone.
template <typename K, typename V, typename W, typename F>
t<K, V> change(const Comparator::t<K, W>& c, const t<K, V>& tree, const K& key, F f) {
    return Tree0::change(tree, key, std::move(f), detail::kc(c));
}
// An unbound key gives an empty optional, where `find_exn` below raises Not_found. Use this form
// when absence is an expected case.
template <typename K, typename V, typename W>
std::optional<V> find(const Comparator::t<K, W>& c, const t<K, V>& tree, const K& key) {
    return Tree0::find(tree, key, detail::kc(c));
}
template <typename K, typename V, typename W>
V find_exn(const Comparator::t<K, W>& c, const t<K, V>& tree, const K& key) {
    return Tree0::find_exn(tree, key, detail::kc(c));
}
template <typename K, typename V, typename W>
t<K, V> remove(const Comparator::t<K, W>& c, const t<K, V>& tree, const K& key) {
    return Tree0::remove(tree, key, detail::kc(c));
}
template <typename K, typename V, typename W>
bool mem(const Comparator::t<K, W>& c, const t<K, V>& tree, const K& key) {
    return Tree0::mem(tree, key, detail::kc(c));
}
// Both trees must have been built with the order of `c`, since they are walked together by key.
// For maps the shared witness type enforces this; here nothing but the caller does.
template <typename K, typename V, typename W, typename F>
void iter2(const Comparator::t<K, W>& c, const t<K, V>& a, const t<K, V>& b, F f) {
    Tree0::iter2(a, b, std::move(f), detail::kc(c));
}
// Dropping bindings means building a tree, hence the comparator. `map` and `mapi` replace data
// under unchanged keys and so are taken over below without one.
template <typename K, typename V, typename W, typename F>
t<K, V> filter(const Comparator::t<K, W>& c, const t<K, V>& tree, F f) {
    return Tree0::filter(tree, std::move(f), detail::kc(c));
}
template <typename K, typename V, typename W, typename F>
auto filter_map(const Comparator::t<K, W>& c, const t<K, V>& tree, F f) {
    return Tree0::filter_map(tree, std::move(f), detail::kc(c));
}
template <typename K, typename V, typename W, typename F>
auto filter_mapi(const Comparator::t<K, W>& c, const t<K, V>& tree, F f) {
    return Tree0::filter_mapi(tree, std::move(f), detail::kc(c));
}
// Two different orders are at work: `c` for the keys and `compare_data` for the data. The key
// order comes first in the argument list, both here and in `Tree0::compare`.
template <typename K, typename V, typename W, typename D>
int compare_direct(const Comparator::t<K, W>& c, const D& compare_data, const t<K, V>& a,
                   const t<K, V>& b) {
    return Tree0::compare(detail::kc(c), compare_data, a, b);
}
template <typename K, typename V, typename W, typename E>
bool equal(const Comparator::t<K, W>& c, const E& data_equal, const t<K, V>& a, const t<K, V>& b) {
    return Tree0::equal(detail::kc(c), data_equal, a, b);
}
// The two trees share a key type but may hold different data types, and the data type of the
// result follows from `f`, which is why the return type is `auto`. As with `iter2`, both must be
// ordered by `c`.
template <typename K, typename V1, typename V2, typename W, typename F>
auto merge(const Comparator::t<K, W>& c, const t<K, V1>& a, const t<K, V2>& b, F f) {
    return Tree0::merge(a, b, std::move(f), detail::kc(c));
}
// Both ends belong to the range: over keys 1, 3, 5, 7 with `min` 3 and `max` 5, the bindings
// folded are those of 3 and 5.
template <typename K, typename V, typename W, typename A, typename F>
A fold_range_inclusive(const Comparator::t<K, W>& c, const t<K, V>& tree, const K& min,
                       const K& max, A init, F f) {
    return Tree0::fold_range_inclusive(tree, min, max, std::move(init), std::move(f),
                                       detail::kc(c));
}
template <typename K, typename V, typename W>
std::vector<std::pair<K, V>> range_to_alist(const Comparator::t<K, W>& c, const t<K, V>& tree,
                                            const K& min, const K& max) {
    return Tree0::range_to_alist(tree, min, max, detail::kc(c));
}
template <typename K, typename V, typename W>
std::optional<std::pair<K, V>> prev_key(const Comparator::t<K, W>& c, const t<K, V>& tree,
                                        const K& key) {
    return Tree0::prev_key(tree, key, detail::kc(c));
}
template <typename K, typename V, typename W>
std::optional<std::pair<K, V>> next_key(const Comparator::t<K, W>& c, const t<K, V>& tree,
                                        const K& key) {
    return Tree0::next_key(tree, key, detail::kc(c));
}
template <typename K, typename V, typename W>
std::optional<int64_t> rank(const Comparator::t<K, W>& c, const t<K, V>& tree, const K& key) {
    return Tree0::rank(tree, key, detail::kc(c));
}
// Returns a reference to the argument itself. Bind the result to a name only when the argument is
// a named tree; a temporary would be gone at the end of the statement.
template <typename K, typename V>
const t<K, V>& to_tree(const t<K, V>& tree) {
    return tree;
}
// The accessors that do not order take the tree alone.
using Tree0::data;
using Tree0::exists;
using Tree0::fold;
using Tree0::fold_right;
using Tree0::for_all;
using Tree0::is_empty;
using Tree0::iter;
using Tree0::keys;
using Tree0::length;
using Tree0::map;
using Tree0::mapi;
using Tree0::max_elt;
using Tree0::max_elt_exn;
using Tree0::min_elt;
using Tree0::min_elt_exn;
using Tree0::to_alist;
// Key writer, data writer, a writer for the witness (ignored), tree.
template <typename K, typename V, typename FK, typename FV, typename FW>
parenlib::Sexp::t sexp_of_t(FK sexp_of_key, FV sexp_of_data, const FW&, const t<K, V>& tree) {
    return Tree0::sexp_of_t(std::move(sexp_of_key), std::move(sexp_of_data), tree);
}
}  // namespace Tree

// ---- creators and bare-tree operations with a one-parameter comparator fixed ----

template <typename C1>
struct Creators {
    // The witness is worked out from `C1` and `K`, so maps of the same key and data types made
    // through the same `C1` have one type and can be combined, while a comparator with another
    // witness gives a type that does not mix with it.
    template <typename K, typename V>
    using map = t<K, V, detail::witness_of<C1, K>>;
    // Maps made below store the address of this record, so `C1::comparator<K>()` must return a
    // reference to an object that outlives every such map.
    template <typename K>
    static const auto& cmp() {
        return C1::template comparator<K>();
    }

    // One object for each `C1`, key type and data type, built on the first call; the language
    // makes that first call thread-safe. Neither type can be deduced, so both are named by the
    // caller.
    template <typename K, typename V>
    static const map<K, V>& empty() {
        static const map<K, V> e = Plinth_map::empty<K, V>(cmp<K>());
        return e;
    }
    // `K` is deduced from the argument, even in an instance for one key type. Pass a value of the
    // exact key type: a plain `1` is an `int` key, not an `int64_t` one.
    template <typename K, typename V>
    static map<K, V> singleton(const K& key, const V& data) {
        return Plinth_map::singleton(cmp<K>(), key, data);
    }
    // Success holds a map that already carries the fixed comparator; failure holds the error of
    // the tree builder unchanged.
    template <typename K, typename V>
    static Or_error::t<map<K, V>> of_sorted_array(const std::vector<std::pair<K, V>>& a) {
        return Plinth_map::of_sorted_array(cmp<K>(), a);
    }
    template <typename K, typename V>
    static map<K, V> of_sorted_array_unchecked(const std::vector<std::pair<K, V>>& a) {
        return Plinth_map::of_sorted_array_unchecked(cmp<K>(), a);
    }
    template <typename K, typename V>
    static auto of_alist(const std::vector<std::pair<K, V>>& l) {
        return Plinth_map::of_alist(cmp<K>(), l);
    }
    template <typename K, typename V>
    static map<K, V> of_alist_exn(const std::vector<std::pair<K, V>>& l) {
        return Plinth_map::of_alist_exn(cmp<K>(), l);
    }
    template <typename K, typename V>
    static map<K, std::vector<V>> of_alist_multi(const std::vector<std::pair<K, V>>& l) {
        return Plinth_map::of_alist_multi(cmp<K>(), l);
    }
    template <typename K, typename V, typename A, typename F>
    static map<K, A> of_alist_fold(const std::vector<std::pair<K, V>>& l, const A& init, F f) {
        return Plinth_map::of_alist_fold(cmp<K>(), l, init, std::move(f));
    }
    // The way from a bare tree back to a map. The tree is not checked against `cmp<K>()`, so it
    // must have been built with the same order, or lookups in the map will go astray.
    template <typename K, typename V>
    static map<K, V> of_tree(Tree0::t<K, V> tree) {
        return Plinth_map::of_tree(cmp<K>(), std::move(tree));
    }
    // Key reader, data reader, S-expression; the key and data types are what the readers
    // return.
    template <typename RK, typename RV>
    static auto t_of_sexp(RK key_of_sexp, RV data_of_sexp, const parenlib::Sexp::t& s) {
        using K = Tree0::detail::read_t<RK>;
        // Reading goes in two steps: the readers build a bare tree ordered by `cmp<K>()`, then the
        // member `of_tree` attaches that same comparator. `K` has to be worked out beforehand
        // because `cmp` has no argument to deduce it from; `of_tree` deduces both types from the
        // tree.
        return of_tree(
            Tree0::t_of_sexp(std::move(key_of_sexp), std::move(data_of_sexp), s, cmp<K>()));
    }
};

// Stateless operations on bare trees with the order fixed by `C1`. Inside this struct `Tree::`
// means the namespace above, not the nested `Tree` structs that derive from it, so the calls do
// not come back here.
template <typename C1>
struct Make_tree {
    template <typename K, typename V>
    using tree = Tree0::t<K, V>;
    template <typename K>
    static const auto& comparator() {
        return C1::template comparator<K>();
    }
    // Returns a new value, not a reference to a shared one as `Creators::empty` does: with no
    // comparator to carry, an empty tree is just a default-constructed handle.
    template <typename K, typename V>
    static tree<K, V> empty() {
        return {};
    }
    template <typename K, typename V>
    static tree<K, V> of_tree(tree<K, V> m) {
        return m;
    }
    template <typename K, typename V>
    static tree<K, V> singleton(const K& key, const V& data) {
        return Tree0::singleton(key, data);
    }
    // The unchecked form relies on the caller for strictly increasing keys; `of_sorted_array`
    // below is the one to use when the input's order is not known.
    template <typename K, typename V>
    static tree<K, V> of_sorted_array_unchecked(const std::vector<std::pair<K, V>>& a) {
        return Tree::of_sorted_array_unchecked(comparator<K>(), a);
    }
    template <typename K, typename V>
    static Or_error::t<tree<K, V>> of_sorted_array(const std::vector<std::pair<K, V>>& a) {
        return Tree::of_sorted_array(comparator<K>(), a);
    }
    template <typename K, typename V>
    static auto of_alist(const std::vector<std::pair<K, V>>& l) {
        return Tree::of_alist(comparator<K>(), l);
    }
    template <typename K, typename V>
    static tree<K, V> of_alist_exn(const std::vector<std::pair<K, V>>& l) {
        return Tree::of_alist_exn(comparator<K>(), l);
    }
    template <typename K, typename V>
    static tree<K, std::vector<V>> of_alist_multi(const std::vector<std::pair<K, V>>& l) {
        return Tree::of_alist_multi(comparator<K>(), l);
    }
    template <typename K, typename V, typename A, typename F>
    static tree<K, A> of_alist_fold(const std::vector<std::pair<K, V>>& l, const A& init, F f) {
        return Tree::of_alist_fold(comparator<K>(), l, init, std::move(f));
    }
    // Hands back its argument by reference, so the result lasts no longer than the tree passed in.
    template <typename K, typename V>
    static const tree<K, V>& to_tree(const tree<K, V>& m) {
        return m;
    }
    template <typename K, typename V>
    static bool invariants(const tree<K, V>& m) {
        return Tree::invariants(comparator<K>(), m);
    }
    template <typename K, typename V>
    static bool is_empty(const tree<K, V>& m) {
        return Tree0::is_empty(m);
    }
    template <typename K, typename V>
    static int64_t length(const tree<K, V>& m) {
        return Tree0::length(m);
    }
    template <typename K, typename V>
    static tree<K, V> add(const tree<K, V>& m, const K& key, const V& data) {
        return Tree::add(comparator<K>(), m, key, data);
    }
    template <typename K, typename V>
    static tree<K, std::vector<V>> add_multi(const tree<K, std::vector<V>>& m, const K& key,
                                             const V& data) {
        return Tree::add_multi(comparator<K>(), m, key, data);
    }
    template <typename K, typename V, typename F>
    static tree<K, V> change(const tree<K, V>& m, const K& key, F f) {
        return Tree::change(comparator<K>(), m, key, std::move(f));
    }
    template <typename K, typename V>
    static V find_exn(const tree<K, V>& m, const K& key) {
        return Tree::find_exn(comparator<K>(), m, key);
    }
    template <typename K, typename V>
    static std::optional<V> find(const tree<K, V>& m, const K& key) {
        return Tree::find(comparator<K>(), m, key);
    }
    template <typename K, typename V>
    static tree<K, V> remove(const tree<K, V>& m, const K& key) {
        return Tree::remove(comparator<K>(), m, key);
    }
    template <typename K, typename V>
    static bool mem(const tree<K, V>& m, const K& key) {
        return Tree::mem(comparator<K>(), m, key);
    }
    template <typename K, typename V, typename F>
    static void iter(const tree<K, V>& m, F f) {
        Tree0::iter(m, std::move(f));
    }
    template <typename K, typename V, typename F>
    static void iter2(const tree<K, V>& a, const tree<K, V>& b, F f) {
        Tree::iter2(comparator<K>(), a, b, std::move(f));
    }
    // The tree type is called `tree` in this struct, which leaves the name `map` free for this
    // function; in `Creators` the name `map` is the type.
    template <typename K, typename V, typename F>
    static auto map(const tree<K, V>& m, F f) {
        return Tree0::map(m, std::move(f));
    }
    template <typename K, typename V, typename F>
    static auto mapi(const tree<K, V>& m, F f) {
        return Tree0::mapi(m, std::move(f));
    }
    // The accumulator type is that of `init`, not of what `f` returns: starting from `0` folds in
    // an `int`, while `int64_t{0}` folds in 64 bits. The same holds for `fold_right` and
    // `fold_range_inclusive`.
    template <typename K, typename V, typename A, typename F>
    static A fold(const tree<K, V>& m, A init, F f) {
        return Tree0::fold(m, std::move(init), std::move(f));
    }
    template <typename K, typename V, typename A, typename F>
    static A fold_right(const tree<K, V>& m, A init, F f) {
        return Tree0::fold_right(m, std::move(init), std::move(f));
    }
    template <typename K, typename V, typename F>
    static tree<K, V> filter(const tree<K, V>& m, F f) {
        return Tree::filter(comparator<K>(), m, std::move(f));
    }
    template <typename K, typename V, typename F>
    static auto filter_map(const tree<K, V>& m, F f) {
        return Tree::filter_map(comparator<K>(), m, std::move(f));
    }
    template <typename K, typename V, typename F>
    static auto filter_mapi(const tree<K, V>& m, F f) {
        return Tree::filter_mapi(comparator<K>(), m, std::move(f));
    }
    template <typename K, typename V, typename D>
    static int compare_direct(const D& compare_data, const tree<K, V>& a, const tree<K, V>& b) {
        return Tree::compare_direct(comparator<K>(), compare_data, a, b);
    }
    template <typename K, typename V, typename E>
    static bool equal(const E& data_equal, const tree<K, V>& a, const tree<K, V>& b) {
        return Tree::equal(comparator<K>(), data_equal, a, b);
    }
    template <typename K, typename V>
    static std::vector<K> keys(const tree<K, V>& m) {
        return Tree0::keys(m);
    }
    template <typename K, typename V>
    static std::vector<V> data(const tree<K, V>& m) {
        return Tree0::data(m);
    }
    template <typename K, typename V>
    static std::vector<std::pair<K, V>> to_alist(const tree<K, V>& m) {
        return Tree0::to_alist(m);
    }
    // `a` and `b` may differ in data type but must both be ordered by this instance's comparator;
    // the tree type alone does not show whether they are.
    template <typename K, typename V1, typename V2, typename F>
    static auto merge(const tree<K, V1>& a, const tree<K, V2>& b, F f) {
        return Tree::merge(comparator<K>(), a, b, std::move(f));
    }
    template <typename K, typename V>
    static std::optional<std::pair<K, V>> min_elt(const tree<K, V>& m) {
        return Tree0::min_elt(m);
    }
    template <typename K, typename V>
    static std::pair<K, V> min_elt_exn(const tree<K, V>& m) {
        return Tree0::min_elt_exn(m);
    }
    template <typename K, typename V>
    static std::optional<std::pair<K, V>> max_elt(const tree<K, V>& m) {
        return Tree0::max_elt(m);
    }
    template <typename K, typename V>
    static std::pair<K, V> max_elt_exn(const tree<K, V>& m) {
        return Tree0::max_elt_exn(m);
    }
    template <typename K, typename V, typename F>
    static bool for_all(const tree<K, V>& m, F f) {
        return Tree0::for_all(m, std::move(f));
    }
    template <typename K, typename V, typename F>
    static bool exists(const tree<K, V>& m, F f) {
        return Tree0::exists(m, std::move(f));
    }
    template <typename K, typename V, typename A, typename F>
    static A fold_range_inclusive(const tree<K, V>& m, const K& min, const K& max, A init, F f) {
        return Tree::fold_range_inclusive(comparator<K>(), m, min, max, std::move(init),
                                          std::move(f));
    }
    template <typename K, typename V>
    static std::vector<std::pair<K, V>> range_to_alist(const tree<K, V>& m, const K& min,
                                                       const K& max) {
        return Tree::range_to_alist(comparator<K>(), m, min, max);
    }
    template <typename K, typename V>
    static std::optional<std::pair<K, V>> prev_key(const tree<K, V>& m, const K& key) {
        return Tree::prev_key(comparator<K>(), m, key);
    }
    template <typename K, typename V>
    static std::optional<std::pair<K, V>> next_key(const tree<K, V>& m, const K& key) {
        return Tree::next_key(comparator<K>(), m, key);
    }
    template <typename K, typename V>
    static std::optional<int64_t> rank(const tree<K, V>& m, const K& key) {
        return Tree::rank(comparator<K>(), m, key);
    }
};

// ---- Poly: maps of any key type ordered by structural comparison ----

struct Poly : Creators<Comparator::Poly> {
    // Within `Poly` this struct hides the namespace `Tree`. It adds the converters, which take a
    // key reader or writer from the caller because no key description is fixed here.
    struct Tree : Make_tree<Comparator::Poly> {
        template <typename RK, typename RV>
        static auto t_of_sexp(RK key_of_sexp, RV data_of_sexp, const parenlib::Sexp::t& s) {
            using K = Tree0::detail::read_t<RK>;
            // Passes the whole comparator, not a comparison functor. The base class does not
            // depend on a template parameter, so the inherited `comparator` can be named without
            // qualification.
            return Tree0::t_of_sexp(std::move(key_of_sexp), std::move(data_of_sexp), s,
                                    comparator<K>());
        }
        template <typename K, typename V, typename FK, typename FV>
        static parenlib::Sexp::t sexp_of_t(FK sexp_of_key, FV sexp_of_data,
                                           const Tree0::t<K, V>& tree) {
            return Tree0::sexp_of_t(std::move(sexp_of_key), std::move(sexp_of_data), tree);
        }
    };
    // The key comparison given is ignored.
    template <typename K, typename V, typename CK, typename D>
    static int compare(const CK&, const D& compare_data, const map<K, V>& a, const map<K, V>& b) {
        // Neither `Poly` nor its base has a `compare_direct`, so this is the map module's
        // function, which orders by the comparator that `a` carries.
        return compare_direct(compare_data, a, b);
    }
    // Writes the bindings alone; the comparator leaves no trace in the output, so whoever reads it
    // back chooses the order by choosing the instance.
    template <typename K, typename V, typename FK, typename FV>
    static parenlib::Sexp::t sexp_of_t(FK sexp_of_key, FV sexp_of_data, const map<K, V>& m) {
        return Tree0::sexp_of_t(std::move(sexp_of_key), std::move(sexp_of_data), m.tree);
    }  // The nine converters of its maps (containers_bin.hpp).
    // Declared but not defined here, so it stays an incomplete type until the header that defines
    // it is included.
    template <typename K, typename V>
    struct Bin_io;
};

// ---- instances for one key type ----

// `CD` is a comparator description (`Comparator::Make` of a key description).
template <typename CD>
struct Make_using_comparator : Creators<Comparator::S_to_S1<CD>> {
    using Key = CD;
    using key = typename CD::t;
    // Must be the same type as the base's `map<key, V>`: `empty` below returns the base's object
    // as a `t<V>`, and that binding relies on the two witnesses being one type.
    template <typename V>
    using t = Plinth_map::t<key, V, typename CD::comparator_witness>;
    using base = Creators<Comparator::S_to_S1<CD>>;

    // Hides the base's two-parameter `empty`, so users name the data type alone.
    template <typename V>
    static const t<V>& empty() {
        // The base depends on `CD`, so its members are not found by plain name, and `template` is
        // needed to have `<` read as an argument list. The object returned is the base's shared
        // one, not a second copy.
        return base::template empty<key, V>();
    }

    // Here the key type is known, so `t` and `empty` take the data type alone, and the converters
    // ask the caller for a data reader or writer while the key's comes from `CD`.
    struct Tree : Make_tree<Comparator::S_to_S1<CD>> {
        template <typename V>
        using t = Tree0::t<key, V>;
        template <typename V>
        static t<V> empty() {
            return {};
        }
        template <typename RV>
        static auto t_of_sexp(RV data_of_sexp, const parenlib::Sexp::t& s) {
            // `CD` supplies both the key reader and the comparator, so the keys are read and
            // ordered by the same description.
            return Tree0::t_of_sexp(CD::t_of_sexp, std::move(data_of_sexp), s, CD::comparator());
        }
        template <typename V, typename FV>
        static parenlib::Sexp::t sexp_of_t(FV sexp_of_data, const t<V>& tree) {
            return Tree0::sexp_of_t(CD::sexp_of_t, std::move(sexp_of_data), tree);
        }
    };
    // The same as `compare_direct`.
    template <typename V, typename D>
    static int compare(const D& compare_data, const t<V>& a, const t<V>& b) {
        // Takes no key comparison, unlike `Poly::compare`, since the instance already fixes the
        // key type and its order.
        return compare_direct(compare_data, a, b);
    }
    // Keys read with the description's reader; a repeated key is shown by the comparator.
    template <typename RV>
    static auto t_of_sexp(RV data_of_sexp, const parenlib::Sexp::t& s) {
        // `Tree` is the nested struct here: it reads a bare tree ordered by `CD::comparator()`,
        // and the base's `of_tree` then attaches the instance's comparator. The two must agree,
        // because `of_tree` does not check.
        return base::of_tree(Tree::t_of_sexp(std::move(data_of_sexp), s));
    }
    template <typename V, typename FV>
    static parenlib::Sexp::t sexp_of_t(FV sexp_of_data, const t<V>& m) {
        // For integer keys with 1 bound to a and 2 to b, the result is ((1 a) (2 b)): `CD` writes
        // the keys, the caller's writer the data.
        return Tree0::sexp_of_t(CD::sexp_of_t, std::move(sexp_of_data), m.tree);
    }
};

// From a key description: its own comparator, then `Make_using_comparator`.
template <typename D>
struct Make : Make_using_comparator<Comparator::Make<D>> {};

}  // namespace plinth::Plinth_map
