#pragma once

// Arrays: `Plinth_array::t<T>` (known as `Array`) is a `std::vector<T>` whose length the module
// never changes; elements are replaced in place.
//
// Indices run from 0; a normalized position p < 0 stands for length + p. Every read or write
// through a bad index raises Invalid_argument "index out of bounds"; the module's other
// failures name the operation ("Array.sub"). Callbacks run once per element in index order
// unless said otherwise; `exists`, `for_all`, `mem`, `for_all2_exn`, `equal` and `is_sorted`
// scan from the end and stop at the deciding element. An exception from a callback passes
// through unchanged; an in-place operation keeps what it already changed.

#include <cstdint>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/plinth/lib/lists/plinth_list.hpp"
#include "base/plinth/lib/lists/plinth_random.hpp"

namespace plinth::Plinth_array {

template <typename T>
using t = std::vector<T>;

// The largest length of an array, 2^54 - 1.
inline constexpr int64_t max_length = (int64_t{1} << 54) - 1;

// ---- S-expression form: the list of the elements' forms, in index order ----

// Converts from the last index to the first.
template <typename F, typename T>
parenlib::Sexp::t sexp_of_t(F&& sexp_of_elt, const t<T>& a);
// Reads a list in list order; an atom fails with "array_of_sexp: list needed", and an element
// reader's unmatched variant becomes "<text>: no matching variant found".
template <typename F>
auto t_of_sexp(F&& elt_of_sexp, const parenlib::Sexp::t& s)
    -> t<std::decay_t<decltype(elt_of_sexp(s))>>;

// ---- Container operations ----

template <typename T>
bool mem(const t<T>& a, const T& x);
// `equal(x, e)`, the searched value first.
template <typename T, typename Eq>
bool mem(const t<T>& a, const T& x, Eq&& equal);
template <typename T>
int64_t length(const t<T>& a);
template <typename T>
bool is_empty(const t<T>& a);
template <typename T, typename F>
void iter(const t<T>& a, F&& f);
template <typename T, typename Acc, typename F>
Acc fold(const t<T>& a, Acc init, F&& f);
template <typename T, typename F>
bool exists(const t<T>& a, F&& f);
template <typename T, typename F>
bool for_all(const t<T>& a, F&& f);
template <typename T, typename F>
int64_t count(const t<T>& a, F&& f);
template <typename T, typename F>
std::optional<T> find(const t<T>& a, F&& f);
template <typename T, typename F>
auto find_map(const t<T>& a, F&& f) -> std::invoke_result_t<F&, const T&>;
template <typename T>
Plinth_list::t<T> to_list(const t<T>& a);
// The array itself: a write through the result changes `a`.
template <typename T>
t<T>& to_array(t<T>& a);

// ---- Creation and the standard operations ----

// `len` copies of x; a length outside [0, max_length] raises Invalid_argument
// "Array.create ~len:%d: invalid length".
template <typename T>
t<T> create(int64_t len, const T& x);
// f(0), ..., f(n - 1) in order; n = 0 calls nothing. A length outside [0, max_length] raises
// Invalid_argument "Array.make" after f(0) has run.
template <typename F>
auto init(int64_t n, F&& f);
// `rows` distinct arrays of `columns` copies of x; Invalid_argument "Array.make" for a bad
// number of rows, or of columns when there is a row.
template <typename T>
t<t<T>> make_matrix(int64_t rows, int64_t columns, const T& x);
template <typename T>
t<T> append(const t<T>& a, const t<T>& b);
template <typename T>
t<T> concat(const Plinth_list::t<t<T>>& arrays);
// Invalid_argument "Array.sub" when start < 0, len < 0 or start + len > length.
template <typename T>
t<T> sub(const t<T>& a, int64_t start, int64_t len);
template <typename T>
t<T> copy(const t<T>& a);
// Invalid_argument "Array.fill" under the rule of `sub`.
template <typename T>
void fill(t<T>& a, int64_t start, int64_t len, const T& x);
// Copies len elements, as if through a temporary when both ranges overlap in one array;
// Invalid_argument "Array.blit" for len < 0 or a range outside its array.
template <typename T>
void blit(const t<T>& src, int64_t src_pos, t<T>& dst, int64_t dst_pos, int64_t len);
template <typename T>
t<T> of_list(const Plinth_list::t<T>& l);
template <typename T, typename F>
auto map(const t<T>& a, F&& f);
template <typename T, typename F>
void iteri(const t<T>& a, F&& f);
template <typename T, typename F>
auto mapi(const t<T>& a, F&& f);
// acc = f(i, acc, e) in index order.
template <typename T, typename Acc, typename F>
Acc foldi(const t<T>& a, Acc init, F&& f);
// acc = f(e, acc) from the end.
template <typename T, typename F, typename Acc>
Acc fold_right(const t<T>& a, F&& f, Acc init);
// In place, increasing by `cmp`; not stable.
template <typename T, typename Cmp>
void sort(t<T>& a, Cmp&& cmp);
// In place, increasing by `cmp`; equal elements keep their order.
template <typename T, typename Cmp>
void stable_sort(t<T>& a, Cmp&& cmp);
template <typename T, typename Cmp>
bool is_sorted(const t<T>& a, Cmp&& cmp);

// ---- Whole-array transformations and positions from the end ----

template <typename T, typename F>
auto concat_map(const t<T>& a, F&& f);
template <typename T, typename F>
std::pair<t<T>, t<T>> partition_tf(const t<T>& a, F&& f);
template <typename T, typename F>
std::pair<t<T>, t<T>> partitioni_tf(const t<T>& a, F&& f);
// (a[i], b[j]) ordered by i then j; Invalid_argument "Array.create ~len:%d: invalid length"
// when the product of the lengths exceeds max_length.
template <typename A, typename B>
t<std::pair<A, B>> cartesian_product(const t<A>& a, const t<B>& b);
template <typename T>
int64_t normalize(const t<T>& a, int64_t p);
// `sub` of the normalized range [start, stop); a stop of 0 stands for the length.
template <typename T>
t<T> slice(const t<T>& a, int64_t start, int64_t stop);
template <typename T>
T nget(const t<T>& a, int64_t p);
template <typename T>
void nset(t<T>& a, int64_t p, T x);
// `<|>` on its own, to open alone: `slice(a, {start, stop})`.
namespace Infix {
template <typename T>
t<T> slice(const t<T>& a, std::pair<int64_t, int64_t> range) {
    return Plinth_array::slice(a, range.first, range.second);
}
}  // namespace Infix

// ---- Filtering and pairs of arrays ----

template <typename T>
t<T> filter_opt(const t<std::optional<T>>& a);
// `f` runs on every element before any result is chosen.
template <typename T, typename F>
auto filter_map(const t<T>& a, F&& f);
template <typename T, typename F>
auto filter_mapi(const t<T>& a, F&& f);
template <typename T, typename F>
t<T> filter(const t<T>& a, F&& f);
template <typename T, typename F>
t<T> filteri(const t<T>& a, F&& f);
// Different lengths raise Invalid_argument "Array.iter2_exn" (and so on) before `f` runs.
template <typename A, typename B, typename F>
void iter2_exn(const t<A>& a, const t<B>& b, F&& f);
template <typename A, typename B, typename F>
auto map2_exn(const t<A>& a, const t<B>& b, F&& f);
template <typename A, typename B, typename Acc, typename F>
Acc fold2_exn(const t<A>& a, const t<B>& b, Acc init, F&& f);
template <typename A, typename B, typename F>
bool for_all2_exn(const t<A>& a, const t<B>& b, F&& f);

// ---- In place, lists and searches ----

template <typename T>
void swap(t<T>& a, int64_t i, int64_t j);
template <typename T>
void rev_inplace(t<T>& a);
template <typename T>
t<T> of_list_rev(const Plinth_list::t<T>& l);
// `f` runs in list order; results stay in list order.
template <typename T, typename F>
auto of_list_map(const Plinth_list::t<T>& l, F&& f);
// `f` runs in list order; results are stored reversed.
template <typename T, typename F>
auto of_list_rev_map(const Plinth_list::t<T>& l, F&& f);
// a[i] = f(a[i]); a bad index raises before `f` runs.
template <typename T, typename F>
void replace(t<T>& a, int64_t i, F&& f);
template <typename T, typename F>
void replace_all(t<T>& a, F&& f);
// Not_found when no element satisfies `f`.
template <typename T, typename F>
T find_exn(const t<T>& a, F&& f);
template <typename T, typename F>
std::optional<std::pair<int64_t, T>> findi(const t<T>& a, F&& f);
template <typename T, typename F>
std::pair<int64_t, T> findi_exn(const t<T>& a, F&& f);
template <typename T, typename F>
std::optional<T> reduce(const t<T>& a, F&& f);
// Invalid_argument "Array.reduce_exn" on an empty array.
template <typename T, typename F>
T reduce_exn(const t<T>& a, F&& f);
template <typename T>
void permute(t<T>& a, Plinth_random::State::t& s);
template <typename T>
void permute(t<T>& a);
// Different lengths raise Failure "Array.combine".
template <typename A, typename B>
t<std::pair<A, B>> combine(const t<A>& a, const t<B>& b);
template <typename A, typename B>
std::pair<t<A>, t<B>> split(const t<std::pair<A, B>>& a);
// A copy sorted with `sort`; `a` is unchanged.
template <typename T, typename Cmp>
t<T> sorted_copy(const t<T>& a, Cmp&& cmp);
// Invalid_argument "index out of bounds" on an empty array.
template <typename T>
T last(const t<T>& a);
template <typename T>
t<T> empty();
// False for different lengths without calling `equal`.
template <typename T, typename Eq>
bool equal(const t<T>& a, const t<T>& b, Eq&& eq);

namespace detail {
[[noreturn]] void raise_create(int64_t len);
[[noreturn]] void raise_invalid(const char* message);
}  // namespace detail

}  // namespace plinth::Plinth_array

namespace plinth {
namespace Array = Plinth_array;
}  // namespace plinth

#include "base/plinth/lib/lists/detail/plinth_array_impl.hpp"
