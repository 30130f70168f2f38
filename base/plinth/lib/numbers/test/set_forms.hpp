/*
 * Lets one test body run over six ways of holding a set of int64_t. A test calls static functions
 * on an adapter, and the adapter passes the call to Plinth_set, an instance module or Tree, adding
 * the comparator where that function takes one. Sets and trees stay in the adapter's own set type,
 * while elements come back as plain integers and vectors, so one expected value serves all the
 * forms. Forms lists the adapters for the typed suite SetForms, and samples is shared input. An
 * operation added to one adapter must be added to the others, or the typed tests will not compile
 * for all of them.
 */
#pragma once

// The set forms the form tests run against: sets carrying their comparator, Poly sets, the
// set module of one comparable type, and the bare trees of each, each brought to one shape by
// an adapter that supplies its comparator where the form wants one.

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "base/plinth/lib/containers/set.hpp"
#include "base/plinth/lib/containers/set_instances.hpp"
#include "base/plinth/lib/numbers/int.hpp"

namespace plinth::Plinth_set::forms_test {

using ints = std::vector<int64_t>;
namespace Int = plinth::Int;

// Accessors shared by the three forms whose sets carry their comparator.
template <typename S>
struct record_accessors {
    using set = S;
    // No comparator is passed anywhere in this struct, because S carries its own; that is why sets
    // from the three record forms can share these functions.
    static int64_t length(const S& s) { return Plinth_set::length(s); }
    static bool is_empty(const S& s) { return Plinth_set::is_empty(s); }
    static bool mem(const S& s, int64_t x) { return Plinth_set::mem(s, x); }
    // Takes the set by const reference and returns a new one, so a test can go on using the old
    // set and compare the two.
    static S add(const S& s, int64_t x) { return Plinth_set::add(s, x); }
    static S remove(const S& s, int64_t x) { return Plinth_set::remove(s, x); }
    static S inter(const S& a, const S& b) { return Plinth_set::inter(a, b); }
    static bool subset(const S& a, const S& b) { return Plinth_set::subset(a, b); }
    static bool equal(const S& a, const S& b) { return Plinth_set::equal(a, b); }
    static ints to_list(const S& s) { return Plinth_set::to_list(s); }
    // Returns the same vector type as to_list, so a test can compare the two results directly.
    static ints to_array(const S& s) { return Plinth_set::to_array(s); }
    static bool invariants(const S& s) { return Plinth_set::invariants(s); }
    template <typename F>
    static void iter2(const S& a, const S& b, F f) {
        // f is taken by value, so a callback that counts or collects must capture its target by
        // reference; state inside the callable itself would be lost with the copy.
        Plinth_set::iter2(a, b, f);
    }
    static std::optional<int64_t> choose(const S& s) { return Plinth_set::choose(s); }
    // The bare int64_t leaves no room for an empty result, unlike the optional above. The same
    // pairing holds for min_elt and max_elt.
    static int64_t choose_exn(const S& s) { return Plinth_set::choose_exn(s); }
    static std::optional<int64_t> min_elt(const S& s) { return Plinth_set::min_elt(s); }
    static int64_t min_elt_exn(const S& s) { return Plinth_set::min_elt_exn(s); }
    static std::optional<int64_t> max_elt(const S& s) { return Plinth_set::max_elt(s); }
    static int64_t max_elt_exn(const S& s) { return Plinth_set::max_elt_exn(s); }
    static std::optional<int64_t> find_index(const S& s, int64_t i) {
        return Plinth_set::find_index(s, i);
    }
    static S remove_index(const S& s, int64_t i) { return Plinth_set::remove_index(s, i); }
    static std::tuple<ints, bool, ints> split(const S& s, int64_t x) {
        // The type of r differs between the forms, so its two sides are flattened to vectors.
        // Splitting {1, 2, 3} at 2 gives {1}, true and {3}: the pivot is reported by the flag and
        // is in neither side.
        auto r = Plinth_set::split(s, x);
        return {to_list(r.below), r.present, to_list(r.above)};
    }
    template <typename F>
    static int64_t fold_until(const S& s, int64_t init, F f) {
        // Both the accumulator and the final result are int64_t here, so f has to work with that
        // one type.
        return Plinth_set::fold_until(s, init, f);
    }
    template <typename F>
    static int64_t find_exn(const S& s, F f) {
        return Plinth_set::find_exn(s, f);
    }
};

// Accessors of the bare-tree forms whose comparator is fixed (Poly.Tree, Int.Set.Tree).
template <typename MT>
struct fixed_tree_accessors {
    using set = Tree0::t<int64_t>;
    using S = set;
    // A bare tree carries no comparator, and Poly::Tree, Int::Set::Tree and Set_tree_form all use
    // the type Tree0::t<int64_t>. The compiler therefore can't tell which order a tree was built
    // with; it must go back to the same MT that made it.
    static int64_t length(const S& s) { return MT::length(s); }
    static bool is_empty(const S& s) { return MT::is_empty(s); }
    static bool mem(const S& s, int64_t x) { return MT::mem(s, x); }
    static S add(const S& s, int64_t x) { return MT::add(s, x); }
    static S remove(const S& s, int64_t x) { return MT::remove(s, x); }
    // Both trees must have been built under MT's order, since neither can be asked for its own.
    static S inter(const S& a, const S& b) { return MT::inter(a, b); }
    static bool subset(const S& a, const S& b) { return MT::subset(a, b); }
    static bool equal(const S& a, const S& b) { return MT::equal(a, b); }
    static ints to_list(const S& s) { return MT::to_list(s); }
    static ints to_array(const S& s) { return MT::to_array(s); }
    static bool invariants(const S& s) { return MT::invariants(s); }
    template <typename F>
    static void iter2(const S& a, const S& b, F f) {
        MT::iter2(a, b, f);
    }
    static std::optional<int64_t> choose(const S& s) { return MT::choose(s); }
    static int64_t choose_exn(const S& s) { return MT::choose_exn(s); }
    static std::optional<int64_t> min_elt(const S& s) { return MT::min_elt(s); }
    static int64_t min_elt_exn(const S& s) { return MT::min_elt_exn(s); }
    static std::optional<int64_t> max_elt(const S& s) { return MT::max_elt(s); }
    static int64_t max_elt_exn(const S& s) { return MT::max_elt_exn(s); }
    static std::optional<int64_t> find_index(const S& s, int64_t i) { return MT::find_index(s, i); }
    static S remove_index(const S& s, int64_t i) { return MT::remove_index(s, i); }
    static std::tuple<ints, bool, ints> split(const S& s, int64_t x) {
        // The sides of r are bare trees here, turned into vectors by this struct's own to_list so
        // that the tuple matches the one from the record forms.
        auto r = MT::split(s, x);
        return {to_list(r.below), r.present, to_list(r.above)};
    }
    template <typename F>
    static int64_t fold_until(const S& s, int64_t init, F f) {
        return MT::fold_until(s, init, f);
    }
    template <typename F>
    static int64_t find_exn(const S& s, F f) {
        return MT::find_exn(s, f);
    }
    // MT is a template parameter, so the word template is needed for the < to open an argument
    // list. The element type is spelled out because there is no argument to deduce it from.
    static S empty() { return MT::template empty<int64_t>(); }
    static S singleton(int64_t x) { return MT::singleton(x); }
    static S of_list(const ints& l) { return MT::of_list(l); }
    // An Or_error lets a bad array be reported as a value. The unchecked version below returns a
    // bare tree and has no such channel, so its caller must supply an array that is already in
    // order.
    static Or_error::t<S> of_sorted_array(const ints& a) { return MT::of_sorted_array(a); }
    static S of_sorted_array_unchecked(const ints& a) { return MT::of_sorted_array_unchecked(a); }
    // Returns a vector and not a set, so the result is not bound to the set's order.
    static ints stable_dedup_list(const ints& l) { return MT::stable_dedup_list(l); }
};

// `Set`: the creators take the comparator, which the adapter supplies.
struct Set_form : record_accessors<t<int64_t, Int::comparator_witness>> {
    // Returns a reference to the comparator whose witness type appears in the base class argument.
    // The two must agree, or the sets made here would not be of the type set.
    static const auto& c() { return Int::comparator(); }
    static set empty() { return Plinth_set::empty(c()); }
    static set singleton(int64_t x) { return Plinth_set::singleton(c(), x); }
    static set of_list(const ints& l) { return Plinth_set::of_list(c(), l); }
    static Or_error::t<set> of_sorted_array(const ints& a) {
        // c() goes to the creators alone; once built, the set carries the comparator and the
        // inherited accessors need nothing more.
        return Plinth_set::of_sorted_array(c(), a);
    }
    static set of_sorted_array_unchecked(const ints& a) {
        return Plinth_set::of_sorted_array_unchecked(c(), a);
    }
    static ints stable_dedup_list(const ints& l) { return Plinth_set::stable_dedup_list(c(), l); }
};

// `Set.Poly` and `Int.Set`: creators without comparator.
template <typename Inst, typename S>
struct Instance_form : record_accessors<S> {
    // Used for both Poly and Int::Set, so empty has to be a template in each, even where the
    // element type is already settled by the module.
    static S empty() { return Inst::template empty<int64_t>(); }
    static S singleton(int64_t x) { return Inst::singleton(x); }
    static S of_list(const ints& l) { return Inst::of_list(l); }
    // S is a separate parameter because Inst is a module of functions; the set type it yields has
    // to be named next to it, as the two aliases below do.
    static Or_error::t<S> of_sorted_array(const ints& a) { return Inst::of_sorted_array(a); }
    static S of_sorted_array_unchecked(const ints& a) { return Inst::of_sorted_array_unchecked(a); }
    static ints stable_dedup_list(const ints& l) { return Inst::stable_dedup_list(l); }
};
using Poly_form = Instance_form<Poly, Poly::set<int64_t>>;
using Int_set_form = Instance_form<Int::Set, Int::Set::t>;

// `Set.Tree`: the comparator on creators and on the accessors that compare.
struct Set_tree_form {
    using set = Tree0::t<int64_t>;
    using S = set;
    // Has the same role as in Set_form, but is needed on accessors too, because a bare tree can't
    // supply an order. Passing a different comparator to a later call than the one the tree was
    // built with would break the search.
    static const auto& c() { return Int::comparator(); }
    static S empty() { return Tree::empty(c()); }
    static S singleton(int64_t x) { return Tree::singleton(c(), x); }
    static S of_list(const ints& l) { return Tree::of_list(c(), l); }
    static Or_error::t<S> of_sorted_array(const ints& a) { return Tree::of_sorted_array(c(), a); }
    static S of_sorted_array_unchecked(const ints& a) {
        return Tree::of_sorted_array_unchecked(c(), a);
    }
    static ints stable_dedup_list(const ints& l) { return Tree::stable_dedup_list(c(), l); }
    static int64_t length(const S& s) { return Tree::length(s); }
    // length, is_empty and the conversions to vectors take no comparator: they walk or count the
    // tree and compare no elements.
    static bool is_empty(const S& s) { return Tree::is_empty(s); }
    static bool mem(const S& s, int64_t x) { return Tree::mem(c(), s, x); }
    static S add(const S& s, int64_t x) { return Tree::add(c(), s, x); }
    static S remove(const S& s, int64_t x) { return Tree::remove(c(), s, x); }
    static S inter(const S& a, const S& b) { return Tree::inter(c(), a, b); }
    static bool subset(const S& a, const S& b) { return Tree::subset(c(), a, b); }
    // Equality goes through the comparator and not through the shape of the trees.
    static bool equal(const S& a, const S& b) { return Tree::equal(c(), a, b); }
    static ints to_list(const S& s) { return Tree::to_list(s); }
    static ints to_array(const S& s) { return Tree::to_array(s); }
    // Checking the order of the elements needs the order itself, so this takes the comparator
    // although it changes nothing.
    static bool invariants(const S& s) { return Tree::invariants(c(), s); }
    template <typename F>
    static void iter2(const S& a, const S& b, F f) {
        Tree::iter2(c(), a, b, f);
    }
    // The smallest and largest elements are found from the tree's shape alone, so this group needs
    // no c().
    static std::optional<int64_t> choose(const S& s) { return Tree::choose(s); }
    static int64_t choose_exn(const S& s) { return Tree::choose_exn(s); }
    static std::optional<int64_t> min_elt(const S& s) { return Tree::min_elt(s); }
    static int64_t min_elt_exn(const S& s) { return Tree::min_elt_exn(s); }
    static std::optional<int64_t> max_elt(const S& s) { return Tree::max_elt(s); }
    static int64_t max_elt_exn(const S& s) { return Tree::max_elt_exn(s); }
    static std::optional<int64_t> find_index(const S& s, int64_t i) {
        return Tree::find_index(s, i);
    }
    // Takes the comparator while find_index above does not, so the two signatures can't be treated
    // alike when one is changed.
    static S remove_index(const S& s, int64_t i) { return Tree::remove_index(c(), s, i); }
    static std::tuple<ints, bool, ints> split(const S& s, int64_t x) {
        // The sides of the result are bare trees ordered by c(), and to_list reads them without
        // it.
        auto r = Tree::split(c(), s, x);
        return {to_list(r.below), r.present, to_list(r.above)};
    }
    template <typename F>
    static int64_t fold_until(const S& s, int64_t init, F f) {
        return Tree::fold_until(s, init, f);
    }
    template <typename F>
    static int64_t find_exn(const S& s, F f) {
        return Tree::find_exn(s, f);
    }
};
using Poly_tree_form = fixed_tree_accessors<Poly::Tree>;
using Int_set_tree_form = fixed_tree_accessors<Int::Set::Tree>;

// An empty fixture: F is there just to pick the adapter, which a typed test reaches as TypeParam.
// A form added to Forms gets all the tests of the suite.
template <typename F>
class SetForms : public testing::Test {};
using Forms = testing::Types<Set_form, Poly_form, Int_set_form, Set_tree_form, Poly_tree_form,
                             Int_set_tree_form>;

// inline gives the test files that include this header one shared object. The values are distinct
// and ascending, so they also suit the creators that expect sorted input.
inline const ints samples = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};

}  // namespace plinth::Plinth_set::forms_test
