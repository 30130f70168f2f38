/*
 * Gives six map forms one static interface over int64_t keys and data, so a typed test can be
 * written once against its type parameter. Forms that carry their comparator go through
 * record_form, which takes only the creators from a policy and calls the module's functions for
 * the rest. Bare trees go through tree_form, which sends work that depends on key order to an Ops
 * type and purely structural work straight to Tree. Merge and multi results are flattened to
 * lists, so expectations need not name a map type. The adapters hold no state.
 */
#pragma once

// The map forms the form tests run against: maps carrying their comparator, Poly maps, an
// instance for one key type, and the bare trees of each, each behind an adapter that supplies
// the comparator where the form wants one.

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "base/plinth/lib/containers/map.hpp"
#include "base/plinth/lib/containers/map_instances.hpp"
#include "base/plinth/lib/containers/test/ordered_test_support.hpp"

namespace plinth::Plinth_map::forms_test {

using test_support::Int;
using alist = std::vector<std::pair<int64_t, int64_t>>;
using Int_map = Make<test_support::Int_desc>;
using E = merge_element<int64_t, int64_t>;
using opt = std::optional<int64_t>;
using kv = std::optional<std::pair<int64_t, int64_t>>;

// Forms whose maps carry their comparator: creators differ, accessors are the module's.
template <typename M, typename Creators>
struct record_form {
    using map = M;
    // The return type is spelled as M, so a policy whose creators build some other map type fails
    // to compile here instead of testing the wrong form.
    static M empty() { return Creators::empty(); }
    static M of_alist_exn(const alist& l) { return Creators::of_alist_exn(l); }
    // The array is passed on without sorting or checking, so the caller must supply keys already
    // in order and without repeats, as keys_to does.
    static M of_sorted_array_unchecked(const alist& a) { return Creators::unchecked(a); }
    // Index 0 of the returned variant counts as success. A test learns only whether the list was
    // accepted, not what the other alternative holds.
    static bool of_alist_ok(const alist& l) { return Creators::of_alist(l).index() == 0; }
    // The deduced return type keeps whatever data type of_alist_multi gives its map, instead of
    // forcing the result into alist.
    static auto multi(const alist& l) { return Plinth_map::to_alist(Creators::of_alist_multi(l)); }
    static M add(const M& m, int64_t k, int64_t d) { return Plinth_map::add(m, k, d); }
    static M remove(const M& m, int64_t k) { return Plinth_map::remove(m, k); }
    template <typename F>
    static M change(const M& m, int64_t k, F f) {
        return Plinth_map::change(m, k, f);
    }
    static opt find(const M& m, int64_t k) { return Plinth_map::find(m, k); }
    static int64_t find_exn(const M& m, int64_t k) { return Plinth_map::find_exn(m, k); }
    static int64_t length(const M& m) { return Plinth_map::length(m); }
    static bool is_empty(const M& m) { return Plinth_map::is_empty(m); }
    static alist to_alist(const M& m) { return Plinth_map::to_alist(m); }
    static bool invariants(const M& m) { return Plinth_map::invariants(m); }
    // Nothing is returned and f is taken by value, so a test has to collect what it sees through
    // references captured in f.
    template <typename F>
    static void iter2(const M& a, const M& b, F f) {
        Plinth_map::iter2(a, b, f);
    }
    // The result is a list with a deduced type, so f may produce data of another type than
    // int64_t.
    template <typename F>
    static auto merge(const M& a, const M& b, F f) {
        return Plinth_map::to_alist(Plinth_map::merge(a, b, f));
    }
    // The lambda compares data only; keys are left to the comparator the maps carry.
    static bool equal(const M& a, const M& b) {
        return Plinth_map::equal([](int64_t x, int64_t y) { return x == y; }, a, b);
    }
    static int compare_direct(const M& a, const M& b) {
        return Plinth_map::compare_direct(test_support::int_compare, a, b);
    }
    // The optional leaves room for an empty map. The pair returned by min_elt_exn and max_elt_exn
    // has no such value.
    static kv min_elt(const M& m) { return Plinth_map::min_elt(m); }
    static kv max_elt(const M& m) { return Plinth_map::max_elt(m); }
    static std::pair<int64_t, int64_t> min_elt_exn(const M& m) {
        return Plinth_map::min_elt_exn(m);
    }
    static std::pair<int64_t, int64_t> max_elt_exn(const M& m) {
        return Plinth_map::max_elt_exn(m);
    }
    static alist range_to_alist(const M& m, int64_t lo, int64_t hi) {
        return Plinth_map::range_to_alist(m, lo, hi);
    }
    static kv prev_key(const M& m, int64_t k) { return Plinth_map::prev_key(m, k); }
    static kv next_key(const M& m, int64_t k) { return Plinth_map::next_key(m, k); }
    static opt rank(const M& m, int64_t k) { return Plinth_map::rank(m, k); }
};

// The module's creators take the comparator as their first argument, so each one here passes c().
// The type arguments on empty are needed because no argument there reveals the key or data type.
struct Map_creators {
    static const auto& c() { return Int::comparator(); }
    static auto empty() { return Plinth_map::empty<int64_t, int64_t>(c()); }
    static auto of_alist_exn(const alist& l) { return Plinth_map::of_alist_exn(c(), l); }
    static auto unchecked(const alist& a) { return Plinth_map::of_sorted_array_unchecked(c(), a); }
    static auto of_alist(const alist& l) { return Plinth_map::of_alist(c(), l); }
    static auto of_alist_multi(const alist& l) { return Plinth_map::of_alist_multi(c(), l); }
};
// For instances that already know their comparator. Fix supplies empty separately because the
// instances take different numbers of type arguments for it; the other creators deduce their types
// from the list. The name unchecked is the one record_form calls.
template <typename Inst, typename Fix>
struct Instance_creators {
    static auto empty() { return Fix::empty(); }
    static auto of_alist_exn(const alist& l) { return Inst::of_alist_exn(l); }
    static auto unchecked(const alist& a) { return Inst::of_sorted_array_unchecked(a); }
    static auto of_alist(const alist& l) { return Inst::of_alist(l); }
    static auto of_alist_multi(const alist& l) { return Inst::of_alist_multi(l); }
};
// Poly settles neither type, so both key and data are given.
struct Poly_empty {
    static auto empty() { return Poly::empty<int64_t, int64_t>(); }
};
// Int_desc already settles the key, so only the data type is given.
struct Int_map_empty {
    static auto empty() { return Int_map::empty<int64_t>(); }
};
using Map_form = record_form<t<int64_t, int64_t, Int>, Map_creators>;
using Poly_form = record_form<Poly::map<int64_t, int64_t>, Instance_creators<Poly, Poly_empty>>;
using Int_map_form = record_form<Int_map::t<int64_t>, Instance_creators<Int_map, Int_map_empty>>;

// Bare-tree forms: `ops(f)` hands each operation the comparator where the form wants one.
template <typename Ops>
struct tree_form {
    using map = Tree0::t<int64_t, int64_t>;
    using M = map;
    // A default tree is the empty map in each tree form, as there is no comparator to store in it.
    static M empty() { return {}; }
    static M of_alist_exn(const alist& l) { return Ops::of_alist_exn(l); }
    static M of_sorted_array_unchecked(const alist& a) { return Ops::of_sorted_array_unchecked(a); }
    static bool of_alist_ok(const alist& l) { return Ops::of_alist(l).index() == 0; }
    static auto multi(const alist& l) { return Tree::to_alist(Ops::of_alist_multi(l)); }
    static M add(const M& m, int64_t k, int64_t d) { return Ops::add(m, k, d); }
    static M remove(const M& m, int64_t k) { return Ops::remove(m, k); }
    template <typename F>
    static M change(const M& m, int64_t k, F f) {
        return Ops::change(m, k, f);
    }
    static opt find(const M& m, int64_t k) { return Ops::find(m, k); }
    static int64_t find_exn(const M& m, int64_t k) { return Ops::find_exn(m, k); }
    // Counting and listing follow the shape of the tree and compare no keys, so these go to Tree
    // directly and need nothing from Ops.
    static int64_t length(const M& m) { return Tree::length(m); }
    static bool is_empty(const M& m) { return Tree::is_empty(m); }
    static alist to_alist(const M& m) { return Tree::to_alist(m); }
    // Goes through Ops because checking that keys are in order takes the comparator.
    static bool invariants(const M& m) { return Ops::invariants(m); }
    template <typename F>
    static void iter2(const M& a, const M& b, F f) {
        Ops::iter2(a, b, f);
    }
    template <typename F>
    static auto merge(const M& a, const M& b, F f) {
        return Tree::to_alist(Ops::merge(a, b, f));
    }
    // Ops receives the data equality first and then the trees, the argument order Poly::Tree and
    // Int_map::Tree are called with as well.
    static bool equal(const M& a, const M& b) {
        return Ops::equal([](int64_t x, int64_t y) { return x == y; }, a, b);
    }
    static int compare_direct(const M& a, const M& b) {
        return Ops::compare_direct(test_support::int_compare, a, b);
    }
    // The smallest and largest keys sit at the ends of the ordered tree, so no comparator is
    // wanted. Neighbours of a given key, further down, must search for it and go through Ops.
    static kv min_elt(const M& m) { return Tree::min_elt(m); }
    static kv max_elt(const M& m) { return Tree::max_elt(m); }
    static std::pair<int64_t, int64_t> min_elt_exn(const M& m) { return Tree::min_elt_exn(m); }
    static std::pair<int64_t, int64_t> max_elt_exn(const M& m) { return Tree::max_elt_exn(m); }
    static alist range_to_alist(const M& m, int64_t lo, int64_t hi) {
        return Ops::range_to_alist(m, lo, hi);
    }
    static kv prev_key(const M& m, int64_t k) { return Ops::prev_key(m, k); }
    static kv next_key(const M& m, int64_t k) { return Ops::next_key(m, k); }
    static opt rank(const M& m, int64_t k) { return Ops::rank(m, k); }
};

// `Plinth_map::Tree`: the comparator first on creators and ordering accessors.
struct Map_tree_ops {
    using M = Tree0::t<int64_t, int64_t>;
    // A tree does not remember its ordering, so one built under one comparator can be searched or
    // changed only under the same one. Taking it from c() in every operation keeps them in step.
    static const auto& c() { return Int::comparator(); }
    static M of_alist_exn(const alist& l) { return Tree::of_alist_exn(c(), l); }
    static M of_sorted_array_unchecked(const alist& a) {
        return Tree::of_sorted_array_unchecked(c(), a);
    }
    static auto of_alist(const alist& l) { return Tree::of_alist(c(), l); }
    static auto of_alist_multi(const alist& l) { return Tree::of_alist_multi(c(), l); }
    static M add(const M& m, int64_t k, int64_t d) { return Tree::add(c(), m, k, d); }
    static M remove(const M& m, int64_t k) { return Tree::remove(c(), m, k); }
    template <typename F>
    static M change(const M& m, int64_t k, F f) {
        return Tree::change(c(), m, k, f);
    }
    static opt find(const M& m, int64_t k) { return Tree::find(c(), m, k); }
    static int64_t find_exn(const M& m, int64_t k) { return Tree::find_exn(c(), m, k); }
    static bool invariants(const M& m) { return Tree::invariants(c(), m); }
    template <typename F>
    static void iter2(const M& a, const M& b, F f) {
        Tree::iter2(c(), a, b, f);
    }
    template <typename F>
    static auto merge(const M& a, const M& b, F f) {
        return Tree::merge(c(), a, b, f);
    }
    // D is a template parameter so that the lambda from tree_form can be passed through. It lands
    // between the comparator and the trees: Tree::equal(c(), d, a, b).
    template <typename D>
    static bool equal(const D& d, const M& a, const M& b) {
        return Tree::equal(c(), d, a, b);
    }
    template <typename D>
    static int compare_direct(const D& d, const M& a, const M& b) {
        return Tree::compare_direct(c(), d, a, b);
    }
    static alist range_to_alist(const M& m, int64_t lo, int64_t hi) {
        return Tree::range_to_alist(c(), m, lo, hi);
    }
    static kv prev_key(const M& m, int64_t k) { return Tree::prev_key(c(), m, k); }
    static kv next_key(const M& m, int64_t k) { return Tree::next_key(c(), m, k); }
    static opt rank(const M& m, int64_t k) { return Tree::rank(c(), m, k); }
};
using Map_tree_form = tree_form<Map_tree_ops>;
using Poly_tree_form = tree_form<Poly::Tree>;
using Int_map_tree_form = tree_form<Int_map::Tree>;

// The fixture is empty: F only tells a test which adapter to call, and each test builds its own
// maps through it.
template <typename F>
class MapForms : public testing::Test {};
using Forms = testing::Types<Map_form, Poly_form, Int_map_form, Map_tree_form, Poly_tree_form,
                             Int_map_tree_form>;

// The upper bound is included, so there are n + 1 bindings: keys_to(2) gives {0, 100}, {1, 101},
// {2, 102}, and a negative n gives an empty list. Keys rise strictly, which suits
// of_sorted_array_unchecked. For n below 100 no datum equals any key, so mixing up the two shows
// in a test.
inline alist keys_to(int64_t n) {
    alist l;
    for (int64_t k = 0; k <= n; ++k) {
        l.emplace_back(k, 100 + k);
    }
    return l;
}

}  // namespace plinth::Plinth_map::forms_test
