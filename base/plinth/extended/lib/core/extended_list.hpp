#pragma once

// List operations beyond the base list module: conversions, set-like operations, grouping by
// class, prefix splitting, separators, indexing, a fold that can stop early, extremes and
// element-wise equality and order, the longest common subsequence, and the merging of several
// orderings into one. Lists are `plinth::List::t<T>` values; nothing changes its
// arguments. Without a given comparison, `==` and `<` stand for structural equality and order.

#include <cstdint>
#include <functional>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "base/plinth/lib/lists/plinth_list.hpp"

namespace plinth_extended::Extended_list {

template <typename T>
using t = plinth::List::t<T>;

// The empty list, or the one-element list of the value.
template <typename T>
t<T> of_option(const std::optional<T>& o);
// The elements of l1 that occur in l2, without repeats, in increasing order.
template <typename T>
t<T> set_inter(const t<T>& l1, const t<T>& l2);
// The elements of l1 that do not occur in l2, in l1's order, repeats kept.
template <typename T>
t<T> set_diff(const t<T>& l1, const t<T>& l2);

// Groups the elements by class `f(x)`, folding from the first element over a list of
// (class, members): a class that matches (`equal(stored, new)`) moves to the front with x in
// front of its members, the classes scanned before it following in reverse order; a new class
// goes in front of all the existing classes, reversed. Members are in reverse order of
// appearance. Costs elements times classes.
template <typename T, typename F, typename Eq>
auto classify(const t<T>& l, F&& f, Eq&& equal);
template <typename T, typename F>
auto classify(const t<T>& l, F&& f);

// The longest prefix whose elements satisfy `f`; `f` is not called after the first failure.
template <typename T, typename F>
t<T> take_while(const t<T>& l, F&& f);
// (that prefix, the rest starting with the first failing element).
template <typename T, typename F>
std::pair<t<T>, t<T>> split_while(const t<T>& l, F&& f);
// `sep` between each two consecutive elements.
template <typename T>
t<T> intersperse(const t<T>& l, const T& sep);
// (element, index) pairs, indexes counted from `start`.
template <typename T>
t<std::pair<T, int64_t>> with_index_from(int64_t start, const t<T>& l);

template <typename A>
struct Continue {
    A value;
};
template <typename A>
struct Final {
    A value;
};
template <typename A>
using step = std::variant<Continue<A>, Final<A>>;
// A left fold: `f(acc, x)` returns Continue (the new accumulator) or Final (the result, at
// once; later elements are not visited).
template <typename T, typename A, typename F>
A fold_left_term(const t<T>& l, F&& f, A init);

// The largest (smallest) element, the last of several equal ones; none for the empty list.
template <typename T, typename Cmp>
std::optional<T> max(const t<T>& l, Cmp&& cmp);
template <typename T>
std::optional<T> max(const t<T>& l);
template <typename T, typename Cmp>
std::optional<T> min(const t<T>& l, Cmp&& cmp);
template <typename T>
std::optional<T> min(const t<T>& l);
// As above; the empty list raises Invalid_argument "List.reduce_exn".
template <typename T, typename Cmp>
T max_exn(const t<T>& l, Cmp&& cmp);
template <typename T>
T max_exn(const t<T>& l);
template <typename T, typename Cmp>
T min_exn(const t<T>& l, Cmp&& cmp);
template <typename T>
T min_exn(const t<T>& l);

// Same length and `eq` at every position; stops at the first false.
template <typename T, typename Eq>
bool equal(const t<T>& l1, const t<T>& l2, Eq&& eq);
// The first non-zero `cmp`; a proper prefix is smaller (-1, or 1 when l2 is the prefix).
template <typename T, typename Cmp>
int compare(const t<T>& l1, const t<T>& l2, Cmp&& cmp);

// A longest common subsequence of a and b, made of elements of a: the common prefix, then the
// dynamic-programming answer for the middle parts, then the common suffix. On a tie the element
// of a is the one skipped. Time and space are the product of the middle parts' lengths.
template <typename T>
t<T> lcs(const t<T>& a, const t<T>& b);
// Each element paired with the count of equal elements before it in l.
template <typename T>
t<std::pair<T, int64_t>> number(const t<T>& l);
// One list that follows every input ordering where they agree: a depth-first topological sort
// of the direct precedences of all the lists (elements distinct within each list). A cycle,
// from orderings that disagree, loses one of its constraints instead of failing.
template <typename T>
t<T> multimerge_unique(const t<t<T>>& lists);
// As `multimerge_unique` for lists that repeat elements: the k-th occurrence of a value is the
// same node in every list.
template <typename T>
t<T> multimerge(const t<t<T>>& lists);
// Rows of (key, value) pairs as a table: the header merges the rows' keys, and each row gives
// the value of its first pair with each header key, or `missing`. Without `missing`, a row
// lacking a header key raises Not_found.
template <typename K, typename V>
std::pair<t<K>, t<t<V>>> square_unique(const t<t<std::pair<K, V>>>& rows,
                                       const std::optional<std::type_identity_t<V>>& missing = {});
// As `square_unique`, a key repeated within a row giving one column per occurrence.
template <typename K, typename V>
std::pair<t<K>, t<t<V>>> square(const t<t<std::pair<K, V>>>& rows,
                                const std::optional<std::type_identity_t<V>>& missing = {});

}  // namespace plinth_extended::Extended_list

#include "base/plinth/extended/lib/core/detail/extended_list_impl.hpp"
