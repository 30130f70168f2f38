#pragma once

// The persistent ordered set: a bare set tree together with the comparator that orders it.
// A set is a small value (a tree handle and a pointer to the shared comparator record);
// updates return new sets sharing every untouched subtree and the same comparator record.
// The second type parameter is the comparator's witness: only sets of one witness combine,
// and operations on two sets order by the first set's comparator. Creators take the
// comparator first.

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "base/plinth/lib/containers/comparator.hpp"
#include "base/plinth/lib/containers/set_tree.hpp"
#include "base/plinth/lib/containers/set_tree_bulk.hpp"

namespace plinth::Plinth_set {

template <typename E, typename W>
struct t {
    Tree0::t<E> tree;
    const Comparator::t<E, W>* comparator;
};

using Tree0::Both;
using Tree0::Continue;
using Tree0::continue_or_stop;
using Tree0::iter2_element;
using Tree0::Left;
using Tree0::Right;
using Tree0::Set_max_elt_exn_of_empty_set;
using Tree0::Set_min_elt_exn_of_empty_set;
using Tree0::Stop;

namespace detail {
template <typename E, typename W>
struct elt_compare {
    const Comparator::t<E, W>* c;
    int operator()(const E& a, const E& b) const { return Comparator::compare_with(*c, a, b); }
};
template <typename E, typename W>
elt_compare<E, W> compare_elt(const t<E, W>& s) {
    return {s.comparator};
}
template <typename E, typename W>
t<E, W> like(const t<E, W>& s, Tree0::t<E> tree) {
    return {std::move(tree), s.comparator};
}
}  // namespace detail

// ---- creators ----

template <typename E, typename W>
t<E, W> empty(const Comparator::t<E, W>& comparator) {
    return {{}, &comparator};
}
template <typename E, typename W>
t<E, W> singleton(const Comparator::t<E, W>& comparator, const E& x) {
    return {Tree0::singleton(x), &comparator};
}
// The union of the sets in list order, ordered by `comparator` alone.
template <typename E, typename W, typename W2>
t<E, W> union_list(const Comparator::t<E, W>& comparator, const std::vector<t<E, W2>>& sets) {
    return {Tree0::union_list<E>(
                detail::elt_compare<E, W>{&comparator},
                [](const t<E, W2>& s) -> const Tree0::t<E>& { return s.tree; }, sets),
            &comparator};
}
// Of equal elements the first stays.
template <typename E, typename W>
t<E, W> of_list(const Comparator::t<E, W>& comparator, const std::vector<E>& l) {
    return {Tree0::of_list(l, detail::elt_compare<E, W>{&comparator}), &comparator};
}
template <typename E, typename W>
t<E, W> of_array(const Comparator::t<E, W>& comparator, const std::vector<E>& a) {
    return {Tree0::of_array(a, detail::elt_compare<E, W>{&comparator}), &comparator};
}
// `Ok` when the array is strictly increasing or strictly decreasing; else the error
// "of_sorted_array: duplicated elements" or "of_sorted_array: elements are not ordered".
template <typename E, typename W>
Or_error::t<t<E, W>> of_sorted_array(const Comparator::t<E, W>& comparator,
                                     const std::vector<E>& a) {
    auto r = Tree0::of_sorted_array(a, detail::elt_compare<E, W>{&comparator});
    if (r.is_error()) {
        return Result::Error(r.error_value());
    }
    return Result::Ok(t<E, W>{std::move(r).ok_value(), &comparator});
}
template <typename E, typename W>
t<E, W> of_sorted_array_unchecked(const Comparator::t<E, W>& comparator, const std::vector<E>& a) {
    return {Tree0::of_sorted_array_unchecked(a, detail::elt_compare<E, W>{&comparator}),
            &comparator};
}
// Not a set: the list without later repeats, in list order.
template <typename E, typename W>
std::vector<E> stable_dedup_list(const Comparator::t<E, W>& comparator, const std::vector<E>& l) {
    return Tree0::stable_dedup_list(l, detail::elt_compare<E, W>{&comparator});
}
// The images of the elements, ordered by `comparator`.
template <typename B, typename W, typename E, typename W2, typename F>
t<B, W> map(const Comparator::t<B, W>& comparator, const t<E, W2>& s, F f) {
    return {Tree0::map(s.tree, std::move(f), detail::elt_compare<B, W>{&comparator}), &comparator};
}
template <typename B, typename W, typename E, typename W2, typename F>
t<B, W> filter_map(const Comparator::t<B, W>& comparator, const t<E, W2>& s, F f) {
    return {Tree0::filter_map(s.tree, std::move(f), detail::elt_compare<B, W>{&comparator}),
            &comparator};
}
// The set of `tree`, unchecked.
template <typename E, typename W>
t<E, W> of_tree(const Comparator::t<E, W>& comparator, Tree0::t<E> tree) {
    return {std::move(tree), &comparator};
}

// ---- accessors ----

// Constant time.
template <typename E, typename W>
int64_t length(const t<E, W>& s) {
    return Tree0::length(s.tree);
}
template <typename E, typename W>
bool is_empty(const t<E, W>& s) {
    return Tree0::is_empty(s.tree);
}
template <typename E, typename W, typename F>
void iter(const t<E, W>& s, F f) {
    Tree0::iter(s.tree, std::move(f));
}
template <typename E, typename W, typename A, typename F>
A fold(const t<E, W>& s, A init, F f) {
    return Tree0::fold(s.tree, std::move(init), std::move(f));
}
template <typename E, typename W, typename F>
bool exists(const t<E, W>& s, F f) {
    return Tree0::exists(s.tree, std::move(f));
}
template <typename E, typename W, typename F>
bool for_all(const t<E, W>& s, F f) {
    return Tree0::for_all(s.tree, std::move(f));
}
template <typename E, typename W, typename F>
int64_t count(const t<E, W>& s, F f) {
    return Tree0::count(s.tree, std::move(f));
}
// The first match in the tree's visiting order, not necessarily the smallest.
template <typename E, typename W, typename F>
std::optional<E> find(const t<E, W>& s, F f) {
    return Tree0::find(s.tree, std::move(f));
}
template <typename E, typename W, typename F>
auto find_map(const t<E, W>& s, F f) {
    return Tree0::find_map(s.tree, std::move(f));
}
template <typename E, typename W>
std::vector<E> to_list(const t<E, W>& s) {
    return Tree0::to_list(s.tree);
}
template <typename E, typename W>
std::vector<E> to_array(const t<E, W>& s) {
    return Tree0::to_array(s.tree);
}
template <typename E, typename W>
bool invariants(const t<E, W>& s) {
    return Tree0::invariants(s.tree, detail::compare_elt(s));
}
template <typename E, typename W>
bool mem(const t<E, W>& s, const E& x) {
    return Tree0::mem(s.tree, x, detail::compare_elt(s));
}
// When an equal element is present the new set holds the same tree.
template <typename E, typename W>
t<E, W> add(const t<E, W>& s, const E& x) {
    return detail::like(s, Tree0::add(s.tree, x, detail::compare_elt(s)));
}
template <typename E, typename W>
t<E, W> remove(const t<E, W>& s, const E& x) {
    return detail::like(s, Tree0::remove(s.tree, x, detail::compare_elt(s)));
}
// `union` (a keyword in C++).
template <typename E, typename W>
t<E, W> union_(const t<E, W>& s1, const t<E, W>& s2) {
    return detail::like(s1, Tree0::union_(s1.tree, s2.tree, detail::compare_elt(s1)));
}
template <typename E, typename W>
t<E, W> inter(const t<E, W>& s1, const t<E, W>& s2) {
    return detail::like(s1, Tree0::inter(s1.tree, s2.tree, detail::compare_elt(s1)));
}
template <typename E, typename W>
t<E, W> diff(const t<E, W>& s1, const t<E, W>& s2) {
    return detail::like(s1, Tree0::diff(s1.tree, s2.tree, detail::compare_elt(s1)));
}
template <typename E, typename W>
int compare_direct(const t<E, W>& s1, const t<E, W>& s2) {
    return Tree0::compare(detail::compare_elt(s1), s1.tree, s2.tree);
}
template <typename E, typename W>
bool equal(const t<E, W>& s1, const t<E, W>& s2) {
    return compare_direct(s1, s2) == 0;
}
template <typename E, typename W>
bool subset(const t<E, W>& s1, const t<E, W>& s2) {
    return Tree0::subset(s1.tree, s2.tree, detail::compare_elt(s1));
}
template <typename E, typename W, typename A, typename F>
A fold_until(const t<E, W>& s, A init, F f) {
    return Tree0::fold_until(s.tree, std::move(init), std::move(f));
}
template <typename E, typename W, typename A, typename F>
A fold_right(const t<E, W>& s, A init, F f) {
    return Tree0::fold_right(s.tree, std::move(init), std::move(f));
}
template <typename E, typename W, typename F>
void iter2(const t<E, W>& s1, const t<E, W>& s2, F f) {
    Tree0::iter2(s1.tree, s2.tree, detail::compare_elt(s1), std::move(f));
}
// The operations that call back and then build a set hold the set they were given, so `f` may
// drop or rebind the caller's, the very one `s` may refer to.
template <typename E, typename W, typename F>
t<E, W> filter(const t<E, W>& s, F f) {
    const t<E, W> held = s;
    return detail::like(held, Tree0::filter(held.tree, std::move(f), detail::compare_elt(held)));
}
template <typename E, typename W, typename F>
std::pair<t<E, W>, t<E, W>> partition_tf(const t<E, W>& s, F f) {
    const t<E, W> held = s;
    auto [yes, no] = Tree0::partition_tf(held.tree, std::move(f), detail::compare_elt(held));
    return {detail::like(held, std::move(yes)), detail::like(held, std::move(no))};
}
template <typename E, typename W>
std::vector<E> elements(const t<E, W>& s) {
    return Tree0::elements(s.tree);
}
template <typename E, typename W>
std::optional<E> min_elt(const t<E, W>& s) {
    return Tree0::min_elt(s.tree);
}
template <typename E, typename W>
E min_elt_exn(const t<E, W>& s) {
    return Tree0::min_elt_exn(s.tree);
}
template <typename E, typename W>
std::optional<E> max_elt(const t<E, W>& s) {
    return Tree0::max_elt(s.tree);
}
template <typename E, typename W>
E max_elt_exn(const t<E, W>& s) {
    return Tree0::max_elt_exn(s.tree);
}
// The root's element, not the smallest.
template <typename E, typename W>
std::optional<E> choose(const t<E, W>& s) {
    return Tree0::choose(s.tree);
}
template <typename E, typename W>
E choose_exn(const t<E, W>& s) {
    return Tree0::choose_exn(s.tree);
}
template <typename E, typename W>
struct split_result {
    t<E, W> below;
    bool present;
    t<E, W> above;
};
template <typename E, typename W>
split_result<E, W> split(const t<E, W>& s, const E& x) {
    auto r = Tree0::split(s.tree, x, detail::compare_elt(s));
    return {detail::like(s, std::move(r.below)), r.present, detail::like(s, std::move(r.above))};
}
template <typename E, typename W, typename F>
std::vector<t<E, W>> group_by(const t<E, W>& s, F equiv) {
    const t<E, W> held = s;
    std::vector<t<E, W>> out;
    for (auto& tree : Tree0::group_by(held.tree, std::move(equiv), detail::compare_elt(held))) {
        out.push_back(detail::like(held, std::move(tree)));
    }
    return out;
}
// Failure "Set.find_exn failed to find a matching element" when none matches.
template <typename E, typename W, typename F>
E find_exn(const t<E, W>& s, F f) {
    return Tree0::find_exn(s.tree, std::move(f));
}
template <typename E, typename W>
std::optional<E> find_index(const t<E, W>& s, int64_t i) {
    return Tree0::find_index(s.tree, i);
}
template <typename E, typename W>
t<E, W> remove_index(const t<E, W>& s, int64_t i) {
    return detail::like(s, Tree0::remove_index(s.tree, i));
}
template <typename E, typename W>
const Tree0::t<E>& to_tree(const t<E, W>& s) {
    return s.tree;
}
template <typename E, typename W>
const Comparator::t<E, W>& comparator(const t<E, W>& s) {
    return *s.comparator;
}

// The comparison of the set type: the element comparisons given are ignored.
template <typename E, typename W, typename CE, typename CW>
int compare(const CE&, const CW&, const t<E, W>& s1, const t<E, W>& s2) {
    return compare_direct(s1, s2);
}

}  // namespace plinth::Plinth_set
