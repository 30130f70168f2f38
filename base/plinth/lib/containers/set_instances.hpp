/*
 * Leads three calling styles to one set of tree algorithms: functions that take a comparator
 * first, members whose comparator is a template parameter, and the ready instances. An ordering
 * call on an instance's bare tree passes to the functions in namespace `Tree`, which wrap the
 * comparator's address and rearrange the arguments for `Tree0`; calls that order nothing go to
 * `Tree0` directly. Creators of full sets hand the comparator to the set module instead. A bare
 * tree keeps no trace of its order, so later calls on it must use the comparator it was built
 * with.
 */
#pragma once

// The forms in which sets are used: instances whose comparator is fixed once for a whole
// module (`Make`, `Make_using_comparator`, `Poly`), the forms over bare trees (`Tree`), and
// the S-expression form of a set (its elements in increasing order).
//
// An instance is a struct of static members: its creators take no comparator, its `empty` is
// one shared value, and its `Tree` works on bare trees with the same comparator. The
// accessors of an instance's sets are the set module's own (`Plinth_set::mem(s, x)`, also
// found unqualified by argument-dependent lookup), since every set carries its comparator.
// For `Poly`, creators name the element type (`Poly::empty<int64_t>()`); for an instance of
// one element type it is the default.

#include <type_traits>
#include <utility>
#include <vector>

#include "base/plinth/lib/containers/comparator.hpp"
#include "base/plinth/lib/containers/set.hpp"
#include "base/plinth/lib/containers/set_tree.hpp"
#include "base/plinth/lib/containers/set_tree_bulk.hpp"
#include "base/sexp/core/sexp.hpp"

namespace plinth::Plinth_set {

namespace detail {
// The element type an instance serves, or void for one serving every type.
template <typename C1>
struct default_elt {
    using type = void;
};
// Matches a comparator made by `S_to_S1`, so `empty()` can do without a template argument. Under
// the primary template the default is void, and the caller has to name the type.
template <typename CD>
struct default_elt<Comparator::S_to_S1<CD>> {
    using type = typename CD::t;
};
// Reads the witness from the comparator's type without calling anything; the reference and const
// are stripped first, as a member type cannot be named through a reference.
template <typename C1, typename E>
using witness_of = typename std::remove_cvref_t<decltype(C1::template comparator<E>())>::witness;
// Keeps only an address, so `comparator<E>()` must return a reference to an object that outlives
// the comparison built here.
template <typename C1, typename E>
elt_compare<E, witness_of<C1, E>> compare_of() {
    return {&C1::template comparator<E>()};
}
}  // namespace detail

// ---- the set module's Tree: bare trees, the comparator given first where needed ----

namespace Tree {
using Tree0::t;

// The comparator serves only to deduce `E`: an Empty tree has nothing to order.
template <typename E, typename W>
t<E> empty(const Comparator::t<E, W>&) {
    return {};
}
template <typename E, typename W>
t<E> singleton(const Comparator::t<E, W>&, const E& x) {
    return Tree0::singleton(x);
}
// The lambda tells `Tree0::union_list` how to get a tree from each item. The items are trees
// already, so it is the identity, by reference to avoid making another handle.
template <typename E, typename W>
t<E> union_list(const Comparator::t<E, W>& c, const std::vector<t<E>>& trees) {
    return Tree0::union_list<E>(
        detail::elt_compare<E, W>{&c}, [](const t<E>& x) -> const t<E>& { return x; }, trees);
}
// The `elt_compare` is a temporary that lives until the full expression ends, long enough for the
// call; `c` itself must stay alive just as long.
template <typename E, typename W>
t<E> of_list(const Comparator::t<E, W>& c, const std::vector<E>& l) {
    return Tree0::of_list(l, detail::elt_compare<E, W>{&c});
}
template <typename E, typename W>
t<E> of_array(const Comparator::t<E, W>& c, const std::vector<E>& a) {
    return Tree0::of_array(a, detail::elt_compare<E, W>{&c});
}
template <typename E, typename W>
Or_error::t<t<E>> of_sorted_array(const Comparator::t<E, W>& c, const std::vector<E>& a) {
    return Tree0::of_sorted_array(a, detail::elt_compare<E, W>{&c});
}
// The result type has no room for an error, so the caller answers for the order of `a`. Elements
// out of order under `c` would send `mem`, `add` and `remove` down the wrong side; `invariants`
// detects such a tree.
template <typename E, typename W>
t<E> of_sorted_array_unchecked(const Comparator::t<E, W>& c, const std::vector<E>& a) {
    return Tree0::of_sorted_array_unchecked(a, detail::elt_compare<E, W>{&c});
}
template <typename E, typename W>
std::vector<E> stable_dedup_list(const Comparator::t<E, W>& c, const std::vector<E>& l) {
    return Tree0::stable_dedup_list(l, detail::elt_compare<E, W>{&c});
}
// `c` orders the results, not the elements of `tree`, because `f` can change both type and order:
// negating 1, 2, 3 gives -1, -2, -3, which is decreasing.
template <typename B, typename W, typename E, typename F>
t<B> map(const Comparator::t<B, W>& c, const t<E>& tree, F f) {
    return Tree0::map(tree, std::move(f), detail::elt_compare<B, W>{&c});
}
template <typename B, typename W, typename E, typename F>
t<B> filter_map(const Comparator::t<B, W>& c, const t<E>& tree, F f) {
    return Tree0::filter_map(tree, std::move(f), detail::elt_compare<B, W>{&c});
}
template <typename E, typename W>
t<E> of_tree(const Comparator::t<E, W>&, t<E> tree) {
    return tree;
}
// The answer depends on `c`: 1, 2, 3 rooted at 2 holds in ascending order but fails under a
// descending comparator, where 1 on the left no longer compares below its upper bound 2.
template <typename E, typename W>
bool invariants(const Comparator::t<E, W>& c, const t<E>& tree) {
    return Tree0::invariants(tree, detail::elt_compare<E, W>{&c});
}
// Compares `x` with one stored element per level. With a comparator other than the tree's own, the
// descent can miss a present element and answer false without any error.
template <typename E, typename W>
bool mem(const Comparator::t<E, W>& c, const t<E>& tree, const E& x) {
    return Tree0::mem(tree, x, detail::elt_compare<E, W>{&c});
}
// An element that `c` ranks equal to `x` but that differs otherwise is kept, so replacing it takes
// a `remove` followed by an `add`.
template <typename E, typename W>
t<E> add(const Comparator::t<E, W>& c, const t<E>& tree, const E& x) {
    return Tree0::add(tree, x, detail::elt_compare<E, W>{&c});
}
// The gap left in a Node is filled with the smallest element of its right subtree, or by the left
// subtree when the right is Empty; the nodes above are then rebalanced.
template <typename E, typename W>
t<E> remove(const Comparator::t<E, W>& c, const t<E>& tree, const E& x) {
    return Tree0::remove(tree, x, detail::elt_compare<E, W>{&c});
}
// Both trees must be ordered by `c`. Their type names only the element, so the compiler cannot
// catch a mismatch.
template <typename E, typename W>
t<E> union_(const Comparator::t<E, W>& c, const t<E>& a, const t<E>& b) {
    return Tree0::union_(a, b, detail::elt_compare<E, W>{&c});
}
template <typename E, typename W>
t<E> inter(const Comparator::t<E, W>& c, const t<E>& a, const t<E>& b) {
    return Tree0::inter(a, b, detail::elt_compare<E, W>{&c});
}
template <typename E, typename W>
t<E> diff(const Comparator::t<E, W>& c, const t<E>& a, const t<E>& b) {
    return Tree0::diff(a, b, detail::elt_compare<E, W>{&c});
}
template <typename E, typename W>
int compare_direct(const Comparator::t<E, W>& c, const t<E>& a, const t<E>& b) {
    return Tree0::compare(detail::elt_compare<E, W>{&c}, a, b);
}
// Equality is that of `c`: elements it ranks as equal count as the same even if they differ
// otherwise.
template <typename E, typename W>
bool equal(const Comparator::t<E, W>& c, const t<E>& a, const t<E>& b) {
    return compare_direct(c, a, b) == 0;
}
template <typename E, typename W>
bool subset(const Comparator::t<E, W>& c, const t<E>& a, const t<E>& b) {
    return Tree0::subset(a, b, detail::elt_compare<E, W>{&c});
}
template <typename E, typename W, typename F>
void iter2(const Comparator::t<E, W>& c, const t<E>& a, const t<E>& b, F f) {
    Tree0::iter2(a, b, detail::elt_compare<E, W>{&c}, std::move(f));
}
template <typename E, typename W, typename F>
t<E> filter(const Comparator::t<E, W>& c, const t<E>& tree, F f) {
    return Tree0::filter(tree, std::move(f), detail::elt_compare<E, W>{&c});
}
template <typename E, typename W, typename F>
std::pair<t<E>, t<E>> partition_tf(const Comparator::t<E, W>& c, const t<E>& tree, F f) {
    return Tree0::partition_tf(tree, std::move(f), detail::elt_compare<E, W>{&c});
}
// Cuts along the path to `x` and rejoins the pieces on the way back. For 1, 2, 3 rooted at 2 and
// `x` = 3, the Leaf 3 answers present with two Empty sides, then 2 is joined to Leaf 1, so `below`
// is 1, 2 and `above` is Empty.
template <typename E, typename W>
Tree0::split_result<E> split(const Comparator::t<E, W>& c, const t<E>& tree, const E& x) {
    return Tree0::split(tree, x, detail::elt_compare<E, W>{&c});
}
template <typename E, typename W, typename F>
std::vector<t<E>> group_by(const Comparator::t<E, W>& c, const t<E>& tree, F equiv) {
    return Tree0::group_by(tree, std::move(equiv), detail::elt_compare<E, W>{&c});
}
// Stored subtree sizes guide the descent. For 10, 20, 30 rooted at 20 and `i` = 2, the left size
// is 1, so the walk goes right with `i` = 2 - (1 + 1) = 0 and removes 30.
template <typename E, typename W>
t<E> remove_index(const Comparator::t<E, W>&, const t<E>& tree, int64_t i) {
    return Tree0::remove_index(tree, i);
}
// Returns the argument's own reference, so a result obtained from a temporary must not be kept
// past the full expression.
template <typename E>
const t<E>& to_tree(const t<E>& tree) {
    return tree;
}
// The accessors that do not order take the tree alone.
using Tree0::choose;
using Tree0::choose_exn;
using Tree0::count;
using Tree0::elements;
using Tree0::exists;
using Tree0::find;
using Tree0::find_exn;
using Tree0::find_index;
using Tree0::find_map;
using Tree0::fold;
using Tree0::fold_right;
using Tree0::fold_until;
using Tree0::for_all;
using Tree0::is_empty;
using Tree0::iter;
using Tree0::length;
using Tree0::max_elt;
using Tree0::max_elt_exn;
using Tree0::min_elt;
using Tree0::min_elt_exn;
using Tree0::to_array;
using Tree0::to_list;
// The element converter, a second converter that is ignored, and the tree.
template <typename E, typename F, typename G>
parenlib::Sexp::t sexp_of_t(F sexp_of_elt, const G&, const t<E>& tree) {
    return Tree0::sexp_of_t(std::move(sexp_of_elt), tree);
}
}  // namespace Tree

// ---- creators and bare-tree operations with a one-parameter comparator fixed ----

// The blocks the instances are made of; the module does not offer them.
namespace detail {

// The comparator and the witness in `set<E>` both come from `C1`, so instances with different
// witnesses produce different set types.
template <typename C1>
struct Creators {
    template <typename E>
    using set = t<E, detail::witness_of<C1, E>>;
    using default_elt = typename detail::default_elt<C1>::type;

    // The local static is one object for each pair of `C1` and `E`, built on the first call; the
    // language makes that initialization thread-safe.
    template <typename E = default_elt>
    static const set<E>& empty() {
        static const set<E> e = Plinth_set::empty(C1::template comparator<E>());
        return e;
    }
    template <typename E>
    static set<E> singleton(const E& x) {
        return Plinth_set::singleton(C1::template comparator<E>(), x);
    }
    // The input witness `W2` may differ from the instance's, though one vector has a single `W2`;
    // the result has the instance's type.
    template <typename E, typename W2>
    static set<E> union_list(const std::vector<t<E, W2>>& sets) {
        return Plinth_set::union_list(C1::template comparator<E>(), sets);
    }
    // `E` is deduced from the vector's type, so a braced list needs it named, as in
    // `Poly::of_list<int64_t>({3, 1})`.
    template <typename E>
    static set<E> of_list(const std::vector<E>& l) {
        return Plinth_set::of_list(C1::template comparator<E>(), l);
    }
    template <typename E>
    static set<E> of_array(const std::vector<E>& a) {
        return Plinth_set::of_array(C1::template comparator<E>(), a);
    }
    template <typename E>
    static Or_error::t<set<E>> of_sorted_array(const std::vector<E>& a) {
        return Plinth_set::of_sorted_array(C1::template comparator<E>(), a);
    }
    template <typename E>
    static set<E> of_sorted_array_unchecked(const std::vector<E>& a) {
        return Plinth_set::of_sorted_array_unchecked(C1::template comparator<E>(), a);
    }
    template <typename E>
    static std::vector<E> stable_dedup_list(const std::vector<E>& l) {
        return Plinth_set::stable_dedup_list(C1::template comparator<E>(), l);
    }
    // Sets of any comparator in, a set of the instance out.
    template <typename E, typename W2, typename F>
    static auto map(const t<E, W2>& s, F f) {
        using B = std::decay_t<std::invoke_result_t<F&, const E&>>;
        // `B` is the answer of `f` without reference or const: an `f` returning `const
        // std::string&` gives `std::string`. `C1` must offer a comparator for `B`.
        return Plinth_set::map(C1::template comparator<B>(), s, std::move(f));
    }
    // `f` must answer with a type that has a `value_type`, such as `std::optional<double>`, for
    // which `B` is double.
    template <typename E, typename W2, typename F>
    static auto filter_map(const t<E, W2>& s, F f) {
        using B = typename std::decay_t<std::invoke_result_t<F&, const E&>>::value_type;
        return Plinth_set::filter_map(C1::template comparator<B>(), s, std::move(f));
    }
    // The tree must already be in the instance's order, since a bare tree cannot tell which
    // comparator built it.
    template <typename E>
    static set<E> of_tree(Tree0::t<E> tree) {
        return Plinth_set::of_tree(C1::template comparator<E>(), std::move(tree));
    }
};

// Inside this struct `Tree::` means the namespace above, not the nested structs of that name in
// the instances, which derive from this one. Ordering members add the comparator and forward
// there.
template <typename C1>
struct Make_tree {
    using default_elt = typename detail::default_elt<C1>::type;
    template <typename E>
    using tree = Tree0::t<E>;

    // Returns by reference because the callees take the comparator's address; a copy would leave
    // them pointing at a temporary.
    template <typename E = default_elt>
    static const auto& comparator() {
        return C1::template comparator<E>();
    }
    // Returned by value, unlike the shared empty set of `Creators`: an Empty tree is a null handle
    // and allocates nothing.
    template <typename E = default_elt>
    static tree<E> empty() {
        return {};
    }
    template <typename E>
    static tree<E> singleton(const E& x) {
        return Tree0::singleton(x);
    }
    template <typename E>
    static tree<E> union_list(const std::vector<tree<E>>& trees) {
        return Tree::union_list(comparator<E>(), trees);
    }
    template <typename E>
    static tree<E> of_list(const std::vector<E>& l) {
        return Tree::of_list(comparator<E>(), l);
    }
    template <typename E>
    static tree<E> of_array(const std::vector<E>& a) {
        return Tree::of_array(comparator<E>(), a);
    }
    template <typename E>
    static Or_error::t<tree<E>> of_sorted_array(const std::vector<E>& a) {
        return Tree::of_sorted_array(comparator<E>(), a);
    }
    template <typename E>
    static tree<E> of_sorted_array_unchecked(const std::vector<E>& a) {
        return Tree::of_sorted_array_unchecked(comparator<E>(), a);
    }
    template <typename E>
    static std::vector<E> stable_dedup_list(const std::vector<E>& l) {
        return Tree::stable_dedup_list(comparator<E>(), l);
    }
    template <typename E, typename F>
    static auto map(const tree<E>& s, F f) {
        using B = std::decay_t<std::invoke_result_t<F&, const E&>>;
        return Tree::map(comparator<B>(), s, std::move(f));
    }
    template <typename E, typename F>
    static auto filter_map(const tree<E>& s, F f) {
        using B = typename std::decay_t<std::invoke_result_t<F&, const E&>>::value_type;
        return Tree::filter_map(comparator<B>(), s, std::move(f));
    }
    template <typename E>
    static tree<E> of_tree(tree<E> s) {
        return s;
    }
    // Can visit the whole tree, comparing each element with up to two bounds, so the cost grows
    // with the size and not the height.
    template <typename E>
    static bool invariants(const tree<E>& s) {
        return Tree::invariants(comparator<E>(), s);
    }
    template <typename E>
    static bool mem(const tree<E>& s, const E& x) {
        return Tree::mem(comparator<E>(), s, x);
    }
    // `s` itself stays as it was, so a call whose result is dropped has no effect.
    template <typename E>
    static tree<E> add(const tree<E>& s, const E& x) {
        return Tree::add(comparator<E>(), s, x);
    }
    template <typename E>
    static tree<E> remove(const tree<E>& s, const E& x) {
        return Tree::remove(comparator<E>(), s, x);
    }
    template <typename E>
    static tree<E> union_(const tree<E>& a, const tree<E>& b) {
        return Tree::union_(comparator<E>(), a, b);
    }
    template <typename E>
    static tree<E> inter(const tree<E>& a, const tree<E>& b) {
        return Tree::inter(comparator<E>(), a, b);
    }
    template <typename E>
    static tree<E> diff(const tree<E>& a, const tree<E>& b) {
        return Tree::diff(comparator<E>(), a, b);
    }
    template <typename E>
    static int compare_direct(const tree<E>& a, const tree<E>& b) {
        return Tree::compare_direct(comparator<E>(), a, b);
    }
    template <typename E>
    static bool equal(const tree<E>& a, const tree<E>& b) {
        return Tree::equal(comparator<E>(), a, b);
    }
    template <typename E>
    static bool subset(const tree<E>& a, const tree<E>& b) {
        return Tree::subset(comparator<E>(), a, b);
    }
    template <typename E, typename F>
    static void iter2(const tree<E>& a, const tree<E>& b, F f) {
        Tree::iter2(comparator<E>(), a, b, std::move(f));
    }
    template <typename E, typename F>
    static tree<E> filter(const tree<E>& s, F f) {
        return Tree::filter(comparator<E>(), s, std::move(f));
    }
    template <typename E, typename F>
    static std::pair<tree<E>, tree<E>> partition_tf(const tree<E>& s, F f) {
        return Tree::partition_tf(comparator<E>(), s, std::move(f));
    }
    template <typename E>
    static Tree0::split_result<E> split(const tree<E>& s, const E& x) {
        return Tree::split(comparator<E>(), s, x);
    }
    template <typename E, typename F>
    static std::vector<tree<E>> group_by(const tree<E>& s, F equiv) {
        return Tree::group_by(comparator<E>(), s, std::move(equiv));
    }
    // No comparator is needed: the shared removal code gets a null element pointer and steers by
    // position, so its placeholder comparison is never called.
    template <typename E>
    static tree<E> remove_index(const tree<E>& s, int64_t i) {
        return Tree0::remove_index(s, i);
    }
    template <typename E>
    static const tree<E>& to_tree(const tree<E>& s) {
        return s;
    }
    // From here to `find_index` nothing is ordered, so the members bypass namespace `Tree` and
    // instantiate no comparator.
    template <typename E>
    static int64_t length(const tree<E>& s) {
        return Tree0::length(s);
    }
    template <typename E>
    static bool is_empty(const tree<E>& s) {
        return Tree0::is_empty(s);
    }
    // `f` is taken by value, so state stored inside a function object is lost to the caller;
    // capture by reference to collect results.
    template <typename E, typename F>
    static void iter(const tree<E>& s, F f) {
        Tree0::iter(s, std::move(f));
    }
    // `A` is the type of `init`, and each answer of `f` is converted to it: a literal 0 gives an
    // int total even over int64_t elements, so pass `int64_t{0}`.
    template <typename E, typename A, typename F>
    static A fold(const tree<E>& s, A init, F f) {
        return Tree0::fold(s, std::move(init), std::move(f));
    }
    // For 1, 2, 3 with `init` 0 and `f` answering x - acc, the steps give 3 - 0 = 3, 2 - 3 = -1
    // and 1 - (-1) = 2.
    template <typename E, typename A, typename F>
    static A fold_right(const tree<E>& s, A init, F f) {
        return Tree0::fold_right(s, std::move(init), std::move(f));
    }
    // Summing 1, 2, 3 from 0 with a Stop once the sum exceeds 2 gives Continue 1, then Stop 3; the
    // result is 3 and the last element is never visited.
    template <typename E, typename A, typename F>
    static A fold_until(const tree<E>& s, A init, F f) {
        return Tree0::fold_until(s, std::move(init), std::move(f));
    }
    template <typename E, typename F>
    static bool exists(const tree<E>& s, F f) {
        return Tree0::exists(s, std::move(f));
    }
    // True for an Empty tree, since the walk searches for an element that fails `f` and finds
    // none.
    template <typename E, typename F>
    static bool for_all(const tree<E>& s, F f) {
        return Tree0::for_all(s, std::move(f));
    }
    template <typename E, typename F>
    static int64_t count(const tree<E>& s, F f) {
        return Tree0::count(s, std::move(f));
    }
    // For 1, 2, 3 rooted at 2, a test that accepts everything yields 2, not 1.
    template <typename E, typename F>
    static std::optional<E> find(const tree<E>& s, F f) {
        return Tree0::find(s, std::move(f));
    }
    // The answer type of `f` must be default-constructible and have `has_value()`. An Empty tree
    // yields the default value.
    template <typename E, typename F>
    static auto find_map(const tree<E>& s, F f) {
        return Tree0::find_map(s, std::move(f));
    }
    template <typename E, typename F>
    static E find_exn(const tree<E>& s, F f) {
        return Tree0::find_exn(s, std::move(f));
    }
    // Copies the elements into a vector reserved at the stored size; `to_array` and `elements`
    // give the same result.
    template <typename E>
    static std::vector<E> to_list(const tree<E>& s) {
        return Tree0::to_list(s);
    }
    template <typename E>
    static std::vector<E> to_array(const tree<E>& s) {
        return Tree0::to_array(s);
    }
    template <typename E>
    static std::vector<E> elements(const tree<E>& s) {
        return Tree0::elements(s);
    }
    template <typename E>
    static std::optional<E> min_elt(const tree<E>& s) {
        return Tree0::min_elt(s);
    }
    template <typename E>
    static E min_elt_exn(const tree<E>& s) {
        return Tree0::min_elt_exn(s);
    }
    template <typename E>
    static std::optional<E> max_elt(const tree<E>& s) {
        return Tree0::max_elt(s);
    }
    template <typename E>
    static E max_elt_exn(const tree<E>& s) {
        return Tree0::max_elt_exn(s);
    }
    // The root depends on how the tree was built: adding 1 then 2 leaves 1 at the root, adding 2
    // then 1 leaves 2, so equal trees can answer differently.
    template <typename E>
    static std::optional<E> choose(const tree<E>& s) {
        return Tree0::choose(s);
    }
    template <typename E>
    static E choose_exn(const tree<E>& s) {
        return Tree0::choose_exn(s);
    }
    template <typename E>
    static std::optional<E> find_index(const tree<E>& s, int64_t i) {
        return Tree0::find_index(s, i);
    }
};
}  // namespace detail

// ---- Poly: sets of any element type ordered by structural comparison ----

struct Poly : detail::Creators<Comparator::Poly> {
    // Within `Poly` this struct hides the namespace `Tree`, so the members below call `Tree0` by
    // name.
    struct Tree : detail::Make_tree<Comparator::Poly> {
        // `E` appears in no parameter, so the caller has to name it.
        template <typename E, typename R>
        static Tree0::t<E> t_of_sexp(R elt_of_sexp, const parenlib::Sexp::t& s) {
            return Tree0::t_of_sexp<E>(std::move(elt_of_sexp), s,
                                       detail::compare_of<Comparator::Poly, E>());
        }
        template <typename E, typename F>
        static parenlib::Sexp::t sexp_of_t(F sexp_of_elt, const Tree0::t<E>& tree) {
            return Tree0::sexp_of_t(std::move(sexp_of_elt), tree);
        }
    };
    // Reading and attaching both use `Comparator::Poly`, which is what satisfies the order that
    // `of_tree` requires.
    template <typename E, typename R>
    static set<E> t_of_sexp(R elt_of_sexp, const parenlib::Sexp::t& s) {
        return of_tree(Tree::t_of_sexp<E>(std::move(elt_of_sexp), s));
    }
    // Only the tree is passed to the writer, not the comparator, so a reader has to supply the
    // order again.
    template <typename E, typename F>
    static parenlib::Sexp::t sexp_of_t(F sexp_of_elt, const set<E>& s) {
        return Tree0::sexp_of_t(std::move(sexp_of_elt), s.tree);
    }
    // The element comparison given is ignored.
    template <typename E, typename CE>
    static int compare(const CE&, const set<E>& a, const set<E>& b) {
        return compare_direct(a, b);
    }  // The nine converters of its sets (containers_bin.hpp).
    template <typename E>
    struct Bin_io;
};

// ---- instances for one element type ----

// `CD` is a comparator description (`Comparator::Make` of an element description).
template <typename CD>
struct Make_using_comparator : detail::Creators<Comparator::S_to_S1<CD>> {
    using Elt = CD;
    using elt = typename CD::t;
    using t = Plinth_set::t<elt, typename CD::comparator_witness>;

    // With the element type fixed, the converters come from `CD` and callers pass none; the other
    // operations are inherited.
    struct Tree : detail::Make_tree<Comparator::S_to_S1<CD>> {
        using t = Tree0::t<elt>;
        static t t_of_sexp(const parenlib::Sexp::t& s) {
            return Tree0::t_of_sexp<elt>(CD::t_of_sexp, s,
                                         detail::compare_of<Comparator::S_to_S1<CD>, elt>());
        }
        static parenlib::Sexp::t sexp_of_t(const t& tree) {
            return Tree0::sexp_of_t(CD::sexp_of_t, tree);
        }
        // The base is spelled out because it depends on `CD`, and unqualified names are not looked
        // up in a dependent base.
        static int compare(const t& a, const t& b) {
            return detail::Make_tree<Comparator::S_to_S1<CD>>::compare_direct(a, b);
        }
    };
    // Read with the description's reader, ordered by its comparator.
    static t t_of_sexp(const parenlib::Sexp::t& s) {
        // The `Make_using_comparator::` prefix makes the name dependent, so lookup reaches
        // `of_tree` in the base `Creators`.
        return Make_using_comparator::of_tree(Tree::t_of_sexp(s));
    }
    // Written with the description's writer (not the comparator record's).
    static parenlib::Sexp::t sexp_of_t(const t& s) {
        return Tree0::sexp_of_t(CD::sexp_of_t, s.tree);
    }
    // Works on sets through the set module's `compare_direct`; for bare trees use `Tree::compare`.
    static int compare(const t& a, const t& b) { return compare_direct(a, b); }
};

// From an element description: its own comparator, then `Make_using_comparator`.
template <typename D>
struct Make : Make_using_comparator<Comparator::Make<D>> {};

}  // namespace plinth::Plinth_set
