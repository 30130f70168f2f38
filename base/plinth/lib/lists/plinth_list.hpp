#pragma once

// Lists: `Plinth_list::t<T>` (known as `List`) is a `std::vector<T>` value.
//
// No operation changes its arguments; where an operation "returns the list itself" it returns
// an equal value. Callbacks run synchronously, once per element, from the first element to
// the last unless said otherwise; an exception from a callback leaves the operation at once
// and reaches the caller unchanged. No operation recurses on a list's length.
//
// Optional callbacks (`equal`, `compare`) are overloads; a missing one is `==`, or the
// structural comparison (`<`). `return`, `break` and other C++ keywords carry a trailing
// underscore.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "base/plinth/lib/lists/plinth_random.hpp"
#include "base/sexp/core/conv.hpp"
#include "base/sexp/core/exception.hpp"
#include "base/sexp/core/sexp.hpp"

namespace plinth::Plinth_list {

template <typename T>
using t = std::vector<T>;

// ---- S-expression form: the list of the elements' forms ----

// Converts from the first element to the last.
template <typename F, typename T>
parenlib::Sexp::t sexp_of_t(F&& sexp_of_elt, const t<T>& l);
// Reads a list first element first; an atom fails with "list_of_sexp: list needed", and an
// element reader's unmatched variant becomes "<text>: no matching variant found".
template <typename F>
auto t_of_sexp(F&& elt_of_sexp, const parenlib::Sexp::t& s)
    -> t<std::decay_t<decltype(elt_of_sexp(s))>>;

// ---- Construction and access ----

enum class bound_kind { inclusive, exclusive };
struct range_options {
    int64_t stride = 1;
    bound_kind start = bound_kind::inclusive;
    bound_kind stop = bound_kind::exclusive;
};
// The values start, start + stride, ... (the first one skipped when `start` is exclusive)
// that lie strictly before the bound (stop, or stop plus the stride's sign when `stop` is
// inclusive) in the stride's direction. A stride of 0 raises Invalid_argument
// "Plinth_list.range: stride must be non-zero".
t<int64_t> range(int64_t start, int64_t stop, range_options o = {});

template <typename T>
int64_t length(const t<T>& l);
template <typename T>
bool is_empty(const t<T>& l);
template <typename T>
std::optional<T> hd(const t<T>& l);
template <typename T>
std::optional<t<T>> tl(const t<T>& l);
// Failure "hd" on the empty list.
template <typename T>
T hd_exn(const t<T>& l);
// Failure "tl" on the empty list.
template <typename T>
t<T> tl_exn(const t<T>& l);
// None when n is negative or not below the length.
template <typename T>
std::optional<T> nth(const t<T>& l, int64_t n);
// Invalid_argument "List.nth_exn %d called on list of length %d" when out of range.
template <typename T>
T nth_exn(const t<T>& l, int64_t n);
// The last element; Invalid_argument "Plinth_list.last" on the empty list for `last_exn`.
template <typename T>
std::optional<T> last(const t<T>& l);
template <typename T>
T last_exn(const t<T>& l);
template <typename T>
t<T> cons(T x, const t<T>& l);

// ---- Reversal, concatenation, mapping ----

template <typename T>
t<T> rev(const t<T>& l);
// The elements of l1 reversed, followed by l2.
template <typename T>
t<T> rev_append(const t<T>& l1, const t<T>& l2);
// l2 when l1 is empty, l1 when l2 is empty, else `rev_append(l1, l2)`.
template <typename T>
t<T> unordered_append(const t<T>& l1, const t<T>& l2);
template <typename T>
t<T> append(const t<T>& l1, const t<T>& l2);
template <typename T, typename F>
auto map(const t<T>& l, F&& f);
// The results of `f` (called first to last) in reverse order.
template <typename T, typename F>
auto rev_map(const t<T>& l, F&& f);
// The results of `f` over l1 in reverse order, followed by l2.
template <typename T, typename U, typename F>
t<U> rev_map_append(const t<T>& l1, const t<U>& l2, F&& f);
// `f(i, x)` for i = 0, 1, ...
template <typename T, typename F>
auto mapi(const t<T>& l, F&& f);
template <typename T, typename F>
auto rev_mapi(const t<T>& l, F&& f);
// The lists `f` returns, concatenated in element order.
template <typename T, typename F>
auto concat_map(const t<T>& l, F&& f);
template <typename T, typename F>
auto concat_mapi(const t<T>& l, F&& f);
template <typename T>
t<T> concat(const t<t<T>>& ls);
// The elements of `concat` in exactly the reverse order.
template <typename T>
t<T> concat_no_order(const t<t<T>>& ls);

// ---- Search and tests (each stops at the deciding element) ----

// Whether `equal(a, x)` holds for some element x (the searched value first).
template <typename T>
bool mem(const t<T>& l, const T& a);
template <typename T, typename Eq>
bool mem(const t<T>& l, const T& a, Eq&& equal);
template <typename T, typename F>
bool exists(const t<T>& l, F&& f);
template <typename T, typename F>
bool for_all(const t<T>& l, F&& f);
template <typename T, typename F>
std::optional<T> find(const t<T>& l, F&& f);
// Not_found when no element satisfies `f`.
template <typename T, typename F>
T find_exn(const t<T>& l, F&& f);
// The first present result of `f`.
template <typename T, typename F>
auto find_map(const t<T>& l, F&& f) -> std::invoke_result_t<F&, const T&>;
// (index, element) of the first element with `f(i, x)`.
template <typename T, typename F>
std::optional<std::pair<int64_t, T>> findi(const t<T>& l, F&& f);
// The number of elements satisfying `f`; every element is visited.
template <typename T, typename F>
int64_t count(const t<T>& l, F&& f);

// ---- Traversal and folding ----

template <typename T, typename F>
void iter(const t<T>& l, F&& f);
template <typename T, typename F>
void iteri(const t<T>& l, F&& f);
// f(... f(f(init, x1), x2) ..., xn).
template <typename T, typename Acc, typename F>
Acc fold(const t<T>& l, Acc init, F&& f);
template <typename T, typename Acc, typename F>
Acc fold_left(const t<T>& l, Acc init, F&& f);
// As `fold` with `f(i, acc, x)`.
template <typename T, typename Acc, typename F>
Acc foldi(const t<T>& l, Acc init, F&& f);
// f(x1, f(x2, ... f(xn, init))): `f` runs from the last element to the first.
template <typename T, typename F, typename Acc>
Acc fold_right(const t<T>& l, F&& f, Acc init);
// The fold of `f` over the tail from the head; none for the empty list.
template <typename T, typename F>
std::optional<T> reduce(const t<T>& l, F&& f);
// Invalid_argument "List.reduce_exn" on the empty list.
template <typename T, typename F>
T reduce_exn(const t<T>& l, F&& f);
template <typename T>
t<T> to_list(const t<T>& l);
template <typename T>
std::vector<T> to_array(const t<T>& l);
template <typename A, typename B>
std::pair<t<A>, t<B>> unzip(const t<std::pair<A, B>>& l);

// ---- Filtering, sorting, merging, grouping ----

template <typename T, typename F>
t<T> filter(const t<T>& l, F&& f);
template <typename T, typename F>
t<T> rev_filter(const t<T>& l, F&& f);
// The elements x at index i with `f(i, x)`.
template <typename T, typename F>
t<T> filteri(const t<T>& l, F&& f);
// The present results of `f` (called first to last); `rev_` forms give them reversed.
template <typename T, typename F>
auto filter_map(const t<T>& l, F&& f);
template <typename T, typename F>
auto filter_mapi(const t<T>& l, F&& f);
template <typename T, typename F>
auto rev_filter_map(const t<T>& l, F&& f);
template <typename T, typename F>
auto rev_filter_mapi(const t<T>& l, F&& f);
template <typename T>
t<T> filter_opt(const t<std::optional<T>>& l);
// Stable sort by `cmp` (negative: first before second); fewer than two elements are returned
// without calling `cmp`.
template <typename T, typename Cmp>
t<T> sort(const t<T>& l, Cmp&& cmp);
template <typename T, typename Cmp>
t<T> stable_sort(const t<T>& l, Cmp&& cmp);
// Merges two sorted lists: h1 is taken when `cmp(h1, h2) <= 0`, so equal elements of l1
// come before those of l2.
template <typename T, typename Cmp>
t<T> merge(const t<T>& l1, const t<T>& l2, Cmp&& cmp);
// Consecutive runs: each later element x opens a new run when `break_(prev, x)` holds.
template <typename T, typename Brk>
t<t<T>> group(const t<T>& l, Brk&& break_);
// As `group`, with `break_(i, prev, x)`, i the index of x.
template <typename T, typename Brk>
t<t<T>> groupi(const t<T>& l, Brk&& break_);
// Whether no element compares greater than its successor.
template <typename T, typename Cmp>
bool is_sorted(const t<T>& l, Cmp&& cmp);

// ---- Monad: `return_` is the one-element list, `bind` is `concat_map` ----

template <typename T, typename F>
auto bind(const t<T>& l, F&& f);
template <typename T>
t<std::decay_t<T>> return_(T&& x);
template <typename T>
t<T> join(const t<t<T>>& l);
template <typename T>
t<std::monostate> ignore(const t<T>& l);
// Every choice of one element from each list, in order (the list monad's sequencing).
template <typename T>
t<t<T>> all(const t<t<T>>& ls);
t<std::monostate> all_ignore(const t<t<std::monostate>>& ls);

// `@` on its own, to open alone.
namespace Infix {
using Plinth_list::append;
}  // namespace Infix

namespace Monad_infix {
// `>>=`: bind. Note that C++ groups `>>=` from the right: parenthesise chains.
template <typename T, typename F>
auto operator>>=(const t<T>& l, F&& f);
// `>>|`: map.
template <typename T, typename F>
auto operator|(const t<T>& l, F&& f);
}  // namespace Monad_infix

// ---- Partitioning, splitting, positions ----

template <typename A>
struct Fst {
    A value;
};
template <typename B>
struct Snd {
    B value;
};
template <typename A, typename B>
using choice = std::variant<Fst<A>, Snd<B>>;
// (all Fst payloads, all Snd payloads) of `f`'s choices, in input order.
template <typename T, typename F>
auto partition_map(const t<T>& l, F&& f);
// (elements satisfying `f`, the others).
template <typename T, typename F>
std::pair<t<T>, t<T>> partition_tf(const t<T>& l, F&& f);
// (first n elements, the rest).
template <typename T>
std::pair<t<T>, t<T>> split_n(const t<T>& l, int64_t n);
template <typename T>
t<T> take(const t<T>& l, int64_t n);
template <typename T>
t<T> drop(const t<T>& l, int64_t n);
// The longest prefix satisfying `f`; `f` is not called after the first failure.
template <typename T, typename F>
t<T> take_while(const t<T>& l, F&& f);
template <typename T, typename F>
t<T> drop_while(const t<T>& l, F&& f);
// The `len` elements from `start`; Invalid_argument "List.sub" when start < 0, len < 0 or
// start + len is past the end.
template <typename T>
t<T> sub(const t<T>& l, int64_t start, int64_t len);
// `sub` after the slice rule: a stop of 0 is the length, negative indexes count from the end.
template <typename T>
t<T> slice(const t<T>& l, int64_t start, int64_t stop);
// f(0), ..., f(n - 1), with `f` called from n - 1 down to 0. Invalid_argument "List.init %d"
// when n < 0.
template <typename F>
auto init(int64_t n, F&& f);
// Every pair (a, b) in row order.
template <typename A, typename B>
t<std::pair<A, B>> cartesian_product(const t<A>& l1, const t<B>& l2);

// ---- Duplicates (one stable sort and one pass) ----

// One element of each class of equal elements, in increasing order: of each class, the one
// that occurs last in the input.
template <typename T>
t<T> dedup(const t<T>& l);
template <typename T, typename Cmp>
t<T> dedup(const t<T>& l, Cmp&& compare);
template <typename T>
bool contains_dup(const t<T>& l);
template <typename T, typename Cmp>
bool contains_dup(const t<T>& l, Cmp&& compare);
// The first occurrence of the smallest element that has an equal partner.
template <typename T>
std::optional<T> find_a_dup(const t<T>& l);
template <typename T, typename Cmp>
std::optional<T> find_a_dup(const t<T>& l, Cmp&& compare);

// Two equal elements were found. Renders as (plinth_list.Duplicate_found <element> <context>);
// the element is converted only when the exception is rendered.
class Duplicate_found : public parenlib::Exception {
public:
    Duplicate_found(std::function<parenlib::Sexp::t()> element, std::string context)
        : element_(std::move(element)), context_(std::move(context)) {}
    parenlib::Sexp::t element() const { return element_(); }
    const std::string& context() const noexcept { return context_; }

private:
    std::function<parenlib::Sexp::t()> element_;
    std::string context_;
};
template <typename T>
struct dup_options {
    std::function<int(const T&, const T&)> compare = nullptr;  // null: structural comparison
    std::string context = "exn_if_dup";
};
// Raises Duplicate_found for `find_a_dup`'s element; never calls `sexp_of_elt` otherwise.
template <typename T, typename ToSexp>
void exn_if_dup(const t<T>& l, ToSexp sexp_of_elt, dup_options<T> o = {});

// ---- Order, equality, rendering, permutation, transposition ----

// Lexicographic; the first non-zero `cmp` result is returned unchanged; a proper prefix is
// smaller (-1 / 1).
template <typename T, typename Cmp>
int compare(const t<T>& l1, const t<T>& l2, Cmp&& cmp);
template <typename T, typename Eq>
bool equal(const t<T>& l1, const t<T>& l2, Eq&& eq);
// The machine form of the list of atoms `f(x)`: "(1 2 3)", "()".
template <typename T, typename F>
std::string to_string(const t<T>& l, F&& f);
// The elements in random order drawn from `s`: none drawn for fewer than two elements, one
// boolean for two (true swaps them), otherwise the array shuffle (n - 1 draws).
template <typename T>
t<T> permute(const t<T>& l, Plinth_random::State::t& s);
// As above, from the default state.
template <typename T>
t<T> permute(const t<T>& l);
// The columns of rows of equal length; none for rows of different lengths.
template <typename T>
std::optional<t<t<T>>> transpose(const t<t<T>>& rows);
namespace detail {
// Rows of different lengths given to `transpose_exn`, with the length of each row in row
// order. Renders as (plinth_list.Transpose_got_lists_of_different_lengths (<length> ...));
// callers know it by that rendering only.
class Transpose_got_lists_of_different_lengths : public parenlib::Exception {
public:
    explicit Transpose_got_lists_of_different_lengths(std::vector<int64_t> lengths)
        : lengths_(std::move(lengths)) {}
    const std::vector<int64_t>& lengths() const noexcept { return lengths_; }

private:
    std::vector<int64_t> lengths_;
};
}  // namespace detail
// As `transpose`; rows of different lengths raise
// `detail::Transpose_got_lists_of_different_lengths`.
template <typename T>
t<t<T>> transpose_exn(const t<t<T>>& rows);

// ---- Association lists: the pair nearest the head wins; `equal(searched, key)` ----

namespace Assoc {
template <typename K, typename V>
using t = std::vector<std::pair<K, V>>;
// (key, value) in front of the pairs whose key differs.
template <typename K, typename V>
t<K, V> add(const t<K, V>& l, const K& key, const V& value);
template <typename K, typename V, typename Eq>
t<K, V> add(const t<K, V>& l, const K& key, const V& value, Eq&& equal);
template <typename K, typename V>
std::optional<V> find(const t<K, V>& l, const K& key);
template <typename K, typename V, typename Eq>
std::optional<V> find(const t<K, V>& l, const K& key, Eq&& equal);
// Not_found when no pair has the key.
template <typename K, typename V>
V find_exn(const t<K, V>& l, const K& key);
template <typename K, typename V, typename Eq>
V find_exn(const t<K, V>& l, const K& key, Eq&& equal);
template <typename K, typename V>
bool mem(const t<K, V>& l, const K& key);
template <typename K, typename V, typename Eq>
bool mem(const t<K, V>& l, const K& key, Eq&& equal);
// Without every pair with the key.
template <typename K, typename V>
t<K, V> remove(const t<K, V>& l, const K& key);
template <typename K, typename V, typename Eq>
t<K, V> remove(const t<K, V>& l, const K& key, Eq&& equal);
template <typename K, typename V, typename F>
auto map(const t<K, V>& l, F&& f);
template <typename K, typename V>
t<V, K> inverse(const t<K, V>& l);
// A list of two-element lists (key value).
template <typename FK, typename FV, typename K, typename V>
parenlib::Sexp::t sexp_of_t(FK&& sexp_of_key, FV&& sexp_of_value, const t<K, V>& l);
// Reads that form; an element that is not a two-element list fails with
// "plinth_list.Assoc.t_of_sexp: tuple of size 2 expected".
template <typename FK, typename FV>
auto t_of_sexp(FK&& key_of_sexp, FV&& value_of_sexp, const parenlib::Sexp::t& s)
    -> t<std::decay_t<decltype(key_of_sexp(s))>, std::decay_t<decltype(value_of_sexp(s))>>;
}  // namespace Assoc

// ---- Two and three lists (lengths checked before any callback) ----
// A mismatch raises Invalid_argument "length mismatch in <name>: <n1> <> <n2> " (with the
// trailing blank) or, for three lists, "length mismatch in <name>: <n1> <> <n2> || <n2> <>
// <n3>". `map2_exn` and `zip_exn` report "rev_map2_exn"; `map3_exn` reports "rev_map3".

template <typename A, typename B, typename F>
void iter2_exn(const t<A>& l1, const t<B>& l2, F&& f);
template <typename A, typename B, typename F>
auto rev_map2_exn(const t<A>& l1, const t<B>& l2, F&& f);
template <typename A, typename B, typename F>
auto map2_exn(const t<A>& l1, const t<B>& l2, F&& f);
template <typename A, typename B, typename Acc, typename F>
Acc fold2_exn(const t<A>& l1, const t<B>& l2, Acc init, F&& f);
template <typename A, typename B, typename F>
bool for_all2_exn(const t<A>& l1, const t<B>& l2, F&& f);
template <typename A, typename B, typename F>
bool exists2_exn(const t<A>& l1, const t<B>& l2, F&& f);
template <typename A, typename B>
t<std::pair<A, B>> zip_exn(const t<A>& l1, const t<B>& l2);
// None when the lengths differ.
template <typename A, typename B>
std::optional<t<std::pair<A, B>>> zip(const t<A>& l1, const t<B>& l2);
template <typename A, typename B, typename C, typename F>
auto rev_map3_exn(const t<A>& l1, const t<B>& l2, const t<C>& l3, F&& f);
template <typename A, typename B, typename C, typename F>
auto map3_exn(const t<A>& l1, const t<B>& l2, const t<C>& l3, F&& f);

namespace detail {
// Registers the module's exception renderings; called by the library's `init`.
void init();
}  // namespace detail

}  // namespace plinth::Plinth_list

namespace plinth {
namespace List = Plinth_list;
}  // namespace plinth

#include "base/plinth/lib/lists/detail/plinth_list_impl.hpp"
